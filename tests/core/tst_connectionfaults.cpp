// A connection that dies in the middle of the console's work: every save either happens once or is
// reported as not done, nothing waits for ever on a dead attachment, and whatever hangs on the database
// (the event connection) comes back with the connection.
#include "base/AppState.h"
#include "base/Shell.h"
#include "data/DataModule.h"
#include "data/DatabaseEvents.h"
#include "data/DbWorker.h"
#include "directories/Directories.h"
#include "directories/FirstAdministrator.h"
#include "base/Catalogue.h"
#include "notify/MailQueue.h"
#include "requests/RequestWorkspace.h"
#include "settings/Settings.h"
#include "support/FirebirdServer.h"
#include "support/RequestFixture.h"
#include "support/TcpForwarder.h"
#include "support/TempDatabase.h"
#include "support/TestSupport.h"

#include <QSignalSpy>
#include <QtTest>

using namespace bw;
using namespace bwtest;

namespace {

void killOtherAttachments(TempDatabase &db)
{
    db.exec(QStringLiteral("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION"));
}

RequestWorkspace &selectInWorkspace(TempDatabase &db)
{
    db.connectDataModule();
    RequestWorkspace &ws = requestWorkspace();
    ws.loadStaffList();
    if (!ws.selectRequest(kRequest))
        qFatal("the test request is missing");
    return ws;
}

SaveInput assignTo7()
{
    SaveInput in;
    in.executorIndex = requestWorkspace().staff().indexOfUserId(7);
    in.newStatus = 0;
    in.statusText = msg(54);
    return in;
}

// The statements (and commits) the console's connection runs for one save, as the hook sees them.
QStringList statementsOfASave()
{
    TempDatabase db;
    setUpRequest(db, 0, 0, QStringLiteral("_ADMIN:1:10"));
    RequestWorkspace &ws = selectInWorkspace(db);
    QStringList seen;
    dm().SQLConnection1.beforeStatement = [&seen](const QString &sql) { seen << sql.simplified().left(60); };
    ws.save(assignTo7());
    dm().SQLConnection1.beforeStatement = nullptr;
    return seen;
}

const StaffAccount kFirstAdmin{QStringLiteral("Первый Администратор"), QStringLiteral("first"), QStringLiteral("pw"),
                               QString(), RoleAdministrator};

// The statements (and commits) the console's connection runs to add the first administrator.
QStringList statementsOfTheFirstAdministrator()
{
    TempDatabase db;
    db.connectDataModule();
    QStringList seen;
    dm().SQLConnection1.beforeStatement = [&seen](const QString &sql) { seen << sql.simplified().left(60); };
    createFirstAdministrator(kFirstAdmin);
    dm().SQLConnection1.beforeStatement = nullptr;
    return seen;
}

// The first administrator is there with the inbox table, or neither is.
void checkFirstAdministrator(TempDatabase &db, bool created)
{
    FbConnection look;
    look.open(db.databaseString());
    const auto users = look.select(QStringLiteral("SELECT USER_ID, LOGIN FROM USERS"));
    const auto inbox = look.select(QStringLiteral("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = '1'"));
    QCOMPARE(users.size(), size_t(created ? 1 : 0));
    QCOMPARE(inbox.front().front().toInt(), created ? 1 : 0);
    if (created)
        QCOMPARE(users.front().at(1).toString(), kFirstAdmin.login);
    look.close();
}

} // namespace

class TestConnectionFaults final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void saveKilledAtAnyStatement_data();
    void saveKilledAtAnyStatement();
    void eventsComeBackAfterAttachmentsAreEnded();
    void firstAdministratorKilledAtAnyStatement_data();
    void firstAdministratorKilledAtAnyStatement();
    void firstAdministratorOverAStalledLink_data();
    void firstAdministratorOverAStalledLink();

private:
    bwtest::FirebirdServer m_server;
    QString m_serverLocation;
};

void TestConnectionFaults::initTestCase()
{
    QVERIFY(m_server.start());
    m_serverLocation = QStringLiteral("127.0.0.1/%1").arg(m_server.port());
}

