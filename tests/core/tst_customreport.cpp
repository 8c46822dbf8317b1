/*
 * Exercises the custom report module against a temporary Firebird database that initTestCase seeds
 * once: the SQL builder, the permission checks of the SQL console, reading and writing .tovex
 * report files, and filling the print template. Most checks are table-driven, with each *_data
 * slot adding rows that its matching slot fetches. The helpers in the anonymous namespace turn
 * compact strings into report definitions, a March 2024 period and Windows-1251 bytes. Every slot
 * that queries m_db shares the fixture rows, so builderSql's expected row counts depend on them.
 * concurrentWrites changes IMP and is the last slot declared, so QtTest runs it last.
 */
#include "base/AppState.h"
#include "data/Codepage.h"
#include "data/DbError.h"
#include "base/Catalogue.h"
#include "i18n/LanguageFile.h"
#include "reports/CustomReport.h"
#include "requests/RequestPeriod.h"
#include "support/TempDatabase.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

#include <atomic>
#include <thread>

using namespace bw;

namespace {

// "1:0s 3:9" = slot 1 with field 0 as a sort key, slot 3 with field 9; "2:-" = slot 2 checked without a field.
ReportDefinition definition(ReportSource source, const QString &columns, bool descending = true)
{
    // Starts from a default definition and calls switchSource only when the requested source
    // differs, because each call toggles between the two sources; definitionEdits shows that two
    // calls return to Requests.
    ReportDefinition def;
    if (source != def.source)
        def.switchSource();
    def.descending = descending;
    for (const QString &c : columns.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // The slot number in a token is 1-based, so "3:9" addresses index 2.
        const int slot = c.section(QLatin1Char(':'), 0, 0).toInt() - 1;
        const QString field = c.section(QLatin1Char(':'), 1);
        // "2:-" marks a slot as used without choosing a field, which is the state slotWithoutField
        // reports.
        if (field.startsWith(QLatin1Char('-')))
            def.slot[size_t(slot)].used = true;
        else
            def.chooseField(slot, field.chopped(field.endsWith(QLatin1Char('s')) ? 1 : 0).toInt());
        // The 's' suffix is tested on the raw text, so "1:0s" gives chooseField(0, 0) with sortKey
        // true, while "2:-" leaves sortKey false.
        def.slot[size_t(slot)].sortKey = field.endsWith(QLatin1Char('s'));
    }
    return def;
}

PeriodState march2024()
{
    // Covers the whole of March 2024; kPeriod is the clause the builder is expected to produce
    // from it, with the end bound at 23:59:59.999 of the 31st.
    PeriodState p;
    p.PeriodSet = true;
    p.StartDate = periodStartOf(QDate(2024, 3, 1));
    p.EndDate = periodEndOf(QDate(2024, 3, 31));
    return p;
}

// Report files are Windows-1251; the test data is written in UTF-8.
QByteArray encodeLegacy(const QByteArray &utf8)
{
    return encodeCharset(CsWin1251, QString::fromUtf8(utf8));
}

QString decodeText(const QByteArray &bytes)
{
    // Turns writeTovex output back into text so that whole files can be compared as strings.
    return decodeCharset(CsWin1251, bytes.constData(), bytes.size());
}

// The leading and trailing spaces belong to the expected text, because the rows below concatenate
// it directly into the statement.
const QString kPeriod = QStringLiteral(
    " ((SERVER_ALL.DATA>='01.03.2024') and (SERVER_ALL.DATA<='31.03.2024 23:59:59.999')) ");

} // namespace

class TestCustomReport final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void builderSql_data();
    void builderSql();
    void definitionEdits();
    void permissionWords_data();
    void permissionWords();
    void consoleRefusal_data();
    void consoleRefusal();
    void reportFileRoundTrip();
    void reportFileReading_data();
    void reportFileReading();
    void badReportFiles_data();
    void badReportFiles();
    void filesOnDisk();
    void customTemplate();
    void statementsWithoutRows();
    void concurrentWrites();

private:
    // Created once in initTestCase and shared by every slot, so rows inserted there are visible to
    // all of them.
    std::unique_ptr<bwtest::TempDatabase> m_db;
};

