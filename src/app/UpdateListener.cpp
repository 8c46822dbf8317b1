/*
 * Receives an installer pushed over TCP. One Acceptor per binding hands each accepted descriptor
 * to incoming, which runs a single transfer at a time on a worker thread, pauses all acceptors and
 * queues descriptors that still arrive. The stream is a 4-byte big-endian length followed by that
 * many bytes, written through a ReplacingFile. The thread posts its receipt to the UI thread,
 * where transferDone logs it and emits finished, unless deactivate has bumped the generation
 * meanwhile. Shared holds what the thread and the listener both touch: the peer rules under the
 * mutex, the abort flag, the queue and the generation.
 */
#include "app/UpdateListener.h"
#include "base/UiThreadPost.h"

#include <QPointer>

#include "app/UpdateFiles.h"
#include "requests/ReplacingFile.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QLoggingCategory>
#include <QStorageInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QtEndian>

#include <algorithm>
#include <memory>

#include <mutex>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcUpdateListener, "bw.update")

namespace bw {

namespace {

// Bounds each socket wait so that the abort flag and both clocks are looked at again at least
// every 100 ms.
constexpr int kWaitSliceMs = 100;
// At most 64 KiB is read and written per step.
constexpr qint64 kChunk = 64 * 1024;

// The clocks of one connection: silence since the last bytes, and the whole transfer.
struct TransferClocks
{
    int idleMs;
    QDeadlineTimer idle;
    int deadlineMs;
    QDeadlineTimer overall;
};

// Waits until the socket has bytes to read; false when the peer is gone, the connection stayed
// silent for the idle time, its transfer deadline has passed, or the listener is stopping.
bool waitForData(QTcpSocket &s, TransferClocks &clocks, const std::atomic<bool> &abort, QString &reason)
{
    for (;;) {
        // The overall deadline is checked first, so a peer that keeps sending slowly is still cut
        // off when the transfer time is up.
        if (clocks.overall.hasExpired()) {
            reason = QStringLiteral("the stream was not complete within %1 ms").arg(clocks.deadlineMs);
            return false;
        }
        if (s.bytesAvailable() > 0)
            break;
        if (abort.load()) {
            reason = QStringLiteral("the listener was stopped");
            return false;
        }
        if (s.state() != QAbstractSocket::ConnectedState) {
            reason = QStringLiteral("the connection was closed before the stream was complete");
            return false;
        }
        if (clocks.idle.hasExpired()) {
            reason = QStringLiteral("nothing was received for %1 ms").arg(clocks.idleMs);
            return false;
        }
        const qint64 left = std::min(clocks.idle.remainingTime(), clocks.overall.remainingTime());
        // Waits for the nearer of the two clocks, clamped to 1..100 ms: 30 ms of idle time left
        // gives a 30 ms wait, and 5 s left gives 100 ms. An expired clock reports 0, which becomes
        // 1.
        s.waitForReadyRead(int(std::clamp<qint64>(left, 1, kWaitSliceMs)));
    }
    // The idle clock restarts only when bytes have arrived, so silence is measured from the last
    // data.
    clocks.idle.setRemainingTime(clocks.idleMs);
    return true;
}

} // namespace

UpdateReceipt receiveUpdateStream(qintptr descriptor, const QString &dir, const QString &fileName, int idleMs,
                                  int deadlineMs, const QList<QHostAddress> &allowed, bool loopbackAllowed,
                                  const std::atomic<bool> &abort)
{
    UpdateReceipt r;
    QTcpSocket s;
    // When no socket takes over the descriptor, it is closed here, since nothing else would.
    if (!s.setSocketDescriptor(descriptor)) {
        ::close(int(descriptor));
        r.reason = s.errorString();
        return r;
    }
    r.peer = s.peerAddress();
    // The peer is checked before a single byte is read.
    if (!updatePeerAllowed(r.peer, allowed, loopbackAllowed)) {
        s.abort();
        r.result = UpdateReceipt::Refused;
        r.reason = QStringLiteral("the peer is neither this computer nor the database host");
        return r;
    }

    // Both clocks start when the connection is taken.
    TransferClocks clocks{idleMs, QDeadlineTimer(idleMs), deadlineMs, QDeadlineTimer(deadlineMs)};
    char header[4];
    qint64 got = 0;
    while (got < 4) {
        if (!waitForData(s, clocks, abort, r.reason)) {
            s.abort();
            return r;
        }
        // A read may deliver fewer bytes than asked, so the header is gathered until all 4 bytes
        // are in.
        got += s.read(header + got, 4 - got);
    }
    // Bytes 00 01 00 00 announce 65536. A set top bit reads as negative and is refused below, so
    // at most 2^31 - 1 bytes can be announced.
    const qint32 n = qFromBigEndian<qint32>(header);
    r.announced = n;
    if (n <= 0) {
        s.abort();
        r.reason = QStringLiteral("the stream announced %1 bytes").arg(n);
        return r;
    }
    const QStorageInfo storage(dir);
    // Checked only when the disk's free space is known, and before any file is created.
    if (storage.isValid() && storage.bytesAvailable() >= 0 && storage.bytesAvailable() < n) {
        s.abort();
        r.reason = QStringLiteral("%1 bytes announced, %2 free on the disk").arg(n).arg(storage.bytesAvailable());
        return r;
    }

    // The installer is written to a new temporary file and takes its own name only when complete; it
    // is created executable, so that nothing else ever needs its mode changed.
    ReplacingFile file(QDir(dir).filePath(fileName));
    if (!file.open(true)) {
        s.abort();
        r.reason = file.errorString();
        return r;
    }
    qint64 remaining = n;
    while (remaining > 0) {
        if (!waitForData(s, clocks, abort, r.reason)) {
            s.abort();
            file.cancel();
            return r;
        }
        // Never asks for more than the announced rest, so bytes sent after it are not written.
        const QByteArray chunk = s.read(std::min(remaining, kChunk));
        if (!file.write(chunk)) {
            s.abort();
            r.reason = file.errorString();
            file.cancel();
            return r;
        }
        remaining -= chunk.size();
        r.bytes += chunk.size();
    }
    // Gives the peer up to one second to close cleanly, then drops the socket in any case before
    // the file is committed.
    s.disconnectFromHost();
    if (s.state() != QAbstractSocket::UnconnectedState)
        s.waitForDisconnected(1000);
    s.abort();
    // Only a successful commit makes the result Received.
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
    // Every accepted connection goes straight to the owning listener; this class keeps no state of
    // its own.
    void incomingConnection(qintptr descriptor) override { m_owner->incoming(descriptor); }

private:
    UpdateListener *m_owner;
};

struct UpdateListener::Shared
{
    std::mutex mutex;
    QList<QHostAddress> allowed;
    bool loopback = true;
    std::atomic<bool> abort{false};
    QList<qintptr> queued; // accepted while another connection was being received
    // Raised by each deactivate; a result posted by a thread started under an older value is
    // ignored.
    int generation = 0;
};

UpdateListener::UpdateListener(QObject *parent) : QObject(parent), m_shared(std::make_shared<Shared>())
{
    // Registered so that UpdateReceipt can travel through queued signal connections.
    qRegisterMetaType<bw::UpdateReceipt>();
}

UpdateListener::~UpdateListener()
{
    // Closes the servers and queued descriptors and waits for a transfer under way to stop.
    deactivate();
}

void UpdateListener::setAllowedPeers(const QList<QHostAddress> &addresses)
{
    // Takes effect from the next connection; a transfer under way keeps the copy it was started
    // with.
    std::unique_lock lock(m_shared->mutex);
    m_shared->allowed = addresses;
}

QList<QHostAddress> UpdateListener::allowedPeers() const
{
    std::unique_lock lock(m_shared->mutex);
    return m_shared->allowed;
}

void UpdateListener::setAcceptLoopback(bool accept)
{
    std::unique_lock lock(m_shared->mutex);
    m_shared->loopback = accept;
}

namespace {

QList<QHostAddress> bindingsOrLoopback(const QList<QHostAddress> &bindings)
{
    return bindings.isEmpty() ? QList<QHostAddress>{QHostAddress(QHostAddress::LocalHost)} : bindings;
}

} // namespace

bool UpdateListener::listenOn(const QHostAddress &address)
{
    auto server = std::make_unique<Acceptor>(this);
    if (address.isNull() || !server->listen(address, m_port)) {
        if (!m_error.isEmpty())
            m_error += QStringLiteral("; ");
        m_error += QStringLiteral("%1 port %2: %3")
                       .arg(address.isNull() ? QStringLiteral("(no address)") : address.toString())
                       .arg(m_port)
                       .arg(address.isNull() ? QStringLiteral("not an IP address") : server->errorString());
        return false;
    }
    // Ownership passes to m_servers only after listen succeeded; a failed server is destroyed by
    // the unique_ptr.
    m_servers << server.release();
    return true;
}

bool UpdateListener::activate()
{
    // Starts from nothing each time. Any failed binding undoes all earlier ones, so the listener
    // is either bound everywhere asked or nowhere.
    deactivate();
    m_error.clear();
    // No bindings set means loopback only.
    for (const QHostAddress &address : bindingsOrLoopback(m_bindings)) {
        if (!listenOn(address)) {
            deactivate();
            return false;
        }
    }
    return true;
}

bool UpdateListener::activateWherePossible()
{
    deactivate();
    m_error.clear();
    for (const QHostAddress &address : bindingsOrLoopback(m_bindings))
        listenOn(address);
    // True when at least one binding listens; m_error still lists those that failed.
    return isActive();
}

void UpdateListener::deactivate()
{
    for (Acceptor *s : std::as_const(m_servers)) {
        s->close();
        delete s;
    }
    m_servers.clear();
    // Queued descriptors were never wrapped in a socket, so they are closed directly.
    for (qintptr d : std::as_const(m_shared->queued))
        ::close(int(d));
    m_shared->queued.clear();
    // Raised before waiting, so the receipt of the transfer being stopped is dropped when its
    // posted call arrives.
    ++m_shared->generation;
    waitForTransfer();
    // Cleared only after the thread has ended, so incoming can start a new transfer.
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
    // The flag makes waitForData give up within a wait slice; it is reset so the next transfer
    // does not stop at once.
    m_shared->abort = true;
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
    m_shared->abort = false;
}

void UpdateListener::incoming(qintptr descriptor)
{
    // Connections that still come in while a transfer runs wait here in arrival order, without
    // being read.
    if (m_busy) {
        m_shared->queued << descriptor;
        return;
    }
    m_busy = true;
    // No more connections are accepted until resumeAccepting runs.
    for (Acceptor *s : std::as_const(m_servers))
        s->pauseAccepting();
    // The settings are copied, so the thread never reads the listener's members; changes made
    // during a transfer apply to the next one.
    const QString dir = m_dir;
    const QString name = m_fileName;
    const int idleMs = m_idleMs;
    const int deadlineMs = m_deadlineMs;
    QList<QHostAddress> allowed;
    bool loopback = true;
    {
        std::unique_lock lock(m_shared->mutex);
        allowed = m_shared->allowed;
        loopback = m_shared->loopback;
    }
    const int generation = m_shared->generation;
    std::shared_ptr<Shared> shared = m_shared;
    // Guards the posted call, which does nothing once the listener is destroyed.
    const QPointer<UpdateListener> self(this);
    m_thread =
        QThread::create([self, descriptor, dir, name, idleMs, deadlineMs, allowed, loopback, generation, shared] {
            const UpdateReceipt r =
                receiveUpdateStream(descriptor, dir, name, idleMs, deadlineMs, allowed, loopback, shared->abort);
            // The receipt is handled on the UI thread. The captured shared pointer keeps Shared
            // alive for the generation check even after the listener is gone.
            postToUiThread([self, r, generation, shared] {
                if (self && generation == shared->generation)
                    self->transferDone(r);
            });
        });
    m_thread->setObjectName(QStringLiteral("update listener"));
    m_thread->start();
}

void UpdateListener::transferDone(const UpdateReceipt &receipt)
{
    if (m_thread) {
        // The thread has already posted its last call, so this wait is only for it to return
        // before it is deleted.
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
    // After Refused the listener resumes accepting by itself. After Received or Failed it stays
    // paused until resumeAccepting is called.
    const bool refused = receipt.result == UpdateReceipt::Refused;
    Q_EMIT finished(receipt);
    if (refused)
        resumeAccepting();
}

void UpdateListener::resumeAccepting()
{
    // Does nothing while a transfer thread still exists.
    if (m_thread)
        return;
    m_busy = false;
    if (!m_shared->queued.isEmpty()) {
        // Queued connections are served first, in arrival order; the acceptors stay paused until
        // the queue is empty.
        incoming(m_shared->queued.takeFirst());
        return;
    }
    for (Acceptor *s : std::as_const(m_servers))
        s->resumeAccepting();
}

} // namespace bw
