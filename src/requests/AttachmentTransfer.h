#pragma once

#include "requests/AttachmentProtocol.h"

#include <QFile>
#include <QObject>
#include <QString>

#include <memory>

class QTcpSocket;

namespace bw {

class ReplacingFile;

enum class TransferOutcome
{
    Done,
    Cancelled, // the user closed the connection
    Failed
};

enum class TransferFault {
    None,
    Busy,      // another transfer is running
    Connect,   // the server program could not be reached
    Send,      // the connection broke while sending
    Receive,   // the connection broke before the whole file arrived
    BadName,   // the asked or answered file name is unusable, or the answer names another file
    BadLength, // the announced length is negative
    NoRoom,    // the announced length is more than the disk holds
    Folder,    // the local folder could not be created
    LocalFile, // a local file could not be read or written
    TooLarge   // the file is 2^31 bytes or more
};

struct TransferResult
{
    TransferOutcome outcome = TransferOutcome::Failed;
    TransferFault fault = TransferFault::None;
    QString name;     // fetch: the name the file was stored under; store: the name sent
    QString path;     // fetch: the complete local file
    qint64 bytes = 0; // content bytes moved
    QString detail;   // the system's own words, where there are any
};

// One exchange with the server program at a time, driven by the socket's events so that the windows stay
// responsive. A fetched file is written under a temporary name in the folder and takes its real name only
// when every announced byte has arrived; a fetch that breaks or is cancelled leaves no file behind.
class AttachmentTransfer final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AttachmentTransfer)

public:
    explicit AttachmentTransfer(QObject *parent = nullptr);
    ~AttachmentTransfer() override;

    bool isRunning() const { return m_kind != Kind::Idle; }
    const TransferResult &result() const { return m_result; }

    // Starts a fetch of `name` into `folder` (created when missing). False when it could not start;
    // result() says why. Otherwise finished() follows.
    bool fetch(const QString &host, quint16 port, const QString &ownAddress, const QString &name,
               const QString &folder);
    // Starts sending the file at sourcePath under `name`. False when it could not start (a file of 2^31
    // bytes or more, an unreadable file, another transfer running); result() says why.
    bool store(const QString &host, quint16 port, const QString &name, const QString &sourcePath);
    // Closes the connection; finished() reports Cancelled.
    void cancel();

signals:
    // Content bytes moved so far of the announced total (0 of 0 until the total is known).
    void progress(qint64 done, qint64 total);
    void finished(const bw::TransferResult &result);

private:
    enum class Kind { Idle, Fetch, Store };
    enum class Stage { Name, Length, Body };

    QTcpSocket *newSocket(const QString &host, quint16 port);
    void onConnected();
    void onReadyRead();
    void onBytesWritten(qint64 written);
    void onDisconnected();
    void onError();
    void pumpFile();
    bool receiveBody(const QByteArray &bytes);
    void fail(TransferFault fault, const QString &detail = QString());
    void finish(TransferOutcome outcome, TransferFault fault = TransferFault::None);
    bool refuse(TransferFault fault, const QString &detail = QString());

    Kind m_kind = Kind::Idle;
    QTcpSocket *m_socket = nullptr;
    bool m_connected = false;
    TransferResult m_result;

    // fetch
    QString m_ownAddress;
    QString m_folder;
    ProtocolReader m_reader;
    Stage m_stage = Stage::Name;
    qint64 m_total = 0;
    std::unique_ptr<ReplacingFile> m_target; // never written through a link at the name

    // store
    QFile m_source;
    qint64 m_headerLeft = 0; // header bytes not yet reported written
    qint64 m_read = 0;       // content bytes handed to the socket
};

} // namespace bw

Q_DECLARE_METATYPE(bw::TransferResult)