void TestCustomReport::initTestCase()
{
    resetAppState();
    applyBuiltinMessages();
    // Captions such as msg(318) and the console texts come from the loaded language, which is why
    // expectations call msg() and consoleText() instead of using literals.
    applyLanguage(bwtest::sourceDir() + QStringLiteral("/lang/russian.ini"));
    m_db = std::make_unique<bwtest::TempDatabase>();
    m_db->exec(QStringLiteral("INSERT INTO USERS (USER_ID, USER_NAME, PRIV, \"ord\") VALUES (7, 'Иванов', 1, 1)"));
    m_db->exec(QStringLiteral("INSERT INTO GROUPS (GROUP_ID, GROUP_NAME, \"ord\") VALUES (1, 'Бухгалтерия', 1)"));
    // Worked data for ids 1 to 6. DATA falls on March 27 to 31 at 23:00, and on April 1 for id 6,
    // so the March period keeps 5 rows. IMP is 2,3,1,2,3,1. CURRENT_STATE is 1,2,3,4,0,1. ADMIN is
    // 7 only for ids 1, 3 and 5, so the executor cases see 3 rows.
    for (int id = 1; id <= 6; ++id)
        m_db->exec(QStringLiteral("INSERT INTO SERVER_ALL (ID, DATA, INTIME, CLIENT_GROUP, TROUBLE, \"IMP\", THISCOMP, "
                                  "\"CURRENT_STATE\", TEXT_STATE, \"ADMIN\") VALUES (?, ?, ?, 1, ?, ?, FALSE, ?, 'С', ?)"),
                   {id, QDateTime(QDate(2024, 3, 26).addDays(id), QTime(23, 0)), QStringLiteral("t%1").arg(id),
                    QStringLiteral("Принтер %1").arg(id), 1 + id % 3, id % 5, id % 2 ? 7 : 0});
    // Task 1 has USER_ID 0, the common task, and is dated 2020; task 2 belongs to user 5 and falls
    // inside March 2024.
    m_db->exec(QStringLiteral("INSERT INTO TASKS (ID, USER_ID, TASK_NAME, \"IMP\", \"TYPE\", TDATE) VALUES "
                              "(1, 0, 'Общая', 1, 0, '01.01.2020')"));
    m_db->exec(QStringLiteral("INSERT INTO TASKS (ID, USER_ID, TASK_NAME, \"IMP\", \"TYPE\", TDATE) VALUES "
                              "(2, 5, 'Своя', 2, 1, '10.03.2024')"));
}

