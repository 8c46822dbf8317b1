/*
 * Checks the task rules of the console: the task list filter, the year field, adding, editing and
 * deleting tasks in a temporary Firebird database, reminder ticks and their notices, and the
 * calendar lists of one day. initTestCase fills one TempDatabase with six tasks that every test
 * function shares, and init resets the app state, main timers, reminders and messages and
 * reconnects the data module before each function. Write tests delete the tasks they add, so the
 * later list and ID checks still see those six. main also runs as a child console that adds tasks
 * when BW_TASK_ADDER is set, which the two-process test relies on.
 */
#include "base/AppState.h"
#include "base/Shell.h"
#include "data/DataModule.h"
#include "data/DbError.h"
#include "base/Catalogue.h"
#include "support/TempDatabase.h"
#include "tasks/CalendarDay.h"
#include "tasks/TaskList.h"
#include "tasks/TaskReminders.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <thread>

using bwtest::TempDatabase;

namespace {

// kMe is the member passed as the current user to the list, reminder and calendar calls, and
// kOther is a second member whose tasks must stay hidden from kMe; user 0 marks a common task
// throughout these tests.
constexpr int kMe = 3;
constexpr int kOther = 4;

// A task row for the rules that need no database.
bw::TaskRow task(int id, int user, const QDateTime &start, bool reminder = true, int imp = 0, int kind = 0)
{
    // Each field is set by hand so that only the fields the rules read matter. The task ends one
    // hour after it starts on the same day, e.g. a start at 14:30 gives an end at 15:30.
    bw::TaskRow t;
    t.id = id;
    t.userId = user;
    t.name = QStringLiteral("task %1").arg(id);
    t.importance = imp;
    t.kind = kind;
    t.date = start.date();
    t.time = start.time();
    t.date2 = start.date();
    // A start without a time gives an end without a time, so an untimed row stays untimed at both
    // ends.
    t.time2 = start.time().isValid() ? start.time().addSecs(3600) : QTime();
    t.reminder = reminder;
    return t;
}

// Joins the IDs with commas in the order the rules returned them, so the expected strings also
// check the order; an empty vector gives an empty string.
QString ids(const std::vector<bw::TaskRow> &rows)
{
    QStringList out;
    for (const bw::TaskRow &t : rows)
        out << QString::number(t.id);
    return out.join(u',');
}

// Does the same as ids for any entry type that has an id member, such as the calendar entries of
// one day.
template <typename T> QString entryIds(const std::vector<T> &rows)
{
    QStringList out;
    for (const T &e : rows)
        out << QString::number(e.id);
    return out.join(u',');
}

// Every fixture task starts at 09:05 and ends at 10:00 on its date, with REF 'False'. tal is
// stored as raw text ("True", "true", "False" or NULL) so the reading code's handling of each
// spelling is tested.
void insertTask(TempDatabase &db, int id, int user, const QDate &date, const QVariant &tal, int imp, int kind,
                const QString &name)
{
    db.exec(
        QStringLiteral("INSERT INTO TASKS (ID, USER_ID, TASK_NAME, \"IMP\", \"TYPE\", TDATE, TTIME, TDATE2, TTIME2, "
                       "TAL, REF) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 'False')"),
        {id, user, name, imp, kind, date, QTime(9, 5), date, QTime(10, 0), tal});
}

// TROUBLE and CONTACT are fixed so that an entry's text can be predicted, e.g. request 15 reads
// "Принтер 15 (Иванова)". data may be NULL for a request without a date.
void insertRequest(TempDatabase &db, int id, const QVariant &data, int admin, int imp, int state)
{
    db.exec(QStringLiteral("INSERT INTO SERVER_ALL (ID, DATA, \"ADMIN\", \"IMP\", \"CURRENT_STATE\", TROUBLE, CONTACT) "
                           "VALUES (?, ?, ?, ?, ?, ?, ?)"),
            {id, data, admin, imp, state, QStringLiteral("Принтер %1").arg(id), QStringLiteral("Иванова")});
}

// Reads the first column of the first row as an int; it is only used with COUNT queries, which
// always return one row.
int scalar(bw::FbConnection &conn, const QString &sql, const QVariantList &params = {})
{
    return conn.select(sql, params).front().front().toInt();
}

// A complete form input for kMe spanning 4 to 6 May 2026, with importance 2, kind 1 and the
// reminder on. The info text holds a line break so that the round trip also checks multi-line
// text; the link is left off.
bw::TaskInput input(const QString &name)
{
    bw::TaskInput in;
    in.userId = kMe;
    in.name = name;
    in.info = QStringLiteral("Подробно:\nстрока два");
    in.importance = 2;
    in.kind = 1;
    in.date = QDate(2026, 5, 4);
    in.time = QTime(9, 30);
    in.date2 = QDate(2026, 5, 6);
    in.time2 = QTime(18, 0);
    in.reminder = true;
    return in;
}

// The number of tasks each child process adds; the parent expects 2 * 12 = 24 distinct IDs.
constexpr int kEachAdder = 12;

// One console of the two-process test: waits for the go file, adds its tasks, prints their IDs.
int taskAdderConsole()
{
    // The parent creates the go file only after both children are running, so both start adding at
    // about the same moment. Polling ends after 20 s even without the file, and the child then
    // adds anyway.
    const QString go = qEnvironmentVariable("BW_TASK_GO");
    const int who = qEnvironmentVariableIntValue("BW_TASK_WHO");
    const QDeadlineTimer deadline(20000);
    while (!QFile::exists(go) && !deadline.hasExpired())
        QThread::usleep(200);
    try {
        bw::FbConnection conn;
        // BW_TASK_ADDER holds the database path that the parent passed down.
        conn.open(qEnvironmentVariable("BW_TASK_ADDER"));
        QStringList added;
        for (int i = 0; i < kEachAdder; ++i)
            added << QString::number(bw::addTask(conn, input(QStringLiteral("proc%1-%2").arg(who).arg(i))));
        // Prints all IDs on one line separated by blanks, which the parent splits again.
        std::printf("%s\n", qPrintable(added.join(u' ')));
    } catch (const std::exception &e) {
        // A failure prints its text and exits with 1; the parent shows this output when it checks
        // the exit code.
        std::printf("error %s\n", e.what());
        return 1;
    }
    return 0;
}

} // namespace

