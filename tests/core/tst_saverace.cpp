// Two consoles save the same request at the same moment: one save is stored, the other is refused as
// changed by others, and the inbox tables agree with the stored one. Two consoles start a new desk at
// the same moment: one database file, one first administrator. Each console is a process of its own
// (this program started again with BW_RACE_DATABASE or BW_RACE_NEWDESK set).
#include "base/AppState.h"
#include "data/Schema.h"
#include "directories/Directories.h"
#include "directories/FirstAdministrator.h"
#include "data/DataModule.h"
#include "base/Catalogue.h"
#include "requests/RequestWorkspace.h"
#include "settings/Settings.h"
#include "support/RequestFixture.h"
#include "support/TempDatabase.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <cstdio>

using namespace bw;
using namespace bwtest;

namespace {

// Polls for the go file every 200 microseconds and returns once it exists or after 20 seconds,
// whichever comes first. It does not say which, so the caller goes on to save either way. The
// short interval lets each console see the file within a fraction of a millisecond of its
// creation.
void waitForGo(const QString &go)
{
    const QDeadlineTimer deadline(20000);
    while (!QFile::exists(go) && !deadline.hasExpired())
        QThread::usleep(200);
}

// One console: select the request, say "ready", wait for the go file, save, print the outcome.
int raceConsole()
{
    // qEnvironmentVariableIntValue gives 0 for an unset or non-numeric variable, so a missing
    // status means status 0.
    const QString dir = qEnvironmentVariable("BW_RACE_DATABASE");
    const QString go = qEnvironmentVariable("BW_RACE_GO");
    const int executor = qEnvironmentVariableIntValue("BW_RACE_EXECUTOR");
    const int status = qEnvironmentVariableIntValue("BW_RACE_STATUS");
    applyBuiltinMessages();
    // The console acts as user 1 with privilege 0 and points the data module at the round's
    // directory. All of this goes into appState() before connectDatabase() is called.
    appState().CurrentUserPriv = 0;
    appState().CurrentUserId = 1;
    appState().DatabaseLocation = dir;
    dm().connectDatabase();
    RequestWorkspace &ws = requestWorkspace();
    ws.loadStaffList();
    // Exit code 3 prints no "ready". The parent then sees the process stop and fails its "ready"
    // comparison instead of waiting out the timeout.
    if (!ws.selectRequest(kRequest))
        return 3;
    // "ready" is printed only after the request is selected, so both consoles hold the same state
    // of it when the go file appears. The flush matters because stdout is a pipe here, and the
    // parent waits for a whole line.
    std::printf("ready\n");
    std::fflush(stdout);
    waitForGo(go);
    SaveInput in;
    // The save takes the executor's position in the loaded staff list, not the user id. Status 0
    // with statusText msg(54) is the queued state both consoles keep.
    in.executorIndex = ws.staff().indexOfUserId(executor);
    in.newStatus = status;
    in.statusText = msg(54 + status);
    in.commentEdited = true;
    // The comment carries the executor id, e.g. "Сохранил 7", so the parent can tell whose save
    // was stored.
    in.comment = QStringLiteral("Сохранил %1").arg(executor);
    try {
        // A DbError prints "error …". The parent cannot read that as an integer, so the round
        // fails with that text.
        std::printf("%d\n", int(ws.save(in).outcome));
    } catch (const DbError &e) {
        std::printf("error %s\n", e.what());
    }
    std::fflush(stdout);
    dm().closeCaches();
    dm().disconnect();
    return 0;
}

// One console on a new desk: create mainbase.fdb, then the first administrator named after the console.
// Prints "made" or "found", then the outcome of the account.
int newDeskConsole()
{
    const QString dir = qEnvironmentVariable("BW_RACE_NEWDESK");
    const QString name = qEnvironmentVariable("BW_RACE_NAME");
    applyBuiltinMessages();
    std::printf("ready\n");
    std::fflush(stdout);
    waitForGo(qEnvironmentVariable("BW_RACE_GO"));
    try {
        // A KeyViolation is taken as the other console having made the file first and prints
        // "found". Any other error prints one line starting with "error", which the parent
        // rejects.
        createDatabaseFile(QDir(dir).filePath(QStringLiteral("mainbase.fdb")));
        std::printf("made ");
    } catch (const DbError &e) {
        if (e.kind() != DbError::Kind::KeyViolation) {
            std::printf("error %s\n", e.what());
            return 0;
        }
        std::printf("found ");
    }
    // Whether this console made or found the file, it connects to the same file and tries to
    // create the first administrator.
    appState().DatabaseLocation = dir;
    try {
        dm().connectDatabase();
        const StaffAccount account{name, name, QStringLiteral("pw"), QString(), RoleAdministrator};
        // The output is one line of two words, "made" or "found" followed by the outcome number.
        std::printf("%d\n", int(createFirstAdministrator(account)));
    } catch (const DbError &e) {
        std::printf("error %s\n", e.what());
    }
    std::fflush(stdout);
    dm().closeCaches();
    dm().disconnect();
    return 0;
}

} // namespace

