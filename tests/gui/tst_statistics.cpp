/*
 * Tests the request statistics: statRange turning a period choice into a span of midnights,
 * computeStatistics counting a fixed set of requests, ensureArrivalIndex under concurrent
 * connections, and the TStatistics window's tables, exports and number of reads. initTestCase
 * fills m_db once, and every case but arrivalIndexTwoConsolesAtOnce reads that same data, so the
 * expected counts below all derive from its rows. changeTimes adds and removes its own request 500
 * so the shared counts stay as set. The window cases read through dm().SQLConnection1 as the user
 * set in appState before OpenStatistics.
 */
#include "base/AppState.h"
#include "base/Shell.h"
#include "base/gui/MessageDlg.h"
#include "data/DataModule.h"
#include "data/Schema.h"
#include "base/Catalogue.h"
#include "base/LanguageKeys.h"
#include "requests/RequestStatistics.h"
#include "requests/gui/Statistics.h"
#include "settings/Settings.h"
#include "support/TempDatabase.h"
#include "support/TestSupport.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QProcess>
#include <QTableWidget>
#include <QtTest>


using namespace bw;

using bwtest::runReader;

namespace {

// Builds a timestamp in 2024, a leap year, so 29 February (request 9) exists; minutes default to
// 0.
QDateTime at(int month, int day, int hour, int minute = 0)
{
    return QDateTime(QDate(2024, month, day), QTime(hour, minute));
}

// March 2024 with its end, 1 April 00:00, excluded: request 8, arriving exactly then, is never
// counted in it.
const StatRange kMarch{at(3, 1, 0), at(4, 1, 0)};
using StepCounts = QList<std::pair<QDate, int>>;

} // namespace

class TestStatistics final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void ranges_data();
    void ranges();
    void aggregates_data();
    void aggregates();
    void longPeriodInTwoHalves();
    void executorSeesOwnRequests();
    void changeTimes_data();
    void changeTimes();
    void arrivalIndexTwoConsolesAtOnce();
    void windowExports();
    void oneReadingPerChoice_data();
    void oneReadingPerChoice();

private:
    // Created in initTestCase and shared by the cases that read the fixed rows.
    std::unique_ptr<bwtest::TempDatabase> m_db;
};

