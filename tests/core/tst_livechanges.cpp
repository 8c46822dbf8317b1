// The change log and the presence table beside SERVER_ALL: created once by whichever console comes first,
// filled by every writer (the client program, old consoles, SQL clients) without getting in their way, read
// by key from where a console left off, each change once, also when transactions commit out of order.
#include "data/DbError.h"
#include "data/FbConnection.h"
#include "data/Schema.h"
#include "requests/LiveChanges.h"
#include "support/FirebirdServer.h"
#include "support/TempDatabase.h"

#include <QUuid>
#include <QtTest>

#include <thread>

using namespace bw;
using namespace bwtest;

namespace {

// The client program files a request the way it always has (no knowledge of the log).
void fileRequest(FbConnection &conn, int id)
{
    conn.execute(QStringLiteral("INSERT INTO SERVER_ALL (ID, DATA, TROUBLE, \"CURRENT_STATE\") "
                                "VALUES (?, CURRENT_TIMESTAMP, 'Не печатает принтер', 0)"),
                 {id});
}

QList<int> idsOf(const std::vector<RequestChange> &changes)
{
    QList<int> ids;
    for (const RequestChange &c : changes)
        ids << c.id;
    return ids;
}

QString kindsOf(const std::vector<RequestChange> &changes)
{
    QString kinds;
    for (const RequestChange &c : changes)
        kinds += QLatin1Char(c.kind);
    return kinds;
}

int countOf(FbConnection &conn, const QString &table)
{
    return conn.select(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)).front().front().toInt();
}

} // namespace

class TestLiveChanges final : public QObject
{
    Q_OBJECT

private slots:
    void everyWriterIsLoggedAndReadOnce();
    void outOfOrderCommitsAreNotMissed();
    void writerWithRightsOnRequestsOnly();
    void writersGoOnWhenTheLogFails();
    void databaseThatRefusesIsLeftAlone();
    void createdOnceByConsolesAtOnce();
    void presenceShownRenewedAndExpired();
};

// Inserts, updates (the key too) and deletes by any attachment reach a console's feed, each once, in
// order, with the member a console named for its write; the console's own start point skips nothing
// committed after it.
void TestLiveChanges::everyWriterIsLoggedAndReadOnce()
{
    TempDatabase db;
    FbConnection console;
    console.open(db.databaseString());
    QVERIFY(ensureLiveTables(console));
    QVERIFY(hasLiveTables(console));
    ChangeFeed feed;
    feed.start(console);
    QVERIFY(feed.poll(console, 0).empty());

    FbConnection &client = db.peer();
    fileRequest(client, 1);
    fileRequest(client, 2);
    client.transact([&](FbConnection::Transaction &tra) {
        client.execute(tra, nameWriterSql(), {7});
        client.execute(tra, QStringLiteral("UPDATE SERVER_ALL SET \"CURRENT_STATE\" = 1 WHERE ID = 1"));
    });
    client.execute(QStringLiteral("UPDATE SERVER_ALL SET ID = 5 WHERE ID = 2"));
    client.execute(QStringLiteral("DELETE FROM SERVER_ALL WHERE ID = 1"));

    const std::vector<RequestChange> changes = feed.poll(console, 10);
    QCOMPARE(idsOf(changes), (QList<int>{1, 2, 1, 5, 2, 1}));
    QCOMPARE(kindsOf(changes), QStringLiteral("IIUUDD"));
    QCOMPARE(changes.at(2).writer, 7);
    QCOMPARE(changes.at(3).writer, 0); // the member is named for its own transaction only
    QVERIFY(changes.at(0).at.isValid());
    QVERIFY(feed.poll(console, 20).empty());

    // A console starting later still reads the recent changes (reading them again costs a read by key).
    ChangeFeed later;
    later.start(console);
    QCOMPARE(later.poll(console, 0).size(), changes.size());
}

