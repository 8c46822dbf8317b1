/*
 * Builds the main window's thirteen timers on first use from one table of names and intervals, and
 * keeps the window's hooks and the workspace open mode as program-wide state. Each timer is
 * created stopped. resetMainTimers and resetShell bring this state back to how it began. The
 * blinking functions act on Timer1 and treat an interval of 0 as blinking off. stopBlinking also
 * sets tray picture 0 through the hook when one is set.
 */
#include "base/Shell.h"

#include <QTimer>

namespace bw {

namespace {

// One row per timer, with a pointer to the MainTimers member it fills, so that a single loop can
// create or reset every timer.
struct TimerSpec
{
    QTimer *MainTimers::*member;
    const char *name;
    int interval;
    bool oneTick;
};

// Both mainTimers and resetMainTimers read this table, so an interval here is both a timer's first
// interval and the one a reset restores.
const TimerSpec kTimers[] = {
    {&MainTimers::Timer1, "Timer1", 1000, false},
    {&MainTimers::TimerServer, "TimerServer", 60000, false},
    {&MainTimers::beep, "beep", 100, true},
    {&MainTimers::LoadOnStart, "LoadOnStart", 50, true},
    {&MainTimers::Timer2, "Timer2", 500, false},
    {&MainTimers::emailT, "emailT", 100, true},
    {&MainTimers::emailT_CLIENT, "emailT_CLIENT", 100, true},
    {&MainTimers::TimerUPDATE, "TimerUPDATE", 5, false},
    {&MainTimers::TimerUPDATE2, "TimerUPDATE2", 5, true},
    {&MainTimers::UPDATECHECK, "UPDATECHECK", 5, false},
    {&MainTimers::UPDATEEMULATE, "UPDATEEMULATE", 100, false},
    {&MainTimers::TimerTASKS, "TimerTASKS", 60000, false},
    {&MainTimers::SQLout, "SQLout", 14801000, false},
};

MainTimers *g_timers = nullptr;
ShellHooks g_shell;
int g_workspaceMode = 1;

} // namespace

MainTimers &mainTimers()
{
    if (!g_timers) {
        g_timers = new MainTimers;
        for (const TimerSpec &t : kTimers) {
            auto *timer = new QTimer;
            // The table's name becomes the object name, so each timer can be found and told apart
            // by name.
            timer->setObjectName(QString::fromLatin1(t.name));
            timer->setInterval(t.interval);
            // One-tick timers stop themselves in their handler; they stay ordinary repeating timers
            // so that a handler that fails before stopping it is retried, as before.
            (*g_timers).*(t.member) = timer;
        }
    }
    return *g_timers;
}

void resetMainTimers()
{
    // This creates the timers if they do not exist yet, so a reset before any other use still
    // works.
    MainTimers &m = mainTimers();
    for (const TimerSpec &t : kTimers) {
        QTimer *timer = m.*(t.member);
        timer->stop();
        // The interval is restored because setBlinkInterval may have changed Timer1's.
        timer->setInterval(t.interval);
    }
}

void setBlinkInterval(int ms)
{
    QTimer *t = mainTimers().Timer1;
    // For example, setBlinkInterval(-5) stores interval 0, and startBlinking then does nothing
    // until a positive interval is set.
    if (ms <= 0) {
        t->stop();
        t->setInterval(0);
        return;
    }
    t->setInterval(ms);
}

void startBlinking()
{
    QTimer *t = mainTimers().Timer1;
    if (t->interval() > 0)
        t->start();
}

void stopBlinking()
{
    mainTimers().Timer1->stop();
    // The hook is empty until the main window fills it in, so it is checked before the call.
    if (shell().setTrayPicture)
        shell().setTrayPicture(0);
}

bool watchRunning()
{
    return mainTimers().TimerServer->isActive();
}

ShellHooks &shell()
{
    return g_shell;
}

void resetShell()
{
    g_shell = ShellHooks();
    g_workspaceMode = 1;
}

int workspaceOpenMode()
{
    return g_workspaceMode;
}

void setWorkspaceOpenMode(int mode)
{
    g_workspaceMode = mode;
}

} // namespace bw