void TestStatistics::initTestCase()
{
    resetAppState();
    resetSettings();
    resetShell();
    applyBuiltinMessages();
    m_db = std::make_unique<bwtest::TempDatabase>();
    m_db->exec(
        QStringLiteral("INSERT INTO USERS (USER_ID, USER_NAME, PRIV, \"ord\") VALUES (1, 'Администратор', 0, 1)"));
    m_db->exec(QStringLiteral("INSERT INTO USERS (USER_ID, USER_NAME, PRIV, \"ord\") VALUES (7, 'Иванов И.И.', 1, 2)"));
    m_db->exec(QStringLiteral("INSERT INTO USERS (USER_ID, USER_NAME, PRIV, \"ord\") VALUES (8, 'Петров П.П.', 1, 3)"));
    m_db->exec(QStringLiteral("INSERT INTO GROUPS (GROUP_ID, GROUP_NAME, \"ord\") VALUES (1, 'Бухгалтерия', 1)"));
    m_db->exec(QStringLiteral("INSERT INTO GROUPS (GROUP_ID, GROUP_NAME, \"ord\") VALUES (2, 'Склад', 2)"));
    // id, arrival, group, executor, status, topic, change time.
    const struct
    {
        int id;
        QDateTime data;
        QVariant group;
        // Executor id; 0 matches no user, so such a request is counted under an empty name.
        int admin;
        int status;
        const char *topic;
        // Change time as text in the console's format; a null QVariant writes NULL for unsolved
        // requests.
        QVariant ctime;
    } rows[] = {
        {1, at(3, 4, 9), 1, 7, 2, "Принтер", QStringLiteral("04.03.2024, 10:00:00")},  // 1 h
        {2, at(3, 4, 12), 1, 7, 2, "Почта", QStringLiteral("04.03.2024, 14:00:00")},   // 2 h
        {3, at(3, 6, 8), 2, 8, 2, "Принтер", QStringLiteral("06.03.2024, 11:00:00")},  // 3 h
        {4, at(3, 11, 9), 2, 8, 2, "Принтер", QStringLiteral("11.03.2024, 13:00:00")}, // 4 h
        {5, at(3, 20, 9), 1, 7, 2, "1С", QStringLiteral("20.03.2024, 19:00:00")},      // 10 h
        {6, at(3, 21, 10), 1, 7, 0, "Почта", QVariant()},
        {7, at(3, 31, 23, 30), QVariant(), 0, 0, "Принтер", QVariant()},                // last half hour of the period
        {8, at(4, 1, 0), 1, 7, 0, "Почта", QVariant()},                                 // the next period
        {9, at(2, 29, 23, 59), 2, 8, 1, "Почта", QVariant()},                           // the period before
        {10, at(3, 15, 9), 2, 8, 2, "Монитор", QStringLiteral("вчера")},                // unreadable change time
        {11, at(3, 16, 9), 1, 7, 2, "Монитор", QStringLiteral("01.03.2024, 08:00:00")}, // changed before it arrived
    };
    // Each row goes in with IMP 1; group and change time become NULL where the row holds
    // QVariant().
    for (const auto &r : rows)
        m_db->exec(
            QStringLiteral("INSERT INTO SERVER_ALL (ID, DATA, CLIENT_GROUP, \"ADMIN\", \"CURRENT_STATE\", TROUBLE, "
                           "CTIME, \"IMP\") VALUES (?, ?, ?, ?, ?, ?, ?, 1)"),
            {r.id, r.data, r.group, r.admin, r.status, QString::fromUtf8(r.topic), r.ctime});
    m_db->connectDataModule();
    // Every dialog gets the answer 1 at once, so no case blocks on a modal question.
    setDialogAutoAnswer([](const DialogInfo &) { return 1; });
}

// Each row gives a period, custom first and last days (null for the fixed periods) and the
// expected from and to, both at midnight with to excluded.
void TestStatistics::ranges_data()
{
    QTest::addColumn<int>("period");
    QTest::addColumn<QDate>("first");
    QTest::addColumn<QDate>("last");
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    // Today is Wednesday, 15 May 2024.
    QTest::addRow("today") << int(StatPeriod::Today) << QDate() << QDate() << QDate(2024, 5, 15) << QDate(2024, 5, 16);
    // Weeks start on Monday: Wednesday 15 May gives 13 May to 20 May.
    QTest::addRow("week from Monday") << int(StatPeriod::Week) << QDate() << QDate() << QDate(2024, 5, 13)
                                      << QDate(2024, 5, 20);
    QTest::addRow("month") << int(StatPeriod::Month) << QDate() << QDate() << QDate(2024, 5, 1) << QDate(2024, 6, 1);
    QTest::addRow("quarter") << int(StatPeriod::Quarter) << QDate() << QDate() << QDate(2024, 4, 1)
                             << QDate(2024, 7, 1);
    QTest::addRow("year") << int(StatPeriod::Year) << QDate() << QDate() << QDate(2024, 1, 1) << QDate(2025, 1, 1);
    // The last chosen day counts whole: 31 March gives an end of 1 April 00:00.
    QTest::addRow("custom, whole last day")
        << int(StatPeriod::Custom) << QDate(2024, 3, 1) << QDate(2024, 3, 31) << QDate(2024, 3, 1) << QDate(2024, 4, 1);
    // First after last is swapped, giving the same span as the row above.
    QTest::addRow("custom, turned round")
        << int(StatPeriod::Custom) << QDate(2024, 3, 31) << QDate(2024, 3, 1) << QDate(2024, 3, 1) << QDate(2024, 4, 1);
}

void TestStatistics::ranges()
{
    QFETCH(int, period);
    QFETCH(QDate, first);
    QFETCH(QDate, last);
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    // Today is fixed at 15 May 2024 so the expected dates do not follow the clock.
    const StatRange r = statRange(StatPeriod(period), QDate(2024, 5, 15), first, last);
    QCOMPARE(r.from, QDateTime(from, QTime(0, 0)));
    QCOMPARE(r.to, QDateTime(to, QTime(0, 0)));
}

