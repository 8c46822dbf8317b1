// The console ends cleanly on the termination signals of a desktop logout or a service stop, and its
// single-instance lock goes with it, so the next start works.
#include "support/TempDatabase.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

namespace {

// A program folder of its own: the console, its language files, first.ini and settings.ini pointing
// at a database in the same folder (the sign-in window then waits for a member, as after a login).
bool layOutProgramFolder(const QString &dir)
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
    settings.write("[Settings]\r\nRB1=0\r\nRB2=-1\r\nED4=127.0.0.1\r\nINT2=20\r\nCOM=russian.ini\r\n");
    return true;
}

} // namespace

class TestTermination final : public QObject
{
    Q_OBJECT

private slots:
    void signalsEndTheConsole_data();
    void signalsEndTheConsole();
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

QTEST_GUILESS_MAIN(TestTermination)
#include "tst_termination.moc"
