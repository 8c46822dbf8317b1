#pragma once

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>

namespace bw {

// What one accepted connection on the update port came to.
struct UpdateReceipt
{
    enum Result {
        Received, // the whole installer is in place under its own name
        Failed,   // short or broken stream, bad length, no room, write error: nothing kept
        Refused   // the peer may not send installers; dropped unread
    };
    Result result = Failed;
    QHostAddress peer;
    qint64 announced = -1; // N as sent, -1 when it never arrived
    qint64 bytes = 0;      // bytes of the installer received
    QString reason;        // why it failed or was refused (for the log)
};

// The TCP listener that receives a new installer: the stream is N (signed 32-bit, most
// significant byte first) followed by N bytes. It listens on its bindings only (none: 127.0.0.1;
// never on every local address), accepts one connection at a time and receives it on a thread of its
// own, writing the installer to a new temporary file that takes the installer's name only when all N
// bytes are in (a symbolic link bearing that name is replaced, never written through). A connection
// that sends nothing for the idle time, or has not delivered the whole stream by the transfer
// deadline, is dropped. Peers that are neither loopback nor one of the allowed addresses are refused
// and logged. Each accepted connection ends with finished() on the owner's thread; after that the
// listener accepts again only when told to (resumeAccepting), so a finished installer is never
// overwritten behind the owner's back.
class UpdateListener final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UpdateListener)

public:
    explicit UpdateListener(QObject *parent = nullptr);
    ~UpdateListener() override;

    void setPort(quint16 port) { m_port = port; }
    quint16 port() const { return m_port; }
    void setTargetDir(const QString &dir) { m_dir = dir; }
    QString targetDir() const { return m_dir; }
    void setFileName(const QString &name) { m_fileName = name; }
    void setIdleTimeout(int ms) { m_idleMs = ms; }
    // The longest one connection may take from its acceptance to the last byte of the installer, so
    // that a peer trickling bytes cannot hold the only connection slot.
    void setTransferDeadline(int ms) { m_deadlineMs = ms; }
    int transferDeadline() const { return m_deadlineMs; }
    // Addresses besides loopback that may send an installer; safe to change while a transfer runs.
    void setAllowedPeers(const QList<QHostAddress> &addresses);
    QList<QHostAddress> allowedPeers() const;
    // Whether this computer itself may send (on unless switched off).
    void setAcceptLoopback(bool accept);

    void clearBindings() { m_bindings.clear(); }
    void addBinding(const QHostAddress &address) { m_bindings << address; }
    QList<QHostAddress> bindings() const { return m_bindings; }

    // Listens on every binding; false (and nothing listens) when any of them cannot be bound.
    bool activate();
    // Listens on each binding that can be bound; false (and nothing listens) only when none of them
    // can. errorString() then names each binding that failed.
    bool activateWherePossible();
    // Why bindings failed in the last activation (empty when all of them were bound).
    QString errorString() const { return m_error; }
    // Stops listening; a transfer in progress is cut off and ends as failed.
    void deactivate();
    bool isActive() const;
    // The addresses and ports actually listened on (port 0 asks the system for a free port).
    QList<QHostAddress> listeningAddresses() const;
    QList<quint16> listeningPorts() const;
    bool isReceiving() const;

    // Accept the next connection after a finished() that did not end the waiting.
    void resumeAccepting();

Q_SIGNALS:
    void finished(const bw::UpdateReceipt &receipt);

private:
    class Acceptor;
    struct Shared;
    void incoming(qintptr descriptor);
    void transferDone(const UpdateReceipt &receipt);
    void waitForTransfer();
    bool listenOn(const QHostAddress &address);

    quint16 m_port = 3052;
    QString m_dir;
    QString m_fileName = QStringLiteral("update_admin.exe");
    int m_idleMs = 60000;
    int m_deadlineMs = 120000;
    QList<QHostAddress> m_bindings;
    QList<Acceptor *> m_servers;
    std::shared_ptr<Shared> m_shared;
    class QThread *m_thread = nullptr;
    bool m_busy = false;
    QString m_error;
};

// Receives one update stream from a connected socket descriptor into dir/fileName (blocking; runs on
// the listener's thread, exposed for the listener only).
UpdateReceipt receiveUpdateStream(qintptr descriptor, const QString &dir, const QString &fileName, int idleMs,
                                  int deadlineMs, const QList<QHostAddress> &allowed, bool loopbackAllowed,
                                  const std::atomic<bool> &abort);

} // namespace bw

Q_DECLARE_METATYPE(bw::UpdateReceipt)
