#pragma once

#include "tasks/TaskList.h"

#include <QDateTime>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace bw {

// A minute on the wall clock as one number (days * 1440 + hour * 60 + minute), so that minutes can be
// compared and counted without any time-zone arithmetic.
qint64 wallMinute(const QDate &date, const QTime &time);
qint64 wallMinute(const QDateTime &when);

// The reminder minute of a task: TDATE with the hour and minute of TTIME; nothing when either is empty.
std::optional<qint64> reminderMinute(const TaskRow &task);

// What a reminder notice shows.
struct TaskNotice
{
    int taskId = 0;
    QString title;    // by importance: 0 DLG115, 1 DLG117, 2 DLG116; empty for any other
    QString text;     // TASK_NAME, a line break, REF_NAME
    QString subtitle; // TTIME - TTIME2
    int kind = 0;     // the task's importance
};

// What one tick announces: the reminders due now, each a notice of its own, and the ones missed while the
// computer slept, gathered into one notice.
struct ReminderTick
{
    std::vector<TaskNotice> due;    // highest ID first
    std::vector<TaskRow> missed;    // oldest first
};

// The reminders of one run of the console. A timer that fires once a minute drifts: left alone, a minute
// would now and then get no tick (a reminder lost) or two (a reminder shown twice). So every tick covers the
// minutes since the previous tick, (previous tick, this tick], and a task is announced at most once per run
// for its minute. A tick up to kLateMinutes late still shows each reminder on its own; what lies further back
// (the computer was suspended for hours) is missed: listed in one notice rather than dozens at once.
// Starting (or restarting) the run begins at the current minute: the minutes while the reminders were
// stopped are not caught up.
class ReminderRun final
{
public:
    static constexpr qint64 kLateMinutes = 2;

    // The timer (re)started at `now`: the next tick covers the current minute and what follows.
    void start(const QDateTime &now);
    // The tasks due at the tick `now`, among rows in ascending ID order, for the signed-in member: reminder
    // on, the member's own or a common task, the reminder minute in the covered minutes.
    ReminderTick tick(const QDateTime &now, const std::vector<TaskRow> &ascending, int userId);
    // Whether a tick has been served or the run started.
    bool started() const { return m_previous.has_value(); }

private:
    std::optional<qint64> m_previous; // the last minute covered
    QSet<std::pair<int, qint64>> m_announced;
};

// The notice of a due task.
TaskNotice reminderNotice(const TaskRow &task);
// The one notice of the reminders missed while the console was not ticking: "Пропущено напоминаний: N" and
// each task's reminder time and name.
TaskNotice missedRemindersNotice(const std::vector<TaskRow> &missed);

// The reminder check of the main window's TimerTASKS, once a minute. The notices go to a hook that the
// GUI fills in (the pop-up reminder notice); the clock can be replaced (tests).
struct TaskReminderHooks
{
    std::function<void(const TaskNotice &)> showNotice;
    std::function<QDateTime()> clock; // empty: the system clock
};

TaskReminderHooks &reminderHooks();
// Back to empty hooks and a fresh run (tests).
void resetTaskReminders();
ReminderRun &reminderRun();

// One tick: reads TASKS through the data module's `tasktimer` cache and shows the due notices. A database
// that cannot be read skips the tick quietly; the next tick covers its minutes as well.
void TimerTASKSTimer();

// Connects TimerTASKS to the check and starts a fresh run whenever the timer is started (sign-in, the end
// of database maintenance). Once, however often it is called.
void connectTaskReminders();

} // namespace bw
