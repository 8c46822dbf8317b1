#include "requests/LiveChanges.h"

#include "data/DbError.h"
#include "data/FbConnection.h"

#include <QThread>
#include <QUuid>

#include <algorithm>

namespace bw {

namespace {

const char *const kTrigger = "BW_SERVER_ALL_CHANGED";

QString insertChange(const char *id, const char *kind)
{
    return QStringLiteral("INSERT INTO BW_CHANGES (SEQ, ID, KIND, WHO, CHANGED_AT) VALUES (NEXT VALUE FOR BW_CHANGE_SEQ, "
                          "%1, %2, :WHO, CURRENT_TIMESTAMP); ")
        .arg(QLatin1String(id), QLatin1String(kind));
}

QString triggerSql()
{
    // Whatever goes wrong in here (the log locked, full, broken) stays in here: the writer's own change
    // goes on as if the trigger were not there.
    return QStringLiteral("CREATE TRIGGER %1 FOR SERVER_ALL ACTIVE AFTER INSERT OR UPDATE OR DELETE POSITION 32000 AS "
                          "DECLARE WHO VARCHAR(20); "
                          "BEGIN "
                          "  BEGIN "
                          "    WHO = RDB$GET_CONTEXT('USER_TRANSACTION', 'BW_MEMBER'); "
                          "    IF (DELETING) THEN BEGIN %2 END "
                          "    ELSE BEGIN "
                          "      %3"
                          "      IF (UPDATING AND OLD.ID IS DISTINCT FROM NEW.ID) THEN BEGIN %4 END "
                          "    END "
                          "    POST_EVENT 'BW_CHANGE'; "
                          "    WHEN ANY DO BEGIN END "
                          "  END "
                          "END")
        .arg(QLatin1String(kTrigger), insertChange("OLD.ID", "'D'"),
             insertChange("NEW.ID", "IIF(INSERTING, 'I', 'U')"), insertChange("OLD.ID", "'D'"));
}

bool exists(FbConnection &conn, const QString &sql)
{
    return !conn.select(sql).empty();
}

bool hasRelation(FbConnection &conn, const char *name)
{
    return exists(conn, QStringLiteral("SELECT 1 FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = '%1'").arg(QLatin1String(name)));
}

bool hasTrigger(FbConnection &conn)
{
    return exists(conn, QStringLiteral("SELECT 1 FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME = '%1' "
                                       "AND COALESCE(RDB$TRIGGER_INACTIVE, 0) = 0").arg(QLatin1String(kTrigger)));
}

// The trigger writes the log with rights of its own: a writer whose login may write SERVER_ALL and nothing
// else (the client program at a site with logins of its own) is never refused because of the log. The
// engine checks these rights before the trigger runs, so its error handler could not catch their lack.
QStringList triggerGrantStatements()
{
    return {QStringLiteral("GRANT INSERT ON BW_CHANGES TO TRIGGER %1").arg(QLatin1String(kTrigger)),
            QStringLiteral("GRANT USAGE ON SEQUENCE BW_CHANGE_SEQ TO TRIGGER %1").arg(QLatin1String(kTrigger))};
}

bool hasTriggerGrants(FbConnection &conn)
{
    const auto rows = conn.select(
        QStringLiteral("SELECT COUNT(*) FROM RDB$USER_PRIVILEGES WHERE RDB$USER = '%1' AND RDB$USER_TYPE = 2 AND "
                       "((RDB$RELATION_NAME = 'BW_CHANGES' AND RDB$PRIVILEGE = 'I') OR "
                       "(RDB$RELATION_NAME = 'BW_CHANGE_SEQ' AND RDB$PRIVILEGE = 'G'))")
            .arg(QLatin1String(kTrigger)));
    return !rows.empty() && rows.front().front().toInt() >= 2;
}

// A log made before its trigger had rights of its own gets them (by a console whose login may grant them;
// others leave it for the next).
void grantTriggerRights(FbConnection &conn)
{
    if (hasTriggerGrants(conn))
        return;
    try {
        conn.transact([&](FbConnection::Transaction &tra) {
            for (const QString &grant : triggerGrantStatements())
                conn.execute(tra, grant);
        });
    } catch (const DbError &e) {
        if (e.kind() == DbError::Kind::ConnectionLost || e.kind() == DbError::Kind::NotOpen ||
            e.kind() == DbError::Kind::Cancelled)
            throw;
    }
}

} // namespace

QStringList liveTableStatements()
{
    return QStringList{
               QStringLiteral("CREATE SEQUENCE BW_CHANGE_SEQ"),
               QStringLiteral(
                   "CREATE TABLE BW_CHANGES (SEQ BIGINT NOT NULL PRIMARY KEY, ID INTEGER NOT NULL, KIND CHAR(1), "
                   "WHO VARCHAR(20), CHANGED_AT TIMESTAMP)"),
               QStringLiteral(
                   "CREATE TABLE BW_PRESENCE (CONSOLE VARCHAR(40) NOT NULL PRIMARY KEY, USER_ID INTEGER, "
                   "USER_NAME VARCHAR(250), REQUEST_ID INTEGER, SINCE TIMESTAMP, EDITING SMALLINT, SEEN TIMESTAMP)"),
               QStringLiteral("CREATE INDEX BW_PRESENCE_REQUEST ON BW_PRESENCE (REQUEST_ID)"),
               triggerSql(),
           } +
           triggerGrantStatements();
}

QString nameWriterSql()
{
    return QStringLiteral("EXECUTE BLOCK (N INTEGER = ?) AS DECLARE X INTEGER; "
                          "BEGIN X = RDB$SET_CONTEXT('USER_TRANSACTION', 'BW_MEMBER', :N); END");
}

bool hasLiveTables(FbConnection &conn)
{
    return hasRelation(conn, "BW_CHANGES") && hasRelation(conn, "BW_PRESENCE") && hasTrigger(conn);
}

bool ensureLiveTables(FbConnection &conn)
{
    const QStringList statements = liveTableStatements();
    // The sequence goes first, alone: the console that adds it adds the rest, and a console meeting it
    // (another one adding it at the same moment) waits for the rest to appear rather than adding the same
    // objects at once, which the engine would sort out only by its deadlock time-out.
    auto waitForOthers = [&conn] {
        for (int i = 0; i < 50; ++i) {
            if (hasLiveTables(conn)) {
                grantTriggerRights(conn);
                return true;
            }
            QThread::msleep(100);
        }
        return false;
    };
    for (int attempt = 0; attempt < 3; ++attempt) {
        try {
            if (hasLiveTables(conn)) {
                grantTriggerRights(conn);
                return true;
            }
            if (!exists(conn, QStringLiteral("SELECT 1 FROM RDB$GENERATORS WHERE RDB$GENERATOR_NAME = 'BW_CHANGE_SEQ'"))) {
                try {
                    // Without waiting: a console adding it at the same moment holds the name until it commits.
                    FbConnection::Transaction tra(conn, false, FbConnection::Transaction::Isolation::NoWait);
                    conn.execute(tra, statements.at(0));
                    tra.commit();
                } catch (const DbError &e) {
                    if (e.kind() != DbError::Kind::Database && e.kind() != DbError::Kind::KeyViolation &&
                        e.kind() != DbError::Kind::UpdateConflict)
                        throw;
                    if (waitForOthers())
                        return true;
                    continue;
                }
            } else if (attempt == 0 && waitForOthers()) {
                return true;
            }
            if (!hasRelation(conn, "BW_CHANGES")) {
                conn.transact([&](FbConnection::Transaction &tra) {
                    for (int i = 1; i < 4; ++i)
                        conn.execute(tra, statements.at(i));
                });
            }
            // The trigger apart: it names the log, which must be committed first. Its rights come with it,
            // in the same transaction, so that no writer meets the trigger without them.
            if (!hasTrigger(conn)) {
                conn.transact([&](FbConnection::Transaction &tra) {
                    for (int i = 4; i < statements.size(); ++i)
                        conn.execute(tra, statements.at(i));
                });
            }
            grantTriggerRights(conn);
            return hasLiveTables(conn);
        } catch (const DbError &e) {
            if (e.kind() == DbError::Kind::ConnectionLost || e.kind() == DbError::Kind::NotOpen ||
                e.kind() == DbError::Kind::Cancelled)
                return false;
        }
        QThread::msleep(50 * (attempt + 1));
    }
    return false;
}

void ChangeFeed::start(FbConnection &conn)
{
    const auto rows = conn.select(QStringLiteral("SELECT GEN_ID(BW_CHANGE_SEQ, 0) FROM RDB$DATABASE"));
    m_watermark = std::max<qint64>(0, rows.front().front().toLongLong() - kStartBack);
    m_seen.clear();
    m_late.clear();
    m_gapSince = -1;
    m_polledAt = -1;
    m_started = true;
}

// After the newest change now (the caller compares the whole list, which covers everything before).
void ChangeFeed::restart(FbConnection &conn)
{
    const auto rows = conn.select(QStringLiteral("SELECT GEN_ID(BW_CHANGE_SEQ, 0) FROM RDB$DATABASE"));
    m_watermark = std::max<qint64>(0, rows.front().front().toLongLong());
    m_seen.clear();
    m_late.clear();
    m_gapSince = -1;
    m_started = true;
}

std::vector<RequestChange> ChangeFeed::poll(FbConnection &conn, qint64 nowMs, bool *wholeList)
{
    if (wholeList)
        *wholeList = false;
    std::vector<RequestChange> fresh;
    // Not looked at for longer than the log keeps its rows: what was trimmed unread is gone.
    if (m_polledAt >= 0 && nowMs - m_polledAt > kBehindMs) {
        if (wholeList)
            *wholeList = true;
        restart(conn);
        m_polledAt = nowMs;
        return fresh;
    }
    QString sql = QStringLiteral("SELECT FIRST %1 SEQ, ID, KIND, WHO, CHANGED_AT FROM BW_CHANGES WHERE SEQ > ?")
                      .arg(kMaxBatch + 1);
    QVariantList params{m_watermark};
    if (!m_late.empty()) {
        QStringList marks;
        for (const auto &late : m_late) {
            marks << QStringLiteral("?");
            params << late.first;
        }
        sql += QStringLiteral(" OR SEQ IN (%1)").arg(marks.join(u','));
    }
    const auto rows = conn.select(sql + QStringLiteral(" ORDER BY SEQ"), params);
    if (int(rows.size()) > kMaxBatch) {
        // A bulk change: the caller reads everything; the feed goes on after the newest change now.
        if (wholeList)
            *wholeList = true;
        restart(conn);
        m_polledAt = nowMs;
        return fresh;
    }
    for (const QVariantList &r : rows) {
        const qint64 seq = r.at(0).toLongLong();
        if (seq <= m_watermark) {
            if (m_late.erase(seq) == 0)
                continue;
        } else if (!m_seen.insert(seq).second) {
            continue;
        }
        RequestChange c;
        c.seq = seq;
        c.id = r.at(1).toInt();
        const QString kind = r.at(2).toString();
        c.kind = kind.isEmpty() ? 'U' : char(kind.at(0).toLatin1());
        c.writer = r.at(3).toString().trimmed().toInt();
        c.at = r.at(4).toDateTime();
        fresh.push_back(std::move(c));
    }
    // Up to the first number still missing. One missing for long is looked for beside the newer ones from
    // then on (a transaction held open commits it later; a rolled-back one never does).
    for (;;) {
        while (!m_seen.empty() && *m_seen.begin() == m_watermark + 1) {
            m_seen.erase(m_seen.begin());
            ++m_watermark;
        }
        if (m_seen.empty()) {
            m_gapSince = -1;
            break;
        }
        if (m_gapSince < 0) {
            m_gapSince = nowMs;
            break;
        }
        if (nowMs - m_gapSince < kGapWaitMs)
            break;
        for (qint64 missing = m_watermark + 1; missing < *m_seen.begin(); ++missing)
            m_late.emplace(missing, nowMs);
        m_watermark = *m_seen.begin() - 1;
        m_gapSince = nowMs;
    }
    // Given up on for good (or too many to look for): the list is compared as a whole, which finds a change
    // that was missed whatever became of its number.
    bool compare = int(m_late.size()) > kMaxLate;
    for (auto it = m_late.begin(); it != m_late.end();) {
        if (compare || nowMs - it->second >= kLateWaitMs) {
            compare = true;
            it = m_late.erase(it);
        } else {
            ++it;
        }
    }
    if (compare && wholeList)
        *wholeList = true;
    m_polledAt = nowMs;
    return fresh;
}

void ChangeFeed::trim(FbConnection &conn)
{
    try {
        conn.execute(QStringLiteral("DELETE FROM BW_CHANGES WHERE CHANGED_AT < DATEADD(MINUTE, -10, CURRENT_TIMESTAMP)"));
        conn.execute(QStringLiteral("DELETE FROM BW_PRESENCE WHERE SEEN < DATEADD(HOUR, -1, CURRENT_TIMESTAMP)"));
    } catch (const DbError &e) {
        // Another console trims the same rows: theirs counts.
        if (e.kind() != DbError::Kind::UpdateConflict && e.kind() != DbError::Kind::Database)
            throw;
    }
}

Presence::Presence()
    : m_console(QUuid::createUuid().toString(QUuid::WithoutBraces))
{
}

void Presence::set(FbConnection &conn, int userId, const QString &name, int requestId, bool editing)
{
    if (requestId == 0) {
        leave(conn);
        return;
    }
    conn.transact([&](FbConnection::Transaction &tra) {
        const quint64 updated = conn.execute(
            tra,
            QStringLiteral("UPDATE BW_PRESENCE SET SINCE = IIF(REQUEST_ID = ?, SINCE, CURRENT_TIMESTAMP), "
                           "REQUEST_ID = ?, USER_ID = ?, USER_NAME = ?, EDITING = ?, SEEN = CURRENT_TIMESTAMP "
                           "WHERE CONSOLE = ?"),
            {requestId, requestId, userId, name, editing ? 1 : 0, m_console});
        if (updated == 0) {
            conn.execute(tra,
                         QStringLiteral("INSERT INTO BW_PRESENCE (CONSOLE, USER_ID, USER_NAME, REQUEST_ID, SINCE, "
                                        "EDITING, SEEN) VALUES (?, ?, ?, ?, CURRENT_TIMESTAMP, ?, CURRENT_TIMESTAMP)"),
                         {m_console, userId, name, requestId, editing ? 1 : 0});
        }
    });
    m_request = requestId;
}

void Presence::leave(FbConnection &conn)
{
    conn.execute(QStringLiteral("DELETE FROM BW_PRESENCE WHERE CONSOLE = ?"), {m_console});
    m_request = 0;
}

std::vector<PresenceEntry> Presence::others(FbConnection &conn, int requestId) const
{
    std::vector<PresenceEntry> found;
    if (requestId == 0)
        return found;
    const auto rows = conn.select(
        QStringLiteral("SELECT USER_NAME, USER_ID, SINCE, EDITING FROM BW_PRESENCE WHERE REQUEST_ID = ? "
                       "AND CONSOLE <> ? AND SEEN > DATEADD(SECOND, %1, CURRENT_TIMESTAMP) ORDER BY SINCE")
            .arg(-kExpireSeconds),
        {requestId, m_console});
    for (const QVariantList &r : rows) {
        PresenceEntry e;
        e.name = r.at(0).toString();
        e.userId = r.at(1).toInt();
        e.since = r.at(2).toDateTime();
        e.editing = r.at(3).toInt() != 0;
        found.push_back(std::move(e));
    }
    return found;
}

} // namespace bw