void TestCustomReport::builderSql_data()
{
    QTest::addColumn<int>("source");
    QTest::addColumn<QString>("columns");
    QTest::addColumn<bool>("descending");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("priv");
    QTest::addColumn<bool>("period");
    QTest::addColumn<QString>("sql");
    QTest::addColumn<int>("rows"); // on the fixture's data

    const int R = int(ReportSource::Requests), T = int(ReportSource::Tasks);
    // Each used slot N gets the alias pN. Field numbers index the source's field table; here 0 is
    // INTIME, 1 is TROUBLE and 9 is TEXT_STATE.
    QTest::newRow("three columns") << R << "1:0 2:1 3:9" << true << 2 << 0 << false
                                   << "SELECT SERVER_ALL.\"INTIME\" as p1,SERVER_ALL.\"TROUBLE\" as p2,"
                                      "SERVER_ALL.\"TEXT_STATE\" as p3 from  SERVER_ALL"
                                   << 6;
    // Slot 3 keeps the alias p3 although slot 2 is empty, because aliases follow slot numbers
    // rather than column positions.
    QTest::newRow("gap keeps the slot aliases") << R << "1:0 3:1" << true << 2 << 0 << false
                                                << "SELECT SERVER_ALL.\"INTIME\" as p1,SERVER_ALL.\"TROUBLE\" as p3 "
                                                   "from  SERVER_ALL"
                                                << 6;
    // Two slots on the same joined field still add GROUPS and its join condition only once.
    QTest::newRow("groups joined once") << R << "1:6 2:6" << true << 2 << 0 << false
                                        << "SELECT GROUPS.\"GROUP_NAME\" as p1,GROUPS.\"GROUP_NAME\" as p2 from  "
                                           "SERVER_ALL, GROUPS  where  (SERVER_ALL.CLIENT_GROUP=GROUPS.GROUP_ID) "
                                        << 6;
    // With priv 1 the USERS join condition appears twice, once for the executor field and once for
    // the executor restriction. ADMIN=7 then keeps ids 1, 3 and 5.
    QTest::newRow("executor field for an executor")
        << R << "2:10" << true << 2 << 1 << false
        << "SELECT USERS.\"USER_NAME\" as p2 from  SERVER_ALL, USERS  where  (SERVER_ALL.\"ADMIN\"=USERS.USER_ID) and"
           " (SERVER_ALL.\"ADMIN\"=USERS.USER_ID) and (SERVER_ALL.\"ADMIN\"=7)"
        << 3;
    // For priv 1 the builder joins USERS and restricts to the executor even when no slot shows the
    // executor field.
    QTest::newRow("executor without the executor field")
        << R << "1:0" << true << 2 << 1 << false
        << "SELECT SERVER_ALL.\"INTIME\" as p1 from  SERVER_ALL, USERS  where  (SERVER_ALL.\"ADMIN\"=USERS.USER_ID) "
           "and (SERVER_ALL.\"ADMIN\"=7)"
        << 3;
    // With no slot used the select list is empty; rows -1 means the database must refuse the
    // statement.
    QTest::newRow("no used slot") << R << "" << true << 2 << 0 << false << "SELECT  from  SERVER_ALL" << -1;
    // Sort keys appear in slot order, and DESC is written once, after the last key.
    QTest::newRow("sort on 2 and 4 descending") << R << "1:0 2:1s 3:2 4:7s" << true << 2 << 0 << false
                                                << "SELECT SERVER_ALL.\"INTIME\" as p1,SERVER_ALL.\"TROUBLE\" as p2,"
                                                   "SERVER_ALL.\"TROUBLE_MORE\" as p3,SERVER_ALL.\"IMP\" as p4 from  "
                                                   "SERVER_ALL order by p2,p4 DESC"
                                                << 6;
    QTest::newRow("ascending") << R << "1:0s" << false << 2 << 0 << false
                               << "SELECT SERVER_ALL.\"INTIME\" as p1 from  SERVER_ALL order by p1" << 6;
    // In mode 2 the status and importance filters set in builderSql have no effect; only the
    // period applies, leaving 5 rows.
    QTest::newRow("mode 2 with a period ignores the toggles")
        << R << "1:0" << true << 2 << 0 << true
        << "SELECT SERVER_ALL.\"INTIME\" as p1 from  SERVER_ALL where " + kPeriod << 5;
    // Worked trace: ADMIN=7 keeps ids 1, 3 and 5, all of them in March. CURRENT_STATE 0 or 2
    // leaves only id 5 (state 0), whose IMP is 3, so exactly 1 row remains. The expected text must
    // match the builder byte for byte, including the spacing around "and".
    QTest::newRow("mode 1: group, executor, period, toggles")
        << R << "1:6s" << true << 1 << 1 << true
        << "SELECT GROUPS.\"GROUP_NAME\" as p1 from  SERVER_ALL, GROUPS , USERS  where  "
           "(SERVER_ALL.CLIENT_GROUP=GROUPS.GROUP_ID) and (SERVER_ALL.\"ADMIN\"=USERS.USER_ID) and "
           "(SERVER_ALL.\"ADMIN\"=7)and" + kPeriod +
               "and ((SERVER_ALL.\"CURRENT_STATE\"=0) or (SERVER_ALL.\"CURRENT_STATE\"=2))and "
               "((SERVER_ALL.\"IMP\"=3) or (SERVER_ALL.\"IMP\"=1)) order by p1 DESC"
        << 1;
    // For Tasks, priv 1 with user 5 restricts to the common task (USER_ID 0) and the user's own
    // task, giving 2 rows.
    QTest::newRow("tasks: common and own") << T << "1:0 2:5s" << true << 1 << 1 << false
                                           << "SELECT TASKS.\"TASK_NAME\" as p1,TASKS.\"TDATE\" as p2 from  TASKS "
                                              "where  (TASKS.\"USER_ID\"=0) or (TASKS.\"USER_ID\"=5) order by p2 DESC"
                                           << 2;
    // The period binds to the user's own tasks only: the common task of 2020 stays.
    QTest::newRow("tasks: period") << T << "1:0" << true << 2 << 0 << true
                                   << "SELECT TASKS.\"TASK_NAME\" as p1 from  TASKS where  (TASKS.\"USER_ID\"=0) or "
                                      "(TASKS.\"USER_ID\"=5)and ((TASKS.TDATE>='01.03.2024') and "
                                      "(TASKS.TDATE<='31.03.2024')) "
                                   << 2;
}