void TestConnectionFaults::init()
{
    resetAppState();
    resetSettings();
    resetShell();
    resetMainTimers();
    requestWorkspace().reset();
    resetMessages();
    applyBuiltinMessages();
    MailQueue().clear();
    ClientMailQueue().clear();
    appState().CurrentUserPriv = 0;
    appState().CurrentUserId = 1;
    settings().CB7 = true;
}

void TestConnectionFaults::cleanup()
{
    dm().SQLConnection1.beforeStatement = nullptr;
    dm().onReconnected = nullptr;
    dm().disconnect();
}

void TestConnectionFaults::saveKilledAtAnyStatement_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<int>("breakAt");
    const QStringList statements = statementsOfASave();
    QVERIFY(statements.size() >= 3);
    for (const QString &server : {QString(), m_serverLocation}) {
        for (int i = 0; i < statements.size(); ++i) {
            QTest::addRow("%s %d %s", server.isEmpty() ? "embedded" : "server", i, qPrintable(statements.at(i)))
                << server << i;
        }
    }
}

// The attachment is ended by the administrator just before the save's statement number breakAt runs, on
// the embedded engine and on a server.
// The save is then either stored exactly once (run again on a new attachment) or reported as a lost
// connection with nothing written; never a raw engine error, never a wait without end.
void TestConnectionFaults::saveKilledAtAnyStatement()
{
    QFETCH(QString, server);
    QFETCH(int, breakAt);
    TempDatabase db(TempDatabase::Content::Schema, server);
    setUpRequest(db, 0, 0, QStringLiteral("_ADMIN:1:10"));
    RequestWorkspace &ws = selectInWorkspace(db);
    int seen = 0;
    dm().SQLConnection1.beforeStatement = [&](const QString &) {
        if (seen++ == breakAt)
            killOtherAttachments(db);
    };
    bool saved = false;
    try {
        saved = ws.save(assignTo7()).outcome == SaveOutcome::Saved;
        QVERIFY2(saved, "the save was refused although nobody else changed the request");
    } catch (const DbError &e) {
        QVERIFY2(e.kind() == DbError::Kind::ConnectionLost, qPrintable(e.text()));
        QVERIFY(e.text().startsWith(consoleText("ConnectionLost")));
    }
    dm().SQLConnection1.beforeStatement = nullptr;
    QVERIFY(seen > breakAt);
    if (saved) {
        QCOMPARE(requestRow(db).at(1).toInt(), 7);
        QCOMPARE(inboxIds(db, QStringLiteral("_ADMIN")), QList<int>{});
        QCOMPARE(inboxIds(db, QStringLiteral("7")), QList<int>{1});
        QCOMPARE(MailQueue().count(), 1);
    } else {
        QCOMPARE(requestRow(db).at(1).toInt(), 0);
        QCOMPARE(inboxIds(db, QStringLiteral("_ADMIN")), QList<int>{1});
        QCOMPARE(inboxIds(db, QStringLiteral("7")), QList<int>{});
        QCOMPARE(MailQueue().count(), 0);
    }
}

// The administrator ends every attachment while the database stays up: the console's next call opens its
// connection again at once, and the maintenance events reach it again afterwards.
void TestConnectionFaults::eventsComeBackAfterAttachmentsAreEnded()
{
    TempDatabase db;
    db.connectDataModule();
    DatabaseEvents events;
    events.attach(dm().currentDatabaseString());
    QTRY_VERIFY(events.isReady());
    int reconnected = 0;
    dm().onReconnected = [&] {
        ++reconnected;
        events.attach(dm().currentDatabaseString());
    };
    QSignalSpy received(&events, &DatabaseEvents::eventReceived);
    const QString post = QStringLiteral("EXECUTE BLOCK AS BEGIN POST_EVENT 'UPDATE_CLOSE'; END");

    killOtherAttachments(db);
    QCOMPARE(dm().SQLConnection1.select(QStringLiteral("SELECT COUNT(*) FROM USERS")).size(), size_t(1));
    QVERIFY(!dm().SQLConnection1.isLost());
    QTRY_COMPARE(reconnected, 1);
    QTRY_VERIFY(events.isReady());
    db.exec(post);
    QTRY_COMPARE(received.count(), 1);
    QCOMPARE(received.at(0).at(0).toString(), QStringLiteral("UPDATE_CLOSE"));
}

