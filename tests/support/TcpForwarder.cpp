#include "TcpForwarder.h"

#include "base/UiThreadPost.h"

#include <QHostAddress>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <atomic>
#include <functional>

namespace bwtest {

namespace {

// One forwarded connection: the accepted socket and the one to the target, both its children.
struct Link final : QObject
{
    using QObject::QObject;
    QTcpSocket *client = nullptr;
    QTcpSocket *server = nullptr;
    bool done = false;
};

} // namespace

// Everything below runs in the forwarder's thread; the public calls reach it through run().
// While held, bytes simply stay unread in the sockets' read buffers: release() reads them in order.
class TcpForwarderCore final
{
public:
    TcpForwarderCore()
    {
        m_context = new bw::ThreadInbox;
        m_context->moveToThread(&m_thread);
        m_thread.start();
    }

    ~TcpForwarderCore()
    {
        run([this] {
            cutAll();
            delete m_context; // the listening server and every link with it
            m_context = nullptr;
        });
        m_thread.quit();
        m_thread.wait();
    }

    // Runs call on the thread of its own and waits for it (through locks the thread sanitizer sees).
    void run(const std::function<void()> &call) { m_context->runAndWait(call); }

    bool listen(quint16 targetPort)
    {
        if (m_listener)
            return false;
        m_target = targetPort;
        m_listener = new QTcpServer(m_context);
        QObject::connect(m_listener, &QTcpServer::newConnection, m_context, [this] { accept(); });
        if (!m_listener->listen(QHostAddress::LocalHost, 0))
            return false;
        m_port = m_listener->serverPort();
        return true;
    }

    void setHeld(bool held)
    {
        m_held = held;
        if (held)
            return;
        const QList<Link *> links = m_links;
        for (Link *l : links) {
            pass(l->client, l->server);
            pass(l->server, l->client);
            settle(l);
        }
    }

    void cutAll()
    {
        const QList<Link *> links = m_links;
        for (Link *l : links) {
            l->done = true; // abort() reports the closed sockets at once: nothing more to settle
            l->client->abort();
            l->server->abort();
            finish(l);
        }
    }

    std::atomic<quint16> m_port = 0;
    std::atomic<int> m_open = 0;
    std::atomic<int> m_accepted = 0;

private:
    void accept()
    {
        while (QTcpSocket *client = m_listener->nextPendingConnection()) {
            auto *l = new Link(m_context);
            client->setParent(l);
            l->client = client;
            l->server = new QTcpSocket(l);
            m_links.append(l);
            ++m_open;
            ++m_accepted;
            QObject::connect(l->client, &QTcpSocket::readyRead, l, [this, l] { pass(l->client, l->server); });
            QObject::connect(l->server, &QTcpSocket::readyRead, l, [this, l] { pass(l->server, l->client); });
            QObject::connect(l->server, &QTcpSocket::connected, l, [this, l] { pass(l->client, l->server); });
            for (QTcpSocket *s : {l->client, l->server})
                QObject::connect(s, &QAbstractSocket::stateChanged, l, [this, l](QAbstractSocket::SocketState st) {
                    if (st == QAbstractSocket::UnconnectedState)
                        settle(l);
                });
            l->server->connectToHost(QHostAddress::LocalHost, m_target);
        }
    }

    // Passes on what from has received, unless held or to is not (yet) connected: then it stays kept.
    void pass(QTcpSocket *from, QTcpSocket *to)
    {
        if (m_held || to->state() != QAbstractSocket::ConnectedState || from->bytesAvailable() == 0)
            return;
        to->write(from->readAll());
    }

    // One side has closed: its last bytes go on, then the other side is closed after it (its writes
    // flushed first). Held links wait for release().
    void settle(Link *l)
    {
        if (l->done || m_held)
            return;
        const bool clientGone = l->client->state() == QAbstractSocket::UnconnectedState;
        const bool serverGone = l->server->state() == QAbstractSocket::UnconnectedState;
        if (clientGone && serverGone) {
            finish(l);
        } else if (clientGone) {
            pass(l->client, l->server);
            l->server->disconnectFromHost(); // may settle l again at once: l is not touched after it
        } else if (serverGone) {
            pass(l->server, l->client);
            l->client->disconnectFromHost();
        }
    }

    void finish(Link *l)
    {
        if (!m_links.removeOne(l))
            return;
        l->done = true;
        --m_open;
        l->deleteLater(); // a signal of its sockets may be on the stack
    }

    QThread m_thread;
    bw::ThreadInbox *m_context = nullptr;
    QTcpServer *m_listener = nullptr;
    quint16 m_target = 0;
    bool m_held = false;
    QList<Link *> m_links;
};

TcpForwarder::TcpForwarder() : m_core(std::make_unique<TcpForwarderCore>()) {}

TcpForwarder::~TcpForwarder() = default;

bool TcpForwarder::start(quint16 targetPort)
{
    bool ok = false;
    m_core->run([&] { ok = m_core->listen(targetPort); });
    return ok;
}

quint16 TcpForwarder::port() const
{
    return m_core->m_port;
}

void TcpForwarder::hold()
{
    m_core->run([this] { m_core->setHeld(true); });
}

void TcpForwarder::release()
{
    m_core->run([this] { m_core->setHeld(false); });
}

void TcpForwarder::cut()
{
    m_core->run([this] { m_core->cutAll(); });
}

int TcpForwarder::connectionCount() const
{
    return m_core->m_open;
}

int TcpForwarder::acceptedCount() const
{
    return m_core->m_accepted;
}

} // namespace bwtest
