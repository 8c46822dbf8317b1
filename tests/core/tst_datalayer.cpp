/*
 * Exercises the data layer: building the database string, the TableCache row caches that dm()
 * hands out under several names, quoted identifiers, typed reads, Windows-1251 text storage,
 * deferred long texts, and DatabaseEvents notifications. Most slots create their own TempDatabase,
 * fill it with db.exec, then call connectDataModule so that dm()'s caches and connections work
 * against it. Results are checked both through the cache and directly through db.peer(). A cache
 * is driven like a cursor: openTable loads rows, first/next/eof walk them, and edit/append/remove
 * with post queue changes. applyUpdates writes the queued changes back and raises
 * DbError::Kind::RecordChanged when a database row no longer matches.
 */
#include "data/Codepage.h"
#include "data/DataModule.h"
#include "data/DatabaseEvents.h"
#include "data/DbError.h"
#include "data/Schema.h"
#include "support/TempDatabase.h"

#include <QSignalSpy>
#include <QTest>
#include <QThread>

using bw::DbError;
using bw::TableCache;
using bwtest::TempDatabase;

class TestDataLayer final : public QObject
{
    Q_OBJECT

private:
    // Worked data: ids in insert order 3, 1, 2, 4 with ord 2, 3, 1, 2. Two rows share ord 2 and
    // two share the name Склад, which lets the ordering checks see ties.
    static void fillGroups(TempDatabase &db)
    {
        const QList<QVariantList> rows = {{3, QStringLiteral("Бухгалтерия"), 2},
                                          {1, QStringLiteral("Склад"), 3},
                                          {2, QStringLiteral("Администрация"), 1},
                                          {4, QStringLiteral("Склад"), 2}};
        for (const QVariantList &r : rows)
            db.exec(QStringLiteral("INSERT INTO GROUPS (GROUP_ID, GROUP_NAME, \"ord\") VALUES (?, ?, ?)"), r);
    }

