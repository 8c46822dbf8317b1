#include "app/UpdateListener.h"

#include "app/UpdateFiles.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QLoggingCategory>
#include <QMutex>
#include <QSaveFile>
#include <QStorageInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QtEndian>

#include <unistd.h>

Q_LOGGING_CATEGORY(lcUpdateListener, "bw.update")

namespace bw {

namespace {

constexpr int kWaitSliceMs = 100;
constexpr qint64 kChunk = 64 * 1024;

// Waits until the socket has bytes to read; false when the peer is gone, the connection stayed
// silent for the idle time, or the listener is stopping.
bool waitForData(QTcpSocket &s, QDeadlineTimer &idle, int idleMs, const std::atomic<bool> &abort, QString &reason)
{
    while (s.bytesAvailable() == 0) {
        if (abort.load()) {
            reason = QStringLiteral("the listener was stopped");
            return false;
        }
        if (s.state() != QAbstractSocket::ConnectedState) {
            reason = QStringLiteral("the connection was closed before the stream was complete");
            return false;
        }
        if (idle.hasExpired()) {
            reason = QStringLiteral("nothing was received for %1 ms").arg(idleMs);
            return false;
        }
        s.waitForReadyRead(int(std::min<qint64>(kWaitSliceMs, std::max<qint64>(1, idle.remainingTime()))));
    }
    idle.setRemainingTime(idleMs);
    return true;
}

} // namespace

UpdateReceipt receiveUpdateStream(qintptr descriptor, const QString &dir, const QString &fileName, int idleMs,
                                  const QList<QHostAddress> &allowed, bool loopbackAllowed,
                                  const std::atomic<bool> &abort)
{
    UpdateReceipt r;
    QTcpSocket s;
    if (!s.setSocketDescriptor(descriptor)) {
        ::close(int(descriptor));
        r.reason = s.errorString();
        return r;
    }
    r.peer = s.peerAddress();
    if (!updatePeerAllowed(r.peer, allowed, loopbackAllowed)) {
        s.abort();
        r.result = UpdateReceipt::Refused;
        r.reason = QStringLiteral("the peer is neither this computer nor the database host");
        return r;
    }

    QDeadlineTimer idle(idleMs);
    char header[4];
    qint64 got = 0;
    while (got < 4) {
        if (!waitForData(s, idle, idleMs, abort, r.reason)) {
            s.abort();
            return r;
        }
        got += s.read(header + got, 4 - got);
    }
    const qint32 n = qFromBigEndian<qint32>(header);
    r.announced = n;
    if (n <= 0) {
        s.abort();
        r.reason = QStringLiteral("the stream announced %1 bytes").arg(n);
        return r;
    }
    const QStorageInfo storage(dir);
    if (storage.isValid() && storage.bytesAvailable() >= 0 && storage.bytesAvailable() < n) {
        s.abort();
        r.reason = QStringLiteral("%1 bytes announced, %2 free on the disk").arg(n).arg(storage.bytesAvailable());
        return r;
    }

    // The installer is written under a temporary name and takes its own only when complete.
    QSaveFile file(QDir(dir).filePath(fileName));
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly)) {
        s.abort();
        r.reason = file.errorString();
        return r;
    }
    qint64 remaining = n;
    while (remaining > 0) {
        if (!waitForData(s, idle, idleMs, abort, r.reason)) {
            s.abort();
            file.cancelWriting();
            return r;
        }
        const QByteArray chunk = s.read(std::min(remaining, kChunk));
        if (file.write(chunk) != chunk.size()) {
            s.abort();
            r.reason = file.errorString();
            file.cancelWriting();
            return r;
        }
        remaining -= chunk.size();
        r.bytes += chunk.size();
    }
    s.disconnectFromHost();
    if (s.state() != QAbstractSocket::UnconnectedState)
        s.waitForDisconnected(1000);
    s.abort();
    if (!file.commit()) {
        r.reason = file.errorString();
        return r;
    }
    r.result = UpdateReceipt::Received;
    return r;
}

class UpdateListener::Acceptor final : public QTcpServer
{
public:
    explicit Acceptor(UpdateListener *owner) : QTcpServer(owner), m_owner(owner) {}

protected:
    void incomingConnection(qintptr descriptor) override { m_owner->incoming(descriptor); }

private:
    UpdateListener *m_owner;
};

struct UpdateListener::Shared
{
    QMutex mutex;
    QList<QHostAddress> allowed;
    bool loopback = true;
    std::atomic<bool> abort{false};
    QList<qintptr> queued; // accepted while another connection was being received
    int generation = 0;
};

UpdateListener::UpdateListener(QObject *parent) : QObject(parent), m_shared(std::make_shared<Shared>())
{
    qRegisterMetaType<bw::UpdateReceipt>();
}

