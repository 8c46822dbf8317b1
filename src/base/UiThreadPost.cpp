#include "base/UiThreadPost.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QThread>

#include <deque>
#include <mutex>

namespace bw {

namespace {

std::mutex g_lock;
std::deque<std::function<void()>> g_posted; // under g_lock
bool g_woken = false;                       // under g_lock: a wake-up event is on its way

// Lives on the windows' thread; one wake-up event runs everything posted until then.
class Inbox final : public QObject
{
public:
    bool event(QEvent *e) override
    {
        if (e->type() != QEvent::User)
            return QObject::event(e);
        std::deque<std::function<void()>> work;
        {
            std::lock_guard lock(g_lock);
            work.swap(g_posted);
            g_woken = false;
        }
        for (std::function<void()> &fn : work) {
            fn();
            fn = nullptr;
        }
        return true;
    }
};

QPointer<Inbox> g_inbox; // under g_lock

} // namespace

void postToUiThread(std::function<void()> fn)
{
    std::lock_guard lock(g_lock);
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    if (!g_inbox) {
        // Kept to the end of the program (a thread may still post while the application object goes).
        g_inbox = new Inbox;
        if (g_inbox->thread() != app->thread())
            g_inbox->moveToThread(app->thread());
    }
    g_posted.push_back(std::move(fn));
    if (!g_woken) {
        g_woken = true;
        QCoreApplication::postEvent(g_inbox.data(), new QEvent(QEvent::User));
    }
}

} // namespace bw
