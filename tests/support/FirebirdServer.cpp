#include "FirebirdServer.h"

#include "TestSupport.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>

#include <csignal>
#include <sys/prctl.h>

namespace bwtest {

namespace {

// The server program of the Debian package firebird3.0-server.
const QString kServerProgram = QStringLiteral("/usr/sbin/firebird");

// A port on 127.0.0.1 that nothing listens on just now, never one of the ports Firebird and the product own.
quint16 freePort()
{
    for (;;) {
        QTcpServer probe;
        if (!probe.listen(QHostAddress::LocalHost, 0))
            return 0;
        const quint16 port = probe.serverPort();
        if (port < 3050 || port > 3052)
            return port;
    }
}

QProcessEnvironment serverEnvironment(const QString &root)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("FIREBIRD"), root);
    env.insert(QStringLiteral("FIREBIRD_LOCK"), root + QStringLiteral("/lock"));
    env.insert(QStringLiteral("FIREBIRD_TMP"), root + QStringLiteral("/tmp"));
    return env;
}

bool writeConfig(const QString &root, quint16 port)
{
    const QString conf = QStringLiteral("ServerMode = Super\n"
                                        "RemoteServicePort = %1\n"
                                        "RemoteBindAddress = 127.0.0.1\n"
                                        "SecurityDatabase = %2/security3.fdb\n"
                                        "AuthServer = Srp256, Srp\n"
                                        "UserManager = Srp\n")
                             .arg(port)
                             .arg(root);
    return writeFile(root + QStringLiteral("/firebird.conf"), conf.toUtf8());
}

// Runs a helper to its end; its output when it failed, empty when it succeeded.
QString runHelper(const QString &program, const QStringList &args, const QString &root, const QByteArray &input = {})
{
    QProcess p;
    p.setProcessEnvironment(serverEnvironment(root));
    p.setWorkingDirectory(root);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForStarted(5000))
        return program + QStringLiteral(" could not be started: ") + p.errorString();
    p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished();
        return program + QStringLiteral(" did not finish");
    }
    const QString out = QString::fromLocal8Bit(p.readAll());
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return program + QStringLiteral(" failed:\n") + (out.isEmpty() ? QStringLiteral("(no output)") : out);
    return QString();
}

} // namespace

FirebirdServer::FirebirdServer() = default;

FirebirdServer::~FirebirdServer()
{
    stop();
}

// The root folder: the system's plugins and libraries as the embedded engine's root has them (tools/dev/fbroot.sh),
// its own lock folder and firebird.conf, and a security database that names itself so: made by isql through the
// embedded engine of this root, it stores SYSDBA's password for the Srp plugin.
bool FirebirdServer::prepareRoot()
{
    const QString root = m_root.path();
    QString failure =
        runHelper(QStringLiteral("bash"), {sourceDir() + QStringLiteral("/tools/dev/fbroot.sh"), root}, root);
    if (failure.isEmpty() && !QDir(root).mkpath(QStringLiteral("lock")))
        failure = QStringLiteral("cannot make the lock folder");
    // fbroot.sh writes the embedded engine's firebird.conf: the server's own replaces it before isql runs.
    if (failure.isEmpty() && !writeConfig(root, m_port))
        failure = QStringLiteral("cannot write firebird.conf");
    if (failure.isEmpty()) {
        QString isql = QStandardPaths::findExecutable(QStringLiteral("isql-fb"));
        if (isql.isEmpty())
            isql = QStringLiteral("isql-fb");
        QString security = root + QStringLiteral("/security3.fdb");
        security.replace(QLatin1Char('\''), QStringLiteral("''"));
        const QByteArray sql = QStringLiteral("CREATE DATABASE '%1';\n"
                                              "CREATE USER SYSDBA PASSWORD 'plumbline' USING PLUGIN Srp;\n"
                                              "COMMIT;\n")
                                   .arg(security)
                                   .toUtf8();
        failure = runHelper(
            isql, {QStringLiteral("-q"), QStringLiteral("-bail"), QStringLiteral("-user"), QStringLiteral("SYSDBA")},
            root, sql);
    }
    if (!failure.isEmpty()) {
        qWarning().noquote() << "The Firebird server's root folder could not be laid out:" << failure;
        return false;
    }
    return true;
}

bool FirebirdServer::launch()
{
    const QString root = m_root.path();
    m_process = std::make_unique<QProcess>();
    m_process->setProcessEnvironment(serverEnvironment(root));
    m_process->setWorkingDirectory(root);
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    // The server goes with the test even when the test dies without running its destructors.
    m_process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    m_process->start(kServerProgram, {});
    return m_process->waitForStarted(5000);
}

bool FirebirdServer::start()
{
    stop();
    const QDeadlineTimer deadline(15000);
    if (!m_root.isValid()) {
        qWarning() << "No temporary folder for the Firebird server's root";
        return false;
    }
    if (!QFileInfo(kServerProgram).isExecutable()) {
        qWarning().noquote() << kServerProgram << "is missing: tools/install-deps.sh installs firebird3.0-server";
        return false;
    }
    // The port is free when picked. Were it taken before the server binds it, the server would wait for it
    // rather than end; a loopback port picked at random is not taken in that moment in practice.
    m_port = freePort();
    if (m_port == 0 || !writeConfig(m_root.path(), m_port)) {
        qWarning() << "No free port or no firebird.conf for the Firebird server";
        return false;
    }
    if (!m_prepared && !(m_prepared = prepareRoot()))
        return false;
    return launchAndWait(deadline);
}

bool FirebirdServer::restart()
{
    if (m_port == 0 || !m_prepared)
        return start();
    stop();
    // The port is bound again at once: the server's listener reuses the address, and a new one that finds
    // it still taken waits for it rather than ends, within the deadline below.
    return launchAndWait(QDeadlineTimer(30000));
}

bool FirebirdServer::launchAndWait(const QDeadlineTimer &deadline)
{
    if (launch()) {
        while (!deadline.hasExpired() && m_process->state() == QProcess::Running) {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, m_port);
            if (probe.waitForConnected(250)) {
                probe.abort();
                return true;
            }
            m_process->waitForFinished(100);
        }
    }
    qWarning().noquote()
        << QStringLiteral("The Firebird server did not start on port %1 (%2):\n%3")
               .arg(m_port)
               .arg(m_process->state() == QProcess::Running
                        ? QStringLiteral("no answer in time")
                        : QStringLiteral("ended with %1, %2").arg(m_process->exitCode()).arg(m_process->errorString()),
                    QString::fromLocal8Bit(m_process->readAll()));
    stop();
    return false;
}

void FirebirdServer::stop()
{
    if (!m_process)
        return;
    m_process->kill();
    m_process->waitForFinished(5000);
    m_process.reset();
}

bool FirebirdServer::isRunning() const
{
    return m_process && m_process->state() == QProcess::Running;
}

QString FirebirdServer::databaseString(const QString &path, quint16 viaPort) const
{
    return QStringLiteral("127.0.0.1/%1:%2").arg(viaPort ? viaPort : m_port).arg(path);
}

} // namespace bwtest