// Lets a vector of task rows be used as a QTest data column in reminderTicks_data.
Q_DECLARE_METATYPE(std::vector<bw::TaskRow>)

class TestTasks final : public QObject
{
    Q_OBJECT

    std::unique_ptr<TempDatabase> m_db;

private Q_SLOTS:
    // QtTest runs the test functions in the order they are declared, and they all share this one
    // database.
    void initTestCase()
    {
        m_db = std::make_unique<TempDatabase>();
        // The list fixture (IDs 1..6); the write tests use IDs from 100 up.
        insertTask(*m_db, 1, kMe, QDate(2026, 3, 10), QStringLiteral("True"), 0, 0, QStringLiteral("own March"));
        // The fixture: 1 is kMe's, March 2026, with a reminder, importance 0, kind 0; 2 is common,
        // March 2026, importance 1, kind 1; 3 belongs to kOther; 4 is kMe's from March 2025 with
        // "true" in lower case; 5 is kMe's, April, with TAL NULL; 6 is common, March 2026,
        // importance 2, with a reminder.
        insertTask(*m_db, 2, 0, QDate(2026, 3, 20), QStringLiteral("False"), 1, 1, QStringLiteral("common March"));
        insertTask(*m_db, 3, kOther, QDate(2026, 3, 10), QStringLiteral("True"), 0, 0, QStringLiteral("other's"));
        insertTask(*m_db, 4, kMe, QDate(2025, 3, 15), QStringLiteral("true"), 2, 1, QStringLiteral("own, a year ago"));
        insertTask(*m_db, 5, kMe, QDate(2026, 4, 1), QVariant(), 0, 0, QStringLiteral("own April"));
        insertTask(*m_db, 6, 0, QDate(2026, 3, 5), QStringLiteral("True"), 2, 0, QStringLiteral("common reminder"));
    }
    void cleanupTestCase() { m_db.reset(); }

    // Clears what the previous function left in the global state; messages are reset, which is why
    // noticeContent sets its own titles.
    void init()
    {
        bw::resetAppState();
        bw::resetMainTimers();
        bw::resetTaskReminders();
        bw::resetMessages();
        // Reconnects after functions such as timerTicks that disconnected the data module.
        m_db->connectDataModule();
    }

    void listFilter_data()
    {
        QTest::addColumn<int>("period");
        QTest::addColumn<QString>("year");
        // Each word named here switches the matching toggle off; a word that is absent leaves its
        // toggle on.
        QTest::addColumn<QString>("switchOff"); // toggles turned off: own common imp0 imp1 imp2 kind0 kind1
        QTest::addColumn<bool>("reminderOnly");
        QTest::addColumn<QString>("listed");
        // Period 0 lists the whole span, so a year that does not parse still lists every task kMe
        // may see, and task 3 is absent. The expected IDs run from largest to smallest.
        QTest::addRow("whole period ignores the year") << 0 << "19x"
                                                       << "" << false << "6,5,4,2,1";
        QTest::addRow("March of this year") << 3 << "2026"
                                            << "" << false << "6,2,1";
        // Only task 4 lies in March 2025.
        QTest::addRow("March of another year") << 3 << "2025"
                                               << "" << false << "4";
        QTest::addRow("a month without tasks") << 7 << "2026"
                                               << "" << false << "";
        // When a month is chosen, a year that does not parse lists nothing.
        QTest::addRow("year with letters") << 3 << "20b6"
                                           << "" << false << "";
        QTest::addRow("empty year") << 3 << ""
                                    << "" << false << "";
        // Tasks 1, 4 and 6 have TAL true in either letter case; 5 (NULL) and 2 (False) drop out.
        QTest::addRow("reminder filter") << 0 << "2026"
                                         << "" << true << "6,4,1";
        QTest::addRow("common only") << 0 << "2026"
                                     << "own" << false << "6,2";
        QTest::addRow("own only") << 0 << "2026"
                                  << "common" << false << "5,4,1";
        QTest::addRow("no owner") << 0 << "2026"
                                  << "own common" << false << "";
        // Tasks 1 and 5 have importance 0 and drop out.
        QTest::addRow("importance 0 off") << 0 << "2026"
                                          << "imp0" << false << "6,4,2";
        // Tasks 2 and 4 have kind 1 and drop out.
        QTest::addRow("kind 1 off") << 0 << "2026"
                                    << "kind1" << false << "6,5,1";
    }

