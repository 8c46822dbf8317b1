/*
 * Tests for filing help-desk requests, the demo database, the bulk request generator and the bwdb
 * command-line tool, each run against a fresh temporary Firebird database. Free helpers read
 * single values and check database-wide rules: each queued request is named exactly once, in its
 * executor's inbox table or in _ADMIN, and every IPv4 address found in any text column is a
 * loopback one. Most tests build rows through the library calls and then query the tables
 * directly. The tool tests need the built bwdb program and are skipped without it. They close the
 * test's own connection before the tool runs and reopen it afterwards to check what the tool
 * wrote.
 */
#include "data/ClientRequests.h"
#include "data/DbError.h"
#include "data/DemoDatabase.h"
#include "data/RequestGenerator.h"
#include "data/Schema.h"
#include "support/TempDatabase.h"
#include "support/TestSupport.h"

#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

using bw::FbConnection;

namespace {

// Returns the first column of the first row as an int, so it is only used for queries such as
// COUNT, MAX or a lookup by ID that yield at least one row.
int scalar(FbConnection &c, const QString &sql, const QVariantList &params = {})
{
    return c.select(sql, params).front().front().toInt();
}

QString inboxName(int adminId)
{
    // Requests without an executor (0) wait in the shared _ADMIN table; every staff member's inbox
    // is a table named by their numeric USER_ID, e.g. 7 gives table "7".
    return adminId == 0 ? QStringLiteral("_ADMIN") : QString::number(adminId);
}

// Checks the queue rules over a whole database: every inbox row names a queued request, and
// every queued request has exactly one inbox row, in its executor's table or in _ADMIN.
void verifyInboxRules(FbConnection &c)
{
    // Only state 0 counts as queued here; requests in any other state must not appear in any inbox
    // table.
    QMap<int, int> admins; // queued request -> ADMIN
    for (const QVariantList &r : c.select(QStringLiteral("SELECT ID, \"ADMIN\" FROM SERVER_ALL WHERE \"CURRENT_STATE\" = 0")))
        admins.insert(r.at(0).toInt(), r.at(1).toInt());

    // One table per USERS row plus _ADMIN; a user without an inbox table would make the select
    // below fail.
    QStringList tables{QStringLiteral("_ADMIN")};
    for (const QVariantList &u : c.select(QStringLiteral("SELECT USER_ID FROM USERS")))
        tables << QString::number(u.at(0).toInt());

    QMap<int, QStringList> seen; // request -> tables holding it
    for (const QString &t : tables) {
        QSet<int> rowIds;
        for (const QVariantList &r : c.select(QStringLiteral("SELECT ID, IN_ID FROM \"%1\"").arg(t))) {
            // Row IDs only have to be unique within one table; each inbox numbers its rows on its
            // own.
            QVERIFY2(!rowIds.contains(r.at(0).toInt()), qPrintable(QStringLiteral("duplicate inbox row ID in %1").arg(t)));
            rowIds.insert(r.at(0).toInt());
            const int in = r.at(1).toInt();
            QVERIFY2(admins.contains(in),
                     qPrintable(QStringLiteral("inbox %1 names request %2, which is not queued").arg(t).arg(in)));
            seen[in] << t;
        }
    }
    for (auto it = admins.cbegin(); it != admins.cend(); ++it) {
        // The list must be exactly the one expected table, so a request held by two tables, or
        // twice by the same one, gives a longer list and fails.
        QCOMPARE(seen.value(it.key()), QStringList{inboxName(it.value())});
    }
}

// Every IPv4 address written anywhere in the user tables' text columns (IPADR, the update table's
// CLIENT, the requests' texts), with the table and column it was found in.
QStringList ipv4AddressesIn(FbConnection &c)
{
    static const QRegularExpression ipv4(QStringLiteral("\\b\\d{1,3}\\.\\d{1,3}\\.\\d{1,3}\\.\\d{1,3}\\b"));
    QStringList found;
    // TRIM is needed because Firebird's system tables store names as blank-padded CHAR. The filter
    // keeps user tables (system flag 0) that are not views, and only their character and text-blob
    // columns.
    const std::vector<QVariantList> columns = c.select(QStringLiteral(
        "SELECT TRIM(RF.RDB$RELATION_NAME), TRIM(RF.RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS RF "
        "JOIN RDB$RELATIONS R ON R.RDB$RELATION_NAME = RF.RDB$RELATION_NAME "
        "JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
        "WHERE COALESCE(R.RDB$SYSTEM_FLAG, 0) = 0 AND R.RDB$VIEW_BLR IS NULL "
        "AND (F.RDB$FIELD_TYPE IN (14, 37) OR (F.RDB$FIELD_TYPE = 261 AND F.RDB$FIELD_SUB_TYPE = 1))"));
    for (const QVariantList &col : columns) {
        const QString table = col.at(0).toString(), column = col.at(1).toString();
        // Names are double-quoted because inbox tables have numeric names like "7", which are not
        // valid unquoted identifiers.
        for (const QVariantList &v : c.select(QStringLiteral("SELECT \"%1\" FROM \"%2\" WHERE \"%1\" IS NOT NULL")
                                                   .arg(column, table))) {
            auto it = ipv4.globalMatch(v.at(0).toString());
            while (it.hasNext())
                found << QStringLiteral("%1.%2: %3").arg(table, column, it.next().captured());
        }
    }
    return found;
}

} // namespace

