/*
 * Runs one fetch or one store over a socket, driven entirely by the socket's signals. A fetch
 * sends its request lines on connection; onReadyRead then moves through the name, length and body
 * stages with a ProtocolReader and writes into a ReplacingFile that is committed once every byte
 * has arrived. A store sends a header and then the file in chunks, throttled by the bytes still
 * queued, and counts only body bytes from bytesWritten. Every ending goes through finish, which
 * discards the uncommitted file, closes the source, drops the socket and emits finished at most
 * once per run.
 */
#include "requests/AttachmentTransfer.h"

#include "requests/Attachments.h"
#include "requests/ReplacingFile.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>
#include <QTcpSocket>

#include <utility>

namespace bw {

namespace {

constexpr qint64 kChunk = 64 * 1024;
constexpr qint64 kInFlight = 256 * 1024; // bytes the socket may hold before the file is read further

} // namespace

AttachmentTransfer::AttachmentTransfer(QObject *parent) : QObject(parent)
{
}

AttachmentTransfer::~AttachmentTransfer()
{
    // Signals are disconnected before abort, so the handlers never run on an object being
    // destroyed. No finished signal is sent from here.
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
        delete m_socket;
    }
    if (m_target)
        m_target->cancel();
}

// Used before anything has started: the failure is recorded without emitting finished, and false
// tells the caller the request was not started.
bool AttachmentTransfer::refuse(TransferFault fault, const QString &detail)
{
    m_result.outcome = TransferOutcome::Failed;
    m_result.fault = fault;
    m_result.detail = detail;
    return false;
}

QTcpSocket *AttachmentTransfer::newSocket(const QString &host, quint16 port)
{
    auto *s = new QTcpSocket(this);
    // Connections are made before connectToHost, so no signal is missed. m_connected later
    // separates Connect faults from Send and Receive faults.
    connect(s, &QTcpSocket::connected, this, &AttachmentTransfer::onConnected);
    connect(s, &QTcpSocket::readyRead, this, &AttachmentTransfer::onReadyRead);
    connect(s, &QTcpSocket::bytesWritten, this, &AttachmentTransfer::onBytesWritten);
    connect(s, &QTcpSocket::disconnected, this, &AttachmentTransfer::onDisconnected);
    connect(s, &QTcpSocket::errorOccurred, this, &AttachmentTransfer::onError);
    m_socket = s;
    m_connected = false;
    s->connectToHost(host, port);
    return s;
}

bool AttachmentTransfer::fetch(const QString &host, quint16 port, const QString &ownAddress, const QString &name,
                               const QString &folder)
{
    if (isRunning())
        return refuse(TransferFault::Busy);
    m_result = TransferResult();
    if (!QDir().mkpath(folder))
        return refuse(TransferFault::Folder, folder);
    // The requested name must survive reduction to a stored name before any connection is made.
    if (storedAttachmentName(name).isEmpty())
        return refuse(TransferFault::BadName, name);
    m_kind = Kind::Fetch;
    m_result.name = name;
    m_ownAddress = ownAddress;
    m_folder = folder;
    // A fresh reader, so bytes left from an earlier fetch cannot mix into this one.
    m_reader = ProtocolReader();
    m_stage = Stage::Name;
    m_total = 0;
    newSocket(host, port);
    return true;
}

bool AttachmentTransfer::store(const QString &host, quint16 port, const QString &name, const QString &sourcePath)
{
    if (isRunning())
        return refuse(TransferFault::Busy);
    m_result = TransferResult();
    m_result.name = name;
    if (m_source.isOpen())
        m_source.close();
    m_source.setFileName(sourcePath);
    if (!QFileInfo(sourcePath).isFile() || !m_source.open(QIODevice::ReadOnly))
        return refuse(TransferFault::LocalFile, m_source.errorString());
    // The 4-byte signed length cannot announce more than kLargestTransfer, so larger files are
    // refused before connecting.
    if (m_source.size() > kLargestTransfer) {
        m_source.close();
        return refuse(TransferFault::TooLarge);
    }
    m_kind = Kind::Store;
    m_total = m_source.size();
    m_read = 0;
    newSocket(host, port);
    return true;
}