    // Another member's task (3) is never listed; common tasks are listed for everybody.
    void listFilter()
    {
        QFETCH(int, period);
        QFETCH(QString, year);
        QFETCH(QString, switchOff);
        QFETCH(bool, reminderOnly);
        QFETCH(QString, listed);
        bw::TaskListFilter f;
        f.userId = kMe;
        f.period = period;
        // parseYearField gives no value for an unreadable year, which the filter keeps as "no
        // year".
        f.year = bw::parseYearField(year);
        f.reminderOnly = reminderOnly;
        const QStringList off = switchOff.split(u' ', Qt::SkipEmptyParts);
        f.own = !off.contains(QStringLiteral("own"));
        f.common = !off.contains(QStringLiteral("common"));
        // Importance toggles 0 to 2 and kind toggles 0 to 1 map by index to the words imp0 to imp2
        // and kind0 to kind1.
        for (int i = 0; i < 3; ++i)
            f.importance[size_t(i)] = !off.contains(QStringLiteral("imp%1").arg(i));
        for (int i = 0; i < 2; ++i)
            f.kind[size_t(i)] = !off.contains(QStringLiteral("kind%1").arg(i));
        // loadTasks reads every row of the fixture and listedTasks filters them in memory.
        const std::vector<bw::TaskRow> rows = bw::loadTasks(bw::dm().taskdata);
        QCOMPARE(ids(bw::listedTasks(rows, f)), listed);
    }

    void yearField_data()
    {
        QTest::addColumn<QString>("text");
        // value_or(-1) turns "no year" into -1, e.g. "20266" has five digits and gives -1, while "
        // 999 " is trimmed and gives 999.
        QTest::addColumn<int>("year"); // -1: not a year
        QTest::addRow("four digits") << "2026" << 2026;
        QTest::addRow("zero") << "0" << 0;
        QTest::addRow("blanks around") << " 999 " << 999;
        QTest::addRow("letters") << "2o26" << -1;
        QTest::addRow("sign") << "-1" << -1;
        QTest::addRow("five digits") << "20266" << -1;
        QTest::addRow("empty") << "" << -1;
    }

    void yearField()
    {
        QFETCH(QString, text);
        QFETCH(int, year);
        QCOMPARE(bw::parseYearField(text).value_or(-1), year);
    }

    // The line shows the start as dd.MM.yyyy and hh:mm, followed by the name. The rows come back
    // in ID order, so front() is task 1, at(3) is task 4 and at(4) is task 5.
    void lineText()
    {
        const std::vector<bw::TaskRow> rows = bw::loadTasks(bw::dm().taskdata);
        QCOMPARE(bw::taskLineText(rows.front()), QStringLiteral("(10.03.2026, 09:05) own March"));
        QVERIFY(rows.at(3).reminder);  // "true" in lower case
        QVERIFY(!rows.at(4).reminder); // empty
    }

    // Add, read back, edit, delete: what the form stores is what it finds again.
    void roundTrip()
    {
        // roundTrip relies on no earlier function leaving rows above ID 6.
        bw::FbConnection &conn = bw::dm().connection();
        bw::TaskInput linked = input(QStringLiteral("Заменить картридж"));
        linked.linked = true;
        linked.refId = 42;
        linked.refName = QStringLiteral("Не печатает принтер");
        const int a = bw::addTask(conn, linked);
        // The fixture's largest ID is 6, so the first task gets 7 and the next gets 8.
        QCOMPARE(a, 7); // largest ID + 1
        const int b = bw::addTask(conn, input(QStringLiteral("Без связи")));
        QCOMPARE(b, 8);

        // readTask takes the ID and the owner and finds the task only when both match.
        std::optional<bw::TaskRow> t = bw::readTask(conn, a, kMe);
        QVERIFY(t);
        QCOMPARE(t->name, linked.name);
        QCOMPARE(t->info, linked.info);
        QCOMPARE(t->date, linked.date);
        QCOMPARE(t->time, linked.time);
        QCOMPARE(t->date2, linked.date2);
        QCOMPARE(t->time2, linked.time2);
        QCOMPARE(t->importance, 2);
        QCOMPARE(t->kind, 1);
        QVERIFY(t->reminder && t->linked);
        QCOMPARE(t->refId, 42);
        QCOMPARE(t->refName, linked.refName);

        // Without a link: REF "False", no REF_ID.
        const auto raw = m_db->peer().select(QStringLiteral("SELECT REF, REF_ID, TAL FROM TASKS WHERE ID = ?"), {b});
        // TAL and REF are stored as the texts "True" and "False", not as numbers.
        QCOMPARE(raw.front().at(0).toString(), QStringLiteral("False"));
        QVERIFY(raw.front().at(1).isNull());
        QCOMPARE(raw.front().at(2).toString(), QStringLiteral("True"));

        // Edit: the owner becomes "common", the link goes.
        bw::TaskInput changed = input(QStringLiteral("Общая"));
        changed.userId = 0;
        changed.reminder = false;
        // After the owner becomes 0, reading with kMe finds nothing and reading with 0 finds the
        // task.
        QVERIFY(bw::updateTask(conn, a, kMe, changed));
        QVERIFY(!bw::readTask(conn, a, kMe));
        t = bw::readTask(conn, a, 0);
        QVERIFY(t);
        QCOMPARE(t->name, QStringLiteral("Общая"));
        QVERIFY(!t->linked && !t->reminder);

        // Deleting by (ID, owner): a wrong owner deletes nothing.
        QCOMPARE(bw::deleteTasks(conn, {{a, kMe}}), 0);
        QCOMPARE(bw::deleteTasks(conn, {{a, 0}, {b, kMe}}), 2);
        QCOMPARE(scalar(conn, QStringLiteral("SELECT COUNT(*) FROM TASKS WHERE ID IN (7, 8)")), 0);
    }