// Qt Test runs each private slot as a test; a slot named X_data supplies rows, and X runs once per
// row with QFETCH reading that row's columns.
class TestClientRequests final : public QObject
{
    Q_OBJECT

private slots:
    // The four rows cover both targets (the shared _ADMIN queue and staff member 7's inbox), each
    // on empty tables and after earlier rows.
    void fileRequest_data()
    {
        QTest::addColumn<int>("executor");
        QTest::addColumn<bool>("earlierRows");
        QTest::addRow("first request, no executor") << 0 << false;
        QTest::addRow("after others, no executor") << 0 << true;
        QTest::addRow("first request, executor") << 7 << false;
        QTest::addRow("after others, executor") << 7 << true;
    }

    void fileRequest()
    {
        QFETCH(int, executor);
        QFETCH(bool, earlierRows);
        bwtest::TempDatabase db;
        // Staff member 7 and an inbox table are created in every row, so the case without an
        // executor also shows that the request does not go to an existing staff inbox.
        db.exec(QStringLiteral("INSERT INTO USERS (USER_ID, USER_NAME, PRIV, \"ord\") VALUES (7, 'Исполнитель', 1, 1)"));
        db.exec(bw::createInboxTableSql(7));
        if (earlierRows) {
            // Gaps in the numbering: the next number follows the largest one, not the count.
            db.exec(QStringLiteral("INSERT INTO SERVER_ALL (ID, \"CURRENT_STATE\", \"ADMIN\") VALUES (40, 2, 7)"));
            // A queued request already in _ADMIN with row ID 12, next to staff 7's inbox row 5
            // that points at request 40.
            db.exec(QStringLiteral("INSERT INTO SERVER_ALL (ID, \"CURRENT_STATE\", \"ADMIN\") VALUES (3, 0, 0)"));
            db.exec(QStringLiteral("INSERT INTO \"_ADMIN\" (ID, IN_ID) VALUES (12, 3)"));
            db.exec(QStringLiteral("INSERT INTO \"7\" (ID, IN_ID) VALUES (5, 40)"));
        }
        // Two rows exist but the largest ID is 40, so the new request gets 41, not 3.
        const int expectedId = earlierRows ? 41 : 1;
        // Inbox row IDs follow each table's own maximum: _ADMIN holds 12, giving 13, and table "7"
        // holds 5, giving 6. An empty table starts at 1.
        const int expectedInboxId = earlierRows ? (executor == 0 ? 13 : 6) : 1;

        bw::NewRequest r;
        r.idClient = QStringLiteral("BUH-PC03");
        r.clientGroup = 2;
        r.trouble = QStringLiteral("Принтер");
        r.troubleMore = QStringLiteral("Не печатает");
        r.troubleWhen = QStringLiteral("Только что");
        r.troubleMax = QStringLiteral("Документы висят в очереди печати.");
        r.contact = QStringLiteral("Петрова О.Н.");
        r.importance = 1;
        r.ipAddress = QStringLiteral("127.0.10.21");
        r.executor = executor;
        // The 250 ms part is deliberate: DATA is compared below without it, so the stored time is
        // truncated to whole seconds.
        r.received = QDateTime(QDate(2010, 3, 5), QTime(14, 7, 33, 250));

        QCOMPARE(bw::fileRequest(db.peer(), r), expectedId);

        const auto rows = db.peer().select(
            QStringLiteral("SELECT \"CURRENT_STATE\", \"ADMIN\", DATA, INTIME, TROUBLE, TROUBLE_MORE, TROUBLE_MAX, "
                           "\"IMP\", IPADR, THISCOMP, CTIME, TEXT_STATE, EMAIL FROM SERVER_ALL WHERE ID = ?"),
            {expectedId});
        QCOMPARE(rows.size(), size_t(1));
        const QVariantList &row = rows.front();
        QCOMPARE(row.at(0).toInt(), 0);
        QCOMPARE(row.at(1).toInt(), executor);
        QCOMPARE(row.at(2).toDateTime(), QDateTime(QDate(2010, 3, 5), QTime(14, 7, 33)));
        // INTIME keeps the receive time as text in day.month.year hours:minutes:seconds form, with
        // no comma, unlike the CTIME the console writes.
        QCOMPARE(row.at(3).toString(), QStringLiteral("05.03.2010 14:07:33"));
        QCOMPARE(row.at(4).toString(), r.trouble);
        QCOMPARE(row.at(5).toString(), r.troubleMore);
        QCOMPARE(row.at(6).toString(), r.troubleMax);
        QCOMPARE(row.at(7).toInt(), 1);
        QCOMPARE(row.at(8).toString(), r.ipAddress);
        // THISCOMP is expected to be true for every request filed this way; no field of NewRequest
        // is set for it.
        QCOMPARE(row.at(9).toBool(), true);
        QVERIFY(row.at(10).isNull()); // never saved by a console yet
        QVERIFY(row.at(11).isNull());
        QVERIFY(row.at(12).isNull()); // an empty address is stored as NULL

        const QString inbox = inboxName(executor);
        // The inbox that must not hold the request: _ADMIN when staff 7 is the executor, table "7"
        // otherwise.
        const QString other = inboxName(executor == 0 ? 7 : 0);
        QCOMPARE(scalar(db.peer(), QStringLiteral("SELECT COUNT(*) FROM \"%1\" WHERE IN_ID = ?").arg(inbox), {expectedId}), 1);
        QCOMPARE(scalar(db.peer(), QStringLiteral("SELECT ID FROM \"%1\" WHERE IN_ID = ?").arg(inbox), {expectedId}),
                 expectedInboxId);
        QCOMPARE(scalar(db.peer(), QStringLiteral("SELECT COUNT(*) FROM \"%1\" WHERE IN_ID = ?").arg(other), {expectedId}), 0);
    }

