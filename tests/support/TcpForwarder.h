#pragma once

#include <QtGlobal>

#include <memory>

namespace bwtest {

class TcpForwarderCore;

// A TCP forwarder on 127.0.0.1 that plays the network between a console and its database server: every
// connection accepted on port() is passed on to 127.0.0.1:targetPort, and the test can stall the link
// (hold), let it go on (release) or drop it (cut). It serves from a thread of its own, so the test's thread
// may block inside a database call while the forwarder holds its bytes. Every call is thread-safe and
// takes effect before it returns.
class TcpForwarder final
{
public:
    TcpForwarder();
    ~TcpForwarder();
    Q_DISABLE_COPY_MOVE(TcpForwarder)

    // Listens on 127.0.0.1 at a free port; false when it could not (or was started already).
    bool start(quint16 targetPort);
    quint16 port() const;

    // A hung server or an unplugged cable: from now on the bytes of both directions are kept, not passed on.
    // New connections are still accepted, their bytes kept too.
    void hold();
    // Passes on everything kept, in order, and forwards as usual again.
    void release();
    // A dropped link: every current connection is aborted on both sides at once and what was kept is
    // dropped. Later connections are forwarded as usual (held, while hold() is in force).
    void cut();

    // Forwarded connections open now.
    int connectionCount() const;
    // Connections accepted since start().
    int acceptedCount() const;

private:
    std::unique_ptr<TcpForwarderCore> m_core;
};

} // namespace bwtest
