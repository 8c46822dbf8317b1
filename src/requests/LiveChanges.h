#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <map>
#include <set>
#include <vector>

namespace bw {

class FbConnection;

// What consoles add beside SERVER_ALL to learn of each other's work without reading the whole table:
//  - BW_CHANGES, a log of changed request IDs, filled by a trigger on SERVER_ALL (every insert, update and
//    delete, whoever makes it: the client program, a console of any age, an SQL client). The trigger
//    swallows its own errors, so nothing a writer does can fail because of the log, and it posts the event
//    "BW_CHANGE". Rows are numbered by the sequence BW_CHANGE_SEQ and name the attachment that made them.
//  - BW_PRESENCE, one row per console showing a request in its workspace (who, which, since when, whether
//    typing), kept fresh while it shows it. Nothing else reads or writes it.
// Created on first use, like the arrival index. Returns whether both are there now; false leaves the
// database as it was (a database that does not allow the addition: the console then checks the whole
// list as before).
bool ensureLiveTables(FbConnection &conn);
// Whether the change log and its trigger are there (no attempt to create them).
bool hasLiveTables(FbConnection &conn);
// The objects as created (tests remove or lock them to see that writers go on).
QStringList liveTableStatements();
// Names the member (USER_ID) for the changes of SERVER_ALL in this transaction (the log's writer): a console
// runs it in each of its write transactions. Harmless without the log.
QString nameWriterSql();

// A change of SERVER_ALL as the log holds it.
struct RequestChange
{
    qint64 seq = 0;
    int id = 0;
    char kind = 'U';         // 'I' insert, 'U' update, 'D' delete
    int writer = 0;          // USER_ID of the member a console named for the write; 0 for other writers
    QDateTime at;            // server time of the change
};

// Reads the log from where it left off, each change once. Changes are numbered when they are made but
// become visible when their transaction commits, so a number may show up after higher ones: a missing
// number holds the feed back for kGapWaitMs, and is then looked for beside the newer ones for kLateWaitMs
// more (a transaction held open); one that never appears was rolled back. The feed is a value: a look polls
// a copy, and the copy replaces the feed only once the list has taken what it brought.
class ChangeFeed final
{
public:
    static constexpr qint64 kGapWaitMs = 30000;
    static constexpr qint64 kLateWaitMs = 9 * 60 * 1000;
    // Numbers looked for beside the newer ones at most; more than that: the whole list is compared instead.
    static constexpr int kMaxLate = 200;
    // The log keeps ten minutes (trim()): a feed not polled for longer may have missed trimmed changes.
    static constexpr qint64 kBehindMs = 9 * 60 * 1000;
    // More changes than this at once (a bulk update): the caller reads the whole list instead.
    static constexpr int kMaxBatch = 2000;
    // Starts a little before the newest change, so that the changes of transactions still open now are
    // not missed (reading a request again that did not change costs one read by key).
    static constexpr qint64 kStartBack = 100;

    // Where reading starts; throws DbError.
    void start(FbConnection &conn);
    bool started() const { return m_started; }
    // The changes committed since the last call, oldest first, each once. wholeList: the caller is to
    // compare its whole list with the database (a bulk change of more than kMaxBatch, a number given up on
    // for good, a feed that fell behind the trim); the feed goes on after the newest change then. nowMs: a
    // clock in milliseconds that goes on while the computer sleeps.
    std::vector<RequestChange> poll(FbConnection &conn, qint64 nowMs, bool *wholeList = nullptr);
    // Removes log rows older than ten minutes (any console may; two at once are fine).
    static void trim(FbConnection &conn);
    // Numbers given up on for now and still looked for (tests).
    int lateCount() const { return int(m_late.size()); }

private:
    void restart(FbConnection &conn);

    bool m_started = false;
    qint64 m_watermark = 0;     // every number up to here was seen or is looked for among the late ones
    std::set<qint64> m_seen;    // numbers above the watermark seen already
    qint64 m_gapSince = -1;     // when the lowest missing number was first missed
    std::map<qint64, qint64> m_late; // numbers below the watermark not seen yet, with when they were given up
    qint64 m_polledAt = -1;          // the last poll
};

// Who else shows a request in the workspace.
struct PresenceEntry
{
    QString name;
    int userId = 0;
    QDateTime since;      // server time the console selected the request
    bool editing = false; // a field changed and not saved yet
};

// This console's row in BW_PRESENCE. Rows not renewed for kExpireSeconds are ignored (a console that
// ended without saying so), and removed by whoever sees them after an hour.
class Presence final
{
public:
    static constexpr int kExpireSeconds = 45;
    static constexpr int kRenewSeconds = 15;

    Presence();
    const QString &consoleId() const { return m_console; }

    // Shows the request (0: none, the row is removed) with the editing mark; the start time is kept while
    // the request stays the same. Renews the row either way. Throws DbError.
    void set(FbConnection &conn, int userId, const QString &name, int requestId, bool editing);
    // Removes this console's row.
    void leave(FbConnection &conn);
    // The others showing the request, oldest first.
    std::vector<PresenceEntry> others(FbConnection &conn, int requestId) const;

private:
    QString m_console;
    int m_request = 0;
};

} // namespace bw