void TestCustomReport::builderSql()
{
    QFETCH(int, source);
    QFETCH(QString, columns);
    QFETCH(bool, descending);
    QFETCH(int, mode);
    QFETCH(int, priv);
    QFETCH(bool, period);
    QFETCH(QString, sql);
    QFETCH(int, rows);
    ReportFilters filters;
    // Turning off statuses 1, 3 and 4 leaves CURRENT_STATE 0 and 2 in the mode 1 clause.
    filters.status[1] = filters.status[3] = filters.status[4] = false;
    filters.importance[0] = false; // IMP 2
    const ReportDefinition def = definition(ReportSource(source), columns, descending);
    // Every used slot in these rows has a field, so the builder never sees a slot that
    // slotWithoutField would report.
    QCOMPARE(slotWithoutField(def), 0);
    // The user id matches the fixture: user 7 is the ADMIN on requests, and tasks belong to user
    // 5.
    const int userId = source == int(ReportSource::Tasks) ? 5 : 7;
    const QString built = customReportSql(def, mode, filters, period ? march2024() : PeriodState(), priv, userId);
    QCOMPARE(built, sql);
    // Every statement the builder makes is one the database runs (or, without columns, refuses).
    if (rows < 0) {
        // Only the row without columns takes this branch; its statement must fail when the
        // database runs it.
        QVERIFY_THROWS_EXCEPTION(DbError, m_db->peer().select(built));
    } else {
        // statementHasRows has to agree that the statement yields rows before the count is
        // compared.
        QVERIFY(statementHasRows(m_db->peer(), built));
        QCOMPARE(int(m_db->peer().select(built).size()), rows);
    }
}

void TestCustomReport::definitionEdits()
{
    // With "1:0s 2:-", slot 2 is used but has no field, so slotWithoutField returns its 1-based
    // number, 2.
    ReportDefinition def = definition(ReportSource::Requests, "1:0s 2:-");
    QCOMPARE(slotWithoutField(def), 2);
    // chooseField fills the caption from the chosen field, here msg(318) for INTIME.
    QCOMPARE(def.slot[0].caption, msg(318));
    def.title = QStringLiteral("Отчет");
    def.slot[3].offset = QStringLiteral("777");
    // Two switches return to the same source, and each switch clears every slot's field,
    // expression, caption and flags. The title and the offsets survive.
    def.switchSource();
    def.switchSource();
    QCOMPARE(def.source, ReportSource::Requests);
    for (const ReportSlot &s : def.slot)
        QVERIFY(!s.used && !s.sortKey && s.field == -1 && s.expression.isEmpty() && s.caption.isEmpty());
    QCOMPARE(def.title, QStringLiteral("Отчет"));
    QCOMPARE(def.slot[3].offset, QStringLiteral("777"));
    // setLandscape(false) overwrites all six offsets with the portrait values, including the
    // custom "777".
    def.setLandscape(false);
    for (int i = 0; i < 6; ++i)
        QCOMPARE(def.slot[size_t(i)].offset, QString::number(kPortraitOffsets[i]));
}

void TestCustomReport::permissionWords_data()
{
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QString>("denied"); // the flags set, by word
    QTest::addColumn<QString>("word");
    // Built with INTIME and the executor field, in mode 1 with priv 1, so the statement carries
    // joins, the period and the filter clauses, and the word checks run against realistic builder
    // output.
    const QString built = customReportSql(definition(ReportSource::Requests, "1:0 2:10s"), 1, ReportFilters(),
                                          march2024(), 1, 7);
    // A denied word is found inside an identifier, so LAST_UPDATE counts as "update".
    QTest::newRow("a column named LAST_UPDATE") << "SELECT LAST_UPDATE FROM T" << "update" << "update";
    QTest::newRow("builder statement, dselect") << built << "select" << "select";
    // The builder's statement contains none of these words, so only a select denial trips on it.
    QTest::newRow("builder statement, all but dselect")
        << built << "create alter insert update drop show" << "";
    // drop comes first in the text, yet select is the word returned when both are denied and
    // present.
    QTest::newRow("first word in order stops") << "drop table x; select 1" << "drop select" << "select";
    // Matching ignores case.
    QTest::newRow("upper case") << "SHOW SQL DIALECT" << "show" << "show";
    // With every flag false nothing is denied, even for an update.
    QTest::newRow("nothing denied") << "update T set a = 1" << "" << "";
}

void TestCustomReport::permissionWords()
{
    QFETCH(QString, statement);
    QFETCH(QString, denied);
    QFETCH(QString, word);
    // Each flag is set when its word appears in the row's "denied" string, so "drop select" sets
    // two flags.
    SqlPermissions f;
    f.dselect = denied.contains(QLatin1String("select"));
    f.dcreate = denied.contains(QLatin1String("create"));
    f.dalter = denied.contains(QLatin1String("alter"));
    f.dinsert = denied.contains(QLatin1String("insert"));
    f.dupdate = denied.contains(QLatin1String("update"));
    f.ddrop = denied.contains(QLatin1String("drop"));
    f.dshow = denied.contains(QLatin1String("show"));
    QCOMPARE(deniedSqlWord(statement, f), word);
}

