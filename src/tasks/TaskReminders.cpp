#include "tasks/TaskReminders.h"

#include "base/AppState.h"
#include "base/Shell.h"
#include "data/DataModule.h"
#include "data/DbError.h"
#include "base/Catalogue.h"

#include <QProperty>
#include <QTimer>

#include <algorithm>

namespace bw {

namespace {

TaskReminderHooks g_hooks;
ReminderRun g_run;

QDateTime clockNow()
{
    return g_hooks.clock ? g_hooks.clock() : QDateTime::currentDateTime();
}

} // namespace

qint64 wallMinute(const QDate &date, const QTime &time)
{
    return date.toJulianDay() * 1440 + time.hour() * 60 + time.minute();
}

qint64 wallMinute(const QDateTime &when)
{
    return wallMinute(when.date(), when.time());
}

std::optional<qint64> reminderMinute(const TaskRow &task)
{
    if (!task.date.isValid() || !task.time.isValid())
        return std::nullopt;
    return wallMinute(task.date, task.time);
}

TaskNotice reminderNotice(const TaskRow &task)
{
    TaskNotice n;
    n.taskId = task.id;
    switch (task.importance) {
    case 0:
        n.title = msg(115);
        break;
    case 1:
        n.title = msg(117);
        break;
    case 2:
        n.title = msg(116);
        break;
    default:
        break;
    }
    n.text = task.name + u'\n' + task.refName;
    n.subtitle = timeText(task.time) + QStringLiteral(" - ") + timeText(task.time2);
    n.kind = task.importance;
    return n;
}

void ReminderRun::start(const QDateTime &now)
{
    m_previous = wallMinute(now) - 1;
}

std::vector<TaskNotice> ReminderRun::tick(const QDateTime &now, const std::vector<TaskRow> &ascending, int userId)
{
    const qint64 current = wallMinute(now);
    if (!m_previous)
        start(now);
    // A clock put back (or two ticks in one minute) covers just the current minute; what was announced
    // already stays announced.
    const qint64 after = std::min(*m_previous, current - 1);
    m_previous = current;

    std::vector<TaskNotice> due;
    for (auto it = ascending.rbegin(); it != ascending.rend(); ++it) {
        const TaskRow &t = *it;
        if (!t.reminder || (t.userId != userId && t.userId != 0))
            continue;
        const std::optional<qint64> minute = reminderMinute(t);
        if (!minute || *minute <= after || *minute > current)
            continue;
        const std::pair<int, qint64> key{t.id, *minute};
        if (m_announced.contains(key))
            continue;
        m_announced.insert(key);
        due.push_back(reminderNotice(t));
    }
    return due;
}

TaskReminderHooks &reminderHooks()
{
    return g_hooks;
}

ReminderRun &reminderRun()
{
    return g_run;
}

void resetTaskReminders()
{
    g_hooks = TaskReminderHooks();
    g_run = ReminderRun();
}

void TimerTASKSTimer()
{
    std::vector<TaskRow> rows;
    try {
        rows = loadTasks(dm().tasktimer);
    } catch (const DbError &) {
        return; // the minutes of this tick stay uncovered, so the next tick takes them
    }
    const std::vector<TaskNotice> due = g_run.tick(clockNow(), rows, appState().CurrentUserId);
    for (const TaskNotice &n : due) {
        if (g_hooks.showNotice)
            g_hooks.showNotice(n);
    }
}

void connectTaskReminders()
{
    static bool connected = false;
    if (connected)
        return;
    connected = true;
    QTimer *timer = mainTimers().TimerTASKS;
    QObject::connect(timer, &QTimer::timeout, timer, &TimerTASKSTimer);
    // Every start of the timer, whoever starts it, begins a run at the current minute.
    // (The notifier lives as long as the timers do: to the end of the process.)
    new QPropertyNotifier(timer->bindableActive().addNotifier([timer] {
        if (timer->isActive())
            g_run.start(clockNow());
    }));
}

} // namespace bw