// Expected per-step counts for March; each step is keyed by its first day and steps with no
// request are absent.
void TestStatistics::aggregates_data()
{
    QTest::addColumn<int>("step");
    QTest::addColumn<StepCounts>("perStep");
    // 4 March holds requests 1 and 2; requests 8 (1 April) and 9 (29 February) fall outside
    // kMarch.
    QTest::addRow("day") << int(StatStep::Day)
                         << StepCounts{{QDate(2024, 3, 4), 2},  {QDate(2024, 3, 6), 1},  {QDate(2024, 3, 11), 1},
                                       {QDate(2024, 3, 15), 1}, {QDate(2024, 3, 16), 1}, {QDate(2024, 3, 20), 1},
                                       {QDate(2024, 3, 21), 1}, {QDate(2024, 3, 31), 1}};
    // Week steps begin on Monday: 4 March holds 1, 2, 3; 11 March holds 4, 10 (15th), 11 (16th);
    // 18 March holds 5, 6; 25 March holds 7.
    QTest::addRow("week") << int(StatStep::Week)
                          << StepCounts{{QDate(2024, 3, 4), 3},
                                        {QDate(2024, 3, 11), 3},
                                        {QDate(2024, 3, 18), 2},
                                        {QDate(2024, 3, 25), 1}};
    // The nine requests 1 to 7, 10 and 11 in one step.
    QTest::addRow("month") << int(StatStep::Month) << StepCounts{{QDate(2024, 3, 1), 9}};
}

void TestStatistics::aggregates()
{
    QFETCH(int, step);
    QFETCH(StepCounts, perStep);
    // No executor argument: every request in the span is counted.
    const RequestStatistics s = computeStatistics(dm().SQLConnection1, kMarch, StatStep(step));
    QCOMPARE(s.perStep, perStep);
    QCOMPARE(s.total, 9);
    // Status 0 is requests 6 and 7; status 2 the other seven.
    QCOMPARE(s.byStatus, (QList<std::pair<int, int>>{{0, 2}, {2, 7}}));
    // Sorted by count, the unnamed bucket (request 7, no group, executor 0) last; executor 7 has
    // 1, 2, 5, 6, 11 and executor 8 has 3, 4, 10.
    QCOMPARE(s.byGroup,
             (QList<NamedCount>{{QStringLiteral("Бухгалтерия"), 5}, {QStringLiteral("Склад"), 3}, {QString(), 1}}));
    QCOMPARE(
        s.byExecutor,
        (QList<NamedCount>{{QStringLiteral("Иванов И.И."), 5}, {QStringLiteral("Петров П.П."), 3}, {QString(), 1}}));
    // The first topic holds requests 1, 3, 4 and 7; the others are requests 2 and 6, request 5,
    // and requests 10 and 11, four topics in all.
    QCOMPARE(s.byTopic.first(), (NamedCount{QStringLiteral("Принтер"), 4}));
    QCOMPARE(s.byTopic.size(), 4);
    // Solved with readable times: 1, 2, 3, 4 and 10 hours.
    QCOMPARE(s.solvedTimed, 5);
    // Request 10's text cannot be read and request 11 changed before it arrived, so both drop out;
    // of five times the middle is 3 h and the 90th percentile falls on the largest.
    QCOMPARE(s.medianSeconds, std::optional<qint64>(3 * 3600));
    QCOMPARE(s.p90Seconds, std::optional<qint64>(10 * 3600));
    // The queue is now, whatever the period: requests 6, 7 and 8.
    QCOMPARE(s.queue, (QList<NamedCount>{{QStringLiteral("Иванов И.И."), 2}, {QString(), 1}}));
}