UpdateListener::~UpdateListener()
{
    deactivate();
}

void UpdateListener::setAllowedPeers(const QList<QHostAddress> &addresses)
{
    QMutexLocker lock(&m_shared->mutex);
    m_shared->allowed = addresses;
}

QList<QHostAddress> UpdateListener::allowedPeers() const
{
    QMutexLocker lock(&m_shared->mutex);
    return m_shared->allowed;
}

void UpdateListener::setAcceptLoopback(bool accept)
{
    QMutexLocker lock(&m_shared->mutex);
    m_shared->loopback = accept;
}

bool UpdateListener::activate()
{
    deactivate();
    QList<QHostAddress> where = m_bindings;
    if (where.isEmpty())
        where << QHostAddress(QHostAddress::Any);
    for (const QHostAddress &address : where) {
        auto *server = new Acceptor(this);
        m_servers << server;
        if (address.isNull() || !server->listen(address, m_port)) {
            m_error = QStringLiteral("%1 port %2: %3")
                          .arg(address.isNull() ? QStringLiteral("(no address)") : address.toString())
                          .arg(m_port)
                          .arg(address.isNull() ? QStringLiteral("not an IP address") : server->errorString());
            deactivate();
            return false;
        }
    }
    return true;
}

void UpdateListener::deactivate()
{
    for (Acceptor *s : std::as_const(m_servers)) {
        s->close();
        delete s;
    }
    m_servers.clear();
    for (qintptr d : std::as_const(m_shared->queued))
        ::close(int(d));
    m_shared->queued.clear();
    ++m_shared->generation;
    waitForTransfer();
    m_busy = false;
}

bool UpdateListener::isActive() const
{
    return !m_servers.isEmpty();
}

QList<QHostAddress> UpdateListener::listeningAddresses() const
{
    QList<QHostAddress> a;
    for (const Acceptor *s : m_servers)
        a << s->serverAddress();
    return a;
}

QList<quint16> UpdateListener::listeningPorts() const
{
    QList<quint16> p;
    for (const Acceptor *s : m_servers)
        p << s->serverPort();
    return p;
}

bool UpdateListener::isReceiving() const
{
    return m_thread != nullptr;
}

void UpdateListener::waitForTransfer()
{
    if (!m_thread)
        return;
    m_shared->abort = true;
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
    m_shared->abort = false;
}

void UpdateListener::incoming(qintptr descriptor)
{
    if (m_busy) {
        m_shared->queued << descriptor;
        return;
    }
    m_busy = true;
    for (Acceptor *s : std::as_const(m_servers))
        s->pauseAccepting();
    const QString dir = m_dir;
    const QString name = m_fileName;
    const int idleMs = m_idleMs;
    QList<QHostAddress> allowed;
    bool loopback = true;
    {
        QMutexLocker lock(&m_shared->mutex);
        allowed = m_shared->allowed;
        loopback = m_shared->loopback;
    }
    const int generation = m_shared->generation;
    std::shared_ptr<Shared> shared = m_shared;
    m_thread = QThread::create([this, descriptor, dir, name, idleMs, allowed, loopback, generation, shared] {
        const UpdateReceipt r = receiveUpdateStream(descriptor, dir, name, idleMs, allowed, loopback, shared->abort);
        QMetaObject::invokeMethod(
            this,
            [this, r, generation, shared] {
                if (generation == shared->generation)
                    transferDone(r);
            },
            Qt::QueuedConnection);
    });
    m_thread->setObjectName(QStringLiteral("update listener"));
    m_thread->start();
}

void UpdateListener::transferDone(const UpdateReceipt &receipt)
{
    if (m_thread) {
        m_thread->wait();
        delete m_thread;
        m_thread = nullptr;
    }
    switch (receipt.result) {
    case UpdateReceipt::Received:
        qCInfo(lcUpdateListener) << "installer of" << receipt.bytes << "bytes received from" << receipt.peer.toString();
        break;
    case UpdateReceipt::Failed:
        qCWarning(lcUpdateListener) << "update stream from" << receipt.peer.toString() << "failed:" << receipt.reason;
        break;
    case UpdateReceipt::Refused:
        qCWarning(lcUpdateListener) << "update stream from" << receipt.peer.toString() << "refused:" << receipt.reason;
        break;
    }
    const bool refused = receipt.result == UpdateReceipt::Refused;
    Q_EMIT finished(receipt);
    if (refused)
        resumeAccepting();
}

void UpdateListener::resumeAccepting()
{
    if (m_thread)
        return;
    m_busy = false;
    if (!m_shared->queued.isEmpty()) {
        incoming(m_shared->queued.takeFirst());
        return;
    }
    for (Acceptor *s : std::as_const(m_servers))
        s->resumeAccepting();
}

} // namespace bw