void TestCustomReport::consoleRefusal_data()
{
    QTest::addColumn<QString>("statement");
    QTest::addColumn<int>("priv");
    QTest::addColumn<bool>("denysql");
    QTest::addColumn<bool>("dupdate");
    QTest::addColumn<QString>("refusal"); // "" runs, "admins" only administrators, "84" the flags deny it

    // A statement that tries to change a user's privilege level.
    const QString raise = QStringLiteral("UPDATE USERS SET PRIV = 0 WHERE LOGIN = 'obs'");
    const QString passwords = QStringLiteral("SELECT LOGIN, PASS FROM USERS");
    // priv 0 is the administrator, who runs statements when nothing is denied.
    QTest::newRow("administrator, nothing denied") << raise << 0 << false << false << "";
    QTest::newRow("observer raising itself") << raise << 2 << false << false << "admins";
    QTest::newRow("executor reading passwords") << passwords << 1 << false << false << "admins";
    // priv -1 (not signed in) gets the same administrators-only refusal as executors and
    // observers.
    QTest::newRow("not signed in") << passwords << -1 << false << false << "admins";
    QTest::newRow("administrator, SQL denied") << passwords << 0 << true << false << "84";
    QTest::newRow("administrator, a denied word") << raise << 0 << false << true << "84";
}

void TestCustomReport::consoleRefusal()
{
    QFETCH(QString, statement);
    QFETCH(int, priv);
    QFETCH(bool, denysql);
    QFETCH(bool, dupdate);
    QFETCH(QString, refusal);
    SqlPermissions f;
    f.denysql = denysql;
    f.dupdate = dupdate;
    // Maps the row's refusal code to the text sqlConsoleRefusal must return: empty, msg(84), or
    // the administrators-only console text.
    const QString expected = refusal.isEmpty()                ? QString()
                             : refusal == QLatin1String("84") ? msg(84)
                                                              : consoleText("SqlAdminsOnly");
    QCOMPARE(sqlConsoleRefusal(statement, f, priv), expected);
    // Guards the "admins" rows against passing by comparing two empty strings.
    QVERIFY(!consoleText("SqlAdminsOnly").isEmpty());
}

void TestCustomReport::reportFileRoundTrip()
{
    // Uses slots 1, 3 and 5 with INTIME, GROUP_NAME and USER_NAME, leaving gaps between used
    // slots.
    ReportDefinition def = definition(ReportSource::Requests, "1:0 3:6 5:10");
    // Portrait offsets give slot 1 the value 5 and slot 3 the value 220; slot 5 is then set to 480
    // by hand.
    def.setLandscape(false);
    def.slot[2].caption = QStringLiteral("Отдел");
    def.slot[4].offset = QStringLiteral("480");
    const QString statement = QStringLiteral("SELECT 1 as p1\nfrom RDB$DATABASE");
    // Worked layout: an empty title line, landscape FALSE, a TRUE line, and N1 for requests. Four
    // lines follow per used slot (number, caption, offset, expression), then the statement with \n
    // written as \r\n, then an empty line.
    const QByteArray bytes = writeTovex(def, statement);
    const QString text = decodeText(bytes);
    QCOMPARE(text, QStringLiteral("\r\nFALSE\r\nTRUE\r\nN1\r\n"
                                  "1\r\n%1\r\n5\r\nSERVER_ALL.\"INTIME\"\r\n"
                                  "3\r\nОтдел\r\n220\r\nGROUPS.\"GROUP_NAME\"\r\n"
                                  "5\r\n%2\r\n480\r\nUSERS.\"USER_NAME\"\r\n"
                                  "SELECT 1 as p1\r\nfrom RDB$DATABASE\r\n\r\n")
                       .arg(msg(318), msg(327)));

    ReportDefinition back;
    back.slot[1].used = true; // reset by nothing: a load fills what the file names
    QString loaded = QStringLiteral("old");
    // readTovex returns a TovexError that tests false on success.
    QVERIFY(!readTovex(bytes, back, loaded));
    QCOMPARE(back.title, QString());
    QVERIFY(!back.landscape);
    QCOMPARE(back.source, ReportSource::Requests);
    for (int i : {0, 2, 4}) {
        QVERIFY(back.slot[size_t(i)].used);
        QCOMPARE(back.slot[size_t(i)].caption, def.slot[size_t(i)].caption);
        QCOMPARE(back.slot[size_t(i)].offset, def.slot[size_t(i)].offset);
        QCOMPARE(back.slot[size_t(i)].expression, def.slot[size_t(i)].expression);
        QCOMPARE(back.slot[size_t(i)].field, def.slot[size_t(i)].field);
    }
    QCOMPARE(loaded, statement + QStringLiteral("\n")); // ends with an empty line
}