    // Another console stores a task under the ID this one chose: the next ID is taken, the other task stays.
    void addAfterAnotherConsole()
    {
        bw::FbConnection &conn = bw::dm().connection();
        int chosen = 0;
        // The third argument is called with each candidate ID before it is stored. On the first
        // call the test stores another console's task under that ID, so addTask must try again.
        const int id = bw::addTask(conn, input(QStringLiteral("mine")), [&](int candidate) {
            if (chosen++ == 0)
                insertTask(*m_db, candidate, kOther, QDate(2026, 1, 1), QStringLiteral("False"), 0, 0,
                           QStringLiteral("theirs"));
        });
        // Two calls mean exactly one retry, and the retry took the next number, which is why the
        // other task is found at id - 1.
        QCOMPARE(chosen, 2);
        QVERIFY(bw::readTask(conn, id, kMe));
        QCOMPARE(bw::readTask(conn, id - 1, kOther)->name, QStringLiteral("theirs"));
        bw::deleteTasks(conn, {{id, kMe}, {id - 1, kOther}});
    }

    // Two consoles adding at the same time: every task gets its own ID.
    void concurrentAdds()
    {
        // Each thread opens its own connection to the same database file.
        constexpr int kEach = 12;
        std::vector<int> got[2];
        std::exception_ptr failed[2];
        auto adder = [&](int who) {
            try {
                bw::FbConnection conn;
                conn.open(m_db->path());
                for (int i = 0; i < kEach; ++i)
                    got[who].push_back(bw::addTask(conn, input(QStringLiteral("par%1-%2").arg(who).arg(i))));
                conn.close();
            } catch (...) {
                // Failures are kept and rethrown on the test thread, so QFAIL runs in the test
                // function itself.
                failed[who] = std::current_exception();
            }
        };
        std::thread one(adder, 0);
        std::thread two(adder, 1);
        one.join();
        two.join();
        for (const std::exception_ptr &e : failed) {
            try {
                if (e)
                    std::rethrow_exception(e);
            } catch (const std::exception &x) {
                QFAIL(x.what());
            }
        }
        QSet<int> all;
        for (const auto &v : got)
            for (int id : v)
                all.insert(id);
        // 24 distinct IDs show that no ID was handed out twice, and the row count below shows that
        // each task was stored once.
        QCOMPARE(all.size(), 2 * kEach);
        bw::FbConnection &conn = bw::dm().connection();
        QCOMPARE(scalar(conn, QStringLiteral("SELECT COUNT(*) FROM TASKS WHERE TASK_NAME STARTING WITH 'par'")),
                 2 * kEach);
        // Removes the added tasks so later functions see only the fixture and their own rows.
        conn.execute(QStringLiteral("DELETE FROM TASKS WHERE TASK_NAME STARTING WITH 'par'"));
    }