// A long period is counted in two halves at once, on two connections: the sums are those of one pass, a
// request arriving at the very moment the halves meet (request 8, 1 April 00:00) is counted once, and the times
// to a solution are taken from both halves.
void TestStatistics::longPeriodInTwoHalves()
{
    // 1 January to 1 July is 182 days; half is 91 days (31 + 29 + 31), which lands on 1 April,
    // where request 8 sits.
    const StatRange firstHalfYear{at(1, 1, 0), at(7, 1, 0)}; // halves meet on 1 April
    const RequestStatistics s = computeStatistics(dm().SQLConnection1, firstHalfYear, StatStep::Month);
    // Nine in March plus request 9 (29 February) and request 8 (1 April); counting 8 in both
    // halves would give 12.
    QCOMPARE(s.total, 11);
    QCOMPARE(s.perStep, (StepCounts{{QDate(2024, 2, 1), 1}, {QDate(2024, 3, 1), 9}, {QDate(2024, 4, 1), 1}}));
    // Status 0 now also holds request 8; status 1 is request 9.
    QCOMPARE(s.byStatus, (QList<std::pair<int, int>>{{0, 3}, {1, 1}, {2, 7}}));
    QCOMPARE(
        s.byExecutor,
        (QList<NamedCount>{{QStringLiteral("Иванов И.И."), 6}, {QStringLiteral("Петров П.П."), 4}, {QString(), 1}}));
    // The two leaders are requests 2, 6, 8, 9 and requests 1, 3, 4, 7.
    QCOMPARE(s.byTopic.first(), (NamedCount{QStringLiteral("Почта"), 4})); // equal counts by name
    QCOMPARE(s.byTopic.at(1), (NamedCount{QStringLiteral("Принтер"), 4}));
    QCOMPARE(s.solvedTimed, 5);
    // Requests 8 and 9 are unsolved, so the times match the March pass.
    QCOMPARE(s.medianSeconds, std::optional<qint64>(3 * 3600));
    QCOMPARE(s.p90Seconds, std::optional<qint64>(10 * 3600));
    // Request 9, with status 1, is not queued; 8 is, as in the March pass.
    QCOMPARE(s.queue, (QList<NamedCount>{{QStringLiteral("Иванов И.И."), 2}, {QString(), 1}}));
    // The executor's own, in both halves.
    const RequestStatistics mine = computeStatistics(dm().SQLConnection1, firstHalfYear, StatStep::Month, 7);
    // Executor 7: requests 1, 2, 5, 6 and 11 in March, request 8 in April.
    QCOMPARE(mine.total, 6);
    QCOMPARE(mine.perStep, (StepCounts{{QDate(2024, 3, 1), 5}, {QDate(2024, 4, 1), 1}}));
}

void TestStatistics::executorSeesOwnRequests()
{
    // Executor 7 in March: requests 1, 2, 5, 6 and 11.
    const RequestStatistics s = computeStatistics(dm().SQLConnection1, kMarch, StatStep::Month, 7);
    QCOMPARE(s.total, 5);
    QCOMPARE(s.byExecutor, (QList<NamedCount>{{QStringLiteral("Иванов И.И."), 5}}));
    QCOMPARE(s.byStatus, (QList<std::pair<int, int>>{{0, 1}, {2, 4}}));
    // Timed are 1 h, 2 h and 10 h (request 11 changed before it arrived), so the median is 2 h.
    QCOMPARE(s.medianSeconds, std::optional<qint64>(2 * 3600));
    // Requests 6 and 8: the queue ignores the period but keeps the executor filter.
    QCOMPARE(s.queue, (QList<NamedCount>{{QStringLiteral("Иванов И.И."), 2}}));
    // The year 2020 holds no request: total 0 and no median at all, rather than a median of zero.
    const RequestStatistics none =
        computeStatistics(dm().SQLConnection1, statRange(StatPeriod::Year, QDate(2020, 1, 1)), StatStep::Month, 7);
    QCOMPARE(none.total, 0);
    QVERIFY(!none.medianSeconds);
}