// A change numbered before another but committed after it is read when it commits, also when its
// transaction stays open past the gap wait (the SQL console's keep/undo question); a number that never
// commits (rolled back) holds nothing up, and once given up on for good the list is compared whole, once.
void TestLiveChanges::outOfOrderCommitsAreNotMissed()
{
    TempDatabase db;
    FbConnection console;
    console.open(db.databaseString());
    QVERIFY(ensureLiveTables(console));
    ChangeFeed feed;
    feed.start(console);
    constexpr qint64 gap = ChangeFeed::kGapWaitMs;

    FbConnection slow;
    slow.open(db.databaseString());
    FbConnection::Transaction open(slow, false);
    slow.execute(open, QStringLiteral("INSERT INTO SERVER_ALL (ID, TROUBLE) VALUES (100, 'медленная')"));
    {
        FbConnection::Transaction rolledBack(slow, false);
        slow.execute(rolledBack, QStringLiteral("INSERT INTO SERVER_ALL (ID, TROUBLE) VALUES (200, 'отменённая')"));
        rolledBack.rollback();
    }
    fileRequest(db.peer(), 101);
    QCOMPARE(idsOf(feed.poll(console, 0)), QList<int>{101});
    open.commit();
    QCOMPARE(idsOf(feed.poll(console, 1000)), QList<int>{100});
    fileRequest(db.peer(), 102);
    QCOMPARE(idsOf(feed.poll(console, 2000)), QList<int>{102});
    // The rolled-back number is given up on for now; nothing is read twice.
    QVERIFY(feed.poll(console, gap + 1).empty());
    QCOMPARE(feed.lateCount(), 1);

    FbConnection::Transaction held(slow, false);
    slow.execute(held, QStringLiteral("UPDATE SERVER_ALL SET TROUBLE = 'уточнено' WHERE ID = 100"));
    fileRequest(db.peer(), 103);
    const qint64 t = 2000 + gap;
    QCOMPARE(idsOf(feed.poll(console, t)), QList<int>{103});
    bool whole = false;
    QVERIFY(feed.poll(console, t + gap + 1, &whole).empty());
    QVERIFY(!whole);
    QCOMPARE(feed.lateCount(), 2);
    held.commit(); // forty seconds and more after the change was made
    QCOMPARE(idsOf(feed.poll(console, t + gap + 10000)), QList<int>{100});
    QCOMPARE(feed.lateCount(), 1);

    // The number that never commits: after the late wait the whole list is compared, once.
    int wholes = 0;
    qint64 now = t + gap + 10000;
    while (now < gap + 1 + ChangeFeed::kLateWaitMs + 60000) {
        now += 60000;
        QVERIFY(feed.poll(console, now, &whole).empty());
        wholes += whole ? 1 : 0;
    }
    QCOMPARE(wholes, 1);
    QCOMPARE(feed.lateCount(), 0);
    // A feed not looked at for longer than the log keeps its rows (a console asleep) compares the whole list.
    now += ChangeFeed::kBehindMs + 1;
    QVERIFY(feed.poll(console, now, &whole).empty());
    QVERIFY(whole);
    fileRequest(db.peer(), 104);
    QCOMPARE(idsOf(feed.poll(console, now + 1000, &whole)), QList<int>{104});
    QVERIFY(!whole);

    // A bulk change is said as such, and the feed goes on after it.
    db.peer().execute(QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 1000; BEGIN WHILE (I < %1) DO BEGIN "
                                     "INSERT INTO SERVER_ALL (ID) VALUES (:I); I = I + 1; END END")
                          .arg(1000 + ChangeFeed::kMaxBatch + 5));
    QVERIFY(feed.poll(console, now + 2000, &whole).empty());
    QVERIFY(whole);
    fileRequest(db.peer(), 105);
    QCOMPARE(idsOf(feed.poll(console, now + 3000, &whole)), QList<int>{105});
    QVERIFY(!whole);
}