void TestCustomReport::reportFileReading_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("landscape");
    QTest::addColumn<int>("source");
    QTest::addColumn<QString>("usedSlots");
    QTest::addColumn<QString>("statement");
    // Booleans are accepted in any letter case; the file names only slot 3.
    QTest::newRow("only slot 3") << QByteArray("T\r\ntrue\r\nFalse\r\nN1\r\n3\r\nC\r\n300\r\nSERVER_ALL.\"OS\"\r\n"
                                               "SELECT SERVER_ALL.\"OS\" as p3 from SERVER_ALL\r\n\r\n")
                                 << true << 0 << "3" << "SELECT SERVER_ALL.\"OS\" as p3 from SERVER_ALL\n";
    // "0" and "-1" are accepted as booleans, and N2 selects Tasks. The file has no trailing empty
    // line and still reads.
    QTest::newRow("N2 switches to tasks, integers") << QByteArray("T\r\n0\r\n-1\r\nN2\r\n1\r\nЗ\r\n5\r\nTASKS.\"TDATE\"\r\n"
                                                                 "SELECT TASKS.\"TDATE\" as p1 from TASKS\r\n")
                                                    << false << 1 << "1" << "SELECT TASKS.\"TDATE\" as p1 from TASKS\n";
    // Bare LF line endings are accepted, and an expression missing from the field table is kept as
    // written.
    QTest::newRow("unknown expression kept") << QByteArray("T\nTRUE\nFALSE\nN1\n2\nC\n9\nupper(SERVER_ALL.OS)\nSELECT x\n")
                                             << true << 0 << "2" << "SELECT x\n";
}

void TestCustomReport::reportFileReading()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, landscape);
    QFETCH(int, source);
    QFETCH(QString, usedSlots);
    QFETCH(QString, statement);
    // The definition starts with slots 1, 2 and 4 used; afterwards only the file's slot is used,
    // so a successful read clears every slot the file does not name.
    ReportDefinition def = definition(ReportSource::Requests, "1:0 2:1 4:3");
    QString text;
    QVERIFY(!readTovex(encodeLegacy(file), def, text));
    QCOMPARE(def.landscape, landscape);
    QCOMPARE(int(def.source), source);
    QString used;
    for (int n = 1; n <= 6; ++n)
        if (def.slot[size_t(n - 1)].used)
            used += QString::number(n);
    QCOMPARE(used, usedSlots);
    QCOMPARE(text, statement);
    // Each row names a single slot, so usedSlots.toInt() is that slot's number.
    const ReportSlot &s = def.slot[size_t(usedSlots.toInt() - 1)];
    // The field index is derived from the loaded expression, and is negative when the expression
    // is not in the table.
    QCOMPARE(s.field, reportFieldIndex(def.source, s.expression));
    // An expression outside the field table still makes the column.
    if (s.field < 0)
        QVERIFY(customReportSql(def, 2, ReportFilters(), PeriodState(), 0, 1).contains(s.expression + " as p2"));
}

void TestCustomReport::badReportFiles_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("usedSlots");
    QTest::newRow("ends after line 2") << QByteArray("Тест\r\nTRUE\r\n") << int(TovexError::EndOfFile) << 3 << "Тест"
                                       << "1";
    QTest::newRow("line 2 not a boolean") << QByteArray("Тест\r\nyes\r\nFALSE\r\nN1\r\n") << int(TovexError::NotBoolean)
                                          << 2 << "Тест" << "1";
    QTest::newRow("slot number, then the end") << QByteArray("Тест\r\nTRUE\r\nFALSE\r\nN1\r\n2\r\n")
                                               << int(TovexError::EndOfFile) << 6 << "Тест" << "2";
    // The UTF-8, NUL and size checks reject the whole buffer before any line is applied: line
    // stays 0 and the title stays "old".
    QTest::newRow("UTF-8") << QString::fromUtf8("Тест\r\nTRUE\r\nFALSE\r\nN1\r\nSELECT 1\r\n").toUtf8()
                           << int(TovexError::Utf8) << 0 << "old" << "1";
    // The explicit length 23 keeps the embedded NUL byte that a C string would cut off.
    QTest::newRow("NUL bytes") << QByteArray("Test\r\nTRUE\0\r\nFALSE\r\nN1\r\n", 23) << int(TovexError::NulBytes) << 0
                               << "old" << "1";
    // One byte over kMaxTovexBytes.
    QTest::newRow("too large") << QByteArray(kMaxTovexBytes + 1, 'x') << int(TovexError::TooLarge) << 0 << "old"
                               << "1";
}

