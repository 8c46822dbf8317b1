// A connection that dies in the middle of the console's work: every save either happens once or is
// reported as not done, nothing waits for ever on a dead attachment, and whatever hangs on the database
// (the event connection) comes back with the connection.
#include "base/AppState.h"
#include "base/Shell.h"
#include "data/DataModule.h"
#include "data/DatabaseEvents.h"
#include "base/Catalogue.h"
#include "notify/MailQueue.h"
#include "requests/RequestWorkspace.h"
#include "settings/Settings.h"
#include "support/FirebirdServer.h"
#include "support/RequestFixture.h"
#include "support/TempDatabase.h"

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

QTEST_GUILESS_MAIN(TestConnectionFaults)
#include "tst_connectionfaults.moc"
