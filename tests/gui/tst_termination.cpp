// The console ends cleanly on the termination signals of a desktop logout or a service stop, and its
// single-instance lock goes with it, so the next start works.
#include "data/Schema.h"
#include "support/FirebirdServer.h"
#include "support/TcpForwarder.h"
#include "support/TempDatabase.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <chrono>
#include <csignal>
#include <thread>

namespace {

// A program folder of its own: the console, its language files, first.ini and settings.ini pointing
// at a database in the same folder (the sign-in window then waits for a member, as after a login).
bool layOutProgramFolder(const QString &dir, const QByteArray &settingsIni = QByteArray())
{
    const QString from = QStringLiteral(BW_PROGRAM_DIR);
    if (!QFile::copy(from + QStringLiteral("/brindlewick"), dir + QStringLiteral("/brindlewick")))
        return false;
    QDir().mkpath(dir + QStringLiteral("/lang"));
    for (const QString &f : QDir(from + QStringLiteral("/lang")).entryList(QDir::Files))
        QFile::copy(from + QStringLiteral("/lang/") + f, dir + QStringLiteral("/lang/") + f);
    QFile first(dir + QStringLiteral("/first.ini"));
    QFile settings(dir + QStringLiteral("/settings.ini"));
    if (!first.open(QIODevice::WriteOnly) || !settings.open(QIODevice::WriteOnly))
        return false;
    first.write("0\r\n");
    settings.write(settingsIni.isEmpty()
                       ? QByteArray("[Settings]\r\nRB1=0\r\nRB2=-1\r\nED4=127.0.0.1\r\nINT2=20\r\nCOM=russian.ini\r\n")
                       : settingsIni);
    return true;
}

} // namespace

class TestTermination final : public QObject
{
    Q_OBJECT

private slots:
    void signalsEndTheConsole_data();
    void signalsEndTheConsole();
    void signalEndsTheConsoleWhileTheServerStalls();
    void logoutEndsTheConsoleCleanly_data();
    void logoutEndsTheConsoleCleanly();
};

void TestTermination::signalsEndTheConsole_data()
{
    QTest::addColumn<int>("sig");
    QTest::addRow("SIGTERM") << int(SIGTERM);
    QTest::addRow("SIGINT") << int(SIGINT);
    QTest::addRow("SIGHUP") << int(SIGHUP);
}

void TestTermination::signalsEndTheConsole()
{
    QFETCH(int, sig);
    bwtest::TempDatabase db; // its folder is the program folder
    db.exec(QStringLiteral("INSERT INTO USERS (USER_ID, USER_NAME, LOGIN, PASS, PRIV, \"ord\") "
                           "VALUES (1, 'Администратор', 'admin', 'admin', 0, 1)"));
    db.exec(QStringLiteral("CREATE TABLE \"1\" (ID INTEGER NOT NULL, IN_ID INTEGER NOT NULL)"));
    db.peer().close();
    if (!QFileInfo(QStringLiteral(BW_PROGRAM_DIR "/brindlewick")).isExecutable())
        QSKIP("the console is not built");
    QVERIFY(layOutProgramFolder(db.dir()));
    QTemporaryDir runtime; // the instance lock lives here, away from any console of the developer's
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));

    for (int start = 1; start <= 2; ++start) {
        QProcess console;
        console.setProcessEnvironment(env);
        console.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        console.start(db.dir() + QStringLiteral("/brindlewick"), {});
        QVERIFY(console.waitForStarted());
        // Up and waiting in the sign-in window (a start that found the lock taken would have ended).
        QVERIFY2(!console.waitForFinished(2500), qPrintable(QStringLiteral("start %1 ended at once").arg(start)));
        ::kill(pid_t(console.processId()), sig);
        QVERIFY2(console.waitForFinished(15000), qPrintable(QStringLiteral("start %1 ignored the signal").arg(start)));
        QCOMPARE(console.exitStatus(), QProcess::NormalExit);
        QCOMPARE(console.exitCode(), 0);
    }
}