void TestCustomReport::badReportFiles()
{
    QFETCH(QByteArray, file);
    QFETCH(int, kind);
    QFETCH(int, line);
    QFETCH(QString, title);
    QFETCH(QString, usedSlots);
    ReportDefinition def = definition(ReportSource::Requests, "1:0");
    def.title = QStringLiteral("old");
    QString text = QStringLiteral("SELECT old");
    // The UTF-8 row is passed unconverted so its bytes stay UTF-8; every other row is encoded to
    // Windows-1251 first.
    if (kind != int(TovexError::Utf8))
        file = encodeLegacy(file);
    const TovexError e = readTovex(file, def, text);
    QCOMPARE(int(e.kind), kind);
    QCOMPARE(e.line, line);
    QCOMPARE(def.title, title);
    QString used;
    for (int n = 1; n <= 6; ++n)
        if (def.slot[size_t(n - 1)].used)
            used += QString::number(n);
    QCOMPARE(used, usedSlots);
    QCOMPARE(text, QStringLiteral("SELECT old")); // the statement was never reached
}

void TestCustomReport::filesOnDisk()
{
    QTemporaryDir dir;
    // Points the program folder at the temporary directory; reportFolder creates its folder there
    // and returns a path ending in a separator, since file names are appended directly.
    appState().ProgramDir = dir.path();
    const QString folder = reportFolder();
    QVERIFY(QDir(folder).exists());
    const QString path = folder + QStringLiteral("r.tovex");
    ReportDefinition def = definition(ReportSource::Tasks, "2:0");
    // saveTovexFile, like readTovex, returns a TovexError that tests false on success.
    QVERIFY(!saveTovexFile(path, def, QStringLiteral("SELECT 1 from RDB$DATABASE")));

    // Text that Windows-1251 cannot hold is refused; the file of that name stays as it was.
    def.title = QStringLiteral("Отчет ✓");
    const TovexError e = saveTovexFile(path, def, QStringLiteral("SELECT 2"));
    QCOMPARE(e.kind, TovexError::Unencodable);
    // detail carries the character that Windows-1251 cannot encode.
    QCOMPARE(e.detail, QStringLiteral("✓"));
    ReportDefinition back;
    QString text;
    // Reloading shows the first save intact: the Tasks source and the first statement, with a
    // trailing newline.
    QVERIFY(!loadTovexFile(path, back, text));
    QCOMPARE(back.source, ReportSource::Tasks);
    QCOMPARE(text, QStringLiteral("SELECT 1 from RDB$DATABASE\n"));

    // 50 MB of garbage is turned away before it is read.
    QFile big(folder + QStringLiteral("big.tovex"));
    QVERIFY(big.open(QIODevice::WriteOnly));
    // resize gives the file 50 × 1024 × 1024 = 52,428,800 bytes without writing them out.
    QVERIFY(big.resize(50LL * 1024 * 1024));
    big.close();
    QCOMPARE(loadTovexFile(big.fileName(), back, text).kind, TovexError::TooLarge);
    QCOMPARE(loadTovexFile(folder + QStringLiteral("none.tovex"), back, text).kind, TovexError::CannotOpen);
    // One line longer than any statement (it would take the editor minutes to lay out) is turned away.
    QFile longLine(folder + QStringLiteral("long.tovex"));
    QVERIFY(longLine.open(QIODevice::WriteOnly));
    // A 400 KiB third line.
    longLine.write("Title\r\nTRUE\r\n" + QByteArray(400 * 1024, 'x') + "\r\n");
    longLine.close();
    text = QStringLiteral("kept");
    QCOMPARE(loadTovexFile(longLine.fileName(), back, text).kind, TovexError::TooLarge);
    QCOMPARE(text, QStringLiteral("kept"));
    // A FIFO would hold the console until a writer came, and a save would put a file in its place.
    const QString fifo = folder + QStringLiteral("pipe.tovex");
    // mkfifo is POSIX, so this part of the slot needs a POSIX system.
    QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
    const TovexError fromFifo = loadTovexFile(fifo, back, text);
    QCOMPARE(fromFifo.kind, TovexError::CannotOpen);
    QCOMPARE(fromFifo.detail, consoleText("NotRegularFile"));
    // The save is refused, and the check below confirms that no regular file took the FIFO's
    // place.
    QCOMPARE(saveTovexFile(fifo, back, QStringLiteral("SELECT 3")).kind, TovexError::CannotWrite);
    QVERIFY(!QFileInfo(fifo).isFile());
    // Cleared because QTemporaryDir removes the folder when the slot returns.
    appState().ProgramDir.clear();
}