    void fileRequestRefusesUnknownExecutor_data()
    {
        // Both ways of being unknown are refused: no USERS row for 9, or a USERS row whose inbox
        // table "9" does not exist.
        QTest::addColumn<bool>("isStaff");
        QTest::addRow("not a staff member") << false;
        QTest::addRow("staff member without inbox table") << true;
    }

    void fileRequestRefusesUnknownExecutor()
    {
        QFETCH(bool, isStaff);
        bwtest::TempDatabase db;
        if (isStaff)
            db.exec(QStringLiteral("INSERT INTO USERS (USER_ID, USER_NAME, PRIV, \"ord\") VALUES (9, 'Без очереди', 1, 1)"));
        bw::NewRequest r;
        r.trouble = QStringLiteral("Интернет");
        r.executor = 9;
        QVERIFY_THROWS_EXCEPTION(bw::DbError, bw::fileRequest(db.peer(), r));
        // Nothing is half-written: no request that nobody would be told about.
        QCOMPARE(scalar(db.peer(), QStringLiteral("SELECT COUNT(*) FROM SERVER_ALL")), 0);
        // No _ADMIN row either, so the failed request was not sent to the shared queue in place of
        // the missing inbox.
        QCOMPARE(scalar(db.peer(), QStringLiteral("SELECT COUNT(*) FROM \"_ADMIN\"")), 0);
    }