// The console starts against a Firebird server whose link holds every byte (a hung server): SIGTERM still
// ends it within three seconds, and the next start works.
void TestTermination::signalEndsTheConsoleWhileTheServerStalls()
{
    if (!QFileInfo(QStringLiteral(BW_PROGRAM_DIR "/brindlewick")).isExecutable())
        QSKIP("the console is not built");
    bwtest::FirebirdServer server;
    QVERIFY(server.start());
    bwtest::TcpForwarder link;
    QVERIFY(link.start(server.port()));
    QTemporaryDir dir;
    const QString database = dir.filePath(QStringLiteral("mainbase.fdb"));
    bw::createSchemaDatabase(server.databaseString(database));
    {
        bw::FbConnection admin;
        admin.open(server.databaseString(database));
        admin.execute(QStringLiteral("INSERT INTO USERS (USER_ID, USER_NAME, LOGIN, PASS, PRIV, \"ord\") "
                                     "VALUES (1, 'Администратор', 'admin', 'admin', 0, 1)"));
    }
    const QByteArray ini = "[Settings]\r\nRB1=-1\r\nRB2=0\r\nED1=127.0.0.1/" + QByteArray::number(link.port()) +
                           "\r\nED2=" + dir.path().toUtf8() + "\r\nED4=127.0.0.1\r\nINT2=20\r\nCOM=russian.ini\r\n";
    QVERIFY(layOutProgramFolder(dir.path(), ini));
    QTemporaryDir runtime;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));

    link.hold();
    for (int start = 1; start <= 2; ++start) {
        QProcess console;
        console.setProcessEnvironment(env);
        console.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        console.start(dir.filePath(QStringLiteral("brindlewick")), {});
        QVERIFY(console.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(link.acceptedCount() >= start, 10000); // it waits for the server now
        QVERIFY(!console.waitForFinished(1000));
        QElapsedTimer ending;
        ending.start();
        ::kill(pid_t(console.processId()), SIGTERM);
        QVERIFY2(console.waitForFinished(10000), "the console ignored the signal");
        QVERIFY2(ending.elapsed() < 3000, qPrintable(QString::number(ending.elapsed())));
        QCOMPARE(console.exitStatus(), QProcess::NormalExit);
        QCOMPARE(console.exitCode(), 0);
    }
    link.release();
}

void TestTermination::logoutEndsTheConsoleCleanly_data()
{
    QTest::addColumn<bool>("displayFirst");
    QTest::addColumn<int>("apartMs");
    for (const int apart : {0, 30, 60, 90}) {
        QTest::addRow("display gone, signal %d ms later", apart) << true << apart;
        QTest::addRow("signal, display gone %d ms later", apart) << false << apart;
    }
}

// A desktop logout: the X server goes away and SIGTERM arrives within a few milliseconds of each other, in
// either order. The console ends within five seconds without a crash, and the next start works (the
// instance lock went with it).
void TestTermination::logoutEndsTheConsoleCleanly()
{
    QFETCH(bool, displayFirst);
    QFETCH(int, apartMs);
    if (!QFileInfo(QStringLiteral(BW_PROGRAM_DIR "/brindlewick")).isExecutable())
        QSKIP("the console is not built");
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty())
        QSKIP("Xvfb is not installed");
    bwtest::TempDatabase db;
    db.exec(QStringLiteral("INSERT INTO USERS (USER_ID, USER_NAME, LOGIN, PASS, PRIV, \"ord\") "
                           "VALUES (1, 'Администратор', 'admin', 'admin', 0, 1)"));
    db.exec(QStringLiteral("CREATE TABLE \"1\" (ID INTEGER NOT NULL, IN_ID INTEGER NOT NULL)"));
    db.peer().close();
    QVERIFY(layOutProgramFolder(db.dir()));
    QTemporaryDir runtime;

    // An X server of the test's own on a display nobody uses, reached through its local socket only.
    int display = 70 + int(QCoreApplication::applicationPid() % 50);
    while (QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(display)) ||
           QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(display)))
        ++display;
    QProcess x;
    x.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    x.start(xvfb, {QStringLiteral(":%1").arg(display), QStringLiteral("-screen"), QStringLiteral("0"),
                   QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    QVERIFY(x.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(display)), 10000);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":%1").arg(display));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    QProcess console;
    console.setProcessEnvironment(env);
    console.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    console.start(db.dir() + QStringLiteral("/brindlewick"), {});
    QVERIFY(console.waitForStarted());
    QVERIFY2(!console.waitForFinished(3000), "the console ended at once");

    // The second process: whichever of the two goes second, from a thread of its own.
    const qint64 xPid = x.processId();
    const qint64 consolePid = console.processId();
    QElapsedTimer ending;
    ending.start();
    std::thread second([=] {
        std::this_thread::sleep_for(std::chrono::milliseconds(apartMs));
        ::kill(pid_t(displayFirst ? consolePid : xPid), displayFirst ? SIGTERM : SIGKILL);
    });
    ::kill(pid_t(displayFirst ? xPid : consolePid), displayFirst ? SIGKILL : SIGTERM);
    const bool ended = console.waitForFinished(10000);
    second.join();
    const qint64 took = ending.elapsed();
    x.waitForFinished(5000);
    QVERIFY2(ended, "the console did not end");
    QVERIFY2(took < 5000, qPrintable(QString::number(took)));
    QCOMPARE(console.exitStatus(), QProcess::NormalExit); // no crash
    QVERIFY2(console.exitCode() == 0 || console.exitCode() == 1, qPrintable(QString::number(console.exitCode())));

    // The next start finds the lock free (a start that found it taken ends at once).
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess next;
    next.setProcessEnvironment(env);
    next.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    next.start(db.dir() + QStringLiteral("/brindlewick"), {});
    QVERIFY(next.waitForStarted());
    QVERIFY2(!next.waitForFinished(2500), "the next start ended at once");
    ::kill(pid_t(next.processId()), SIGTERM);
    QVERIFY(next.waitForFinished(10000));
    QCOMPARE(next.exitStatus(), QProcess::NormalExit);
}

QTEST_GUILESS_MAIN(TestTermination)
#include "tst_termination.moc"
