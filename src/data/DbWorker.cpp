#include "data/DbWorker.h"

#include "base/UiThreadPost.h"
#include "data/DbError.h"
#include "data/FbConnection.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace bw {

namespace {

using namespace std::chrono_literals;

// A call shorter than this never lets the calling thread handle events: fast calls behave exactly as
// calls in place.
constexpr auto kGrace = 100ms;
// Then the wait shows itself (busy cursor, later the wait window).
constexpr int kShowAfterMs = 200;
// A cancelled call that the server does not end is broken off at the connection after this.
constexpr int kHardCancelAfterMs = 2000;
// How long the end of the program waits for a call to stop.
constexpr auto kEndWait = 2000ms;

struct Task
{
    std::function<void()> fn;
    std::exception_ptr error;
    bool done = false;
    QEventLoop *loop = nullptr; // the caller's wait, while it waits
    QPointer<QObject> context;  // posted tasks: where done() runs
    std::function<void(std::exception_ptr)> then;
};

struct Waiting
{
    const std::function<void()> *cancel;
    bool cancelled = false;
};

// The calling (user-interface) thread's side: only that thread touches it.
struct UiState
{
    std::atomic<bool> offUi{false}; // read by every thread that makes a call
    DbWaitView *view = nullptr;
    std::vector<Waiting *> waits;
    bool shown = false;
    bool leftRunning = false;
    std::vector<std::pair<QPointer<QObject>, std::function<void()>>> idle;
    QObject *filter = nullptr;
    // Timers due again at once (a zero interval) whose ticks were held back: taken off the event
    // dispatcher until the wait ends, rather than handed back to it to be due again on the spot.
    struct Paused
    {
        QPointer<QObject> receiver;
        int id;
        qint64 interval;
        Qt::TimerType type;
    };
    std::vector<Paused> paused;
};

UiState &ui()
{
    static UiState s;
    return s;
}

// Calls queued or running on any worker.
std::atomic<int> g_pending{0};

bool isInput(QEvent::Type t)
{
    switch (t) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::Close:
        return true;
    default:
        return false;
    }
}

// Timers shorter than this are paused while a call waits instead of having their ticks held back: a
// held-back tick of such a timer would be due again at once, and the waiting thread would spin.
constexpr qint64 kPauseBelowMs = 100;

void pauseTimer(QObject *receiver, int id)
{
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    if (!dispatcher)
        return;
    const QList<QAbstractEventDispatcher::TimerInfo> timers = dispatcher->registeredTimers(receiver);
    for (const QAbstractEventDispatcher::TimerInfo &t : timers) {
        if (t.timerId != id || t.interval >= kPauseBelowMs)
            continue;
        if (dispatcher->unregisterTimer(id))
            ui().paused.push_back(UiState::Paused{receiver, id, t.interval, t.timerType});
        return;
    }
}

// The paused timers go on where they were, unless stopped or gone meanwhile.
void resumeTimers()
{
    std::vector<UiState::Paused> paused;
    paused.swap(ui().paused);
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    if (!dispatcher)
        return;
    for (const UiState::Paused &p : paused) {
        QObject *receiver = p.receiver.data();
        if (!receiver)
            continue;
        if (const auto *timer = qobject_cast<QTimer *>(receiver);
            timer && (!timer->isActive() || timer->timerId() != p.id))
            continue; // stopped (or started anew) while it was paused
        dispatcher->registerTimer(p.id, p.interval, p.type, receiver);
    }
}

// While a call waits: timer ticks of the program's timers are held back (a held-back tick comes again one
// interval later; a timer due again at once is paused until the wait ends), so that no watch tick, reminder
// or retry starts database work in the middle of another call; input reaches only what the wait view lets
// through.
class WaitFilter final : public QObject
{
public:
    bool eventFilter(QObject *receiver, QEvent *event) override
    {
        if (event->type() == QEvent::Timer) {
            if ((qobject_cast<QTimer *>(receiver) || receiver->inherits("QSingleShotTimer")) &&
                !receiver->property("bwRunsDuringWait").toBool()) {
                pauseTimer(receiver, static_cast<QTimerEvent *>(event)->timerId());
                return true;
            }
            return false;
        }
        if (isInput(event->type()) && ui().view && !ui().view->passesDuringWait(receiver, event))
            return true;
        return false;
    }
};

void runIdleWork()
{
    std::vector<std::pair<QPointer<QObject>, std::function<void()>>> work;
    work.swap(ui().idle);
    for (auto &[context, fn] : work) {
        if (context)
            QMetaObject::invokeMethod(context.data(), fn, Qt::QueuedConnection);
    }
}

// One wait of the user-interface thread, from its first event to its end.
class WaitScope final
{
public:
    explicit WaitScope(Waiting *w)
    {
        UiState &s = ui();
        if (s.waits.empty()) {
            if (!s.filter)
                s.filter = new WaitFilter;
            QCoreApplication::instance()->installEventFilter(s.filter);
        }
        s.waits.push_back(w);
        m_show.setSingleShot(true);
        m_show.setProperty("bwRunsDuringWait", true);
        QObject::connect(&m_show, &QTimer::timeout, [] {
            UiState &st = ui();
            if (!st.waits.empty() && !st.shown && st.view) {
                st.shown = true;
                st.view->waitBegins();
            }
        });
        m_show.start(kShowAfterMs);
    }
    ~WaitScope()
    {
        UiState &s = ui();
        s.waits.pop_back();
        if (!s.waits.empty())
            return;
        QCoreApplication::instance()->removeEventFilter(s.filter);
        resumeTimers();
        if (s.shown) {
            s.shown = false;
            if (s.view)
                s.view->waitEnds();
        }
        runIdleWork();
    }
    WaitScope(const WaitScope &) = delete;
    WaitScope &operator=(const WaitScope &) = delete;

private:
    QTimer m_show;
};

} // namespace

