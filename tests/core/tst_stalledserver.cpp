// The console on a Firebird server whose link stalls or drops: the thread that runs the windows keeps
// handling its events while a call waits, a held call completes once when the link comes back, a call
// whose link is cut or that the user breaks off writes nothing, and an attach to a server that does not
// answer gives up after the connect time-out.
#include "data/DbWorker.h"
#include "data/FbConnection.h"
#include "support/FirebirdServer.h"
#include "support/TcpForwarder.h"
#include "support/TestSupport.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>

#include <QRandomGenerator>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

using namespace bw;

namespace {

// A timer that stands for the windows: it must keep ticking while the console waits for the server.
class Heartbeat final
{
public:
    Heartbeat()
    {
        m_timer.setInterval(50);
        m_timer.setProperty("bwRunsDuringWait", true);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.elapsed();
            m_longestGap = std::max(m_longestGap, now - m_last);
            m_last = now;
            ++m_ticks;
        });
        m_clock.start();
        m_timer.start();
    }
    int ticks() const { return m_ticks; }
    qint64 longestGap() const { return m_longestGap; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longestGap = 0;
    int m_ticks = 0;
};

} // namespace

class TestStalledServer final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();
    void eventLoopAnswersWhileTheServerStalls();
    void commitHeldThenReleasedSavesOnce();
    void commitHeldThenCutWritesNothing();
    void cancelBreaksOffAStalledCall();
    void attachToASilentServerTimesOut();
    void attachmentsEndedAtRandomMomentsTearNothing();

private:
    int counter();
    void bump(FbConnection &conn);

    bwtest::FirebirdServer m_server;
    bwtest::TcpForwarder m_link;
    QTemporaryDir m_dir;
    QString m_path;
    FbConnection m_peer; // straight to the server, never through the link
    std::unique_ptr<FbConnection> m_conn;
    QObject m_owner;
};

void TestStalledServer::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(m_server.start());
    QVERIFY(m_link.start(m_server.port()));
    m_path = m_dir.filePath(QStringLiteral("stall.fdb"));
    FbConnection::createDatabase(m_server.databaseString(m_path));
    m_peer.open(m_server.databaseString(m_path));
    m_peer.execute(QStringLiteral("CREATE TABLE COUNTER (ID INTEGER NOT NULL PRIMARY KEY, N INTEGER)"));
    m_peer.execute(QStringLiteral("INSERT INTO COUNTER (ID, N) VALUES (1, 0)"));
    m_peer.execute(QStringLiteral("CREATE TABLE SAVES (N INTEGER NOT NULL)"));
}

void TestStalledServer::init()
{
    m_link.release();
    m_peer.execute(QStringLiteral("UPDATE COUNTER SET N = 0"));
    setDatabaseCallsOffUiThread(true);
    m_conn = std::make_unique<FbConnection>();
    m_conn->open(m_server.databaseString(m_path, m_link.port()));
}

void TestStalledServer::cleanup()
{
    m_link.release();
    m_conn.reset();
    setDatabaseCallsOffUiThread(false);
}

void TestStalledServer::cleanupTestCase()
{
    m_peer.close();
    m_server.stop();
}

int TestStalledServer::counter()
{
    return m_peer.select(QStringLiteral("SELECT N FROM COUNTER WHERE ID = 1")).front().front().toInt();
}

void TestStalledServer::bump(FbConnection &conn)
{
    conn.transact([&](FbConnection::Transaction &tra) {
        conn.execute(tra, QStringLiteral("UPDATE COUNTER SET N = N + 1 WHERE ID = 1"));
    });
}