void AttachmentTransfer::cancel()
{
    if (isRunning())
        finish(TransferOutcome::Cancelled);
}

void AttachmentTransfer::onConnected()
{
    m_connected = true;
    // A fetch does not know its length yet, so it reports a total of 0.
    emit progress(0, m_kind == Kind::Store ? m_total : 0);
    if (m_kind == Kind::Fetch) {
        m_socket->write(protocolLine("LF#") + protocolLine(protocolText(m_ownAddress)) +
                        protocolLine(protocolText(m_result.name)));
        return;
    }
    // m_headerLeft counts the header bytes: for "a.pdf" that is 7 line bytes plus 4 length bytes,
    // 11 in all. onBytesWritten subtracts them before counting file bytes.
    const QByteArray header = protocolLine(protocolText(m_result.name)) + protocolLength(qint32(m_total));
    m_headerLeft = header.size();
    m_socket->write(header);
    pumpFile();
}

void AttachmentTransfer::pumpFile()
{
    // Reads at most 64 KiB per chunk, and only while less than 256 KiB waits in the socket;
    // onBytesWritten continues the file. The loop stops as soon as a failure has set the kind to
    // idle.
    while (m_kind == Kind::Store && m_read < m_total && m_socket->bytesToWrite() < kInFlight) {
        const QByteArray chunk = m_source.read(std::min(kChunk, m_total - m_read));
        // An empty read before the counted size is reached ends the store as a local file failure.
        if (chunk.isEmpty()) {
            fail(TransferFault::LocalFile, m_source.errorString());
            return;
        }
        m_read += chunk.size();
        m_socket->write(chunk);
    }
}

void AttachmentTransfer::onBytesWritten(qint64 written)
{
    if (m_kind != Kind::Store)
        return;
    // Written counts arrive header first. Example: 11 header bytes left and 65547 written gives
    // 65536 file bytes.
    const qint64 header = std::min(written, m_headerLeft);
    m_headerLeft -= header;
    m_result.bytes += written - header;
    emit progress(m_result.bytes, m_total);
    pumpFile();
    // The connection is closed only once all file bytes are counted and nothing remains queued.
    if (m_kind == Kind::Store && m_result.bytes == m_total && m_headerLeft == 0 && m_socket->bytesToWrite() == 0)
        m_socket->disconnectFromHost(); // finished() follows the disconnection
}

void AttachmentTransfer::onReadyRead()
{
    if (m_kind != Kind::Fetch) {
        m_socket->readAll(); // the store exchange has no answer
        return;
    }
    m_reader.append(m_socket->readAll());
    // The stages fall through within one call, so a buffer already holding the name, length and
    // body is handled at once.
    if (m_stage == Stage::Name) {
        const std::optional<QByteArray> line = m_reader.takeLine();
        if (!line) {
            if (m_reader.lineTooLong())
                fail(TransferFault::BadName);
            return;
        }
        const QString answered = fromProtocolText(*line);
        const QString name = storedAttachmentName(answered);
        // The file is kept under the name the console asked for: an answer naming another file (another
        // request's copy, a launcher in place of a picture) is refused before anything is written.
        if (name.isEmpty() || name != storedAttachmentName(m_result.name)) {
            fail(TransferFault::BadName, answered);
            return;
        }
        m_result.name = name;
        m_stage = Stage::Length;
    }
    if (m_stage == Stage::Length) {
        const std::optional<qint32> n = m_reader.takeLength();
        if (!n)
            return;
        // A negative length is rejected. The disk check runs only when the storage info is valid
        // and reports a non-negative free count.
        if (*n < 0) {
            fail(TransferFault::BadLength, QString::number(*n));
            return;
        }
        m_total = *n;
        const QStorageInfo disk(m_folder);
        if (disk.isValid() && disk.bytesAvailable() >= 0 && m_total > disk.bytesAvailable()) {
            fail(TransferFault::NoRoom, QString::number(m_total));
            return;
        }
        m_target = std::make_unique<ReplacingFile>(QDir(m_folder).filePath(m_result.name));
        if (!m_target->open()) {
            fail(TransferFault::LocalFile, m_target->errorString());
            return;
        }
        m_stage = Stage::Body;
        emit progress(0, m_total);
    }
    // At most the remaining count is taken, so bytes beyond the body stay in the reader. A
    // zero-length body commits an empty file at once.
    if (m_stage == Stage::Body)
        receiveBody(m_reader.takeBytes(m_total - m_result.bytes));
}