void setDbWaitView(DbWaitView *view)
{
    ui().view = view;
}

void setDatabaseCallsOffUiThread(bool on)
{
    ui().offUi = on;
}

bool databaseCallsOffUiThread()
{
    return ui().offUi;
}

int databaseWaitDepth()
{
    return int(ui().waits.size());
}

bool databaseCallLeftRunning()
{
    return ui().leftRunning;
}

void runsDuringWait(QObject *timer)
{
    timer->setProperty("bwRunsDuringWait", true);
}

bool databaseWorkPending()
{
    return g_pending.load() > 0;
}

void cancelDatabaseWaits()
{
    for (Waiting *w : ui().waits) {
        if (w->cancelled)
            continue;
        w->cancelled = true;
        (*w->cancel)();
    }
}

void whenDatabaseIdle(QObject *context, std::function<void()> fn)
{
    if (ui().waits.empty()) {
        fn();
        return;
    }
    ui().idle.emplace_back(context, std::move(fn));
}

struct DbWorker::Shared
{
    std::mutex m;
    std::condition_variable wake;
    std::condition_variable finished;
    std::deque<std::shared_ptr<Task>> queue;
    bool stop = false;
    std::thread::id id;
    std::thread thread;

    void loop()
    {
        for (;;) {
            std::shared_ptr<Task> task;
            {
                std::unique_lock lock(m);
                wake.wait(lock, [this] { return stop || !queue.empty(); });
                if (queue.empty())
                    return;
                task = std::move(queue.front());
                queue.pop_front();
            }
            try {
                task->fn();
            } catch (...) {
                task->error = std::current_exception();
            }
            task->fn = nullptr; // whatever the call captured goes now, on this thread
            --g_pending;
            std::lock_guard lock(m);
            task->done = true;
            // By name: Qt makes the call's event itself (the waiting thread reads nothing this thread wrote).
            if (task->loop)
                QMetaObject::invokeMethod(task->loop, "quit", Qt::QueuedConnection);
            // The task goes back whole to the thread that posted it, which alone looks at its context.
            if (task->then)
                postToUiThread([task] {
                    if (task->context)
                        task->then(task->error);
                    task->then = nullptr;
                });
            finished.notify_all();
        }
    }
};

DbWorker::DbWorker()
    : d(std::make_shared<Shared>())
{
    std::shared_ptr<Shared> shared = d;
    d->thread = std::thread([shared] { shared->loop(); });
    d->id = d->thread.get_id();
}

DbWorker::~DbWorker()
{
    {
        std::lock_guard lock(d->m);
        d->stop = true;
    }
    d->wake.notify_all();
    // A call left running when the program was told to end may never come back: its thread is let go.
    if (ui().leftRunning)
        d->thread.detach();
    else
        d->thread.join();
}

bool DbWorker::isCurrentThread() const
{
    return std::this_thread::get_id() == d->id;
}

bool DbWorker::wouldHandOver() const
{
    const QCoreApplication *app = QCoreApplication::instance();
    return ui().offUi && app && QThread::currentThread() == app->thread() && !isCurrentThread();
}

void DbWorker::run(const std::function<void()> &fn, const std::function<void(bool hard)> &cancel)
{
    if (!wouldHandOver()) {
        fn();
        return;
    }
    if (ui().leftRunning)
        throw DbError(connectionLostText(QString()), DbError::Kind::ConnectionLost);
    auto task = std::make_shared<Task>();
    task->fn = fn;
    {
        std::lock_guard lock(d->m);
        d->queue.push_back(task);
        ++g_pending;
    }
    d->wake.notify_one();
    bool done;
    {
        std::unique_lock lock(d->m);
        done = d->finished.wait_for(lock, kGrace, [&] { return task->done; });
    }
    if (!done) {
        // The soft cancel asks the server to end the statement; one that is not ended soon (a server or a
        // link that does not answer at all) is broken off at the connection.
        QTimer hardTimer;
        hardTimer.setSingleShot(true);
        hardTimer.setProperty("bwRunsDuringWait", true);
        QObject::connect(&hardTimer, &QTimer::timeout, [&] { cancel(true); });
        const std::function<void()> soft = [&] {
            cancel(false);
            hardTimer.start(kHardCancelAfterMs);
        };
        Waiting waiting{&soft};
        WaitScope scope(&waiting);
        QEventLoop loop;
        {
            std::lock_guard lock(d->m);
            done = task->done;
            if (!done)
                task->loop = &loop;
        }
        if (!done)
            loop.exec();
        std::unique_lock lock(d->m);
        task->loop = nullptr;
        if (!task->done) {
            // Every event loop was told to quit: the program ends. The call is broken off and given a
            // moment; one that does not stop even so is left behind.
            lock.unlock();
            cancel(false);
            cancel(true);
            lock.lock();
            if (!d->finished.wait_for(lock, kEndWait, [&] { return task->done; })) {
                ui().leftRunning = true;
                throw DbError(connectionLostText(QString()), DbError::Kind::ConnectionLost);
            }
        }
    }
    if (task->error)
        std::rethrow_exception(task->error);
}

void DbWorker::post(std::function<void()> fn, QObject *context, std::function<void(std::exception_ptr)> then)
{
    auto task = std::make_shared<Task>();
    task->fn = std::move(fn);
    task->context = context;
    task->then = std::move(then);
    {
        std::lock_guard lock(d->m);
        d->queue.push_back(task);
        ++g_pending;
    }
    d->wake.notify_one();
}

} // namespace bw
