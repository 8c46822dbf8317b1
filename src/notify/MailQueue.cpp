/*
 * Implements the notice queues shared between threads. The user-interface side appends with
 * enqueue(), and a sender takes one notice at a time between beginSending() and finishSending().
 * One mutex guards both the items and the busy mark. The timer is started outside the lock, and on
 * its own thread, whenever notices wait and no sender is busy. Two process-wide queues, one per
 * notice type, are created on first use.
 */
#include "notify/MailQueue.h"
#include "base/UiThreadPost.h"

#include "base/Shell.h"
#include "settings/Settings.h"

#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <QTimer>

namespace bw {

namespace {

constexpr int kArrivalTimeLength = 40;
constexpr int kTextLength = 250;

// These limits match the stored lengths given for the notice fields; the other texts are kept
// whole.
void cutToLength(MailNotice &n)
{
    n.arrivalTime.truncate(kArrivalTimeLength);
    n.topic.truncate(kTextLength);
    n.recipient.truncate(kTextLength);
}

void cutToLength(ClientMailNotice &n)
{
    n.topic.truncate(kTextLength);
    n.recipient.truncate(kTextLength);
}

} // namespace

template <typename Notice>
bool NoticeQueue<Notice>::enqueue(Notice notice)
{
    if (!settings().CB7 || notice.recipient.trimmed().isEmpty())
        return false;
    cutToLength(notice);
    bool start = false;
    {
        std::unique_lock lock(m_mutex);
        // At 1000 waiting notices, new ones are refused; the older ones are never dropped.
        if (m_items.size() >= kCapacity)
            return false;
        m_items.enqueue(std::move(notice));
        // A busy sender restarts the timer itself in finishSending(), so it is not started here.
        // startTimer() runs only after the lock is released.
        start = !m_busy;
    }
    if (start)
        startTimer();
    return true;
}

template <typename Notice>
std::optional<Notice> NoticeQueue<Notice>::takeFirst()
{
    std::unique_lock lock(m_mutex);
    if (m_items.isEmpty())
        return std::nullopt;
    return m_items.dequeue();
}

template <typename Notice>
bool NoticeQueue<Notice>::isEmpty() const
{
    std::unique_lock lock(m_mutex);
    return m_items.isEmpty();
}

template <typename Notice>
int NoticeQueue<Notice>::count() const
{
    std::unique_lock lock(m_mutex);
    return int(m_items.size());
}

template <typename Notice>
void NoticeQueue<Notice>::clear()
{
    std::unique_lock lock(m_mutex);
    m_items.clear();
    m_busy = false;
}

template <typename Notice>
std::optional<Notice> NoticeQueue<Notice>::beginSending()
{
    std::unique_lock lock(m_mutex);
    if (m_busy || m_items.isEmpty())
        return std::nullopt;
    m_busy = true;
    return m_items.dequeue();
}

template <typename Notice>
void NoticeQueue<Notice>::finishSending()
{
    bool more = false;
    {
        std::unique_lock lock(m_mutex);
        m_busy = false;
        more = !m_items.isEmpty();
    }
    if (more)
        startTimer();
}

template <typename Notice>
bool NoticeQueue<Notice>::senderBusy() const
{
    std::unique_lock lock(m_mutex);
    return m_busy;
}

template <typename Notice>
void NoticeQueue<Notice>::startTimer()
{
    // The timer is fetched at every start, so a queue may exist before its timer does. With no
    // timer, nothing starts.
    QTimer *timer = m_timer ? m_timer() : nullptr;
    if (!timer)
        return;
    // The timer belongs to the user-interface thread; a sender thread asks that thread to start it.
    if (timer->thread() == QThread::currentThread()) {
        if (!timer->isActive())
            timer->start();
        return;
    }
    postToUiThread([timer = QPointer<QTimer>(timer)] {
        if (timer && !timer->isActive())
            timer->start();
    });
}

// These explicit instantiations are needed because the member definitions exist only in this file.
template class NoticeQueue<MailNotice>;
template class NoticeQueue<ClientMailNotice>;

ExecutorMailQueue &MailQueue()
{
    // Never destroyed: a sender thread may still finish while the process ends.
    static auto *queue = new ExecutorMailQueue([] { return mainTimers().emailT; });
    return *queue;
}

RequesterMailQueue &ClientMailQueue()
{
    static auto *queue = new RequesterMailQueue([] { return mainTimers().emailT_CLIENT; });
    return *queue;
}

} // namespace bw
