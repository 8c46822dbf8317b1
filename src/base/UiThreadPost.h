#pragma once

#include <QObject>

#include <deque>
#include <functional>
#include <mutex>

namespace bw {

// Runs work posted from any thread on the thread this object lives on, from that thread's event loop, in the
// order posted. Everything the posting thread wrote before post() is visible to the work: the hand-over goes
// through a lock of the program's own (Qt's event queue hands its events over under locks the race checker
// cannot see, so work and data are never handed through it from one thread to another). The work is run, and
// destroyed, on the inbox's thread.
class ThreadInbox final : public QObject
{
public:
    explicit ThreadInbox(QObject *parent = nullptr);
    void post(std::function<void()> fn);
    // Runs call on the inbox's thread and returns once it has run (in place on that thread itself); what
    // call wrote is seen by the caller afterwards.
    void runAndWait(const std::function<void()> &call);
    bool event(QEvent *e) override;

private:
    std::mutex m_lock;
    std::deque<std::function<void()>> m_posted; // under m_lock
    bool m_woken = false;                       // under m_lock: a wake-up event is on its way
};

// post() to the inbox of the application's (windows') thread; work posted after the application object is
// gone is dropped.
void postToUiThread(std::function<void()> fn);

} // namespace bw
