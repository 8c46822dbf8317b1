#pragma once

#include <QString>

#include <exception>
#include <functional>
#include <memory>

class QEvent;
class QObject;

namespace bw {

// How a database call that keeps the user-interface thread waiting shows itself. The windows' layer installs
// one; without it a wait shows nothing and holds back no input.
class DbWaitView
{
public:
    virtual ~DbWaitView() = default;
    // The user-interface thread has waited for a call longer than a moment (and the first of nested waits).
    virtual void waitBegins() = 0;
    // The last wait has ended.
    virtual void waitEnds() = 0;
    // Whether an input event may reach its receiver while a call waits: the windows whose commands would
    // start more database work are held back; the tray menu, the wait window and the like answer.
    virtual bool passesDuringWait(QObject *receiver, QEvent *event) = 0;
};
void setDbWaitView(DbWaitView *view);

// Whether database calls made on the user-interface thread run on the connection's own thread while that
// thread goes on handling its events. The console turns it on; the tools and tests that drive the data
// layer directly call in place.
void setDatabaseCallsOffUiThread(bool on);
bool databaseCallsOffUiThread();

// How many calls the user-interface thread waits for right now (a wait inside a wait counts twice).
int databaseWaitDepth();
// Asks every call the user-interface thread waits for to stop (the wait window's "Отмена"): each ends
// with an error and leaves nothing half done.
void cancelDatabaseWaits();
// Runs fn on the user-interface thread once no call keeps it waiting: at once when none does. Timer
// ticks are held back during a wait by themselves; work started by other events goes through here.
void whenDatabaseIdle(QObject *context, std::function<void()> fn);
// Marks a timer whose ticks go on while a call waits (it starts no database work: fading a notice, the
// wait window's own).
void runsDuringWait(QObject *timer);
// A call was left running when the program was told to end and did not stop in time: its connection
// may not be touched again, and the program ends without tidying the database up.
bool databaseCallLeftRunning();
// Whether any connection's thread has a call queued or running (the end of the program does not wait for
// one: a server that does not answer would hold it up).
bool databaseWorkPending();

// One thread that runs the database calls of one connection, one after another.
class DbWorker final
{
public:
    DbWorker();
    ~DbWorker();
    DbWorker(const DbWorker &) = delete;
    DbWorker &operator=(const DbWorker &) = delete;

    // Whether the caller is on this worker's thread.
    bool isCurrentThread() const;
    // Whether a call made on this thread would be handed to the worker.
    bool wouldHandOver() const;

    // Runs fn on the worker's thread and returns when it has run, rethrowing what it threw. A call that
    // answers at once looks exactly like a call in place; one that takes longer lets the calling thread
    // handle its events meanwhile (repaints, the tray, "Выход"; see DbWaitView). cancel is called on the
    // calling thread when the user or the end of the program asks the call to stop: cancel(false) asks
    // the server to end it, cancel(true) (two seconds later, when the server did not) breaks the
    // connection off; either makes fn end with an error. A call that has not returned two seconds after
    // the program was told to end is left running: run() then raises ConnectionLost.
    void run(const std::function<void()> &fn, const std::function<void(bool hard)> &cancel);
    // Queues fn on the worker's thread and returns at once; then runs on context's thread afterwards
    // with what fn threw (null when nothing), unless context is gone by then.
    void post(std::function<void()> fn, QObject *context, std::function<void(std::exception_ptr)> then);

private:
    struct Shared;
    std::shared_ptr<Shared> d;
};

} // namespace bw