    void demoDatabase()
    {
        // A fixed "now" and a fixed seed make the generated dates and contents repeatable, which
        // the comparison with a second database at the end relies on.
        const QDateTime now(QDate(2010, 3, 5), QTime(14, 7, 33));
        bwtest::TempDatabase db;
        FbConnection &c = db.peer();
        bw::fillDemoDatabase(c, 42, now);

        // Staff: every role, the documented administrator account, an inbox table for everyone.
        QSet<int> roles;
        // Each USERS row must have a table named by its USER_ID in the Firebird catalogue, i.e.
        // its inbox exists.
        for (const QVariantList &u : c.select(QStringLiteral("SELECT USER_ID, PRIV FROM USERS"))) {
            roles.insert(u.at(1).toInt());
            QCOMPARE(scalar(c, QStringLiteral("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = ?"),
                            {QString::number(u.at(0).toInt())}),
                     1);
        }
        // Set equality: all three PRIV values 0, 1 and 2 occur, and no other value does.
        QCOMPARE(roles, (QSet<int>{0, 1, 2}));
        const auto admin = c.select(QStringLiteral("SELECT USER_NAME, LOGIN, PASS, PRIV FROM USERS WHERE USER_ID = 1"));
        QCOMPARE(admin.front(), (QVariantList{QStringLiteral("Администратор"), QStringLiteral("admin"),
                                              QStringLiteral("admin"), 0}));

        // Requests: a few hundred, in every status and importance, of the last four months.
        const int count = scalar(c, QStringLiteral("SELECT COUNT(*) FROM SERVER_ALL"));
        // The count goes into the failure message so a seed that leaves the range can be seen at
        // once.
        QVERIFY2(count >= 300 && count <= 400, qPrintable(QString::number(count)));
        // Five distinct values within 0..4 means every status from 0 to 4 occurs at least once.
        QCOMPARE(scalar(c, QStringLiteral("SELECT COUNT(DISTINCT \"CURRENT_STATE\") FROM SERVER_ALL "
                                          "WHERE \"CURRENT_STATE\" BETWEEN 0 AND 4")),
                 5);
        QCOMPARE(scalar(c, QStringLiteral("SELECT COUNT(DISTINCT \"IMP\") FROM SERVER_ALL WHERE \"IMP\" BETWEEN 1 AND 3")), 3);
        // Every request date lies in [now − 125 days, now]: roughly four months back, plus a few
        // days of slack, and never in the future.
        QCOMPARE(scalar(c, QStringLiteral("SELECT COUNT(*) FROM SERVER_ALL WHERE DATA > ? OR DATA < ?"),
                        {now, now.addDays(-125)}),
                 0);
        // Both the set and the unset cases of CLIENT_AT and of EMAIL must occur, so screens
        // showing these columns get both cases to display.
        QVERIFY(scalar(c, QStringLiteral("SELECT COUNT(*) FROM SERVER_ALL WHERE CLIENT_AT IS NOT NULL")) > 0);
        QVERIFY(scalar(c, QStringLiteral("SELECT COUNT(*) FROM SERVER_ALL WHERE EMAIL IS NULL")) > 0);
        // Larger ID, newer request.
        QCOMPARE(scalar(c, QStringLiteral("SELECT COUNT(*) FROM SERVER_ALL A JOIN SERVER_ALL B ON B.ID = A.ID + 1 "
                                          "WHERE B.DATA < A.DATA")),
                 0);
        // Handled requests carry the status text and the save time as the console writes them.
        static const QRegularExpression ctime(QStringLiteral("^\\d\\d\\.\\d\\d\\.\\d{4}, \\d\\d:\\d\\d:\\d\\d$"));
        // INTIME has a space between date and time, while CTIME above has ", ".
        static const QRegularExpression intime(QStringLiteral("^\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d$"));
        for (const QVariantList &r : c.select(QStringLiteral("SELECT \"CURRENT_STATE\", TEXT_STATE, CTIME, INTIME, "
                                                             "TROUBLE_MAX FROM SERVER_ALL"))) {
            QVERIFY(intime.match(r.at(3).toString()).hasMatch());
            QVERIFY(!r.at(4).toString().isEmpty());
            // Queued requests (state 0) have not been handled yet, so only the others must carry a
            // status text and a save time.
            if (r.at(0).toInt() != 0) {
                QVERIFY(!r.at(1).toString().isEmpty());
                QVERIFY2(ctime.match(r.at(2).toString()).hasMatch(), qPrintable(r.at(2).toString()));
            }
        }
        verifyInboxRules(c);

        // Directories: topics with 2 to 5 refinements each, time options, departments with heads.
        const int topics = scalar(c, QStringLiteral("SELECT COUNT(*) FROM P_MAIN"));
        QVERIFY(topics >= 8);
        QCOMPARE(scalar(c, QStringLiteral("SELECT COUNT(*) FROM (SELECT ID_MAIN FROM P_2 GROUP BY ID_MAIN "
                                          "HAVING COUNT(*) BETWEEN 2 AND 5)")),
                 topics);
        QCOMPARE(scalar(c, QStringLiteral("SELECT COUNT(*) FROM P_2 WHERE ID_MAIN NOT IN (SELECT ID FROM P_MAIN)")), 0);
        QVERIFY(scalar(c, QStringLiteral("SELECT COUNT(*) FROM P_WHEN")) >= 5);
        QVERIFY(scalar(c, QStringLiteral("SELECT COUNT(*) FROM GROUPS WHERE GROUP_MANAGER <> ''")) >= 6);

        // Tasks: common ones, reminders, links to existing requests named by their topic.
        QVERIFY(scalar(c, QStringLiteral("SELECT COUNT(*) FROM TASKS WHERE USER_ID = 0")) > 0);
        // The task flags are stored as the strings 'True' and 'False'; the next check allows no
        // other value in TAL or REF.
        QVERIFY(scalar(c, QStringLiteral("SELECT COUNT(*) FROM TASKS WHERE TAL = 'True'")) > 0);
        QCOMPARE(scalar(c, QStringLiteral("SELECT COUNT(*) FROM TASKS WHERE TAL NOT IN ('True', 'False') "
                                          "OR REF NOT IN ('True', 'False')")),
                 0);
        // At least one task link shows the linked request's topic (TROUBLE) as its REF_NAME, and
        // no link below points at a missing request.
        QVERIFY(scalar(c, QStringLiteral("SELECT COUNT(*) FROM TASKS T JOIN SERVER_ALL S ON S.ID = T.REF_ID "
                                         "WHERE T.REF = 'True' AND T.REF_NAME = S.TROUBLE")) > 0);
        QCOMPARE(scalar(c, QStringLiteral("SELECT COUNT(*) FROM TASKS T WHERE T.REF = 'True' AND NOT EXISTS "
                                          "(SELECT 1 FROM SERVER_ALL S WHERE S.ID = T.REF_ID)")),
                 0);

        // Service tables.
        QCOMPARE(c.select(QStringLiteral("SELECT STR FROM UPD")).front().front().toString(), QStringLiteral("NORMAL"));
        QCOMPARE(c.select(QStringLiteral("SELECT VERSION_ADMIN FROM INFO")).front().front().toString(),
                 QStringLiteral("1.0.0"));
        // DSQL is expected to hold a single all-zero row of eight columns; only its first row is
        // compared.
        QCOMPARE(c.select(QStringLiteral("SELECT * FROM DSQL")).front(), (QVariantList{0, 0, 0, 0, 0, 0, 0, 0}));
        QCOMPARE(scalar(c, QStringLiteral("SELECT COUNT(*) FROM TEX")), 1);

        // The same seed gives the same help-desk.
        bwtest::TempDatabase again;
        bw::fillDemoDatabase(again.peer(), 42, now);
        const QString all = QStringLiteral("SELECT * FROM SERVER_ALL ORDER BY ID");
        QVERIFY(again.peer().select(all) == c.select(all));
        const QString tasks = QStringLiteral("SELECT * FROM TASKS ORDER BY ID");
        QVERIFY(again.peer().select(tasks) == c.select(tasks));
    }