void TestStatistics::changeTimes_data()
{
    // A solved request arriving at 09:00:00.700 on 1 June 2022, alone in its day, and its change time.
    QTest::addColumn<QVariant>("ctime");
    // timed is the expected solvedTimed, 0 or 1, and seconds the expected median when it is 1.
    QTest::addColumn<int>("timed");
    QTest::addColumn<qint64>("seconds");
    // 10:00:00 minus 09:00:00.700 is 3599.3 s, counted as 3599.
    QTest::addRow("as the console writes it") << QVariant(QStringLiteral("01.06.2022, 10:00:00")) << 1 << qint64(3599);
    // 09:00:00 lies 0.7 s before the arrival, so the request is expected untimed.
    QTest::addRow("the same second") << QVariant(QStringLiteral("01.06.2022, 09:00:00")) << 0 << qint64(0);
    QTest::addRow("blanks around") << QVariant(QStringLiteral(" 01.06.2022, 10:00:00 ")) << 1 << qint64(3599);
    // 29 days and 0.3 s, counted as 29 × 86400.
    QTest::addRow("days later, end of month")
        << QVariant(QStringLiteral("30.06.2022, 09:00:01")) << 1 << qint64(29 * 86400);
    // Each text from here on is expected to leave the request untimed while it still counts in
    // total.
    QTest::addRow("a day June lacks") << QVariant(QStringLiteral("31.06.2022, 10:00:00")) << 0 << qint64(0);
    QTest::addRow("hour 24") << QVariant(QStringLiteral("01.06.2022, 24:00:00")) << 0 << qint64(0);
    QTest::addRow("every number out of range") << QVariant(QStringLiteral("99.99.9999, 99:99:99")) << 0 << qint64(0);
    QTest::addRow("year 0") << QVariant(QStringLiteral("01.01.0000, 10:00:00")) << 0 << qint64(0);
    QTest::addRow("letters in the digits") << QVariant(QStringLiteral("0a.06.2022, 10:00:00")) << 0 << qint64(0);
    QTest::addRow("no comma") << QVariant(QStringLiteral("01.06.2022 10:00:00")) << 0 << qint64(0);
    QTest::addRow("empty") << QVariant(QString()) << 0 << qint64(0);
}

void TestStatistics::changeTimes()
{
    // Whatever the change time holds, the statement reads the rest; unreadable ones are left out.
    QFETCH(QVariant, ctime);
    QFETCH(int, timed);
    QFETCH(qint64, seconds);
    // The 700 ms make the cut of the fractional second visible in the expected seconds.
    const QDateTime arrived(QDate(2022, 6, 1), QTime(9, 0, 0, 700));
    // Clears any request 500 left by an earlier row that failed before its own delete.
    m_db->exec(QStringLiteral("DELETE FROM SERVER_ALL WHERE ID = 500"));
    m_db->exec(QStringLiteral("INSERT INTO SERVER_ALL (ID, DATA, \"ADMIN\", \"CURRENT_STATE\", TROUBLE, CTIME, \"IMP\") "
                              "VALUES (500, ?, 7, 2, 'Принтер', ?, 1)"),
               {arrived, ctime});
    // Custom span starting 1 June 2022; the expected total of 1 means request 500 is the only one
    // in it.
    const RequestStatistics s = computeStatistics(
        dm().SQLConnection1, statRange(StatPeriod::Custom, QDate(2024, 5, 15), QDate(2022, 6, 1)), StatStep::Day);
    QCOMPARE(s.total, 1);
    QCOMPARE(s.solvedTimed, timed);
    if (timed)
        QCOMPARE(s.medianSeconds, std::optional<qint64>(seconds));
    else
        QVERIFY(!s.medianSeconds);
    // Keeps the set initTestCase built for later cases; a failed comparison above returns before
    // this line.
    m_db->exec(QStringLiteral("DELETE FROM SERVER_ALL WHERE ID = 500"));
}

