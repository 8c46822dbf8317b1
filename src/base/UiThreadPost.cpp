/*
 * Hands functions from any thread to one object's thread. post queues them under a mutex and sends
 * a single User event, and event drains the whole queue on the object's thread. runAndWait builds
 * on post and blocks the caller on a condition variable until the call has run. postToUiThread
 * creates one shared inbox on first use and moves it to the application's thread.
 */
#include "base/UiThreadPost.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QThread>

#include <condition_variable>

namespace bw {

ThreadInbox::ThreadInbox(QObject *parent) : QObject(parent) {}

void ThreadInbox::post(std::function<void()> fn)
{
    std::lock_guard lock(m_lock);
    m_posted.push_back(std::move(fn));
    // Only the first post since the last drain sends an event: three posts before the loop runs
    // give one event that runs all three.
    if (!m_woken) {
        m_woken = true;
        QCoreApplication::postEvent(this, new QEvent(QEvent::User));
    }
}

void ThreadInbox::runAndWait(const std::function<void()> &call)
{
    // On the inbox's own thread the call runs in place, because waiting for its own event loop
    // would never return.
    if (thread() == QThread::currentThread()) {
        call();
        return;
    }
    std::mutex lock;
    std::condition_variable ran;
    bool done = false;
    // The locals are captured by reference, which holds because this caller does not return until
    // done is set.
    post([&] {
        call();
        std::lock_guard locked(lock);
        done = true;
        ran.notify_one();
    });
    std::unique_lock locked(lock);
    ran.wait(locked, [&] { return done; });
}

bool ThreadInbox::event(QEvent *e)
{
    if (e->type() != QEvent::User)
        return QObject::event(e);
    // One wake-up runs everything posted until then.
    std::deque<std::function<void()>> work;
    {
        std::lock_guard lock(m_lock);
        // Swapping under the lock and running afterwards lets the work post again without
        // blocking. Clearing m_woken makes those new posts send a fresh event.
        work.swap(m_posted);
        m_woken = false;
    }
    for (std::function<void()> &fn : work) {
        fn();
        // Each function is destroyed here, on the inbox's thread, right after it runs.
        fn = nullptr;
    }
    return true;
}

namespace {

std::mutex g_lock;
QPointer<ThreadInbox> g_inbox; // under g_lock; kept to the end of the program

} // namespace

void postToUiThread(std::function<void()> fn)
{
    ThreadInbox *inbox = nullptr;
    {
        std::lock_guard lock(g_lock);
        QCoreApplication *app = QCoreApplication::instance();
        if (!app)
            return;
        if (!g_inbox) {
            g_inbox = new ThreadInbox;
            // The first caller may be any thread, so the inbox is moved to the application's
            // thread, where its events are handled.
            if (g_inbox->thread() != app->thread())
                g_inbox->moveToThread(app->thread());
        }
        inbox = g_inbox.data();
    }
    inbox->post(std::move(fn));
}

} // namespace bw
