#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QTime>

#include <array>
#include <functional>
#include <optional>
#include <vector>

namespace bw {

class FbConnection;
class TableCache;

// One row of TASKS. Dates and times are invalid where the column is NULL.
struct TaskRow
{
    int id = 0;
    int userId = 0; // owner; 0: common to all staff
    QString name;
    QString info;       // ALLINFO; filled only by readTask()
    int importance = 0; // IMP: 0, 1 or 2
    int kind = 0;       // TYPE: 0 or 1
    QDate date;         // TDATE, TTIME: start, and the reminder minute
    QTime time;
    QDate date2; // TDATE2, TTIME2: end
    QTime time2;
    bool reminder = false; // TAL
    bool linked = false;   // REF
    int refId = 0;         // REF_ID, meaningful only when linked
    QString refName;       // REF_NAME
};

// The whole of TASKS read through a cache (left open on the table, ordered by ID), ascending by ID.
// The long description is not read.
std::vector<TaskRow> loadTasks(TableCache &cache);
// The task with this ID and owner, description included, read afresh; nothing when it is gone.
std::optional<TaskRow> readTask(FbConnection &conn, int id, int userId);

// The filters of the task list. The period is 0 for the whole period, otherwise a month 1..12 of `year`;
// a year field that does not hold a number (nullopt) lets nothing through once a month is chosen.
struct TaskListFilter
{
    int userId = 0; // the signed-in member
    bool own = true;
    bool common = true;
    std::array<bool, 3> importance{true, true, true}; // IMP 0, 1, 2
    std::array<bool, 2> kind{true, true};             // TYPE 0, 1
    bool reminderOnly = false;
    int period = 0;
    std::optional<int> year;

    bool passes(const TaskRow &task) const;
};

// The year field's value: one to four digits, 0..9999; nothing for anything else.
std::optional<int> parseYearField(const QString &text);

// The tasks the list shows, newest (highest ID) first, from rows in ascending ID order.
std::vector<TaskRow> listedTasks(const std::vector<TaskRow> &ascending, const TaskListFilter &filter);

// "(<date>, <time>) <name>": "(05.03.2026, 09:05) Заменить картридж".
QString taskLineText(const TaskRow &task);
// The console's date form, "05.03.2026", whatever the system's locale.
QString shortDateText(const QDate &date);
// The console's time form, "09:05" (task lists, notices, the calendar).
QString timeText(const QTime &time);

// What the task form stores. `userId` is the owner written (the member, or 0 for a common task);
// the link is written only when `linked`.
struct TaskInput
{
    int userId = 0;
    QString name;
    QString info;
    int importance = 0;
    int kind = 0;
    QDate date;
    QTime time;
    QDate date2;
    QTime time2;
    bool reminder = false;
    bool linked = false;
    int refId = 0;
    QString refName;
};

// Adds a task under the largest ID + 1 and returns that ID. When another console takes the same ID first,
// the next free one is taken. `idChosen`, when set, is called with each ID just before it is written.
int addTask(FbConnection &conn, const TaskInput &task, const std::function<void(int)> &idChosen = {});

// Rewrites the task with this ID and owner; false (nothing written) when it no longer exists.
bool updateTask(FbConnection &conn, int id, int userId, const TaskInput &task);

// Deletes the tasks named by (ID, owner) in one transaction: all of them or, on an error, none.
// Tasks already gone are skipped. Returns the number of rows deleted.
int deleteTasks(FbConnection &conn, const QList<std::pair<int, int>> &idAndOwner);

} // namespace bw