// While the link holds every byte for two seconds, the event loop goes on (a 50 ms timer keeps ticking),
// the program's own timers are held back until the call has ended, and the call then returns its rows.
void TestStalledServer::eventLoopAnswersWhileTheServerStalls()
{
    Heartbeat heartbeat;
    int programTicks = 0;
    QTimer programTimer; // a watch tick: it must not start database work in the middle of a call
    programTimer.setInterval(50);
    connect(&programTimer, &QTimer::timeout, [&] { ++programTicks; });
    programTimer.start();
    QTest::qWait(120);

    m_link.hold();
    bwtest::afterEvenDuringWait(2000, &m_owner, [this] { m_link.release(); });
    const int ticksBefore = heartbeat.ticks();
    const int programBefore = programTicks;
    QElapsedTimer waited;
    waited.start();
    const auto rows = m_conn->select(QStringLiteral("SELECT 42 FROM RDB$DATABASE"));
    QVERIFY(waited.elapsed() >= 1900);
    QCOMPARE(rows.size(), size_t(1));
    QCOMPARE(rows.front().front().toInt(), 42);
    // Not a measure of speed: a frozen loop would miss the whole two seconds of the stall.
    QVERIFY2(heartbeat.ticks() - ticksBefore >= 10, qPrintable(QString::number(heartbeat.ticks() - ticksBefore)));
    QVERIFY2(heartbeat.longestGap() < 1000, qPrintable(QString::number(heartbeat.longestGap())));
    QCOMPARE(programTicks, programBefore);
    QTRY_VERIFY(programTicks > programBefore);
}

// The link holds the commit for a second, then lets it through: the save is stored exactly once.
void TestStalledServer::commitHeldThenReleasedSavesOnce()
{
    m_conn->beforeStatement = [this](const QString &sql) {
        if (sql == QLatin1String("COMMIT"))
            m_link.hold();
    };
    bwtest::afterEvenDuringWait(1000, &m_owner, [this] { m_link.release(); });
    bump(*m_conn);
    m_conn->beforeStatement = nullptr;
    QCOMPARE(counter(), 1);
    bump(*m_conn);
    QCOMPARE(counter(), 2);
}

// The link is cut while the commit is held (and stays unusable): nobody can tell whether the commit
// arrived, so the save is not repeated; the user reads that the connection is lost, and the server,
// which never got the commit, rolled the update back.
void TestStalledServer::commitHeldThenCutWritesNothing()
{
    m_conn->beforeStatement = [this](const QString &sql) {
        if (sql == QLatin1String("COMMIT"))
            m_link.hold();
    };
    bwtest::afterEvenDuringWait(500, &m_owner, [this] { m_link.cut(); });
    try {
        bump(*m_conn);
        QFAIL("a save whose link was cut must fail");
    } catch (const DbError &e) {
        QCOMPARE(int(e.kind()), int(DbError::Kind::ConnectionLost));
    }
    m_conn->beforeStatement = nullptr;
    QVERIFY(m_conn->isLost());
    QTRY_COMPARE(counter(), 0);
    m_link.release();
    QVERIFY(m_conn->reopen());
    bump(*m_conn);
    QCOMPARE(counter(), 1);
}

// A call that waits for a server that does not answer at all is broken off by the user ("Отмена"): it
// ends within a few seconds with a lost connection, writes nothing, and is not run again by itself.
void TestStalledServer::cancelBreaksOffAStalledCall()
{
    m_conn->beforeStatement = [this](const QString &sql) {
        if (sql.startsWith(QLatin1String("UPDATE")))
            m_link.hold();
    };
    bwtest::afterEvenDuringWait(500, &m_owner, [] { cancelDatabaseWaits(); });
    QElapsedTimer waited;
    waited.start();
    try {
        bump(*m_conn);
        QFAIL("a cancelled save must fail");
    } catch (const DbError &e) {
        QVERIFY2(e.kind() == DbError::Kind::ConnectionLost || e.kind() == DbError::Kind::Cancelled,
                 qPrintable(e.text()));
    }
    m_conn->beforeStatement = nullptr;
    QVERIFY2(waited.elapsed() < 6000, qPrintable(QString::number(waited.elapsed())));
    m_link.release();
    QTRY_COMPARE(counter(), 0);
    QVERIFY(m_conn->reopen());
    bump(*m_conn);
    QCOMPARE(counter(), 1);
}

