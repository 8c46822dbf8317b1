/*
 * Files a client request into SERVER_ALL and tells the executor's inbox table about it, retrying
 * when concurrent filers pick the same next ID. fileRequest loops over fileRequestOnce. Each
 * attempt opens a transaction, checks that the executor exists in USERS, takes MAX(ID)+1, inserts
 * the row built from the request, adds the inbox row through InboxWriter and commits. InboxWriter
 * caches a prepared insert and the next inbox ID per table.
 */
#include "data/ClientRequests.h"

#include "data/RequestRows.h"

#include <QRandomGenerator>
#include <QThread>

#include <memory>

namespace bw {

namespace filing {

// The placeholders are bound by position from row.params(), so the column order here and that list
// must agree.
const QString kInsertRequest = QStringLiteral(
    "INSERT INTO SERVER_ALL (ID, ID_CLIENT, DATA, INTIME, CLIENT_GROUP, TROUBLE, TROUBLE_MORE, TROUBLE_WHEN, "
    "TROUBLE_MAX, CONTACT, \"IMP\", IMP_MORE, THISCOMP, OS, PROC, MEMORY, IPADR, EMAIL, CLIENT_AT, "
    "\"CURRENT_STATE\", TEXT_STATE, \"ADMIN\", CURRENT_INFO, CTIME, ADMIN_TEXT, M_INFO) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");

const QString kAdminInbox = QStringLiteral("_ADMIN");

// An empty string becomes a null QVariant, so the column stores NULL rather than an empty text.
QVariant textOrNull(const QString &s)
{
    return s.isEmpty() ? QVariant() : QVariant(s);
}

// Receipt and save times are shown to the second; the stored moment matches what is shown.
QDateTime wholeSeconds(const QDateTime &t)
{
    // Drops the milliseconds: 14:07:33.812 becomes 14:07:33.
    return QDateTime(t.date(), QTime(t.time().hour(), t.time().minute(), t.time().second()));
}

QString inboxTableName(int userId)
{
    // userId 0 gives "_ADMIN"; 17 gives "17".
    return userId == 0 ? kAdminInbox : QString::number(userId);
}

void InboxWriter::add(int userId, int requestId)
{
    const QString table = inboxTableName(userId);
    auto it = m_tables.find(table);
    // The first add to a table prepares its insert and reads MAX(ID) once; later adds through the
    // same writer count on locally. With a table maximum of 5, the first gets 6 and the second 7.
    if (it == m_tables.end()) {
        Table t;
        t.insert = std::make_unique<PreparedStatement>(
            m_conn, m_tra, QStringLiteral("INSERT INTO %1 (ID, IN_ID) VALUES (?, ?)").arg(quoteIdentifier(table)));
        t.nextId = selectValue(m_conn, m_tra,
                               QStringLiteral("SELECT COALESCE(MAX(ID), 0) FROM %1").arg(quoteIdentifier(table)))
                       .toInt() +
                   1;
        it = m_tables.emplace(table, std::move(t)).first;
    }
    it->second.insert->execute({it->second.nextId++, requestId});
}

} // namespace filing

using namespace filing;

QString intimeText(const QDateTime &when)
{
    return when.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
}

QString ctimeText(const QDateTime &when)
{
    return when.toString(QStringLiteral("dd.MM.yyyy, hh:mm:ss"));
}

namespace {

int fileRequestOnce(FbConnection &conn, const NewRequest &r)
{
    FbConnection::Transaction tra(conn, false);
    // Executor 0 means nobody, so the USERS check is skipped and the inbox row goes to _ADMIN.
    if (r.executor != 0) {
        const QVariant known =
            selectValue(conn, tra, QStringLiteral("SELECT COUNT(*) FROM USERS WHERE USER_ID = ?"), {r.executor});
        if (known.toInt() == 0)
            throw DbError(QStringLiteral("No staff member has USER_ID %1").arg(r.executor));
    }
    // An empty SERVER_ALL gives ID 1.
    const int id = selectValue(conn, tra, QStringLiteral("SELECT COALESCE(MAX(ID), 0) FROM SERVER_ALL")).toInt() + 1;

    RequestRow row;
    row.id = id;
    row.idClient = r.idClient;
    row.data = wholeSeconds(r.received.isValid() ? r.received : QDateTime::currentDateTime());
    row.clientGroup = r.clientGroup;
    row.trouble = r.trouble;
    row.troubleMore = r.troubleMore;
    row.troubleWhen = r.troubleWhen;
    row.troubleMax = r.troubleMax;
    row.contact = r.contact;
    row.imp = r.importance;
    row.impMore = r.impMore;
    row.thisComp = r.thisComp;
    row.os = r.os;
    row.proc = r.proc;
    row.memory = r.memory;
    row.ip = r.ipAddress;
    row.email = r.email;
    row.attachment = r.attachment;
    row.state = 0;
    row.admin = r.executor;
    PreparedStatement(conn, tra, kInsertRequest).execute(row.params());

    // A missing inbox table of the executor fails the whole filing: a request nobody is told about
    // would wait unseen.
    InboxWriter inbox(conn, tra);
    inbox.add(r.executor, id);
    // The commit comes after both inserts, so the request row and its inbox row are committed
    // together.
    tra.commit();
    return id;
}

} // namespace

int fileRequest(FbConnection &conn, const NewRequest &r)
{
    // The next ID is the largest + 1, as the client program numbers requests: two filers at the same
    // moment pick the same one, and the later one meets the key of the earlier. It files again.
    constexpr int kAttempts = 50;
    for (int attempt = 1;; ++attempt) {
        try {
            return fileRequestOnce(conn, r);
        } catch (const DbError &e) {
            // Only a key violation or an update conflict counts as a collision. Any other error,
            // and the 50th collision, propagates at once.
            const bool collided =
                e.kind() == DbError::Kind::KeyViolation || e.kind() == DbError::Kind::UpdateConflict;
            if (!collided || attempt == kAttempts)
                throw;
            // Waits 1 to 20 ms at random, so filers that collided spread out before they read
            // MAX(ID) again.
            QThread::msleep(1 + QRandomGenerator::global()->bounded(20));
        }
    }
}

} // namespace bw