// On a Firebird server, a login that may write SERVER_ALL and nothing else (the client program's at a site
// with logins of its own) inserts, changes and deletes requests once the log is there, and each change is
// logged. A log made without the trigger's rights (as older consoles made it) refuses that login; the next
// console to look at the log gives the trigger its rights.
void TestLiveChanges::writerWithRightsOnRequestsOnly()
{
    FirebirdServer server;
    QVERIFY(server.start());
    QTemporaryDir dir;
    const QString database = server.databaseString(dir.filePath(QStringLiteral("mainbase.fdb")));
    createSchemaDatabase(database);
    FbConnection console;
    console.open(database);
    // A throw-away password for a login of this test's own server, made anew each run.
    const QString password = QUuid::createUuid().toString(QUuid::Id128).left(20);
    console.execute(QStringLiteral("CREATE USER BWCLERK PASSWORD '%1'").arg(password));
    console.execute(QStringLiteral("GRANT ALL ON SERVER_ALL TO BWCLERK"));
    QVERIFY(ensureLiveTables(console));
    ChangeFeed feed;
    feed.start(console);

    FbConnection clerk;
    clerk.setLogin(QStringLiteral("BWCLERK"), password);
    clerk.open(database);
    fileRequest(clerk, 1);
    clerk.execute(QStringLiteral("UPDATE SERVER_ALL SET TROUBLE = 'уточнено' WHERE ID = 1"));
    fileRequest(clerk, 2);
    clerk.execute(QStringLiteral("DELETE FROM SERVER_ALL WHERE ID = 2"));
    const std::vector<RequestChange> changes = feed.poll(console, 0);
    QCOMPARE(idsOf(changes), (QList<int>{1, 1, 2, 2}));
    QCOMPARE(kindsOf(changes), QStringLiteral("IUID"));

    // The log as an older console left it: the clerk's writes are refused, nothing is written.
    console.execute(QStringLiteral("REVOKE INSERT ON BW_CHANGES FROM TRIGGER BW_SERVER_ALL_CHANGED"));
    console.execute(QStringLiteral("REVOKE USAGE ON SEQUENCE BW_CHANGE_SEQ FROM TRIGGER BW_SERVER_ALL_CHANGED"));
    clerk.close();
    clerk.open(database);
    try {
        fileRequest(clerk, 3);
        QFAIL("the write went through without the trigger's rights");
    } catch (const DbError &) {
    }
    QVERIFY(ensureLiveTables(console));
    clerk.close();
    clerk.open(database);
    fileRequest(clerk, 3);
    QCOMPARE(idsOf(feed.poll(console, 1000)), QList<int>{3});
    QCOMPARE(countOf(console, QStringLiteral("SERVER_ALL")), 2);
}

// The client program and consoles that know nothing of the log keep writing when the log refuses rows
// (a constraint added by someone), when another console holds an unfinished trim of it, and when the
// trigger is gone; the database without the addition just has no feed.
void TestLiveChanges::writersGoOnWhenTheLogFails()
{
    TempDatabase db;
    FbConnection &client = db.peer();
    fileRequest(client, 1); // before the addition: nothing to log
    FbConnection console;
    console.open(db.databaseString());
    QVERIFY(!hasLiveTables(console));
    QVERIFY(ensureLiveTables(console));

    // Another console's trim not yet committed: the client's insert goes through at once.
    FbConnection trimmer;
    trimmer.open(db.databaseString());
    fileRequest(client, 2);
    FbConnection::Transaction trim(trimmer, false);
    trimmer.execute(trim, QStringLiteral("DELETE FROM BW_CHANGES"));
    fileRequest(client, 3);
    client.execute(QStringLiteral("UPDATE SERVER_ALL SET TROUBLE = 'уточнено' WHERE ID = 2"));
    trim.rollback();

    console.execute(QStringLiteral("ALTER TABLE BW_CHANGES ADD CONSTRAINT BW_REFUSES CHECK (ID < 0)"));
    fileRequest(client, 4);
    client.execute(QStringLiteral("DELETE FROM SERVER_ALL WHERE ID = 1"));
    QCOMPARE(countOf(client, QStringLiteral("SERVER_ALL")), 3);
    // 2, 3 and the update of 2 logged, the log then refusing (the delete of 1 at least).
    QVERIFY(countOf(client, QStringLiteral("BW_CHANGES")) < 5);

    console.execute(QStringLiteral("DROP TRIGGER BW_SERVER_ALL_CHANGED"));
    fileRequest(client, 5);
    QCOMPARE(countOf(client, QStringLiteral("SERVER_ALL")), 4);
    QVERIFY(!hasLiveTables(console));
}

// A database that does not take the addition (here a table of that name of another shape): the console
// says so and leaves it as it was; the client program's writes go on.
void TestLiveChanges::databaseThatRefusesIsLeftAlone()
{
    TempDatabase db;
    FbConnection &client = db.peer();
    client.execute(QStringLiteral("CREATE TABLE BW_CHANGES (X INTEGER)"));
    FbConnection console;
    console.open(db.databaseString());
    QVERIFY(!ensureLiveTables(console));
    QCOMPARE(client.select(QStringLiteral("SELECT COUNT(*) FROM RDB$TRIGGERS WHERE RDB$RELATION_NAME = 'SERVER_ALL'"))
                 .front().front().toInt(), 0);
    fileRequest(client, 1);
    QCOMPARE(countOf(client, QStringLiteral("SERVER_ALL")), 1);
}