    // The same with two console processes: every task stored once, each under its own ID.
    void concurrentAddsFromTwoProcesses()
    {
        // The go file lives next to the database, in a directory both children can reach.
        const QString go = QDir(QFileInfo(m_db->path()).path()).filePath(QStringLiteral("go-tasks"));
        QProcess consoles[2];
        for (int who = 0; who < 2; ++who) {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("BW_TASK_ADDER"), m_db->path());
            env.insert(QStringLiteral("BW_TASK_WHO"), QString::number(who));
            env.insert(QStringLiteral("BW_TASK_GO"), go);
            consoles[who].setProcessEnvironment(env);
            // Starts this same test program without arguments; main sees BW_TASK_ADDER and runs
            // taskAdderConsole instead of the tests.
            consoles[who].start(QCoreApplication::applicationFilePath(), {});
            QVERIFY(consoles[who].waitForStarted());
        }
        // Creating the empty go file releases both waiting children.
        QFile f(go);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        QSet<int> all;
        for (QProcess &p : consoles) {
            QVERIFY(p.waitForFinished(60000));
            const QString out = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
            // The child's output is shown as the failure text, including an "error" line if there
            // is one.
            QVERIFY2(p.exitCode() == 0, qPrintable(out));
            for (const QString &id : out.split(u' ', Qt::SkipEmptyParts))
                all.insert(id.toInt());
        }
        QFile::remove(go);
        QCOMPARE(all.size(), 2 * kEachAdder);
        bw::FbConnection &conn = bw::dm().connection();
        QCOMPARE(scalar(conn, QStringLiteral("SELECT COUNT(*) FROM TASKS WHERE TASK_NAME STARTING WITH 'proc'")),
                 2 * kEachAdder);
        conn.execute(QStringLiteral("DELETE FROM TASKS WHERE TASK_NAME STARTING WITH 'proc'"));
    }

    // A deletion that fails half-way deletes nothing; an edit of a task deleted meanwhile writes nothing.
    void failedWritesLeaveNothing()
    {
        bw::FbConnection &conn = bw::dm().connection();
        const int keep = bw::addTask(conn, input(QStringLiteral("keep")));
        const int guarded = bw::addTask(conn, input(QStringLiteral("guarded")));
        // The trigger raises an exception only when the task named "guarded" is deleted, so the
        // second deletion of the pair fails after the first one succeeded.
        m_db->exec(QStringLiteral("CREATE EXCEPTION TASK_GUARD 'guarded task'"));
        m_db->exec(QStringLiteral("CREATE TRIGGER TASKS_GUARD FOR TASKS BEFORE DELETE AS BEGIN "
                                  "IF (OLD.TASK_NAME = 'guarded') THEN EXCEPTION TASK_GUARD; END"));
        QVERIFY_THROWS_EXCEPTION(bw::DbError, bw::deleteTasks(conn, {{keep, kMe}, {guarded, kMe}}));
        // Both tasks are still there, so the deletion of keep was undone together with the failed
        // one.
        QCOMPARE(scalar(conn, QStringLiteral("SELECT COUNT(*) FROM TASKS WHERE ID IN (?, ?)"), {keep, guarded}), 2);
        m_db->exec(QStringLiteral("DROP TRIGGER TASKS_GUARD"));
        m_db->exec(QStringLiteral("DROP EXCEPTION TASK_GUARD"));

        // The row vanishes behind the console's back, the way another console would delete it.
        m_db->exec(QStringLiteral("DELETE FROM TASKS WHERE ID = ?"), {keep}); // the other console
        // updateTask reports false and does not create the task again, as the count of 0 shows.
        QVERIFY(!bw::updateTask(conn, keep, kMe, input(QStringLiteral("edited"))));
        QCOMPARE(scalar(conn, QStringLiteral("SELECT COUNT(*) FROM TASKS WHERE ID = ?"), {keep}), 0);
        // Only guarded is left to delete, so the count is 1.
        QCOMPARE(bw::deleteTasks(conn, {{keep, kMe}, {guarded, kMe}}), 1);
    }

    void reminderTicks_data()
    {
        const QDate today(2026, 6, 15);
        // All times lie on 15 June 2026 unless a row moves them to another day.
        const auto at = [today](int h, int m, int s = 0) { return QDateTime(today, QTime(h, m, s)); };
        QTest::addColumn<std::vector<bw::TaskRow>>("rows");
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<QList<QDateTime>>("ticks");
        QTest::addColumn<QStringList>("announced"); // IDs per tick
        QTest::addColumn<QStringList>("missed");    // IDs per tick, gathered into one notice

        const std::vector<bw::TaskRow> due{task(1, kMe, at(14, 30))};
        // Started at 14:29:20, the tick at 14:30:20 covers the 14:30 minute and announces task 1;
        // the next tick does not repeat it.
        QTest::addRow("due now") << due << at(14, 29, 20) << QList{at(14, 30, 20), at(14, 31, 20)}
                                 << QStringList{"1", ""} << QStringList{"", ""};
        QTest::addRow("yesterday") << std::vector{task(1, kMe, at(14, 30).addDays(-1))} << at(14, 29, 20)
                                   << QList{at(14, 30, 20)} << QStringList{""} << QStringList{""};
        QTest::addRow("reminder off") << std::vector{task(1, kMe, at(14, 30), false)} << at(14, 29, 20)
                                      << QList{at(14, 30, 20)} << QStringList{""} << QStringList{""};
        QTest::addRow("common") << std::vector{task(1, 0, at(14, 30))} << at(14, 29, 20) << QList{at(14, 30, 20)}
                                << QStringList{"1"} << QStringList{""};
        QTest::addRow("another member's")
            << std::vector{task(1, kOther, at(14, 30))} << at(14, 29, 20) << QList{at(14, 30, 20)} << QStringList{""} << QStringList{""};
        // Tasks 7 and 9 share a minute and come out in one tick as "9,7".
        QTest::addRow("two in one minute") << std::vector{task(7, kMe, at(14, 30)), task(9, 0, at(14, 30))}
                                           << at(14, 29, 20) << QList{at(14, 30, 20)} << QStringList{"9,7"} << QStringList{""};
        // The tick for minute 14:30 never came; the 14:31:01 tick still announces task 1 because
        // its minute lies between the two ticks.
        QTest::addRow("skipped tick") << due << at(14, 28, 58) << QList{at(14, 29, 59), at(14, 31, 1)}
                                      << QStringList{"", "1"} << QStringList{"", ""};
        // Two ticks fall inside minute 14:30, and the task is announced only once.
        QTest::addRow("doubled tick") << due << at(14, 29, 1) << QList{at(14, 30, 0), at(14, 30, 59)}
                                      << QStringList{"1", ""} << QStringList{"", ""};
        // A run started during the task's minute still announces it, while a run started after
        // that minute does not.
        QTest::addRow("the minute of the start") << due << at(14, 30, 40) << QList{at(14, 31, 40)} << QStringList{"1"} << QStringList{""};
        QTest::addRow("before the start") << due << at(14, 31, 0) << QList{at(14, 32, 0)} << QStringList{""} << QStringList{""};
        // After the clock goes back to 14:20 and forward again, the task that was already
        // announced is not announced a second time.
        QTest::addRow("clock put back") << due << at(14, 29, 30) << QList{at(14, 30, 30), at(14, 20, 0), at(14, 30, 5)}
                                        << QStringList{"1", "", ""} << QStringList{"", "", ""};
        bw::TaskRow untimed = task(1, kMe, at(0, 0));
        untimed.time = QTime();
        QTest::addRow("no start time") << std::vector{untimed} << at(0, 0, 0) << QList{at(23, 59, 0)}
                                       << QStringList{""} << QStringList{""};
        // The due minute lies after midnight, on the next day, and the tick that crosses into it
        // still announces the task.
        QTest::addRow("over midnight") << std::vector{task(1, kMe, QDateTime(today.addDays(1), QTime(0, 0)))}
                                       << at(23, 59, 30)
                                       << QList{at(23, 59, 59), QDateTime(today.addDays(1), QTime(0, 1, 2))}
                                       << QStringList{"", "1"} << QStringList{"", ""};
        // Late ticks: up to two minutes late each reminder still comes on its own; further back they are missed.
        const std::vector<bw::TaskRow> three{task(1, kMe, at(14, 30)), task(2, kMe, at(14, 31)), task(3, 0, at(15, 0))};
        // Started at 14:29:50, a single tick at 14:32:50 is two minutes past 14:30, so tasks 1 and
        // 2 are both announced.
        QTest::addRow("two minutes late") << three << at(14, 29, 50) << QList{at(14, 32, 50)}
                                          << QStringList{"2,1"} << QStringList{""};
        // At 14:33:50, 14:31 is two minutes back and still announced, while 14:30 is three minutes
        // back and goes to the missed list.
        QTest::addRow("three minutes late") << three << at(14, 29, 50) << QList{at(14, 33, 50)}
                                            << QStringList{"2"} << QStringList{"1"};
        // After hours of sleep all three are missed, and the following tick finds nothing new.
        QTest::addRow("suspended for hours") << three << at(14, 29, 50) << QList{at(18, 0, 10), at(18, 1, 10)}
                                             << QStringList{"", ""} << QStringList{"1,2,3", ""};
        // At 15:00:30 task 3 is on time, and 1 and 2 come as missed.
        QTest::addRow("woken at a reminder") << three << at(14, 29, 50) << QList{at(15, 0, 30)}
                                             << QStringList{"3"} << QStringList{"1,2"};
    }

    void reminderTicks()
    {
        QFETCH(std::vector<bw::TaskRow>, rows);
        QFETCH(QDateTime, start);
        QFETCH(QList<QDateTime>, ticks);
        QFETCH(QStringList, announced);
        QFETCH(QStringList, missed);
        bw::ReminderRun run;
        // A run must be started before it ticks; start fixes the first minute that can be
        // announced.
        run.start(start);
        QStringList got, gotMissed;
        for (const QDateTime &t : ticks) {
            // Each tick gives the due notices and the missed rows separately, for kMe as the
            // current user.
            const bw::ReminderTick tick = run.tick(t, rows, kMe);
            QStringList idsOfTick, missedOfTick;
            for (const bw::TaskNotice &n : tick.due)
                idsOfTick << QString::number(n.taskId);
            for (const bw::TaskRow &r : tick.missed)
                missedOfTick << QString::number(r.id);
            got << idsOfTick.join(u',');
            gotMissed << missedOfTick.join(u',');
        }
        QCOMPARE(got, announced);
        QCOMPARE(gotMissed, missed);
    }

    void noticeContent_data()
    {
        QTest::addColumn<int>("imp");
        QTest::addColumn<QString>("title");
        // Importance 0 takes message 115, 1 takes 117 and 2 takes 116; any other importance gives
        // an empty title.
        QTest::addRow("0") << 0 << "title 115";
        QTest::addRow("1") << 1 << "title 117";
        QTest::addRow("2") << 2 << "title 116";
        QTest::addRow("other") << 5 << "";
    }

    void noticeContent()
    {
        QFETCH(int, imp);
        QFETCH(QString, title);
        for (int n : {115, 116, 117})
            bw::setMessage(n, QStringLiteral("title %1").arg(n));
        bw::TaskRow t = task(3, kMe, QDateTime(QDate(2026, 1, 2), QTime(9, 5)), true, imp);
        t.refName = QStringLiteral("request");
        const bw::TaskNotice n = bw::reminderNotice(t);
        QCOMPARE(n.title, title);
        // The text is the task name, then a line break, then the name of the linked request; the
        // subtitle shows the start and end times.
        QCOMPARE(n.text, QStringLiteral("task 3\nrequest"));
        QCOMPARE(n.subtitle, QStringLiteral("09:05 - 10:05"));
        QCOMPARE(n.kind, imp);
    }

    // The reminders missed during a suspend come as one notice that counts them and lists the first few.
    void missedNotice()
    {
        std::vector<bw::TaskRow> missed;
        for (int i = 1; i <= 10; ++i)
            missed.push_back(task(i, kMe, QDateTime(QDate(2026, 3, 2), QTime(9, i))));
        // Ten missed reminders from 09:01 to 09:10 on one day.
        const bw::TaskNotice n = bw::missedRemindersNotice(missed);
        QCOMPARE(n.title, bw::consoleText("MissedReminders").arg(10));
        const QStringList lines = n.text.split(u'\n');
        // Nine lines: the first few missed tasks, each shown as time and name, and a last line "…"
        // that stands for the rest.
        QCOMPARE(lines.size(), 9);
        QVERIFY(lines.front().endsWith(QStringLiteral("09:01 task 1")));
        QCOMPARE(lines.back(), QStringLiteral("…"));
    }

    // The timer's own path: TASKS read from the database, the notices through the hook, a run begun by every
    // start of the timer (a maintenance pause loses its minutes), a failed read caught up by the next tick.
    void timerTicks()
    {
        QDateTime now(QDate(2026, 2, 1), QTime(8, 59, 30));
        QList<int> shown;
        // The hooks replace the clock and the display of a notice, so the timer runs on time set
        // by the test and records what it would show.
        bw::reminderHooks().clock = [&now] { return now; };
        bw::reminderHooks().showNotice = [&shown](const bw::TaskNotice &n) { shown << n.taskId; };
        bw::appState().CurrentUserId = kMe;
        bw::connectTaskReminders();
        bw::FbConnection &conn = bw::dm().connection();
        const auto addAt = [&conn](int h, int m) {
            bw::TaskInput in = input(QStringLiteral("timer"));
            in.date = QDate(2026, 2, 1);
            in.time = QTime(h, m);
            return bw::addTask(conn, in);
        };
        // Tasks at 9:00, 9:03, 9:10 and 9:11 on the test's day.
        const int nine = addAt(9, 0);
        const int during = addAt(9, 3);
        const int resumed = addAt(9, 10);
        const int failed = addAt(9, 11);

        QTimer *timer = bw::mainTimers().TimerTASKS;
        // Starting the timer begins a run at the hook's time, 8:59:30.
        timer->start();
        now = now.addSecs(60); // 9:00:30
        bw::TimerTASKSTimer();
        QCOMPARE(shown, QList<int>{nine});

        timer->stop(); // maintenance begins
        // The timer is stopped and restarted at 9:10:10, which begins a new run, so 9:03 is never
        // shown.
        now = QDateTime(QDate(2026, 2, 1), QTime(9, 10, 10));
        timer->start();        // and ends
        now = now.addSecs(60); // 9:11:10, but the database is gone for this tick
        // With the database disconnected the tick at 9:11:10 shows nothing.
        bw::dm().disconnect();
        bw::TimerTASKSTimer();
        QCOMPARE(shown, QList<int>{nine});
        bw::dm().connectDatabase();
        now = now.addSecs(60); // 9:12:10
        bw::TimerTASKSTimer();
        // The next tick catches up on 9:11 (failed) and 9:10 (resumed, the minute in which the run
        // began), in that order.
        QCOMPARE(shown, (QList<int>{nine, failed, resumed}));
        timer->stop();
        Q_UNUSED(during);
        bw::deleteTasks(conn, {{nine, kMe}, {during, kMe}, {resumed, kMe}, {failed, kMe}});
    }

    void requestsOfDay_data()
    {
        QTest::addColumn<int>("priv");
        QTest::addColumn<int>("userId");
        // s0 to s4 switch statuses 0 to 4 off, and i1 to i3 switch importance 1 to 3 off.
        QTest::addColumn<QString>("switchOff"); // s0..s4, i1..i3
        QTest::addColumn<QString>("listed");
        // The administrator sees all five requests of the day, from ID 15 down to 11.
        QTest::addRow("administrator sees all") << 0 << 1 << ""
                                                << "15,14,13,12,11";
        // An executor or observer sees only the requests whose ADMIN equals his user ID.
        QTest::addRow("executor sees his own") << 1 << kMe << ""
                                               << "15,12";
        QTest::addRow("observer sees his own") << 2 << kOther << ""
                                               << "14";
        // Request 12 has status 1 and importance 2, so either toggle removes only it.
        QTest::addRow("status toggle") << 0 << 1 << "s1"
                                       << "15,14,13,11";
        QTest::addRow("importance toggle") << 0 << 1 << "i2"
                                           << "15,14,13,11";
        QTest::addRow("all off") << 0 << 1 << "i1 i2 i3"
                                 << "";
    }

    // Day D holds 11..18; 16 has status 5, 17 importance 0, 18 is on the next day, 19 has no date.
    void requestsOfDay()
    {
        QFETCH(int, priv);
        QFETCH(int, userId);
        QFETCH(QString, switchOff);
        QFETCH(QString, listed);
        const QDate day(2026, 4, 7);
        // The requests are stored once, for the first data row; the database is shared, so the
        // rows remain for every later row and function.
        static bool filled = false;
        if (!filled) {
            filled = true;
            insertRequest(*m_db, 11, QDateTime(day, QTime(8, 0)), 0, 1, 0);
            insertRequest(*m_db, 12, QDateTime(day, QTime(9, 0)), kMe, 2, 1);
            insertRequest(*m_db, 13, QDateTime(day, QTime(10, 0)), 5, 3, 2);
            insertRequest(*m_db, 14, QDateTime(day, QTime(11, 0)), kOther, 1, 3);
            // 23:59:59 is still day D, while 18 at midnight of the next day is not.
            insertRequest(*m_db, 15, QDateTime(day, QTime(23, 59, 59)), kMe, 3, 4);
            insertRequest(*m_db, 16, QDateTime(day, QTime(12, 0)), kMe, 1, 5);
            insertRequest(*m_db, 17, QDateTime(day, QTime(12, 0)), kMe, 0, 0);
            insertRequest(*m_db, 18, QDateTime(day.addDays(1), QTime(0, 0)), kMe, 1, 0);
            insertRequest(*m_db, 19, QVariant(), kMe, 1, 0);
        }
        bw::CalendarRequestToggles t;
        const QStringList off = switchOff.split(u' ', Qt::SkipEmptyParts);
        for (int s = 0; s < 5; ++s)
            t.status[size_t(s)] = !off.contains(QStringLiteral("s%1").arg(s));
        // The importance toggles start at importance 1, so index 0 stands for importance 1.
        for (int i = 1; i <= 3; ++i)
            t.importance[size_t(i - 1)] = !off.contains(QStringLiteral("i%1").arg(i));
        const auto rows = bw::requestsOfDay(bw::dm().taskdata, day, t, userId, priv);
        QCOMPARE(entryIds(rows), listed);
        if (listed == QLatin1String("15,14,13,12,11")) {
            QCOMPARE(rows.front().text, QStringLiteral("Принтер 15 (Иванова)"));
            QCOMPARE(rows.front().image, 3);
        }
        // The day before holds no request, whatever the toggles say.
        QVERIFY(bw::requestsOfDay(bw::dm().taskdata, day.addDays(-1), t, userId, priv).empty());
    }

    void tasksOfDay_data()
    {
        QTest::addColumn<QString>("switchOff"); // own common kind0 kind1 imp0 imp1 imp2
        QTest::addColumn<bool>("remindersOnly");
        QTest::addColumn<QString>("listed");
        // The day's list leaves out 2 (another member's), 4 (the next day) and 7 (no end time); 6
        // starts first but the IDs still run from largest to smallest.
        QTest::addRow("all toggles raised") << "" << false << "6,5,3,1";
        QTest::addRow("own tasks flat") << "own" << false << "6,3";
        // Only tasks 1 and 6 have the reminder on.
        QTest::addRow("scope raised") << "" << true << "6,1";
        QTest::addRow("kind 0 flat") << "kind0" << false << "5,3";
        QTest::addRow("importance 2 flat") << "imp2" << false << "5,3,1";
    }

    // Day D: 1 own, 2 another member's, 3 common, 4 own on the next day, 5 own, 6 common, 7 without end time.
    void tasksOfDay()
    {
        QFETCH(QString, switchOff);
        QFETCH(bool, remindersOnly);
        QFETCH(QString, listed);
        const QDate day(2026, 4, 7);
        // These rules need no database: the rows are built in memory.
        std::vector<bw::TaskRow> rows{task(1, kMe, QDateTime(day, QTime(9, 0)), true, 0, 0),
                                      task(2, kOther, QDateTime(day, QTime(9, 0))),
                                      task(3, 0, QDateTime(day, QTime(10, 0)), false, 1, 1),
                                      task(4, kMe, QDateTime(day.addDays(1), QTime(9, 0))),
                                      task(5, kMe, QDateTime(day, QTime(11, 0)), false, 1, 1),
                                      task(6, 0, QDateTime(day, QTime(7, 45)), true, 2, 0),
                                      task(7, kMe, QDateTime(day, QTime(8, 0)))};
        // Clearing the end time of task 7 checks that a task without an end time is left out of
        // the day.
        rows.back().time2 = QTime();
        bw::CalendarTaskToggles t;
        const QStringList off = switchOff.split(u' ', Qt::SkipEmptyParts);
        t.own = !off.contains(QStringLiteral("own"));
        t.common = !off.contains(QStringLiteral("common"));
        t.remindersOnly = remindersOnly;
        for (int k = 0; k < 2; ++k)
            t.kind[size_t(k)] = !off.contains(QStringLiteral("kind%1").arg(k));
        for (int i = 0; i < 3; ++i)
            t.importance[size_t(i)] = !off.contains(QStringLiteral("imp%1").arg(i));
        const auto entries = bw::tasksOfDay(rows, day, t, kMe);
        QCOMPARE(entryIds(entries), listed);
        if (listed == QLatin1String("6,5,3,1")) {
            // The entry text shows the start and end as hh:mm-hh:mm, followed by the name; the
            // image follows the kind, 0 for task 6 and 1 for task 5.
            QCOMPARE(entries.front().text, QStringLiteral("(07:45-08:45) task 6"));
            QCOMPARE(entries.front().image, int(bw::CalendarImage::TaskKind0));
            QCOMPARE(entries.at(1).image, int(bw::CalendarImage::TaskKind1));
        }
    }
};

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // In a child started by concurrentAddsFromTwoProcesses the variable is set, so the process
    // adds its tasks and exits without running any test.
    if (qEnvironmentVariableIsSet("BW_TASK_ADDER"))
        return taskAdderConsole();
    TestTasks test;
    // Needed because main is written out here rather than made by a QtTest macro.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_tasks.moc"
