// The fixtures that play a database server and the network in front of it, proved against the console's data
// side: a Firebird server of the test's own, reached through a forwarder that stalls the link (the call waits
// until it is let go) and drops it (the connection is found lost and opened again).
#include "data/FbConnection.h"
#include "support/FirebirdServer.h"
#include "support/TcpForwarder.h"

#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <future>
#include <memory>

using bw::DbError;
using bw::FbConnection;
using bwtest::FirebirdServer;
using bwtest::TcpForwarder;
using namespace std::chrono_literals;

namespace {

const QString kProbe = QStringLiteral("SELECT 40 + 2 FROM RDB$DATABASE");

int answerOf(const std::vector<QVariantList> &rows)
{
    return rows.size() == 1 && rows.front().size() == 1 ? rows.front().front().toInt() : -1;
}

} // namespace

class TestServerLink final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(m_server.start());
        QVERIFY(m_server.port() < 3050 || m_server.port() > 3052);
        QVERIFY(m_forwarder.start(m_server.port()));
        m_database = m_server.databaseString(m_dir.filePath(QStringLiteral("mainbase.fdb")), m_forwarder.port());
        QCOMPARE(m_database, QStringLiteral("127.0.0.1/%1:%2/mainbase.fdb").arg(m_forwarder.port()).arg(m_dir.path()));
        try {
            FbConnection::createDatabase(m_database);
        } catch (const DbError &e) {
            QFAIL(qPrintable(e.text()));
        }
    }

    // Every case starts on a fresh connection through the forwarder that answers.
    void init()
    {
        m_conn = std::make_unique<FbConnection>();
        try {
            m_conn->open(m_database);
            QCOMPARE(answerOf(m_conn->select(kProbe)), 42);
        } catch (const DbError &e) {
            QFAIL(qPrintable(e.text()));
        }
        QCOMPARE(m_forwarder.connectionCount(), 1);
    }

    void cleanup()
    {
        m_forwarder.release();
        m_conn.reset();
        QTRY_COMPARE(m_forwarder.connectionCount(), 0);
    }

    void cleanupTestCase() { m_server.stop(); }

    // A hung server: a call on the open connection and a new connection both wait, and go on when released.
    void holdKeepsCallsWaiting()
    {
        FbConnection second;
        m_forwarder.hold();
        auto call = std::async(std::launch::async, [this] { return m_conn->select(kProbe); });
        auto opening = std::async(std::launch::async, [&] {
            second.open(m_database);
            return second.select(kProbe);
        });
        const auto unblock = qScopeGuard([this] { m_forwarder.release(); });

        QVERIFY(call.wait_for(500ms) == std::future_status::timeout);
        QVERIFY(opening.wait_for(0ms) == std::future_status::timeout);
        QTRY_COMPARE(m_forwarder.connectionCount(), 2); // the new connection is accepted, its bytes held

        m_forwarder.release();
        QVERIFY(call.wait_for(10s) == std::future_status::ready);
        QVERIFY(opening.wait_for(10s) == std::future_status::ready);
        QCOMPARE(answerOf(call.get()), 42);
        QCOMPARE(answerOf(opening.get()), 42);
        second.close();
    }

    // A link dropped while a call waits on it. The data layer finds the connection lost and opens it again
    // once, at once, through the forwarder (a new forwarded connection, still held here); the call is then
    // repeated and succeeds. When that new connection is dropped too, the call fails as a lost connection,
    // and the next call opens the connection again.
    void cutWhileCallWaits_data()
    {
        QTest::addColumn<bool>("cutReopenToo");
        QTest::newRow("opened again") << false;
        QTest::newRow("reopen dropped too: lost") << true;
    }

    void cutWhileCallWaits()
    {
        QFETCH(bool, cutReopenToo);
        const int accepted = m_forwarder.acceptedCount();
        m_forwarder.hold();
        auto call = std::async(std::launch::async, [this] { return m_conn->select(kProbe); });
        const auto unblock = qScopeGuard([this] { m_forwarder.release(); });
        QVERIFY(call.wait_for(300ms) == std::future_status::timeout);

        m_forwarder.cut();
        QTRY_COMPARE(m_forwarder.acceptedCount(), accepted + 1); // the reopen, at once
        if (cutReopenToo)
            m_forwarder.cut();
        m_forwarder.release();
        QVERIFY(call.wait_for(10s) == std::future_status::ready);

        if (!cutReopenToo) {
            QCOMPARE(answerOf(call.get()), 42);
            QVERIFY(!m_conn->isLost());
            QCOMPARE(m_forwarder.connectionCount(), 1);
        } else {
            try {
                call.get();
                QFAIL("the call succeeded over a dropped link");
            } catch (const DbError &e) {
                QCOMPARE(e.kind(), DbError::Kind::ConnectionLost);
            }
            QVERIFY(m_conn->isLost());
            QCOMPARE(m_forwarder.connectionCount(), 0);
            QCOMPARE(answerOf(m_conn->select(kProbe)), 42);
            QCOMPARE(m_forwarder.acceptedCount(), accepted + 2);
        }
    }

private:
    QTemporaryDir m_dir;
    FirebirdServer m_server;
    TcpForwarder m_forwarder;
    QString m_database;
    std::unique_ptr<FbConnection> m_conn;
};

QTEST_GUILESS_MAIN(TestServerLink)

#include "tst_serverlink.moc"