void TestStatistics::arrivalIndexTwoConsolesAtOnce()
{
    // A database from before the index, 2000 requests in it.
    bwtest::TempDatabase db;
    // With the arrival index gone, ensureArrivalIndex has to build it.
    db.exec(QStringLiteral("DROP INDEX SERVER_ALL_DATA"));
    db.exec(QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= 2000) DO BEGIN "
                           "INSERT INTO SERVER_ALL (ID, DATA, \"CURRENT_STATE\") VALUES (:I, "
                           "DATEADD(:I MINUTE TO TIMESTAMP '2024-03-01 00:00'), MOD(:I, 3)); I = I + 1; END END"));
    // Counts index segments on SERVER_ALL over DATA or under the name SERVER_ALL_DATA: 0 means no
    // such index, 1 a single one-column index.
    auto indexes = [&db] {
        return db.peer()
            .select(QStringLiteral("SELECT COUNT(*) FROM RDB$INDICES I JOIN RDB$INDEX_SEGMENTS G "
                                   "ON G.RDB$INDEX_NAME = I.RDB$INDEX_NAME "
                                   "WHERE I.RDB$RELATION_NAME = 'SERVER_ALL' AND (G.RDB$FIELD_NAME = 'DATA' "
                                   "OR I.RDB$INDEX_NAME = 'SERVER_ALL_DATA')"))
            .front()
            .at(0)
            .toInt();
    };
    // The console under test, open across both phases.
    FbConnection conn;
    conn.open(db.path());

    // Another program in the middle of changing a request: building the index would wait for it, so the
    // console leaves it for later (and reads without it); once the change is committed, the index comes.
    {
        FbConnection other;
        other.open(db.path());
        // Uncommitted update holds request 5 until the commit below.
        FbConnection::Transaction tra(other, false);
        other.execute(tra, QStringLiteral("UPDATE SERVER_ALL SET CTIME = '01.03.2024, 10:00:00' WHERE ID = 5"));
        // Must return false rather than wait on the open transaction, and the statistics must
        // still read all 2000 rows without the index.
        QVERIFY(!ensureArrivalIndex(conn));
        QCOMPARE(computeStatistics(conn, kMarch, StatStep::Month).total, 2000);
        QCOMPARE(indexes(), 0);
        // After the commit the closing brace destroys the transaction and the other connection.
        tra.commit();
    }

    // Two consoles adding it at the same moment: neither fails nor hangs, and there is one index.
    QVERIFY(bwtest::runAtOnce(
        [&db](const QString &) {
            // Each run opens its own connection, as a separate console would.
            FbConnection console;
            console.open(db.path());
            // Result ignored: only one run can create the index, and the test only checks that
            // both return.
            ensureArrivalIndex(console);
        },
        {QStringLiteral("a"), QStringLiteral("b")}));
    // Once both are done the index exists, so the call reports true and indexes() finds exactly
    // one.
    QVERIFY(ensureArrivalIndex(conn));
    QCOMPARE(indexes(), 1);
    const RequestStatistics s = computeStatistics(conn, kMarch, StatStep::Month);
    QCOMPARE(s.total, 2000);
    // 666, 667 and 667 as MOD(I, 3) set them.
    QCOMPARE(s.byStatus, (QList<std::pair<int, int>>{{0, 666}, {1, 667}, {2, 667}}));
}