class TestSaveRace final : public QObject
{
    Q_OBJECT

private slots:
    void twoConsolesSaveTheSameRequest();
    void twoConsolesStartTheSameNewDesk();
};

void TestSaveRace::twoConsolesSaveTheSameRequest()
{
    // Each of the six rounds uses a fresh database, because either console may win a given round.
    constexpr int kRounds = 6;
    for (int round = 0; round < kRounds; ++round) {
        TempDatabase db;
        setUpStaff(db);
        insertRequest(db, 0, 0);
        insertInboxRows(db, QStringLiteral("_ADMIN:1:10"));
        // The go file lives in the round's database directory. Both consoles wait for it.
        const QString go = db.dir() + QStringLiteral("/go");

        // Console A hands the request to 7, console B to 8; both keep it queued.
        QProcess consoles[2];
        const int executors[2] = {7, 8};
        for (int i = 0; i < 2; ++i) {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("BW_RACE_DATABASE"), db.dir());
            env.insert(QStringLiteral("BW_RACE_GO"), go);
            env.insert(QStringLiteral("BW_RACE_EXECUTOR"), QString::number(executors[i]));
            env.insert(QStringLiteral("BW_RACE_STATUS"), QStringLiteral("0"));
            consoles[i].setProcessEnvironment(env);
            // Each console is this same executable started with no arguments. main() picks its
            // role from the environment.
            consoles[i].start(QCoreApplication::applicationFilePath(), {});
        }
        for (QProcess &p : consoles) {
            QVERIFY(p.waitForStarted());
            // This waits until a line can be read or the process has stopped. In the second case
            // readLine gives nothing, so the comparison fails instead of hanging.
            QTRY_VERIFY_WITH_TIMEOUT(p.canReadLine() || p.state() != QProcess::Running, 20000);
            QCOMPARE(p.readLine().trimmed(), QByteArray("ready"));
        }
        // The empty go file is created only after both consoles have said ready, which releases
        // them together.
        QFile f(go);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        int outcomes[2];
        for (int i = 0; i < 2; ++i) {
            // Output is read after the process exits, and the whole trimmed text must parse as an
            // integer.
            QVERIFY(consoles[i].waitForFinished(30000));
            const QByteArray out = consoles[i].readAll().trimmed();
            bool ok = false;
            outcomes[i] = out.toInt(&ok);
            QVERIFY2(ok, out.constData());
        }
        const int saved = int(SaveOutcome::Saved);
        const int refused = int(SaveOutcome::ChangedByOthers);
        // Exactly one Saved and one ChangedByOthers are accepted, in either order. A pair such as
        // Saved and Saved fails and names the round.
        QVERIFY2((outcomes[0] == saved && outcomes[1] == refused) || (outcomes[0] == refused && outcomes[1] == saved),
                 qPrintable(QStringLiteral("round %1: %2 and %3").arg(round).arg(outcomes[0]).arg(outcomes[1])));

        // If console 0 saved, the winner is 7 and the loser 8; otherwise the reverse.
        const int winner = executors[outcomes[0] == saved ? 0 : 1];
        const int loser = executors[outcomes[0] == saved ? 1 : 0];
        // Column 1 of the stored row must hold the winner and column 4 the winner's comment.
        // Request 1 must sit only in the winner's inbox, leaving _ADMIN and the loser's inbox
        // empty.
        const QVariantList row = requestRow(db);
        QCOMPARE(row.at(1).toInt(), winner);
        QCOMPARE(row.at(4).toString(), QStringLiteral("Сохранил %1").arg(winner));
        QCOMPARE(inboxIds(db, QStringLiteral("_ADMIN")), QList<int>{});
        QCOMPARE(inboxIds(db, QString::number(winner)), QList<int>{1});
        QCOMPARE(inboxIds(db, QString::number(loser)), QList<int>{});
    }
}