    void generateRequests_data()
    {
        QTest::addColumn<bool>("demo");
        QTest::addRow("empty schema") << false;
        QTest::addRow("after the demo") << true;
    }

    void generateRequests()
    {
        QFETCH(bool, demo);
        bwtest::TempDatabase db;
        FbConnection &c = db.peer();
        if (demo)
            bw::fillDemoDatabase(c, 5);
        const int before = scalar(c, QStringLiteral("SELECT COUNT(*) FROM SERVER_ALL"));
        // COALESCE gives 0 for the empty schema, so the new IDs are expected to start at 1 there.
        const int largest = scalar(c, QStringLiteral("SELECT COALESCE(MAX(ID), 0) FROM SERVER_ALL"));

        const int n = 2345; // more than one commit slice
        bw::generateRequests(c, n, 11);

        QCOMPARE(scalar(c, QStringLiteral("SELECT COUNT(*) FROM SERVER_ALL")), before + n);
        // With the total count up by exactly n, the smallest new ID largest + 1 and the largest
        // largest + n, the new requests follow the old ones without a gap; for the empty schema
        // they are 1..2345.
        QCOMPARE(scalar(c, QStringLiteral("SELECT MIN(ID) FROM SERVER_ALL WHERE ID > ?"), {largest}), largest + 1);
        QCOMPARE(scalar(c, QStringLiteral("SELECT MAX(ID) FROM SERVER_ALL")), largest + n);
        static const QRegularExpression cyrillic(QStringLiteral("[а-яА-Я]"));
        for (const QVariantList &r : c.select(QStringLiteral("SELECT TROUBLE_MAX, CURRENT_INFO, ADMIN_TEXT, M_INFO "
                                                             "FROM SERVER_ALL WHERE ID > ?"),
                                              {largest})) {
            for (const QVariant &v : r) {
                const QString text = v.toString();
                // A NULL column converts to an empty string and so fails the length check too;
                // each of the four texts must be set and 50–300 characters long.
                QVERIFY2(text.size() >= 50 && text.size() <= 300, qPrintable(text));
                QVERIFY(text.contains(cyrillic));
            }
        }
        // TROUBLE, CONTACT, INTIME and DATA must be set, and importance and status must stay in
        // the ranges the demo uses (1–3 and 0–4).
        QCOMPARE(scalar(c, QStringLiteral("SELECT COUNT(*) FROM SERVER_ALL WHERE ID > ? AND (TROUBLE IS NULL OR "
                                          "CONTACT IS NULL OR INTIME IS NULL OR DATA IS NULL OR \"IMP\" NOT BETWEEN 1 AND 3 "
                                          "OR \"CURRENT_STATE\" NOT BETWEEN 0 AND 4)"),
                        {largest}),
                 0);
        if (demo) // the generated requests use the database's own topics
            QCOMPARE(scalar(c, QStringLiteral("SELECT COUNT(*) FROM SERVER_ALL WHERE ID > ? AND TROUBLE NOT IN "
                                              "(SELECT NAME FROM P_MAIN)"),
                            {largest}),
                     0);
        // The generated queued requests must follow the same inbox rule as the demo, including the
        // staff inboxes the demo created.
        verifyInboxRules(c);
    }