// A server that accepts the connection but never answers: the attach fails after the connect time-out,
// not after minutes, and the event loop goes on meanwhile.
void TestStalledServer::attachToASilentServerTimesOut()
{
    Heartbeat heartbeat;
    m_link.hold();
    FbConnection fresh;
    QElapsedTimer waited;
    waited.start();
    QVERIFY_THROWS_EXCEPTION(DbError, fresh.open(m_server.databaseString(m_path, m_link.port())));
    QVERIFY2(waited.elapsed() < (FbConnection::kConnectTimeoutSeconds + 5) * 1000,
             qPrintable(QString::number(waited.elapsed())));
    QVERIFY2(heartbeat.longestGap() < 2000, qPrintable(QString::number(heartbeat.longestGap())));
}

// The administrator ends the attachments again and again at random moments while the console saves: a
// save that reads, updates and inserts in one transaction is each time stored whole or not at all, the
// caller hears of success or of a lost connection only, and no call waits for ever on a dead attachment.
void TestStalledServer::attachmentsEndedAtRandomMomentsTearNothing()
{
    m_peer.execute(QStringLiteral("DELETE FROM SAVES"));
    std::atomic<bool> done{false};
    std::thread killer([this, &done] {
        FbConnection admin;
        try {
            admin.open(m_server.databaseString(m_path));
        } catch (const DbError &) {
            return; // the saves below then fail on their own
        }
        QRandomGenerator random(20261213);
        while (!done) {
            std::this_thread::sleep_for(std::chrono::milliseconds(random.bounded(20, 120)));
            try {
                admin.execute(QStringLiteral("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> "
                                             "CURRENT_CONNECTION AND MON$REMOTE_PROTOCOL IS NOT NULL"));
            } catch (const DbError &) {
                // an attachment that ended meanwhile
            }
        }
    });
    int saved = 0;
    int lost = 0;
    for (int i = 0; i < 60; ++i) {
        try {
            m_conn->transact([&](FbConnection::Transaction &tra) {
                const auto n = m_conn->select(QStringLiteral("SELECT N FROM COUNTER WHERE ID = 1"));
                QVERIFY(!n.empty());
                m_conn->execute(tra, QStringLiteral("UPDATE COUNTER SET N = N + 1 WHERE ID = 1"));
                m_conn->execute(tra, QStringLiteral("INSERT INTO SAVES (N) VALUES (?)"), {i});
            });
            ++saved;
        } catch (const DbError &e) {
            if (e.kind() != DbError::Kind::ConnectionLost) {
                done = true;
                killer.join();
                QFAIL(qPrintable(e.text()));
            }
            ++lost; // the next save opens the connection again by itself
        } catch (...) {
            done = true;
            killer.join();
            QFAIL("a save ended with something else than the console's own error");
        }
    }
    done = true;
    killer.join();
    QVERIFY(!QTest::currentTestFailed());
    int rows = 0;
    int distinct = 0;
    int n = 0;
    // A connection of its own: the peer's attachment was ended along with the others, and the server
    // may refuse a connection or two while it tidies the ended ones up.
    QString failure;
    for (int attempt = 0; attempt < 60; ++attempt) {
        try {
            FbConnection check;
            check.open(m_server.databaseString(m_path));
            rows = check.select(QStringLiteral("SELECT COUNT(*) FROM SAVES")).front().front().toInt();
            distinct = check.select(QStringLiteral("SELECT COUNT(DISTINCT N) FROM SAVES")).front().front().toInt();
            n = check.select(QStringLiteral("SELECT N FROM COUNTER WHERE ID = 1")).front().front().toInt();
            failure.clear();
            break;
        } catch (const DbError &e) {
            failure = e.text();
            QTest::qWait(250);
        }
    }
    if (!failure.isEmpty() && !m_server.isRunning()) {
        // The server program itself gave way under the stream of ended attachments: nothing left to check
        // of the console, and the server is started anew for the tests after this one.
        m_server.stop();
        QVERIFY(m_server.start());
        QSKIP("the Firebird server ended under the ended attachments");
    }
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QCOMPARE(n, rows);            // each save whole or not at all
    QCOMPARE(distinct, rows);     // none stored twice
    QVERIFY(rows >= saved);       // a commit whose answer was lost may have happened
    QVERIFY(rows <= saved + lost);
    qInfo("%d saved, %d reported lost, %d stored", saved, lost, rows);
}

QTEST_GUILESS_MAIN(TestStalledServer)
#include "tst_stalledserver.moc"
