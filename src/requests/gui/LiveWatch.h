#pragma once

#include "requests/LiveChanges.h"
#include "requests/RequestListStore.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

namespace bw {

class FbConnection;

// What the workspace learns from the database while it is open, on a connection of its own so that the
// windows never wait for it: the requests others changed (read by key, handed over with their rows) and
// who else shows the request selected here. It also tells the others what this console shows.
class LiveWatch final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LiveWatch)

public:
    struct Shown
    {
        int requestId = 0;
        bool editing = false;
    };
    struct Changes
    {
        std::vector<RequestChange> changes;
        std::vector<int> ids;      // the changed requests, once each
        const RequestListStore *rows = nullptr; // their rows as they are now (deleted ones absent)
        bool tooMany = false; // compare the whole list instead (a bulk change, a change possibly missed)
    };

    explicit LiveWatch(QObject *parent = nullptr);
    ~LiveWatch() override;

    static constexpr int kIntervalMs = 1000;

    // Starts watching this database as this member; stop() says goodbye to the others.
    void start(const QString &database, int userId, const QString &name);
    void stop();
    bool running() const { return m_timer.isActive(); }
    // Whether a look at the database is under way (tests wait for it to end).
    bool busy() const { return m_pending > 0; }
    // Looks now rather than at the next tick.
    void lookNow() { tick(); }
    // The end of the application: the connection closed and its thread ended (nothing is looked at after).
    void endConnection();
    // Runs fn on the watch's connection (the watched database, opened if need be) between two looks, then
    // then on the windows' thread with what fn threw (null when nothing). False, and nothing run, while the
    // watch is not running.
    bool runBeside(std::function<void(FbConnection &)> fn, std::function<void(std::exception_ptr)> then);
    // Whether what others change reaches the list through the change log: running on a database that has
    // it, with a look that succeeded a moment ago. The list then needs no whole check after a save.
    bool covering() const;
    static constexpr qint64 kCoveringForMs = 5000;
    // False when the database does not allow the change log (the workspace then checks the whole list).
    bool available() const { return m_available; }

    // Asked before each look: what the workspace shows now.
    std::function<Shown()> shown;
    // On the windows' thread, with what others changed; true once the list has taken it. False (the list is
    // busy): the same changes come again with the next look, the feed stays where it was.
    std::function<bool(Changes &)> changed;
    // On the windows' thread, with who else shows the request (empty: nobody).
    std::function<void(int requestId, const std::vector<PresenceEntry> &)> presence;
    // The log could not be added to this database (once per start).
    std::function<void()> unavailable;

private:
    struct Job;
    void tick();

    std::unique_ptr<FbConnection> m_conn;
    ChangeFeed m_feed;         // the windows' thread's: a look polls a copy, which replaces it once taken
    RequestListStore m_reader; // the connection's thread's: keeps the column layout between looks
    Presence m_presence;       // the connection's thread's, one job at a time
    QTimer m_timer;
    QElapsedTimer m_clock;
    std::shared_ptr<std::atomic<bool>> m_ended = std::make_shared<std::atomic<bool>>(false);
    int m_pending = 0; // looks and goodbyes queued on the connection's thread
    bool m_available = true;
    bool m_checked = false;
    QString m_database;
    int m_userId = 0;
    QString m_name;
    Shown m_sent{-1, false};
    qint64 m_renewedAt = -1;
    qint64 m_trimmedAt = -1;
    qint64 m_lookedAt = -1; // the last look that succeeded
};

} // namespace bw