bool AttachmentTransfer::receiveBody(const QByteArray &bytes)
{
    if (!bytes.isEmpty()) {
        if (!m_target->write(bytes)) {
            fail(TransferFault::LocalFile, m_target->errorString());
            return false;
        }
        m_result.bytes += bytes.size();
        emit progress(m_result.bytes, m_total);
    }
    if (m_result.bytes < m_total)
        return true;
    const QString path = m_target->fileName();
    // The error text is taken before reset destroys the target.
    if (!m_target->commit()) {
        const QString why = m_target->errorString();
        m_target.reset();
        fail(TransferFault::LocalFile, why);
        return false;
    }
    m_target.reset();
    m_result.path = path;
    finish(TransferOutcome::Done);
    return true;
}

void AttachmentTransfer::onDisconnected()
{
    // A store ends as done here only when every header and file byte has been counted; any other
    // disconnection goes through onError.
    if (m_kind == Kind::Store && m_result.bytes == m_total && m_headerLeft == 0) {
        finish(TransferOutcome::Done);
        return;
    }
    onError();
}

void AttachmentTransfer::onError()
{
    // errorOccurred and disconnected can both arrive; once finish has run, later calls return
    // here.
    if (!isRunning() || !m_socket)
        return;
    const QString why = m_socket->errorString();
    if (m_kind == Kind::Store) {
        // Everything was handed over when the server program closed its side: that is the end of the exchange.
        if (m_result.bytes == m_total && m_headerLeft == 0 && m_socket->bytesToWrite() == 0 &&
            m_socket->error() == QAbstractSocket::RemoteHostClosedError) {
            finish(TransferOutcome::Done);
            return;
        }
        fail(m_connected ? TransferFault::Send : TransferFault::Connect, why);
        return;
    }
    // A fetch: the answer may have arrived together with the end of the connection.
    if (m_socket->bytesAvailable() > 0) {
        // If the remaining data completes the fetch, finish has already run and no failure
        // follows.
        onReadyRead();
        if (!isRunning())
            return;
    }
    fail(m_connected ? TransferFault::Receive : TransferFault::Connect, why);
}

void AttachmentTransfer::fail(TransferFault fault, const QString &detail)
{
    // The detail is set before finish, because finish emits m_result.
    m_result.detail = detail;
    finish(TransferOutcome::Failed, fault);
}

void AttachmentTransfer::finish(TransferOutcome outcome, TransferFault fault)
{
    // Only the first ending of a run is reported; later calls do nothing.
    if (!isRunning())
        return;
    m_kind = Kind::Idle;
    if (m_target) {
        m_target->cancel();
        m_target.reset(); // the temporary file goes with it
    }
    if (m_source.isOpen())
        m_source.close();
    if (m_socket) {
        QTcpSocket *s = std::exchange(m_socket, nullptr);
        s->disconnect(this);
        // Done closes the connection gracefully; any other outcome aborts it and drops queued
        // bytes. deleteLater is used because this can run inside one of the socket's own signals.
        if (outcome == TransferOutcome::Done)
            s->disconnectFromHost();
        else
            s->abort();
        s->deleteLater();
    }
    m_result.outcome = outcome;
    m_result.fault = fault;
    // Only a completed transfer reports a path.
    if (outcome != TransferOutcome::Done)
        m_result.path.clear();
    emit finished(m_result);
}

} // namespace bw