void TestStatistics::windowExports()
{
    // An executor opens the window: his own requests only.
    appState().CurrentUserPriv = 1;
    // Executor 8 with privilege 1: of March he has requests 3, 4 and 10.
    appState().CurrentUserId = 8;
    OpenStatistics();
    TStatistics *w = Statistics();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    // Custom period with both ends in March; refresh reads again with these dates.
    w->ComboBoxPeriod->setCurrentIndex(int(StatPeriod::Custom));
    w->DateFrom->setDate(QDate(2024, 3, 1));
    w->DateTo->setDate(QDate(2024, 3, 31));
    w->refresh();
    QCOMPARE(w->statistics().total, 3);
    QCOMPARE(w->TableExecutor->rowCount(), 1);
    QCOMPARE(w->TableExecutor->item(0, 0)->text(), QStringLiteral("Петров П.П."));
    // His three requests share one group, so row 0 carries the count 3.
    QCOMPARE(w->TableGroup->item(0, 1)->text(), QStringLiteral("3"));
    QVERIFY2(w->LabelSummary->text().contains(QStringLiteral("3")), qPrintable(w->LabelSummary->text()));

    // The screenshot is saved only when the variable names a directory.
    const QString dir = qEnvironmentVariable("BW_SCREENSHOTS");
    if (!dir.isEmpty())
        w->grab().save(dir + QStringLiteral("/statistics.png"));

    QTemporaryDir tmp;
    w->exportTo(tmp.filePath(QStringLiteral("s.xlsx")));
    // xlsx2csv turns the workbook into CSV text; blank lines are dropped and the first must be the
    // header.
    const QStringList lines = runReader(QStringLiteral("xlsx2csv"), {tmp.filePath(QStringLiteral("s.xlsx"))})
                                  .split(u'\n', Qt::SkipEmptyParts);
    QVERIFY2(lines.contains(QStringLiteral("По исполнителям,Петров П.П.,3")), qPrintable(lines.join(u'|')));
    QVERIFY(lines.contains(QStringLiteral("По отделам/группам,Склад,3")));
    QCOMPARE(lines.first(), QStringLiteral("Раздел,Наименование,Заявок"));

    w->exportTo(tmp.filePath(QStringLiteral("s.pdf")));
    // pdftotext with "-" writes the text to standard output.
    const QString pdf =
        runReader(QStringLiteral("pdftotext"), {tmp.filePath(QStringLiteral("s.pdf")), QStringLiteral("-")});
    QVERIFY2(pdf.contains(QStringLiteral("Петров П.П.")), qPrintable(pdf.left(500)));
    QVERIFY(pdf.contains(QStringLiteral("Поступление заявок")));

    w->exportTo(tmp.filePath(QStringLiteral("s.png")));
    // A null image means the file is missing or not a readable image.
    QImage png(tmp.filePath(QStringLiteral("s.png")));
    QVERIFY(!png.isNull());
    w->close();
}

void TestStatistics::oneReadingPerChoice_data()
{
    // A period chosen (its step follows) or a step chosen; -1: left as it is.
    QTest::addColumn<int>("period");
    QTest::addColumn<int>("step");
    // Year is also expected to move the step to Month, checked at the end.
    QTest::addRow("year") << int(StatPeriod::Year) << -1;
    QTest::addRow("quarter") << int(StatPeriod::Quarter) << -1;
    QTest::addRow("today") << int(StatPeriod::Today) << -1;
    QTest::addRow("custom") << int(StatPeriod::Custom) << -1;
    QTest::addRow("step by week") << -1 << int(StatStep::Week);
}

void TestStatistics::oneReadingPerChoice()
{
    QFETCH(int, period);
    QFETCH(int, step);
    // Administrator, so no executor filter applies.
    appState().CurrentUserPriv = 0;
    appState().CurrentUserId = 1;
    OpenStatistics();
    TStatistics *w = Statistics();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    // Start from Month by Day; reads these changes cause happen before the counter is installed.
    w->ComboBoxPeriod->setCurrentIndex(int(StatPeriod::Month));
    w->ComboBoxStep->setCurrentIndex(int(StatStep::Day));

    // The statements on the requests that reading the statistics once takes.
    int statements = 0;
    FbConnection &conn = dm().SQLConnection1;
    // Counts only statements naming SERVER_ALL; the lambda holds a reference to the local counter.
    conn.beforeStatement = [&statements](const QString &sql) {
        if (sql.contains(QLatin1String("SERVER_ALL")))
            ++statements;
    };
    w->refresh();
    // Each later choice must cost exactly this many, so a period that also moves the step still
    // reads once.
    const int once = statements;
    QVERIFY(once > 0);

    statements = 0;
    if (period >= 0)
        w->ComboBoxPeriod->setCurrentIndex(period);
    if (step >= 0)
        w->ComboBoxStep->setCurrentIndex(step);
    // Cleared before any check can return, since the hook would otherwise keep a reference to
    // statements after this function ends.
    conn.beforeStatement = nullptr;
    QCOMPARE(statements, once);
    // A year is expected to move the step to Month.
    if (period == int(StatPeriod::Year))
        QCOMPARE(w->ComboBoxStep->currentIndex(), int(StatStep::Month));
    w->close();
}

QTEST_MAIN(TestStatistics)
#include "tst_statistics.moc"