    void tool_data()
    {
        // An "@" in the arguments stands for the test database's path and is replaced in tool().
        QTest::addColumn<QStringList>("args");
        // The expected codes: 0 on success, 2 for a bad command line (unknown command, non-numeric
        // count, importance out of range), 1 when the request itself is refused or the target file
        // already exists.
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("output"); // a pattern for stdout (exit 0) or stderr
        QTest::addRow("file a request") << QStringList{QStringLiteral("file-request"), QStringLiteral("@"),
                                                       QStringLiteral("--executor"), QStringLiteral("3")}
                                        << 0 << QStringLiteral("^\\d+\\n$");
        QTest::addRow("importance out of range")
            << QStringList{QStringLiteral("file-request"), QStringLiteral("@"), QStringLiteral("--importance"),
                           QStringLiteral("4")}
            << 2 << QStringLiteral("--importance");
        QTest::addRow("unknown executor") << QStringList{QStringLiteral("file-request"), QStringLiteral("@"),
                                                         QStringLiteral("--executor"), QStringLiteral("77")}
                                          << 1 << QStringLiteral("77");
        // "create" on the already existing test database must fail, and its error text must
        // mention --force.
        QTest::addRow("existing file kept") << QStringList{QStringLiteral("create"), QStringLiteral("@")} << 1
                                            << QStringLiteral("--force");
        QTest::addRow("count not a number") << QStringList{QStringLiteral("generate"), QStringLiteral("@"),
                                                           QStringLiteral("many")}
                                            << 2 << QStringLiteral("N");
        QTest::addRow("unknown command") << QStringList{QStringLiteral("drop")} << 2 << QStringLiteral("unknown command");
    }

