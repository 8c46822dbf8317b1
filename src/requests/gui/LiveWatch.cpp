#include "requests/gui/LiveWatch.h"

#include "data/DbError.h"
#include "data/FbConnection.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <optional>

namespace bw {

namespace {

constexpr qint64 kTrimEveryMs = 5 * 60 * 1000;

// Looks under way on the connections' threads. A program that returns from main while one runs (the
// tests; the console itself ends at once then) gives it a moment to end before the program's static
// data goes away beneath it.
std::atomic<int> g_running{0};

struct Running
{
    Running() { ++g_running; }
    ~Running() { --g_running; }
};

std::vector<LiveWatch *> &watches()
{
    static std::vector<LiveWatch *> all;
    return all;
}

void letLooksEnd()
{
    QDeadlineTimer deadline(5000);
    while (g_running.load() > 0 && !deadline.hasExpired())
        QThread::msleep(5);
    // The watches' connections and their threads end with the application object, before the program's
    // static data goes (a watch of a window that lives to the end is never destroyed itself).
    if (g_running.load() == 0) {
        for (LiveWatch *w : watches())
            w->endConnection();
    }
}

// The watch's connection on this database, opened (again) if need be; on the connection's thread.
void openOn(FbConnection &conn, const QString &database)
{
    if (conn.isOpen() && conn.databaseString() != database)
        conn.close();
    if (!conn.isOpen())
        conn.open(database);
    else if (conn.isLost() && !conn.reopen())
        throw DbError(QStringLiteral("lost"), DbError::Kind::ConnectionLost);
}

} // namespace

struct LiveWatch::Job
{
    Changes changes;
    ChangeFeed feed;                        // the feed after this look
    std::optional<ChangeFeed> started;      // the feed as started by this look, before it polled
    std::unique_ptr<RequestListStore> rows; // the changed requests' rows, the job's own
    std::vector<PresenceEntry> others;
    bool presenceTold = false;
    bool checkedNow = false;
    bool available = true;
};

bool LiveWatch::covering() const
{
    return running() && m_checked && m_available && m_lookedAt >= 0 && m_clock.elapsed() - m_lookedAt <= kCoveringForMs;
}

LiveWatch::LiveWatch(QObject *parent)
    : QObject(parent)
    , m_conn(std::make_unique<FbConnection>())
{
    static const bool routineAdded = [] {
        qAddPostRoutine(letLooksEnd);
        return true;
    }();
    Q_UNUSED(routineAdded);
    watches().push_back(this);
    m_timer.setInterval(kIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &LiveWatch::tick);
    m_clock.start();
}

LiveWatch::~LiveWatch()
{
    auto &all = watches();
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
    // A look that does not come back (a server that stopped answering) keeps its thread and connection:
    // the program does not wait for it.
    if (m_pending > 0)
        (void)m_conn.release();
}

void LiveWatch::endConnection()
{
    m_timer.stop();
    *m_ended = true; // a look still queued does nothing
    m_conn.reset();
    m_pending = 0;
}

void LiveWatch::start(const QString &database, int userId, const QString &name)
{
    if (!m_conn)
        return; // the application has ended
    // The feed starts anew: the list was just read whole.
    m_checked = false;
    m_available = true;
    m_database = database;
    m_userId = userId;
    m_name = name;
    m_sent = Shown{-1, false};
    m_timer.start();
    tick();
}

void LiveWatch::stop()
{
    m_timer.stop();
    if (!m_conn)
        return;
    // Goodbye to the others, and the connection closed: a console whose workspace is closed holds no
    // attachment of its own for it.
    const bool shown = m_sent.requestId > 0 && m_available;
    m_sent = Shown{-1, false};
    FbConnection *conn = m_conn.get();
    Presence *mine = &m_presence;
    ++m_pending;
    conn->post(
        [conn, mine, shown, ended = m_ended] {
            const Running running;
            if (*ended || !conn->isOpen())
                return;
            if (shown && !conn->isLost()) {
                try {
                    mine->leave(*conn);
                } catch (const DbError &) {
                    // the row ages out by itself
                }
            }
            conn->close();
        },
        this, [this](std::exception_ptr) { --m_pending; });
}

bool LiveWatch::runBeside(std::function<void(FbConnection &)> fn, std::function<void(std::exception_ptr)> then)
{
    if (!m_conn || !running() || m_database.isEmpty())
        return false;
    FbConnection *conn = m_conn.get();
    ++m_pending;
    conn->post(
        [conn, fn = std::move(fn), database = m_database, ended = m_ended] {
            const Running running;
            if (*ended)
                throw DbError(QStringLiteral("ended"), DbError::Kind::ConnectionLost);
            openOn(*conn, database);
            fn(*conn);
        },
        this, [this, then = std::move(then)](std::exception_ptr e) {
            --m_pending;
            then(e);
        });
    return true;
}

void LiveWatch::tick()
{
    if (!m_conn || m_pending > 0 || m_database.isEmpty() || (m_checked && !m_available))
        return;
    const Shown now = shown ? shown() : Shown{};
    const qint64 t = m_clock.elapsed();
    const bool tellOthers = now.requestId != m_sent.requestId || now.editing != m_sent.editing ||
                            (now.requestId > 0 && t - m_renewedAt >= Presence::kRenewSeconds * 1000);
    const bool trim = m_trimmedAt < 0 || t - m_trimmedAt >= kTrimEveryMs;
    auto job = std::make_shared<Job>();
    job->feed = m_feed; // polled as a copy: the feed moves on only once the list has taken the changes
    FbConnection *conn = m_conn.get();
    RequestListStore *reader = &m_reader;
    Presence *mine = &m_presence;
    const bool checked = m_checked;
    const QString database = m_database;
    const int userId = m_userId;
    const QString name = m_name;
    // A clock that goes on while the computer sleeps: a feed asleep for longer than the log keeps its rows
    // compares the whole list.
    const qint64 wall = QDateTime::currentMSecsSinceEpoch();
    ++m_pending;
    conn->post(
        [=, ended = m_ended] {
            const Running running;
            if (*ended)
                return;
            openOn(*conn, database);
            if (!checked) {
                job->checkedNow = true;
                job->available = ensureLiveTables(*conn);
                if (!job->available)
                    return;
                job->feed.start(*conn);
                job->started = job->feed;
            }
            job->changes.changes = job->feed.poll(*conn, wall, &job->changes.tooMany);
            for (const RequestChange &c : job->changes.changes)
                job->changes.ids.push_back(c.id);
            std::sort(job->changes.ids.begin(), job->changes.ids.end());
            job->changes.ids.erase(std::unique(job->changes.ids.begin(), job->changes.ids.end()),
                                   job->changes.ids.end());
            // The reader keeps the column layout it read once: a look reads only the changed rows, into a
            // store of the job's own that the windows' thread takes over.
            if (!job->changes.ids.empty()) {
                reader->readIds(*conn, job->changes.ids);
                job->rows = std::make_unique<RequestListStore>();
                reader->moveRowsTo(*job->rows);
                job->changes.rows = job->rows.get();
            }
            // What the others are told and shown may fail on its own: the changes read above still count.
            try {
                if (tellOthers) {
                    mine->set(*conn, userId, name, now.requestId, now.editing);
                    job->presenceTold = true;
                }
                if (now.requestId > 0)
                    job->others = mine->others(*conn, now.requestId);
                if (trim)
                    ChangeFeed::trim(*conn);
            } catch (const DbError &) {
                // the next look tells and asks again
            }
        },
        this,
        [this, job, now, t, trim](std::exception_ptr e) {
            --m_pending;
            if (job->checkedNow && !e) {
                m_checked = true;
                m_available = job->available;
                if (!m_available) {
                    if (unavailable)
                        unavailable();
                    return;
                }
            }
            if (e)
                return; // tried again at the next tick, on a connection opened again if need be
            if (job->presenceTold) {
                m_sent = now;
                m_renewedAt = t;
            }
            if (trim)
                m_trimmedAt = t;
            if (!m_timer.isActive())
                return; // stopped meanwhile: the feed starts anew with the next start
            const bool brought = !job->changes.ids.empty() || job->changes.tooMany;
            if (brought && changed && !changed(job->changes)) {
                // The list is busy: the same changes come with the next look.
                if (job->started)
                    m_feed = std::move(*job->started);
                return;
            }
            m_feed = std::move(job->feed);
            m_lookedAt = t;
            if (presence)
                presence(now.requestId, job->others);
        });
}

} // namespace bw
