// Two consoles save the same request at the same moment: one save is stored, the other is refused as
// changed by others, and the inbox tables agree with the stored one. Each console is a process of its
// own (this program started again with BW_RACE_DATABASE set).
#include "base/AppState.h"
#include "data/DataModule.h"
#include "base/Catalogue.h"
#include "requests/RequestWorkspace.h"
#include "settings/Settings.h"
#include "support/RequestFixture.h"
#include "support/TempDatabase.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <QtTest>

#include <cstdio>

using namespace bw;
using namespace bwtest;

namespace {

// One console: select the request, say "ready", wait for the go file, save, print the outcome.
int raceConsole()
{
    const QString dir = qEnvironmentVariable("BW_RACE_DATABASE");
    const QString go = qEnvironmentVariable("BW_RACE_GO");
    const int executor = qEnvironmentVariableIntValue("BW_RACE_EXECUTOR");
    const int status = qEnvironmentVariableIntValue("BW_RACE_STATUS");
    applyBuiltinMessages();
    appState().CurrentUserPriv = 0;
    appState().CurrentUserId = 1;
    appState().DatabaseLocation = dir;
    dm().connectDatabase();
    RequestWorkspace &ws = requestWorkspace();
    ws.loadStaffList();
    if (!ws.selectRequest(kRequest))
        return 3;
    std::printf("ready\n");
    std::fflush(stdout);
    const QDeadlineTimer deadline(20000);
    while (!QFile::exists(go) && !deadline.hasExpired())
        QThread::usleep(200);
    SaveInput in;
    in.executorIndex = ws.staff().indexOfUserId(executor);
    in.newStatus = status;
    in.statusText = msg(54 + status);
    in.commentEdited = true;
    in.comment = QStringLiteral("Сохранил %1").arg(executor);
    try {
        std::printf("%d\n", int(ws.save(in).outcome));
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
};

void TestSaveRace::twoConsolesSaveTheSameRequest()
{
    constexpr int kRounds = 6;
    for (int round = 0; round < kRounds; ++round) {
        TempDatabase db;
        setUpStaff(db);
        insertRequest(db, 0, 0);
        insertInboxRows(db, QStringLiteral("_ADMIN:1:10"));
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
        int outcomes[2];
        for (int i = 0; i < 2; ++i) {
            QVERIFY(consoles[i].waitForFinished(30000));
            const QByteArray out = consoles[i].readAll().trimmed();
            bool ok = false;
            outcomes[i] = out.toInt(&ok);
            QVERIFY2(ok, out.constData());
        }
        const int saved = int(SaveOutcome::Saved);
        const int refused = int(SaveOutcome::ChangedByOthers);
        QVERIFY2((outcomes[0] == saved && outcomes[1] == refused) || (outcomes[0] == refused && outcomes[1] == saved),
                 qPrintable(QStringLiteral("round %1: %2 and %3").arg(round).arg(outcomes[0]).arg(outcomes[1])));

        const int winner = executors[outcomes[0] == saved ? 0 : 1];
        const int loser = executors[outcomes[0] == saved ? 1 : 0];
        const QVariantList row = requestRow(db);
        QCOMPARE(row.at(1).toInt(), winner);
        QCOMPARE(row.at(4).toString(), QStringLiteral("Сохранил %1").arg(winner));
        QCOMPARE(inboxIds(db, QStringLiteral("_ADMIN")), QList<int>{});
        QCOMPARE(inboxIds(db, QString::number(winner)), QList<int>{1});
        QCOMPARE(inboxIds(db, QString::number(loser)), QList<int>{});
    }
}

int main(int argc, char *argv[])
{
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