void TestConnectionFaults::firstAdministratorKilledAtAnyStatement_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<int>("breakAt");
    const QStringList statements = statementsOfTheFirstAdministrator();
    QVERIFY(statements.size() >= 3);
    for (const QString &server : {QString(), m_serverLocation}) {
        for (int i = 0; i < statements.size(); ++i) {
            QTest::addRow("%s %d %s", server.isEmpty() ? "embedded" : "server", i, qPrintable(statements.at(i)))
                << server << i;
        }
    }
}

// The first administrator of a new desk, with the attachment ended before any of its statements: the
// account and its inbox table are both there (added once) or neither is, and a second try then adds them.
void TestConnectionFaults::firstAdministratorKilledAtAnyStatement()
{
    QFETCH(QString, server);
    QFETCH(int, breakAt);
    TempDatabase db(TempDatabase::Content::Schema, server);
    db.connectDataModule();
    int seen = 0;
    dm().SQLConnection1.beforeStatement = [&](const QString &) {
        if (seen++ == breakAt)
            killOtherAttachments(db);
    };
    appState().CurrentUserId = 0;
    bool created = false;
    try {
        created = createFirstAdministrator(kFirstAdmin) == FirstAdministratorOutcome::Created;
        QVERIFY2(created, "the account was refused on an empty USERS");
    } catch (const DbError &e) {
        QVERIFY2(e.kind() == DbError::Kind::ConnectionLost, qPrintable(e.text()));
    }
    dm().SQLConnection1.beforeStatement = nullptr;
    QVERIFY(seen > breakAt);
    checkFirstAdministrator(db, created);
    QCOMPARE(appState().CurrentUserId, created ? 1 : 0);
    if (!created) {
        QCOMPARE(createFirstAdministrator(kFirstAdmin), FirstAdministratorOutcome::Created);
        checkFirstAdministrator(db, true);
    }
    QCOMPARE(createFirstAdministrator(kFirstAdmin), FirstAdministratorOutcome::AccountsExist);
}

void TestConnectionFaults::firstAdministratorOverAStalledLink_data()
{
    QTest::addColumn<bool>("cut");
    QTest::addRow("held, then released") << false;
    QTest::addRow("held, then cut") << true;
}

// The link to the server holds the commit of the first administrator: released, the account is added
// once; cut, nothing is added and the user hears of a lost connection. The windows' thread goes on
// meanwhile (the release comes from one of its timers).
void TestConnectionFaults::firstAdministratorOverAStalledLink()
{
    QFETCH(bool, cut);
    TempDatabase db(TempDatabase::Content::Schema, m_serverLocation);
    bwtest::TcpForwarder link;
    QVERIFY(link.start(m_server.port()));
    appState().DatabaseLocation = QStringLiteral("127.0.0.1/%1:%2").arg(link.port()).arg(db.dir());
    setDatabaseCallsOffUiThread(true);
    dm().connectDatabase();
    dm().SQLConnection1.beforeStatement = [&link](const QString &sql) {
        if (sql == QLatin1String("COMMIT"))
            link.hold();
    };
    QObject owner;
    bwtest::afterEvenDuringWait(800, &owner, [&link, cut] { cut ? link.cut() : link.release(); });
    appState().CurrentUserId = 0;
    bool created = false;
    try {
        created = createFirstAdministrator(kFirstAdmin) == FirstAdministratorOutcome::Created;
    } catch (const DbError &e) {
        QVERIFY2(cut && e.kind() == DbError::Kind::ConnectionLost, qPrintable(e.text()));
    }
    dm().SQLConnection1.beforeStatement = nullptr;
    link.release();
    QCOMPARE(created, !cut);
    QCOMPARE(appState().CurrentUserId, cut ? 0 : 1);
    dm().disconnect();
    setDatabaseCallsOffUiThread(false);
    // The server rolls back a transaction whose attachment went away; it may take a moment to notice.
    if (cut)
        QTRY_VERIFY_WITH_TIMEOUT(db.peer().select(QStringLiteral("SELECT COUNT(*) FROM USERS")).front().front().toInt() == 0, 10000);
    checkFirstAdministrator(db, created);
}

QTEST_GUILESS_MAIN(TestConnectionFaults)
#include "tst_connectionfaults.moc"
