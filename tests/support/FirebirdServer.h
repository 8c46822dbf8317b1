#pragma once

#include <QDeadlineTimer>
#include <QString>
#include <QTemporaryDir>

#include <memory>

class QProcess;

namespace bwtest {

// A Firebird 3 server of the test's own: the Debian server program (Super mode) as a child process, with a
// private root folder (configuration, security database, lock files), listening on 127.0.0.1 only at a free
// port. Its security database knows SYSDBA with the console's password, so consoles attach to it as they do
// to the shared database of an office. Several run side by side without meeting; stopped with the fixture.
class FirebirdServer final
{
public:
    FirebirdServer();
    ~FirebirdServer();
    Q_DISABLE_COPY_MOVE(FirebirdServer)

    // Starts the server and waits until its port accepts connections (about 15 s at most); false, with the
    // server's output as a warning, when it did not come up.
    bool start();
    // Kills the server and waits for it; its root folder stays until the fixture goes.
    void stop();
    // Kills the server and starts it again with the same root folder on the same port, as a server that
    // went down and came back: what was committed stays, every attachment made before is gone, and clients
    // (or forwarders) that knew the port reach the new one there. Starts it afresh when it never ran.
    bool restart();

    quint16 port() const { return m_port; }
    // Whether the server program still runs (it may end by itself under a test's load).
    bool isRunning() const;
    // "127.0.0.1/<port>:<path>": the database at path on this server, reached directly or, with viaPort,
    // through whatever listens there (a TcpForwarder in front of the server).
    QString databaseString(const QString &path, quint16 viaPort = 0) const;

private:
    bool prepareRoot();
    bool launch();
    // Launches the server and waits until its port accepts connections; stopped again when it does not.
    bool launchAndWait(const QDeadlineTimer &deadline);

    QTemporaryDir m_root;
    std::unique_ptr<QProcess> m_process;
    quint16 m_port = 0;
    bool m_prepared = false;
};

} // namespace bwtest