// Several consoles meeting a database without the addition at once: each ends up with it, created once.
void TestLiveChanges::createdOnceByConsolesAtOnce()
{
    TempDatabase db;
    constexpr int kConsoles = 4;
    std::vector<std::unique_ptr<FbConnection>> consoles;
    for (int i = 0; i < kConsoles; ++i) {
        consoles.push_back(std::make_unique<FbConnection>());
        consoles.back()->open(db.databaseString());
    }
    bool made[kConsoles] = {};
    std::vector<std::thread> threads;
    for (int i = 0; i < kConsoles; ++i)
        threads.emplace_back([&, i] { made[i] = ensureLiveTables(*consoles[size_t(i)]); });
    for (std::thread &t : threads)
        t.join();
    for (bool m : made)
        QVERIFY(m);
    FbConnection &client = db.peer();
    QCOMPARE(client.select(QStringLiteral("SELECT COUNT(*) FROM RDB$TRIGGERS WHERE RDB$RELATION_NAME = 'SERVER_ALL'"))
                 .front().front().toInt(), 1);
    fileRequest(client, 1);
    QCOMPARE(countOf(client, QStringLiteral("BW_CHANGES")), 1);
}

// A console showing a request is seen by the others with its member, the time it opened the request and
// whether it is typing; leaving ends it at once, a console that ended without a word is not shown after the
// expiry time.
void TestLiveChanges::presenceShownRenewedAndExpired()
{
    TempDatabase db;
    FbConnection a;
    FbConnection b;
    a.open(db.databaseString());
    b.open(db.databaseString());
    QVERIFY(ensureLiveTables(a));
    Presence first;
    Presence second;
    QVERIFY(first.consoleId() != second.consoleId());

    first.set(a, 7, QStringLiteral("Петрова А.А."), 10, false);
    QVERIFY(first.others(a, 10).empty()); // not itself
    std::vector<PresenceEntry> seen = second.others(b, 10);
    QCOMPARE(seen.size(), size_t(1));
    QCOMPARE(seen.front().name, QStringLiteral("Петрова А.А."));
    QCOMPARE(seen.front().userId, 7);
    QVERIFY(!seen.front().editing);
    const QDateTime since = seen.front().since;
    QVERIFY(since.isValid());
    QVERIFY(second.others(b, 11).empty());

    // Typing keeps the start time; both see each other.
    QTest::qWait(20);
    first.set(a, 7, QStringLiteral("Петрова А.А."), 10, true);
    second.set(b, 8, QStringLiteral("Сидоров"), 10, true);
    seen = second.others(b, 10);
    QCOMPARE(seen.size(), size_t(1));
    QVERIFY(seen.front().editing);
    QCOMPARE(seen.front().since, since);
    QCOMPARE(first.others(a, 10).front().name, QStringLiteral("Сидоров"));

    // Another request, then none.
    first.set(a, 7, QStringLiteral("Петрова А.А."), 11, false);
    QVERIFY(second.others(b, 10).empty());
    QCOMPARE(second.others(b, 11).size(), size_t(1));
    first.set(a, 7, QStringLiteral("Петрова А.А."), 0, false);
    QVERIFY(second.others(b, 11).empty());

    // A console that ended without a word: its row ages out.
    first.set(a, 7, QStringLiteral("Петрова А.А."), 12, false);
    a.execute(QStringLiteral("UPDATE BW_PRESENCE SET SEEN = DATEADD(SECOND, ?, CURRENT_TIMESTAMP) WHERE CONSOLE = ?"),
              {-Presence::kExpireSeconds - 1, first.consoleId()});
    QVERIFY(second.others(b, 12).empty());
    a.close();
    ChangeFeed::trim(b);
    QCOMPARE(countOf(b, QStringLiteral("BW_PRESENCE")), 2);
    b.execute(QStringLiteral("UPDATE BW_PRESENCE SET SEEN = DATEADD(HOUR, -2, CURRENT_TIMESTAMP) WHERE CONSOLE = ?"),
              {first.consoleId()});
    ChangeFeed::trim(b);
    QCOMPARE(countOf(b, QStringLiteral("BW_PRESENCE")), 1);
}

QTEST_GUILESS_MAIN(TestLiveChanges)
#include "tst_livechanges.moc"