    void tool()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, output);
        // BW_PROGRAM_DIR is a string macro given at build time, joined to "/bwdb" by literal
        // concatenation.
        const QString program = QStringLiteral(BW_PROGRAM_DIR "/bwdb");
        if (!QFileInfo(program).isExecutable())
            QSKIP("bwdb is not built");
        bwtest::TempDatabase db;
        // The demo contents give the tool staff member 3 with an inbox; the "file a request" row
        // and the check below rely on it.
        bw::fillDemoDatabase(db.peer(), 1);
        db.peer().close(); // the tool opens the file on its own
        args.replaceInStrings(QStringLiteral("@"), db.path());

        QProcess p;
        p.start(program, args);
        // 60 s is a limit for a hung tool; if it is reached the test fails before the exit code is
        // read.
        QVERIFY(p.waitForFinished(60000));
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        const QString err = QString::fromUtf8(p.readAllStandardError());
        QCOMPARE(p.exitCode(), exitCode);
        // On success only stdout is matched (a single request ID and a newline), otherwise only
        // stderr; both go into the failure message.
        QVERIFY2(QRegularExpression(output).match(exitCode == 0 ? out : err).hasMatch(), qPrintable(out + err));
        if (exitCode == 0) {
            db.peer().open(db.path());
            const int id = out.trimmed().toInt();
            // The ID the tool printed must now be in staff member 3's inbox, matching the
            // --executor 3 argument.
            QCOMPARE(scalar(db.peer(), QStringLiteral("SELECT COUNT(*) FROM \"3\" WHERE IN_ID = ?"), {id}), 1);
        }
    }
    // The demo and the generator name only this computer's loopback addresses, so nothing done with
    // a demo request (the ping button, a file sent to its computer) reaches another machine.
    void demoAndGeneratedAddressesAreLoopback()
    {
        const QString program = QStringLiteral(BW_PROGRAM_DIR "/bwdb");
        if (!QFileInfo(program).isExecutable())
            QSKIP("bwdb is not built");
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("mainbase.fdb"));
        // Both runs go through the tool on the same file in order, and each must exit 0 before the
        // next starts, so the checks cover the demo and the generated requests together.
        for (const QStringList &args : {QStringList{QStringLiteral("create"), path, QStringLiteral("--demo")},
                                        QStringList{QStringLiteral("generate"), path, QStringLiteral("300")}}) {
            QProcess p;
            p.start(program, args);
            // 120 s because creating a demo database and generating 300 requests in a child
            // process takes longer than a single filing.
            QVERIFY(p.waitForFinished(120000));
            QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
        }
        FbConnection c;
        c.open(path);
        // More than 300 requests with a non-empty IPADR means both the demo's and the generated
        // requests were checked, not just the 300 new ones.
        QVERIFY(scalar(c, QStringLiteral("SELECT COUNT(*) FROM SERVER_ALL WHERE IPADR > ''")) > 300);
        const QStringList found = ipv4AddressesIn(c);
        QVERIFY(!found.isEmpty());
        static const QRegularExpression loopback(QStringLiteral(
            ": 127\\.0\\.0\\.([1-9]|[1-9]\\d|1\\d\\d|2[0-4]\\d|25[0-4])$"));
        for (const QString &f : found)
            QVERIFY2(loopback.match(f).hasMatch(), qPrintable(f));
    }
    // Two client programs file at the same moment: every request is filed, each under its own ID,
    // each named once in the inbox.
    void parallelFilers()
    {
        const QString program = QStringLiteral(BW_PROGRAM_DIR "/bwdb");
        if (!QFileInfo(program).isExecutable())
            QSKIP("bwdb is not built");
        bwtest::TempDatabase db;
        bw::fillDemoDatabase(db.peer(), 1);
        const int before = scalar(db.peer(), QStringLiteral("SELECT COUNT(*) FROM SERVER_ALL"));
        const int lastId = scalar(db.peer(), QStringLiteral("SELECT MAX(ID) FROM SERVER_ALL"));
        db.peer().close();
        constexpr int kEach = 12;
        // Under bash -c the words after the script become $0 and $1, so $0 is the bwdb path and $1
        // the database. "|| exit 1" stops a loop at the first failed filing, and the exit code
        // reports it.
        const QString loop = QStringLiteral("for i in $(seq %1); do \"$0\" file-request \"$1\" --executor 3 || exit 1; "
                                            "done")
                                 .arg(kEach);
        QProcess filers[2];
        // Both shells are started before either is waited for, so the two loops of 12 filings run
        // at the same time against the same file.
        for (QProcess &p : filers)
            p.start(QStringLiteral("bash"), {QStringLiteral("-c"), loop, program, db.path()});
        for (QProcess &p : filers) {
            QVERIFY(p.waitForFinished(120000));
            QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
        }
        db.peer().open(db.path());
        QCOMPARE(scalar(db.peer(), QStringLiteral("SELECT COUNT(*) FROM SERVER_ALL")), before + 2 * kEach);
        // Equal to the total count only if no two filers were given the same ID.
        QCOMPARE(scalar(db.peer(), QStringLiteral("SELECT COUNT(DISTINCT ID) FROM SERVER_ALL")), before + 2 * kEach);
        // The count of inbox rows for the new requests must be exactly 24: a new request missing
        // from the inbox lowers it, and one filed into it twice raises it.
        QCOMPARE(scalar(db.peer(), QStringLiteral("SELECT COUNT(*) FROM \"3\" I JOIN SERVER_ALL S ON S.ID = I.IN_ID "
                                                  "WHERE S.ID > ?"), {lastId}),
                 2 * kEach);
    }
};

// Gives the test a main() that runs it with a QCoreApplication, without a GUI. The .moc include is
// needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestClientRequests)
#include "tst_clientrequests.moc"