void TestSaveRace::twoConsolesStartTheSameNewDesk()
{
    // Four rounds, each in a fresh temporary directory.
    constexpr int kRounds = 4;
    for (int round = 0; round < kRounds; ++round) {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString go = dir.filePath(QStringLiteral("go"));
        const QString names[2] = {QStringLiteral("first"), QStringLiteral("second")};
        QProcess consoles[2];
        for (int i = 0; i < 2; ++i) {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("BW_RACE_NEWDESK"), dir.path());
            env.insert(QStringLiteral("BW_RACE_GO"), go);
            env.insert(QStringLiteral("BW_RACE_NAME"), names[i]);
            consoles[i].setProcessEnvironment(env);
            consoles[i].start(QCoreApplication::applicationFilePath(), {});
        }
        for (QProcess &p : consoles) {
            QVERIFY(p.waitForStarted());
            QTRY_VERIFY_WITH_TIMEOUT(p.canReadLine() || p.state() != QProcess::Running, 20000);
            QCOMPARE(p.readLine().trimmed(), QByteArray("ready"));
        }
        QFile f(go);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        QList<QByteArray> outs[2];
        for (int i = 0; i < 2; ++i) {
            // The timeout is longer than in the save race, because these consoles also create a
            // database file.
            QVERIFY(consoles[i].waitForFinished(60000));
            outs[i] = consoles[i].readAll().trimmed().split(' ');
            QVERIFY2(outs[i].size() == 2 && outs[i].front() != "error", outs[i].join(' ').constData());
        }
        const QString what = QStringLiteral("round %1: %2 / %3")
                                 .arg(round)
                                 .arg(QString::fromUtf8(outs[0].join(' ')), QString::fromUtf8(outs[1].join(' ')));
        // One file made, the other console found it; one account made, the other found accounts.
        QVERIFY2((outs[0][0] == "made") != (outs[1][0] == "made"), qPrintable(what));
        const QByteArray created = QByteArray::number(int(FirstAdministratorOutcome::Created));
        // Exactly one account may be Created. The winner is the console that created the account,
        // which need not be the one that made the file.
        QVERIFY2((outs[0][1] == created) != (outs[1][1] == created), qPrintable(what));
        const QString winner = names[outs[0][1] == created ? 0 : 1];

        // Hidden files are listed too, so any second .fdb file in the directory would fail this
        // check.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral("fdb")),
                 QStringList{QStringLiteral("mainbase.fdb")});
        // A direct connection checks the result: one user, id 1, with the winner's login, and an
        // empty table named "1".
        FbConnection look;
        look.open(dir.filePath(QStringLiteral("mainbase.fdb")));
        const auto users = look.select(QStringLiteral("SELECT USER_ID, LOGIN FROM USERS"));
        QCOMPARE(users.size(), size_t(1));
        QCOMPARE(users.front().at(0).toInt(), 1);
        QCOMPARE(users.front().at(1).toString(), winner);
        QCOMPARE(look.select(QStringLiteral("SELECT COUNT(*) FROM \"1\"")).front().front().toInt(), 0);
        look.close();
    }
}

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsSet("BW_RACE_NEWDESK")) {
        QCoreApplication app(argc, argv);
        return newDeskConsole();
    }
    if (qEnvironmentVariableIsSet("BW_RACE_DATABASE")) {
        QCoreApplication app(argc, argv);
        return raceConsole();
    }
    QCoreApplication app(argc, argv);
    TestSaveRace test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_saverace.moc"