    // Leaves the cursor at eof.
    static QList<int> walkIds(TableCache &c, const QString &field)
    {
        QList<int> ids;
        for (c.first(); !c.eof(); c.next())
            ids << c.asInt(field);
        return ids;
    }

private Q_SLOTS:
    void databaseString_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("expected");
        // The separator follows the folder's style: a backslash after a drive-letter folder, a
        // slash otherwise.
        QTest::addRow("server with a Windows folder") << "127.0.0.5:D:\\db" << "127.0.0.5:D:\\db\\mainbase.fdb";
        QTest::addRow("default server folder")
            << "127.0.0.10:C:\\Brindlewick\\server" << "127.0.0.10:C:\\Brindlewick\\server\\mainbase.fdb";
        QTest::addRow("program folder") << "/opt/brindlewick" << "/opt/brindlewick/mainbase.fdb";
        QTest::addRow("server with a POSIX folder") << "db.lan:/srv/fb" << "db.lan:/srv/fb/mainbase.fdb";
        // A trailing separator is not doubled.
        QTest::addRow("trailing separator kept single") << "/opt/bw/" << "/opt/bw/mainbase.fdb";
    }
    void databaseString()
    {
        QFETCH(QString, location);
        QFETCH(QString, expected);
        QCOMPARE(bw::databaseString(location), expected);
    }

    void loadOrderRestrictWalk()
    {
        TempDatabase db;
        fillGroups(db);
        db.connectDataModule();
        TableCache &c = bw::dm().clientdata;
        c.openTable(QStringLiteral("GROUPS"));
        QCOMPARE(c.rowCount(), 4);
        // Without an ordering, rows read in the order they were loaded, here the insert order.
        QCOMPARE(walkIds(c, QStringLiteral("GROUP_ID")), (QList<int>{3, 1, 2, 4}));

        c.orderBy(QStringLiteral("ord")); // lower-case name finds ORD; stable for equal values
        // Worked: ord 1 gives id 2; ord 2 gives ids 3 and then 4, keeping load order; ord 3 gives
        // id 1.
        QCOMPARE(walkIds(c, QStringLiteral("GROUP_ID")), (QList<int>{2, 3, 4, 1}));
        // orderBy moves the cursor to the first row, so asString reads the alphabetically first
        // name although walkIds had left the cursor at eof.
        c.orderBy(QStringLiteral("GROUP_NAME"));
        QCOMPARE(c.asString(QStringLiteral("GROUP_NAME")), QStringLiteral("Администрация"));
        // An empty field name returns to load order.
        c.orderBy(QString());
        QCOMPARE(walkIds(c, QStringLiteral("GROUP_ID")), (QList<int>{3, 1, 2, 4}));

        c.orderBy(QStringLiteral("ORD"));
        // The restriction applies within the current ORD ordering, leaving ids 3 and 4.
        c.restrict(QStringLiteral("ORD"), 2);
        QCOMPARE(walkIds(c, QStringLiteral("GROUP_ID")), (QList<int>{3, 4}));
        c.clearRestriction();
        QCOMPARE(c.rowCount(), 4);

        // The ORD ordering is still in effect, so the last row is id 1 with ord 3.
        c.last();
        QCOMPARE(c.asInt(QStringLiteral("GROUP_ID")), 1);
        c.next();
        QVERIFY(c.eof());
        c.first();
        c.prior();
        QVERIFY(c.bof());
        // A NULL reads as an empty string.
        QVERIFY(c.isNull(QStringLiteral("GROUP_MANAGER")));
        QCOMPARE(c.asString(QStringLiteral("GROUP_MANAGER")), QString());
        QVERIFY_THROWS_EXCEPTION(DbError, c.asInt(QStringLiteral("NO_SUCH_FIELD")));

        // USERS is empty in the default content, so reading a field with no current row throws.
        c.openTable(QStringLiteral("USERS"));
        QVERIFY(c.isEmpty());
        QVERIFY(c.eof());
        QVERIFY_THROWS_EXCEPTION(DbError, c.asInt(QStringLiteral("USER_ID")));
    }

    void writeBack()
    {
        TempDatabase db;
        fillGroups(db);
        db.connectDataModule();
        TableCache &c = bw::dm().clientdata;
        c.openTable(QStringLiteral("GROUPS"));
        // locate moves the cursor to the matching row and returns true when one is found.
        QVERIFY(c.locate(QStringLiteral("GROUP_ID"), 2));
        c.edit();
        c.setValue(QStringLiteral("GROUP_MANAGER"), QStringLiteral("Иванов И.И."));
        c.post();
        c.append();
        c.setValue(QStringLiteral("GROUP_ID"), 5);
        c.setValue(QStringLiteral("GROUP_NAME"), QStringLiteral("Новый отдел"));
        c.setValue(QStringLiteral("ORD"), 5);
        c.post();
        QCOMPARE(c.asInt(QStringLiteral("GROUP_ID")), 5);
        QVERIFY(c.locate(QStringLiteral("GROUP_ID"), 4));
        c.remove();
        // 4 = 4 loaded + 1 appended − 1 removed.
        QCOMPARE(c.rowCount(), 4);
        c.applyUpdates();
        QVERIFY(!c.hasPendingChanges());

        const auto rows = db.peer().select(
            QStringLiteral("SELECT GROUP_ID, GROUP_NAME, GROUP_MANAGER FROM GROUPS ORDER BY GROUP_ID"));
        QCOMPARE(int(rows.size()), 4);
        QCOMPARE(rows[1].at(2).toString(), QStringLiteral("Иванов И.И."));
        QCOMPARE(rows[3].at(0).toInt(), 5);
        QCOMPARE(rows[3].at(1).toString(), QStringLiteral("Новый отдел"));
    }

    // A row changed or deleted by someone else since the cache was loaded is an error, never a silent loss.
    void writeBackOfVanishedRow_data()
    {
        QTest::addColumn<bool>("withPrimaryKey");
        QTest::addColumn<QString>("othersChange");
        QTest::addColumn<bool>("deleteInCache");
        QTest::addRow("key, deleted by others, then edited") << true << "DELETE FROM T WHERE ID = 2" << false;
        QTest::addRow("key, deleted by others, then deleted") << true << "DELETE FROM T WHERE ID = 2" << true;
        QTest::addRow("no key, changed by others, then edited") << false << "UPDATE T SET NAME = 'x' WHERE ID = 2"
                                                                << false;
        QTest::addRow("no key, deleted by others, then deleted") << false << "DELETE FROM T WHERE ID = 2" << true;
    }
    void writeBackOfVanishedRow()
    {
        QFETCH(bool, withPrimaryKey);
        QFETCH(QString, othersChange);
        QFETCH(bool, deleteInCache);
        // An empty database holding only table T, with or without a primary key.
        TempDatabase db(TempDatabase::Content::Empty);
        db.exec(withPrimaryKey ? QStringLiteral("CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20))")
                               : QStringLiteral("CREATE TABLE T (ID INTEGER NOT NULL, NAME VARCHAR(20))"));
        db.exec(QStringLiteral("INSERT INTO T VALUES (1, 'a')"));
        db.exec(QStringLiteral("INSERT INTO T VALUES (2, 'b')"));
        db.connectDataModule();
        TableCache &c = bw::dm().sd;
        c.openTable(QStringLiteral("T"));
        // The change comes from another attachment after the cache was loaded.
        db.exec(othersChange);
        QVERIFY(c.locate(QStringLiteral("ID"), 2));
        if (deleteInCache) {
            c.remove();
        } else {
            c.edit();
            c.setValue(QStringLiteral("NAME"), QStringLiteral("mine"));
            c.post();
        }
        try {
            c.applyUpdates();
            QFAIL("write-back of a vanished row must fail");
        } catch (const DbError &e) {
            QCOMPARE(e.kind(), DbError::Kind::RecordChanged);
        }
        QVERIFY(c.hasPendingChanges()); // nothing is silently dropped
    }

    void duplicateRowsWithoutKeyChangeOnlyOne()
    {
        // The inbox table has no key, and the two inserted rows are identical.
        TempDatabase db;
        db.exec(bw::createInboxTableSql(7));
        db.exec(QStringLiteral("INSERT INTO \"7\" VALUES (1, 10)"));
        db.exec(QStringLiteral("INSERT INTO \"7\" VALUES (1, 10)"));
        db.connectDataModule();
        TableCache &c = bw::dm().sd;
        c.openTable(QStringLiteral("7"));
        QCOMPARE(c.rowCount(), 2);
        // Right after openTable the cursor is on the first row, and that row alone is removed.
        c.remove();
        c.applyUpdates();
        QCOMPARE(db.peer().select(QStringLiteral("SELECT COUNT(*) FROM \"7\""))[0].at(0).toInt(), 1);
    }

    void cyrillicRoundTrip_data()
    {
        QTest::addColumn<QString>("declaration");
        QTest::addColumn<int>("repeat");
        QTest::addRow("NONE text") << "VARCHAR(100) CHARACTER SET NONE" << 1;
        QTest::addRow("WIN1251 text") << "VARCHAR(100) CHARACTER SET WIN1251" << 1;
        QTest::addRow("UTF8 text") << "VARCHAR(100) CHARACTER SET UTF8" << 1;
        QTest::addRow("NONE long text") << "BLOB SUB_TYPE TEXT CHARACTER SET NONE" << 1;
        QTest::addRow("WIN1251 long text") << "BLOB SUB_TYPE TEXT CHARACTER SET WIN1251" << 1;
        // Longer than what travels inside the row: read through the blob.
        QTest::addRow("NONE very long text") << "BLOB SUB_TYPE TEXT CHARACTER SET NONE" << 200;
        QTest::addRow("WIN1251 very long text") << "BLOB SUB_TYPE TEXT CHARACTER SET WIN1251" << 200;
    }
    void cyrillicRoundTrip()
    {
        QFETCH(QString, declaration);
        QFETCH(int, repeat);
        const QString text = QStringLiteral("Не печатает принтер №5, ошибка «Ёж»").repeated(repeat);
        TempDatabase db(TempDatabase::Content::Empty);
        db.exec(QStringLiteral("CREATE TABLE T (ID INTEGER NOT NULL, S %1)").arg(declaration));
        db.exec(QStringLiteral("INSERT INTO T VALUES (1, NULL)"));
        db.connectDataModule();
        TableCache &c = bw::dm().maindata;
        // Long texts are loaded together with the rows for this first pass.
        c.setDeferBlobs(false);
        c.openTable(QStringLiteral("T"));
        c.edit();
        c.setValue(QStringLiteral("S"), text);
        c.post();
        c.applyUpdates();
        // Reopening reads the value back from the database rather than from the cached row.
        c.openTable(QStringLiteral("T"));
        QCOMPARE(c.asString(QStringLiteral("S")), text);

        // What is stored is what an 8-bit Windows client reads: Windows-1251 bytes.
        const QByteArray cp1251 = bw::encodeCharset(bw::CsWin1251, text);
        // In the non-UTF8 columns each character is stored as one Windows-1251 byte; a UTF8
        // column's byte count differs, so it is skipped.
        if (!declaration.contains(QLatin1String("UTF8")))
            QCOMPARE(db.peer().select(QStringLiteral("SELECT OCTET_LENGTH(S) FROM T"))[0].at(0).toInt(),
                     cp1251.size());
        if (!declaration.startsWith(QLatin1String("BLOB")) && !declaration.contains(QLatin1String("UTF8"))) {
            // Casting to OCTETS exposes the stored bytes unconverted; this is done only for
            // VARCHAR columns.
            const auto raw = db.peer().select(QStringLiteral("SELECT CAST(S AS VARCHAR(100) CHARACTER SET OCTETS) FROM T"));
            QCOMPARE(raw[0].at(0).toByteArray(), cp1251);
        }

        // Deferred long texts read the same.
        c.setDeferBlobs(true);
        c.openTable(QStringLiteral("T"));
        QCOMPARE(c.asString(QStringLiteral("S")), text);
    }

    // Reading the long texts of many rows switches to loading the whole column at once; every row
    // still reads its own text, a row deleted meanwhile reads as empty, a new row's text is its own.
    void deferredLongTextsOfManyRows()
    {
        TempDatabase db;
        // Texts grow with the id (id × 3 repetitions), and id 7 has NULL.
        for (int id = 1; id <= 40; ++id)
            db.exec(QStringLiteral("INSERT INTO SERVER_ALL (ID, TROUBLE_MAX) VALUES (?, ?)"),
                    {id, id == 7 ? QVariant() : QVariant(QStringLiteral("Описание %1 ").arg(id).repeated(id * 3))});
        db.connectDataModule();
        TableCache &c = bw::dm().maindata;
        c.openTable(QStringLiteral("SERVER_ALL"));
        // Deleted by another attachment after the cache was loaded.
        db.exec(QStringLiteral("DELETE FROM SERVER_ALL WHERE ID = 30"));
        c.append();
        c.setValue(QStringLiteral("ID"), 41);
        c.setValue(QStringLiteral("TROUBLE_MAX"), QStringLiteral("новая"));
        c.post();
        // Ordering by ID puts the appended row 41 last.
        c.orderBy(QStringLiteral("ID"));
        for (c.first(); !c.eof(); c.next()) {
            const int id = c.asInt(QStringLiteral("ID"));
            if (id == 30) {
                // Deleted after the table was read: its long text is unknown, never an empty text.
                try {
                    c.asString(QStringLiteral("TROUBLE_MAX"));
                    QFAIL("the long text of a deleted row must raise");
                } catch (const DbError &e) {
                    QCOMPARE(int(e.kind()), int(DbError::Kind::RecordChanged));
                }
                continue;
            }
            const QString expected = id == 41 ? QStringLiteral("новая")
                                     : id == 7 ? QString()
                                               : QStringLiteral("Описание %1 ").arg(id).repeated(id * 3);
            QCOMPARE(c.asString(QStringLiteral("TROUBLE_MAX")), expected);
        }
        c.cancel();
    }

    void missingInboxTableRaises()
    {
        TempDatabase db;
        db.connectDataModule();
        try {
            // No table named "42" exists.
            bw::dm().serverdata.openTable(QStringLiteral("42"));
            QFAIL("opening a missing table must raise");
        } catch (const DbError &e) {
            QVERIFY(!e.text().isEmpty());
        }
        // A failed open leaves the cache closed.
        QVERIFY(!bw::dm().serverdata.isOpen());
    }

    void quotedNames()
    {
        TempDatabase db;
        db.connectDataModule();
        // The inbox table is named 7, which only works as a quoted identifier.
        bw::dm().SQL1.exec(bw::createInboxTableSql(7));
        // The table already exists, so the second create fails; execIgnoringErrors reports this by
        // returning false instead of throwing.
        QVERIFY(!bw::dm().SQL1.execIgnoringErrors(bw::createInboxTableSql(7))); // exists: error ignored
        bw::dm().SQL1.exec(QStringLiteral("INSERT INTO \"7\" (ID, IN_ID) VALUES (1, 15)"));
        bw::dm().sd.openTable(QStringLiteral("7"));
        QCOMPARE(bw::dm().sd.asInt(QStringLiteral("IN_ID")), 15);

        bw::dm().SQL1.exec(QStringLiteral("INSERT INTO SERVER_ALL (ID, \"ADMIN\", \"CURRENT_STATE\", \"IMP\") "
                                          "VALUES (15, 7, 0, 1)"));
        TableCache &r = bw::dm().SQL1.open(QStringLiteral("SELECT SERVER_ALL.%1, SERVER_ALL.%2 FROM SERVER_ALL "
                                                          "JOIN %3 I ON I.IN_ID = SERVER_ALL.ID")
                                               .arg(bw::quoteName(QStringLiteral("ADMIN")),
                                                    bw::quoteName(QStringLiteral("IMP")),
                                                    bw::quoteName(QStringLiteral("7"))));
        QCOMPARE(r.rowCount(), 1);
        QCOMPARE(r.asInt(QStringLiteral("ADMIN")), 7);
        // quoteName quotes ADMIN, IMP, 7 and CURRENT_STATE but leaves TROUBLE bare.
        QCOMPARE(bw::quoteName(QStringLiteral("CURRENT_STATE")), QStringLiteral("\"CURRENT_STATE\""));
        QCOMPARE(bw::quoteName(QStringLiteral("TROUBLE")), QStringLiteral("TROUBLE"));

        bw::dm().SQL1.exec(bw::dropInboxTableSql(7));
        // Once the table is dropped, opening it throws.
        QVERIFY_THROWS_EXCEPTION(DbError, bw::dm().sd.openTable(QStringLiteral("7")));
    }

    void typedReads()
    {
        TempDatabase db;
        // TAL holds the text 'true' and REF an empty string; TYPE is not given, so it stays NULL.
        db.exec(QStringLiteral("INSERT INTO TASKS (ID, TAL, REF, TDATE, TTIME) VALUES (1, 'true', '', "
                               "'2026-03-05', '14:07:33')"));
        db.exec(QStringLiteral("INSERT INTO SERVER_ALL (ID, DATA, THISCOMP) VALUES (1, '2010-03-05 14:07:33', TRUE)"));
        db.connectDataModule();
        TableCache &t = bw::dm().taskdata;
        t.openTable(QStringLiteral("TASKS"));
        QVERIFY(t.asBool(QStringLiteral("TAL")));  // lower-case "true"
        QVERIFY(!t.asBool(QStringLiteral("REF"))); // empty
        QVERIFY(!t.asBool(QStringLiteral("TYPE"))); // NULL
        QCOMPARE(t.asDateTime(QStringLiteral("TDATE")).date(), QDate(2026, 3, 5));
        QCOMPARE(t.asDateTime(QStringLiteral("TTIME")).time(), QTime(14, 7, 33));
        t.openTable(QStringLiteral("SERVER_ALL"));
        QCOMPARE(t.asDateTime(QStringLiteral("DATA")), QDateTime(QDate(2010, 3, 5), QTime(14, 7, 33)));
        QVERIFY(t.asBool(QStringLiteral("THISCOMP")));
    }

    void eventFromSecondAttachmentArrivesOnUiThread()
    {
        TempDatabase db;
        bw::DatabaseEvents events;
        QSignalSpy spy(&events, &bw::DatabaseEvents::eventReceived);
        QThread *uiThread = QThread::currentThread();
        QThread *deliveredOn = nullptr;
        // Records the thread on which the signal is delivered.
        connect(&events, &bw::DatabaseEvents::eventReceived, this,
                [&deliveredOn](const QString &) { deliveredOn = QThread::currentThread(); });
        events.attach(db.path());
        QTest::qWait(200); // the first notification only reports the current counts
        QCOMPARE(spy.count(), 0);
        // db.exec posts the event through the peer, a different attachment from the one
        // DatabaseEvents holds.
        db.exec(QStringLiteral("EXECUTE BLOCK AS BEGIN POST_EVENT 'UPDATE'; END"));
        QTRY_COMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("UPDATE"));
        // The signal arrives on the thread running the test, not on a listener thread.
        QCOMPARE(deliveredOn, uiThread);
        db.exec(QStringLiteral("EXECUTE BLOCK AS BEGIN POST_EVENT 'UPDATE_CLOSE'; END"));
        QTRY_COMPARE(spy.count(), 2);
        QCOMPARE(spy.at(1).at(0).toString(), QStringLiteral("UPDATE_CLOSE"));
        events.detach();
    }
    // Without a primary key a row is found again by its original values: a row another console changed
    // meanwhile cannot be found, and its long text is an error rather than an empty text. A killed
    // attachment is opened again for the read.
    void longTextsOfChangedRowsAndLostAttachments()
    {
        TempDatabase db;
        db.exec(QStringLiteral("CREATE TABLE NOTES (N INTEGER, TXT BLOB SUB_TYPE TEXT)"));
        db.exec(QStringLiteral("INSERT INTO NOTES (N, TXT) VALUES (1, 'первая')"));
        db.exec(QStringLiteral("INSERT INTO NOTES (N, TXT) VALUES (2, 'вторая')"));
        db.connectDataModule();
        TableCache &c = bw::dm().sd;
        c.openTable(QStringLiteral("NOTES"));
        c.orderBy(QStringLiteral("N"));
        // The cache still holds N = 1 for that row, so a lookup by its original values finds
        // nothing.
        db.exec(QStringLiteral("UPDATE NOTES SET N = 5 WHERE N = 1"));
        c.first();
        try {
            c.asString(QStringLiteral("TXT"));
            QFAIL("the long text of a row changed meanwhile must raise");
        } catch (const DbError &e) {
            QCOMPARE(int(e.kind()), int(DbError::Kind::RecordChanged));
        }
        // Kills every attachment except the peer's, including the data module's.
        db.exec(QStringLiteral("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION"));
        c.next();
        // The read opens the connection again and finds the second row's text.
        QCOMPARE(c.asString(QStringLiteral("TXT")), QStringLiteral("вторая"));
        QVERIFY(bw::dm().SQLConnection1.isOpen());
    }

    // Field names the schema keeps in lower case, as existing sites' databases have them.
    void lowerCaseFieldNames()
    {
        TempDatabase db;
        // TRIM is applied because Firebird pads RDB$FIELD_NAME with spaces.
        const auto fields = [&db](const QString &table) {
            QStringList names;
            for (const QVariantList &r :
                 db.peer().select(QStringLiteral("SELECT TRIM(RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS WHERE "
                                                 "RDB$RELATION_NAME = ? ORDER BY RDB$FIELD_POSITION"),
                                  {table}))
                names << r.at(0).toString();
            return names;
        };
        for (const char *table : {"GROUPS", "USERS", "P_MAIN", "P_2", "P_WHEN"})
            QVERIFY2(fields(QString::fromLatin1(table)).contains(QStringLiteral("ord")), table);
        const QStringList users = fields(QStringLiteral("USERS"));
        for (const char *f : {"rem", "rem_login", "rem_pass"})
            QVERIFY2(users.contains(QString::fromLatin1(f)), f);
        // The DSQL column names and their order match the SqlPermissions flag names used by the
        // SQL console.
        QCOMPARE(fields(QStringLiteral("DSQL")),
                 (QStringList{QStringLiteral("denysql"), QStringLiteral("dselect"), QStringLiteral("dcreate"),
                              QStringLiteral("dalter"), QStringLiteral("dinsert"), QStringLiteral("dupdate"),
                              QStringLiteral("ddrop"), QStringLiteral("dshow")}));
    }

    // A statement that would end or start a transaction behind the connection's back is refused before
    // it runs: the connection's own transaction stays valid and the connection goes on working.
    void transactionControlRefused()
    {
        bwtest::TempDatabase db;
        bw::FbConnection conn;
        conn.open(db.path());
        // Each statement throws before it runs.
        for (const char *sql : {"commit", "rollback", "commit retain", "set transaction read only"}) {
            QVERIFY_THROWS_EXCEPTION(bw::DbError, conn.execute(QString::fromLatin1(sql)));
        }
        // An update that matches no row returns 0, which shows the connection and its transaction
        // still work.
        QCOMPARE(conn.execute(QStringLiteral("update SERVER_ALL set TROUBLE = 'x' where ID = -1")), 0ULL);
        QCOMPARE(conn.select(QStringLiteral("select 1 from RDB$DATABASE")).front().front().toInt(), 1);
    }
};

QTEST_GUILESS_MAIN(TestDataLayer)
#include "tst_datalayer.moc"
