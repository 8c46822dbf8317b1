/*
 * Turns the task table into reminder notices once a minute. The process-wide `ReminderRun`
 * remembers the last minute covered and which (task, minute) pairs were announced. Each tick of
 * `TimerTASKSTimer` loads TASKS, asks the run for due and missed reminders, and hands them to the
 * `showNotice` hook. `connectTaskReminders` ties TimerTASKS to the tick and restarts the run
 * whenever the timer becomes active.
 */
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

// Shared by the timer tick, the accessors and `resetTaskReminders`.
TaskReminderHooks g_hooks;
ReminderRun g_run;

QDateTime clockNow()
{
    return g_hooks.clock ? g_hooks.clock() : QDateTime::currentDateTime();
}

} // namespace

qint64 wallMinute(const QDate &date, const QTime &time)
{
    // Seconds are ignored. For example, 09:05 on a day with Julian number J gives J*1440 + 545.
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
    // An unlinked task still gets the line break, followed by an empty REF_NAME.
    n.text = task.name + u'\n' + task.refName;
    n.subtitle = timeText(task.time) + QStringLiteral(" - ") + timeText(task.time2);
    n.kind = task.importance;
    return n;
}

void ReminderRun::start(const QDateTime &now)
{
    // Setting one minute back makes the next tick cover the current minute itself.
    m_previous = wallMinute(now) - 1;
}

TaskNotice missedRemindersNotice(const std::vector<TaskRow> &missed)
{
    // A notice has room for a few lines; the rest are counted in its title.
    constexpr size_t kListed = 8;
    TaskNotice n;
    // The title counts every missed reminder, though at most 8 are listed. For example, 11 missed
    // reminders give 8 lines plus "…", and the title shows 11.
    n.title = consoleText("MissedReminders").arg(missed.size());
    QStringList lines;
    for (size_t i = 0; i < missed.size() && i < kListed; ++i)
        lines << QStringLiteral("%1 %2 %3").arg(shortDateText(missed[i].date), timeText(missed[i].time), missed[i].name);
    if (missed.size() > kListed)
        lines << QStringLiteral("…");
    n.text = lines.join(u'\n');
    n.kind = 1;
    return n;
}

ReminderTick ReminderRun::tick(const QDateTime &now, const std::vector<TaskRow> &ascending, int userId)
{
    const qint64 current = wallMinute(now);
    // A tick with no prior start behaves as if the run had just started.
    if (!m_previous)
        start(now);
    // A clock put back (or two ticks in one minute) covers just the current minute; what was announced
    // already stays announced.
    const qint64 after = std::min(*m_previous, current - 1);
    m_previous = current;

    ReminderTick result;
    std::vector<std::pair<qint64, const TaskRow *>> missed;
    // Walking backwards puts the due notices highest ID first.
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
        // For example, at current minute 103 a reminder at 101 (2 minutes late) gets its own
        // notice, while one at 100 goes to the missed list.
        if (current - *minute <= kLateMinutes)
            result.due.push_back(reminderNotice(t));
        else
            missed.push_back({*minute, &t});
    }
    // The stable sort keeps reminders of the same minute in highest-ID-first order.
    std::stable_sort(missed.begin(), missed.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    for (const auto &[minute, row] : missed)
        result.missed.push_back(*row);
    return result;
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
        // The run is not advanced, so `m_previous` still marks the last minute covered.
        return; // the minutes of this tick stay uncovered, so the next tick takes them
    }
    // The tick runs, and records what it announced, even when no `showNotice` hook is set; those
    // reminders are not shown later.
    const ReminderTick tick = g_run.tick(clockNow(), rows, appState().CurrentUserId);
    if (!g_hooks.showNotice)
        return;
    // The gathered missed notice goes out before the individual due ones.
    if (!tick.missed.empty())
        g_hooks.showNotice(missedRemindersNotice(tick.missed));
    for (const TaskNotice &n : tick.due)
        g_hooks.showNotice(n);
}

void connectTaskReminders()
{
    // Guards against connecting the timeout twice, which would run two ticks per timeout.
    static bool connected = false;
    if (connected)
        return;
    connected = true;
    QTimer *timer = mainTimers().TimerTASKS;
    QObject::connect(timer, &QTimer::timeout, timer, &TimerTASKSTimer);
    // Every start of the timer, whoever starts it, begins a run at the current minute.
    // (The notifier lives as long as the timers do: to the end of the process.)
    new QPropertyNotifier(timer->bindableActive().addNotifier([timer] {
        // Stopping the timer also notifies; only a start resets the run.
        if (timer->isActive())
            g_run.start(clockNow());
    }));
}

} // namespace bw