void TestCustomReport::customTemplate()
{
    ReportDefinition def = definition(ReportSource::Requests, "1:0 2:1");
    def.setLandscape(false);
    def.title = QStringLiteral("Заголовок");
    // makeListTemplate supplies the title memo Memo1, the caption memos MemoN and the data memos
    // DMemoN that fillCustomTemplate positions.
    ReportTemplate t = makeListTemplate();
    fillCustomTemplate(t, def);
    QVERIFY(!t.landscape);
    // The portrait title width is 712.
    QCOMPARE(t[QStringLiteral("Memo1")].width, 712.0);
    QCOMPARE(t[QStringLiteral("Memo1")].text, QStringLiteral("Заголовок"));
    // Worked layout: columns start at offsets 5 and 120. DMemo1 spans 5..115, ending 5 before the
    // next used column; DMemo2 spans 120..707, ending 5 short of 712.
    QCOMPARE(t[QStringLiteral("DMemo1")].left, 5.0);
    QCOMPARE(t[QStringLiteral("DMemo2")].left, 120.0);
    QCOMPARE(t[QStringLiteral("DMemo1")].left + t[QStringLiteral("DMemo1")].width, 115.0);
    QCOMPARE(t[QStringLiteral("DMemo2")].left + t[QStringLiteral("DMemo2")].width, 707.0);
    QCOMPARE(t[QStringLiteral("DMemo2")].dataField, QStringLiteral("p2"));
    // Slot 3 is unused, so its data memo is hidden.
    QVERIFY(!t[QStringLiteral("DMemo3")].visible);
    QCOMPARE(t[QStringLiteral("Memo3")].left, 120.0);
    QCOMPARE(t[QStringLiteral("Memo3")].text, def.slot[1].caption);

    def.slot[1].offset = QStringLiteral("12a");
    // slotWithBadOffset returns the 1-based number of a used slot whose offset is not a number,
    // and ignores unused slots.
    QCOMPARE(slotWithBadOffset(def), 2);
    def.slot[1].used = false;
    QCOMPARE(slotWithBadOffset(def), 0);
}

void TestCustomReport::statementsWithoutRows()
{
    FbConnection &c = m_db->peer();
    // statementHasRows prepares the statement and reports whether it produces a result set.
    QVERIFY(statementHasRows(c, QStringLiteral("select ID from SERVER_ALL")));
    // The update would set TROUBLE_WHEN to 'x'; the select below shows that no row received it.
    QVERIFY(!statementHasRows(c, QStringLiteral("update SERVER_ALL set TROUBLE_WHEN = 'x' where ID = 1")));
    QVERIFY(!statementHasRows(c, QStringLiteral("create table T_REP (A integer)")));
    // Preparing runs nothing.
    QVERIFY(c.select(QStringLiteral("select ID from SERVER_ALL where TROUBLE_WHEN = 'x'")).empty());
    // An unknown column fails during preparation and raises DbError.
    QVERIFY_THROWS_EXCEPTION(DbError, statementHasRows(c, QStringLiteral("select NOSUCH from SERVER_ALL")));
}

// Two consoles run the same update at once: each run either changes every row or nothing.
void TestCustomReport::concurrentWrites()
{
    // A successful run adds 1 to IMP in all 6 fixture rows, raising the sum by 6.
    const QString update = QStringLiteral("update SERVER_ALL set \"IMP\" = \"IMP\" + 1");
    const auto before = m_db->peer().select(QStringLiteral("select sum(\"IMP\") from SERVER_ALL"));
    std::atomic<int> done{0};
    auto console = [&] {
        // Each thread opens its own connection to the same database file instead of sharing
        // m_db's.
        FbConnection conn;
        conn.open(m_db->path());
        for (int i = 0; i < 10; ++i) {
            try {
                // Follows the console's order: check for rows first, then execute. A run counts
                // only when execute reports all 6 rows changed.
                if (!statementHasRows(conn, update) && conn.execute(update) == 6)
                    ++done;
            } catch (const DbError &) {
                // An update conflict with the other console: nothing of this run stays.
            }
        }
        conn.close();
    };
    std::thread a(console), b(console);
    a.join();
    b.join();
    QVERIFY(done > 0);
    const auto after = m_db->peer().select(QStringLiteral("select sum(\"IMP\") from SERVER_ALL"));
    // Worked: if done ends at 15, the sum has grown by exactly 90.
    QCOMPARE(after.front().front().toLongLong(), before.front().front().toLongLong() + 6LL * done);
    // A statement that fails half-way leaves no row changed.
    QVERIFY_THROWS_EXCEPTION(DbError, m_db->peer().execute(QStringLiteral("update SERVER_ALL set \"IMP\" = 10 / (ID - 4)")));
    QCOMPARE(m_db->peer().select(QStringLiteral("select sum(\"IMP\") from SERVER_ALL")).front().front().toLongLong(),
             after.front().front().toLongLong());
}

QTEST_GUILESS_MAIN(TestCustomReport)
#include "tst_customreport.moc"
