#include "data/FbConnection.h"

#include "data/Codepage.h"
#include "data/DbWorker.h"
#include "data/FbApi.h"
#include "base/Catalogue.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <QThread>
#include <QTime>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace Firebird;

namespace bw {

namespace fb {

IMaster *master()
{
    static IMaster *m = fb_get_master_interface();
    return m;
}

IUtil *util()
{
    static IUtil *u = master()->getUtilInterface();
    return u;
}

namespace {
// Set when a call of this thread met a lost connection: what is left of that call (statements, the
// transaction) is released without asking the server, which may never answer.
thread_local bool t_connectionLost = false;
} // namespace

// The connection whose call runs on this thread (innermost).
thread_local FbConnection *t_current = nullptr;

bool connectionLostOnThisThread()
{
    return t_connectionLost;
}

void forgetLostConnectionOnThisThread()
{
    t_connectionLost = false;
}

void rethrow(const FbException &e)
{
    char buf[2048];
    util()->formatStatus(buf, sizeof buf, e.getStatus());
    const DbError::Kind kind = errorKind(e.getStatus());
    if (kind == DbError::Kind::ConnectionLost) {
        t_connectionLost = true;
        // Whatever the client library still sends on the dead link (a rollback hidden in a release)
        // fails at once instead of waiting for an answer that never comes.
        if (t_current)
            t_current->shutDownLink();
    }
    if (kind == DbError::Kind::Cancelled)
        throw DbError(consoleText("Cancelled"), kind);
    throw DbError(QString::fromUtf8(buf).trimmed(), kind);
}

DbError::Kind errorKind(IStatus *status)
{
    // Every error code of the status vector counts: the engine often reports a lost connection or
    // an update conflict under a more general first code.
    const intptr_t *v = status->getErrors();
    DbError::Kind kind = DbError::Kind::Database;
    while (v && *v != isc_arg_end) {
        const intptr_t arg = v[0];
        const intptr_t value = v[1];
        v += arg == isc_arg_cstring ? 3 : 2;
        if (arg != isc_arg_gds)
            continue;
        switch (value) {
        case isc_network_error:
        case isc_net_read_err:
        case isc_net_write_err:
        case isc_net_connect_err:
        case isc_lost_db_connection:
        case isc_conn_lost:
        case isc_shutdown:
        case isc_att_shutdown:
        case isc_net_server_shutdown:
        case isc_bad_db_handle:
        case isc_unavailable:
            return DbError::Kind::ConnectionLost;
        case isc_update_conflict:
        case isc_deadlock:
            kind = DbError::Kind::UpdateConflict;
            break;
        case isc_cancelled:
            if (kind == DbError::Kind::Database)
                kind = DbError::Kind::Cancelled;
            break;
        case isc_unique_key_violation:
        case isc_no_dup:
            if (kind == DbError::Kind::Database)
                kind = DbError::Kind::KeyViolation;
            break;
        case isc_transliteration_failed:
            if (kind == DbError::Kind::Database)
                kind = DbError::Kind::Unencodable;
            break;
        default:
            break;
        }
    }
    return kind;
}

QDate isqlDateBase()
{
    return QDate(1858, 11, 17);
}

} // namespace fb

namespace {

const unsigned char kTpbWrite[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed, isc_tpb_rec_version,
                                   isc_tpb_wait};
const unsigned char kTpbRead[] = {isc_tpb_version3, isc_tpb_read, isc_tpb_read_committed, isc_tpb_rec_version,
                                  isc_tpb_wait};
const unsigned char kTpbSnapshot[] = {isc_tpb_version3, isc_tpb_read, isc_tpb_concurrency, isc_tpb_wait};

QByteArray dpbFor(ThrowStatusWrapper &st, bool create, const QString &defaultCharset)
{
    const std::unique_ptr<IXpbBuilder, void (*)(IXpbBuilder *)> dpb(
        fb::util()->getXpbBuilder(&st, IXpbBuilder::DPB, nullptr, 0), [](IXpbBuilder *b) { b->dispose(); });
    dpb->insertString(&st, isc_dpb_user_name, "SYSDBA");
    dpb->insertString(&st, isc_dpb_password, "plumbline");
    dpb->insertString(&st, isc_dpb_lc_ctype, "UTF8");
    dpb->insertInt(&st, isc_dpb_sql_dialect, 3);
    // A server that is switched off or does not answer fails the attach after this, not after minutes.
    dpb->insertInt(&st, isc_dpb_connect_timeout, FbConnection::kConnectTimeoutSeconds);
    if (create) {
        dpb->insertInt(&st, isc_dpb_page_size, 8192);
        if (!defaultCharset.isEmpty())
            dpb->insertString(&st, isc_dpb_set_db_charset, defaultCharset.toLatin1().constData());
    }
    return QByteArray(reinterpret_cast<const char *>(dpb->getBuffer(&st)), int(dpb->getBufferLength(&st)));
}

FieldKind kindOfSystemType(int fieldType)
{
    // RDB$FIELD_TYPE codes of the system tables.
    switch (fieldType) {
    case 7:  // SMALLINT
    case 8:  // INTEGER
    case 16: // BIGINT / NUMERIC
        return FieldKind::Integer;
    case 10: // FLOAT
    case 27: // DOUBLE
        return FieldKind::Float;
    case 14: // CHAR
    case 37: // VARCHAR
    case 40: // CSTRING
        return FieldKind::Text;
    case 261:
        return FieldKind::Blob;
    case 12:
        return FieldKind::Date;
    case 13:
        return FieldKind::Time;
    case 35:
        return FieldKind::Timestamp;
    case 23:
        return FieldKind::Boolean;
    default:
        return FieldKind::Other;
    }
}

void putBlob(ThrowStatusWrapper &st, IAttachment *att, ITransaction *tra, ISC_QUAD *id, const QByteArray &bytes)
{
    Released<IBlob> blob(att->createBlob(&st, tra, id, 0, nullptr));
    qsizetype pos = 0;
    while (pos < bytes.size()) {
        const unsigned chunk = unsigned(std::min<qsizetype>(bytes.size() - pos, 32000));
        blob->putSegment(&st, chunk, bytes.constData() + pos);
        pos += chunk;
    }
    blob->close(&st);
    blob.take(); // close() released it
}

ISC_DATE toIscDate(const QDate &d)
{
    return ISC_DATE(fb::isqlDateBase().daysTo(d));
}

ISC_TIME toIscTime(const QTime &t)
{
    return ISC_TIME(qint64(t.msecsSinceStartOfDay()) * 10);
}

} // namespace

QByteArray readBlobBytes(IAttachment *att, ITransaction *tra, const ISC_QUAD &id)
{
    ThrowStatusWrapper st(fb::master()->getStatus());
    QByteArray out;
    ISC_QUAD copy = id;
    try {
        Released<IBlob> blob(att->openBlob(&st, tra, &copy, 0, nullptr));
        char buf[32768];
        for (;;) {
            unsigned got = 0;
            const int rc = blob->getSegment(&st, sizeof buf, buf, &got);
            if (rc == IStatus::RESULT_OK || rc == IStatus::RESULT_SEGMENT)
                out.append(buf, got);
            else
                break;
        }
        blob->close(&st);
        blob.take(); // close() released it
    } catch (const FbException &e) {
        st.dispose();
        fb::rethrow(e);
    }
    st.dispose();
    return out;
}

namespace {

std::function<void()> &attachedHook()
{
    static std::function<void()> hook;
    return hook;
}

} // namespace

void setAttachedHook(std::function<void()> hook)
{
    attachedHook() = std::move(hook);
}

namespace {

// The TCP port a database string reaches ("host/port:path", "host:path" on 3050); 0 for a local file.
int serverPortOf(const QString &databaseString)
{
    static const QRegularExpression remote(QStringLiteral("^([^:/\\\\]{2,}|\\[[^\\]]+\\])(?:/(\\d+))?:"));
    const QRegularExpressionMatch m = remote.match(databaseString);
    if (!m.hasMatch())
        return 0;
    return m.captured(2).isEmpty() ? 3050 : m.captured(2).toInt();
}

std::vector<int> streamSocketsToPort(int port)
{
    std::vector<int> fds;
    DIR *dir = opendir("/proc/self/fd");
    if (!dir)
        return fds;
    while (const dirent *e = readdir(dir)) {
        const int fd = std::atoi(e->d_name);
        if (fd <= 2 || fd == dirfd(dir))
            continue;
        sockaddr_storage peer{};
        socklen_t len = sizeof peer;
        if (getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &len) != 0)
            continue;
        int peerPort = -1;
        if (peer.ss_family == AF_INET)
            peerPort = ntohs(reinterpret_cast<const sockaddr_in *>(&peer)->sin_port);
        else if (peer.ss_family == AF_INET6)
            peerPort = ntohs(reinterpret_cast<const sockaddr_in6 *>(&peer)->sin6_port);
        if (peerPort == port)
            fds.push_back(fd);
    }
    closedir(dir);
    return fds;
}

} // namespace

FbConnection::FbConnection() = default;

FbConnection::~FbConnection()
{
    // A call left running at the end of the program still uses the attachment: it is let go.
    if (!databaseCallLeftRunning())
        close();
}

void FbConnection::onWorker(const std::function<void()> &fn)
{
    const auto here = [this, &fn] {
        FbConnection *const outer = fb::t_current;
        fb::t_current = this;
        try {
            fn();
        } catch (...) {
            fb::t_current = outer;
            throw;
        }
        fb::t_current = outer;
    };
    // Only the user-interface thread hands its calls over; the worker's own calls and those of any other
    // thread run in place.
    const QCoreApplication *app = QCoreApplication::instance();
    if (!databaseCallsOffUiThread() || !app || QThread::currentThread() != app->thread()) {
        here();
        return;
    }
    if (!m_worker)
        m_worker = std::make_unique<DbWorker>();
    m_worker->run(here, [this](bool hard) { cancelRunning(hard); });
}

void FbConnection::shutDownLink() noexcept
{
    std::lock_guard lock(m_attLock);
    for (int fd : m_sockets)
        ::shutdown(fd, SHUT_RDWR);
}

void FbConnection::run(const std::function<void()> &fn)
{
    onWorker(fn);
}

void FbConnection::post(std::function<void()> fn, QObject *context, std::function<void(std::exception_ptr)> then)
{
    if (!m_worker)
        m_worker = std::make_unique<DbWorker>();
    m_worker->post(std::move(fn), context, std::move(then));
}

void FbConnection::cancelRunning(bool hard) noexcept
{
    std::lock_guard lock(m_attLock);
    if (!hard) {
        if (IAttachment *att = m_att.load()) {
            ThrowStatusWrapper st(fb::master()->getStatus());
            try {
                att->cancelOperation(&st, fb_cancel_raise);
            } catch (const FbException &) {
                // nothing running, or the server is not reached: the hard way follows
            }
            st.dispose();
        }
        return;
    }
    // The server does not answer at all: the link is broken off here, so that the waiting call fails
    // at once. The transaction it had open dies with the attachment on the server.
    m_brokenOff = true;
    for (int fd : m_sockets)
        ::shutdown(fd, SHUT_RDWR);
}

void FbConnection::open(const QString &databaseString)
{
    onWorker([&] { openHere(databaseString); });
}

void FbConnection::openHere(const QString &databaseString)
{
    closeHere();
    const int port = serverPortOf(databaseString);
    std::vector<int> before;
    if (port > 0)
        before = streamSocketsToPort(port);
    ThrowStatusWrapper st(fb::master()->getStatus());
    try {
        const QByteArray dpb = dpbFor(st, false, QString());
        Released<IProvider> prov(fb::master()->getDispatcher());
        IAttachment *att = prov->attachDatabase(&st, databaseString.toUtf8().constData(), unsigned(dpb.size()),
                                                reinterpret_cast<const unsigned char *>(dpb.constData()));
        std::lock_guard lock(m_attLock);
        m_att = att;
        m_database = databaseString;
        m_lost = false;
        m_dead = false;
        m_brokenOff = false;
        m_sockets.clear();
        if (port > 0) {
            for (int fd : streamSocketsToPort(port)) {
                if (std::find(before.begin(), before.end(), fd) == before.end())
                    m_sockets.push_back(fd);
            }
        }
    } catch (const FbException &e) {
        st.dispose();
        fb::rethrow(e);
    }
    st.dispose();
    if (attachedHook())
        attachedHook()();
}

void FbConnection::close() noexcept
{
    try {
        onWorker([this] { closeHere(); });
    } catch (...) {
        // the end of the program broke the wait off; the call was left running
    }
}

void FbConnection::closeHere() noexcept
{
    m_meta.clear();
    m_lost = false;
    IAttachment *att = nullptr;
    {
        std::lock_guard lock(m_attLock);
        att = m_att.exchange(nullptr);
        m_sockets.clear();
    }
    if (!att)
        return;
    // An attachment found dead is only released: the server may never answer a detach.
    if (!m_dead) {
        ThrowStatusWrapper st(fb::master()->getStatus());
        try {
            att->detach(&st);
            att = nullptr; // detach() released it
        } catch (const FbException &) {
            // a broken connection: nothing left to release on the server
        }
        st.dispose();
    }
    if (att)
        att->release();
    m_dead = false;
}

void FbConnection::createDatabase(const QString &databaseString, const QString &defaultCharset)
{
    ThrowStatusWrapper st(fb::master()->getStatus());
    try {
        const QByteArray dpb = dpbFor(st, true, defaultCharset);
        Released<IProvider> prov(fb::master()->getDispatcher());
        Released<IAttachment> att(prov->createDatabase(&st, databaseString.toUtf8().constData(),
                                                       unsigned(dpb.size()),
                                                       reinterpret_cast<const unsigned char *>(dpb.constData())));
        att->detach(&st);
        att.take(); // detach() released it
    } catch (const FbException &e) {
        st.dispose();
        fb::rethrow(e);
    }
    st.dispose();
}

IAttachment *FbConnection::attachment() const
{
    IAttachment *att = m_att.load();
    if (!att) {
        if (m_lost)
            throw DbError(connectionLostText(QString()), DbError::Kind::ConnectionLost);
        throw DbError(consoleText("NotConnected"), DbError::Kind::NotOpen);
    }
    if (m_dead)
        throw DbError(connectionLostText(QString()), DbError::Kind::ConnectionLost);
    return att;
}

QString connectionLostText(const QString &clientText)
{
    const QString own = consoleText("ConnectionLost");
    if (clientText.isEmpty() || clientText.startsWith(own))
        return clientText.isEmpty() ? own : clientText;
    return own + QStringLiteral("\n\n") + clientText;
}

bool FbConnection::reopen() noexcept
{
    bool ok = false;
    try {
        onWorker([&] { ok = reopenHere(); });
    } catch (...) {
    }
    return ok;
}

bool FbConnection::reopenHere() noexcept
{
    if (m_database.isEmpty())
        return false;
    const QString database = m_database;
    try {
        openHere(database);
        fb::forgetLostConnectionOnThisThread();
        return true;
    } catch (const DbError &) {
        m_database = database;
        m_lost = true;
        return false;
    }
}

void FbConnection::lost(const DbError &cause)
{
    // The attachment is dead; its handle only needs releasing.
    m_dead = true;
    closeHere();
    m_lost = true;
    if (onLost)
        onLost();
    throw DbError(connectionLostText(cause.kind() == DbError::Kind::ConnectionLost ? cause.text() : QString()),
                  DbError::Kind::ConnectionLost);
}

// A failed call: true when the connection was lost and has been opened again, so that the call may be
// repeated; false for any other error.
bool FbConnection::recover(const DbError &e)
{
    if (e.kind() != DbError::Kind::ConnectionLost || m_database.isEmpty())
        return false;
    m_dead = true;
    // A call the user broke off is not repeated on a new connection: it stays lost until the background
    // tries find the server again.
    if (m_brokenOff)
        lost(e);
    if (reopenHere()) {
        if (onReopened)
            onReopened();
        return true;
    }
    lost(e);
}

void FbConnection::transact(const std::function<void(Transaction &)> &body)
{
    onWorker([&] {
        if (m_bodyDepth > 0) {
            // Inside another transaction's body: a transaction of its own, whose loss reaches the outer
            // body's retry.
            Transaction tra(*this, false);
            body(tra);
            tra.commit();
            return;
        }
        retrying([&] {
            Transaction tra(*this, false);
            {
                ++m_bodyDepth;
                const std::unique_ptr<int, std::function<void(int *)>> leave(&m_bodyDepth, [](int *d) { --*d; });
                body(tra);
            }
            try {
                tra.commit();
            } catch (const DbError &e) {
                tra.rollback();
                if (e.kind() == DbError::Kind::ConnectionLost) {
                    m_outcomeUnknown = true; // committed or not: nobody can tell, so it is not repeated
                    lost(e);
                }
                throw;
            }
        });
    });
}

void FbConnection::readRetrying(const std::function<void()> &body)
{
    onWorker([&] {
        // A read inside a transaction's body never opens the connection again by itself: that would pair
        // the new attachment with the old transaction. The loss reaches the transaction, which opens the
        // connection again and runs its whole body anew.
        if (m_bodyDepth > 0)
            body();
        else
            retrying(body);
    });
}

void FbConnection::retrying(const std::function<void()> &body)
{
    for (int attempt = 0;; ++attempt) {
        fb::forgetLostConnectionOnThisThread();
        try {
            body();
            return;
        } catch (const DbError &e) {
            const bool repeatable = !std::exchange(m_outcomeUnknown, false);
            if (attempt > 0 || !repeatable || !recover(e)) {
                if (e.kind() == DbError::Kind::ConnectionLost && !m_lost)
                    lost(e);
                throw;
            }
        }
    }
}

FbConnection::Transaction::Transaction(FbConnection &conn, bool readOnly, Isolation isolation)
    : m_conn(conn)
{
    conn.onWorker([&] {
        IAttachment *att = conn.attachment();
        ThrowStatusWrapper st(fb::master()->getStatus());
        try {
            if (isolation == Isolation::Snapshot)
                m_tra = att->startTransaction(&st, sizeof kTpbSnapshot, kTpbSnapshot);
            else if (readOnly)
                m_tra = att->startTransaction(&st, sizeof kTpbRead, kTpbRead);
            else
                m_tra = att->startTransaction(&st, sizeof kTpbWrite, kTpbWrite);
        } catch (const FbException &e) {
            st.dispose();
            fb::rethrow(e);
        }
        st.dispose();
    });
}

FbConnection::Transaction::~Transaction()
{
    rollback();
}

void FbConnection::Transaction::commit()
{
    if (!m_tra)
        return;
    m_conn.onWorker([&] {
        if (m_conn.beforeStatement)
            m_conn.beforeStatement(QStringLiteral("COMMIT"));
        ThrowStatusWrapper st(fb::master()->getStatus());
        try {
            m_tra->commit(&st);
            m_tra = nullptr; // commit released the interface
        } catch (const FbException &e) {
            st.dispose();
            fb::rethrow(e);
        }
        st.dispose();
    });
}

void FbConnection::Transaction::rollback() noexcept
{
    if (!m_tra)
        return;
    try {
        m_conn.onWorker([&] {
            // After a lost connection nothing waits on the dead attachment: the server rolls the
            // transaction back by itself when it ends the attachment.
            if (fb::connectionLostOnThisThread() || m_conn.m_dead) {
                m_tra->release();
                m_tra = nullptr;
                return;
            }
            ThrowStatusWrapper st(fb::master()->getStatus());
            try {
                m_tra->rollback(&st);
            } catch (const FbException &) {
                m_tra->release();
            }
            m_tra = nullptr;
            st.dispose();
        });
    } catch (...) {
        // the end of the program broke the wait off; the call was left running
    }
}

const TableMeta &FbConnection::tableMeta(const QString &table)
{
    auto it = m_meta.constFind(table);
    if (it != m_meta.constEnd())
        return it.value();

    static const QString kColumns = QStringLiteral(
        "SELECT TRIM(RF.RDB$RELATION_NAME), TRIM(RF.RDB$FIELD_NAME), F.RDB$FIELD_TYPE, F.RDB$FIELD_SUB_TYPE, "
        "COALESCE(RF.RDB$COLLATION_ID, -1), F.RDB$CHARACTER_SET_ID, F.RDB$FIELD_SCALE, F.RDB$FIELD_LENGTH "
        "FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
        "WHERE RF.RDB$RELATION_NAME = ? ORDER BY RF.RDB$FIELD_POSITION");
    std::vector<QVariantList> rows = select(kColumns, {table});
    if (rows.empty() && table != table.toUpper())
        rows = select(kColumns, {table.toUpper()});
    if (rows.empty()) {
        // Let the engine word the error ("Table unknown ...").
        select(QStringLiteral("SELECT 1 FROM %1 WHERE 1 = 0").arg(quoteIdentifier(table)));
        throw DbError(QStringLiteral("Table unknown: %1").arg(table));
    }
    TableMeta meta;
    meta.name = rows.front().at(0).toString();
    for (const QVariantList &r : rows) {
        ColumnMeta c;
        c.name = r.at(1).toString();
        const int type = r.at(2).toInt();
        c.kind = kindOfSystemType(type);
        if (type == 16 && r.at(6).toInt() < 0)
            c.kind = FieldKind::Float; // NUMERIC/DECIMAL with a fraction
        c.scale = r.at(6).toInt();
        c.length = r.at(7).toInt();
        c.fixed = type == 14;
        c.charset = r.at(5).isNull() ? CsNone : r.at(5).toInt();
        c.textBlob = c.kind == FieldKind::Blob && r.at(3).toInt() == 1;
        meta.columns.push_back(c);
    }
    const std::vector<QVariantList> keys =
        select(QStringLiteral("SELECT TRIM(S.RDB$FIELD_NAME) FROM RDB$RELATION_CONSTRAINTS RC "
                              "JOIN RDB$INDEX_SEGMENTS S ON S.RDB$INDEX_NAME = RC.RDB$INDEX_NAME "
                              "WHERE RC.RDB$RELATION_NAME = ? AND RC.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY'"),
               {meta.name});
    for (const QVariantList &k : keys) {
        for (ColumnMeta &c : meta.columns) {
            if (c.name == k.at(0).toString()) {
                c.primaryKey = true;
                meta.hasPrimaryKey = true;
            }
        }
    }
    return m_meta.insert(table, meta).value();
}

quint64 FbConnection::execute(const QString &sql, const QVariantList &params)
{
    quint64 n = 0;
    transact([&](Transaction &tra) { n = execute(tra, sql, params); });
    return n;
}

quint64 FbConnection::execute(Transaction &tra, const QString &sql, const QVariantList &params)
{
    quint64 affected = 0;
    onWorker([&] {
        if (beforeStatement)
            beforeStatement(sql);
        Statement stmt(attachment(), tra.handle(), sql, params);
        affected = stmt.execute();
    });
    const QString head = sql.trimmed().left(6).toUpper();
    if (head.startsWith(QLatin1String("CREATE")) || head.startsWith(QLatin1String("DROP")) ||
        head.startsWith(QLatin1String("ALTER")))
        m_meta.clear();
    return affected;
}

std::vector<QVariantList> FbConnection::select(const QString &sql, const QVariantList &params)
{
    std::vector<QVariantList> rows;
    readRetrying([&] { rows = selectOnce(sql, params); });
    return rows;
}

std::vector<QVariantList> FbConnection::selectOnce(const QString &sql, const QVariantList &params)
{
    if (beforeStatement)
        beforeStatement(sql);
    IAttachment *att = attachment();
    Transaction tra(*this, true);
    std::vector<QVariantList> rows;
    {
        Statement stmt(att, tra.handle(), sql, params);
        IMessageMetadata *outMeta = stmt.openCursor();
        ThrowStatusWrapper &st = stmt.status();
        std::vector<unsigned char> buf;
        try {
            buf.resize(outMeta->getMessageLength(&st));
        } catch (const FbException &e) {
            fb::rethrow(e);
        }
        const unsigned n = outMeta->getCount(&st);
        while (stmt.fetch(buf)) {
            QVariantList row;
            row.reserve(n);
            for (unsigned i = 0; i < n; ++i)
                row.append(readValue(att, tra.handle(), outMeta, buf.data(), i));
            rows.push_back(std::move(row));
        }
    }
    tra.commit();
    return rows;
}

bool FbConnection::RowView::isNull(int column) const
{
    const Field &f = (*m_fields)[size_t(column)];
    return *reinterpret_cast<const short *>(m_buf + f.nullOffset) != 0;
}

qint64 FbConnection::RowView::integer(int column) const
{
    const Field &f = (*m_fields)[size_t(column)];
    if (*reinterpret_cast<const short *>(m_buf + f.nullOffset) != 0)
        return 0;
    const unsigned char *p = m_buf + f.offset;
    switch (f.type) {
    case SQL_SHORT: {
        qint16 v;
        std::memcpy(&v, p, 2);
        return v;
    }
    case SQL_LONG: {
        qint32 v;
        std::memcpy(&v, p, 4);
        return v;
    }
    case SQL_INT64: {
        qint64 v;
        std::memcpy(&v, p, 8);
        return v;
    }
    case SQL_BOOLEAN:
        return *p ? 1 : 0;
    default:
        return 0;
    }
}

qint64 FbConnection::RowView::wallClockMs(int column, qint64 nullValue) const
{
    const Field &f = (*m_fields)[size_t(column)];
    if (f.type != SQL_TIMESTAMP || *reinterpret_cast<const short *>(m_buf + f.nullOffset) != 0)
        return nullValue;
    ISC_TIMESTAMP ts;
    std::memcpy(&ts, m_buf + f.offset, sizeof ts);
    // The engine counts days from 17 November 1858, which is Julian day 2 400 001.
    constexpr qint64 kJulianOfBase = 2400001;
    return (qint64(ts.timestamp_date) + kJulianOfBase) * 86400000LL + qint64(ts.timestamp_time) / 10;
}

QByteArrayView FbConnection::RowView::bytes(int column) const
{
    const Field &f = (*m_fields)[size_t(column)];
    if (*reinterpret_cast<const short *>(m_buf + f.nullOffset) != 0)
        return {};
    const unsigned char *p = m_buf + f.offset;
    if (f.type == SQL_VARYING) {
        unsigned short len;
        std::memcpy(&len, p, 2);
        return QByteArrayView(reinterpret_cast<const char *>(p + 2), len);
    }
    if (f.type == SQL_TEXT)
        return QByteArrayView(reinterpret_cast<const char *>(p), f.length);
    return {};
}

void FbConnection::stream(Transaction &tra, const QString &sql, const QVariantList &params,
                          const std::function<void(const RowView &)> &each)
{
    onWorker([&] { streamHere(tra, sql, params, each); });
}

void FbConnection::streamHere(Transaction &tra, const QString &sql, const QVariantList &params,
                              const std::function<void(const RowView &)> &each)
{
    if (beforeStatement)
        beforeStatement(sql);
    IAttachment *att = attachment();
    Statement stmt(att, tra.handle(), sql, params);
    IMessageMetadata *outMeta = stmt.openCursor();
    ThrowStatusWrapper &st = stmt.status();
    std::vector<RowView::Field> fields;
    std::vector<unsigned char> buf;
    try {
        const unsigned n = outMeta->getCount(&st);
        fields.reserve(n);
        for (unsigned i = 0; i < n; ++i)
            fields.push_back({outMeta->getType(&st, i) & ~1u, outMeta->getOffset(&st, i),
                              outMeta->getNullOffset(&st, i), outMeta->getLength(&st, i)});
        buf.resize(outMeta->getMessageLength(&st));
    } catch (const FbException &e) {
        fb::rethrow(e);
    }
    RowView row;
    row.m_buf = buf.data();
    row.m_fields = &fields;
    while (stmt.fetch(buf))
        each(row);
}

Statement::Statement(IAttachment *att, ITransaction *tra, const QString &sql, const QVariantList &params)
    : m_st(fb::master()->getStatus()), m_tra(tra)
{
    try {
        const QByteArray text = sql.toUtf8();
        m_stmt = att->prepare(&m_st, tra, unsigned(text.size()), text.constData(), SQL_DIALECT_V6,
                              IStatement::PREPARE_PREFETCH_METADATA);
        m_inMeta = m_stmt->getInputMetadata(&m_st);
        bindParameters(att, tra, m_inMeta, params, &m_bound, m_inBuf);
    } catch (const FbException &e) {
        release();
        fb::rethrow(e);
    } catch (...) {
        release();
        throw;
    }
}

Statement::~Statement()
{
    release();
}

void Statement::release() noexcept
{
    if (m_rs) {
        try {
            if (fb::connectionLostOnThisThread())
                m_rs->release();
            else
                m_rs->close(&m_st);
        } catch (const FbException &) {
            m_rs->release();
        }
        m_rs = nullptr;
    }
    for (IMessageMetadata **meta : {&m_outMeta, &m_bound, &m_inMeta}) {
        if (*meta) {
            (*meta)->release();
            *meta = nullptr;
        }
    }
    if (m_stmt) {
        try {
            if (fb::connectionLostOnThisThread())
                m_stmt->release(); // nothing waits on a dead attachment
            else
                m_stmt->free(&m_st);
        } catch (const FbException &) {
            m_stmt->release();
        }
        m_stmt = nullptr;
    }
    m_st.dispose();
}

quint64 Statement::execute()
{
    try {
        m_stmt->execute(&m_st, m_tra, m_bound, m_inBuf.empty() ? nullptr : m_inBuf.data(), nullptr, nullptr);
        return m_stmt->getAffectedRecords(&m_st);
    } catch (const FbException &e) {
        fb::rethrow(e);
    }
}

IMessageMetadata *Statement::openCursor()
{
    try {
        m_outMeta = m_stmt->getOutputMetadata(&m_st);
        m_rs = m_stmt->openCursor(&m_st, m_tra, m_bound, m_inBuf.empty() ? nullptr : m_inBuf.data(), m_outMeta, 0);
        return m_outMeta;
    } catch (const FbException &e) {
        fb::rethrow(e);
    }
}

bool Statement::fetch(std::vector<unsigned char> &buffer)
{
    try {
        return m_rs->fetchNext(&m_st, buffer.data()) == IStatus::RESULT_OK;
    } catch (const FbException &e) {
        fb::rethrow(e);
    }
}

QString quoteIdentifier(const QString &name)
{
    QString q = name;
    q.replace(u'"', QLatin1String("\"\""));
    return u'"' + q + u'"';
}

QString quoteName(const QString &name)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Z][A-Z0-9_$]*$"));
    static const QStringList reserved = {
        QStringLiteral("ADMIN"),  QStringLiteral("CURRENT_STATE"), QStringLiteral("IMP"),   QStringLiteral("TYPE"),
        QStringLiteral("USER"),   QStringLiteral("DATE"),          QStringLiteral("TIME"),  QStringLiteral("ORDER"),
        QStringLiteral("UPDATE"), QStringLiteral("VALUE"),         QStringLiteral("COUNT"), QStringLiteral("POSITION")};
    if (plain.match(name).hasMatch() && !reserved.contains(name))
        return name;
    return quoteIdentifier(name);
}

bool writeScalarParameter(unsigned type, const QVariant &v, unsigned char *p)
{
    switch (type) {
    case SQL_DOUBLE: {
        const double d = v.toDouble();
        std::memcpy(p, &d, 8);
        return true;
    }
    case SQL_TIMESTAMP: {
        const QDateTime dt = v.toDateTime();
        const ISC_TIMESTAMP ts{toIscDate(dt.date()), toIscTime(dt.time())};
        std::memcpy(p, &ts, sizeof ts);
        return true;
    }
    case SQL_TYPE_DATE: {
        const ISC_DATE d = toIscDate(v.toDate());
        std::memcpy(p, &d, sizeof d);
        return true;
    }
    case SQL_TYPE_TIME: {
        const ISC_TIME t = toIscTime(v.toTime());
        std::memcpy(p, &t, sizeof t);
        return true;
    }
    case SQL_BOOLEAN: {
        const FB_BOOLEAN b = v.toBool() ? FB_TRUE : FB_FALSE;
        std::memcpy(p, &b, sizeof b);
        return true;
    }
    default:
        return false;
    }
}

void bindParameters(IAttachment *att, ITransaction *tra, IMessageMetadata *described, const QVariantList &params,
                    IMessageMetadata **outMeta, std::vector<unsigned char> &buffer)
{
    ThrowStatusWrapper st(fb::master()->getStatus());
    try {
        const unsigned count = described->getCount(&st);
        if (unsigned(params.size()) != count)
            throw DbError(
                QStringLiteral("The statement expects %1 parameters, %2 given").arg(count).arg(params.size()));

        // Text parameters get the exact length of their bytes in the character set the statement
        // expects (NONE: the legacy code page), numbers travel as 64-bit integers or doubles.
        std::vector<QByteArray> texts(count);
        Released<IMetadataBuilder> builder(described->getBuilder(&st));
        for (unsigned i = 0; i < count; ++i) {
            const unsigned type = described->getType(&st, i) & ~1u;
            const QVariant &v = params.at(int(i));
            switch (type) {
            case SQL_TEXT:
            case SQL_VARYING:
                texts[i] = encodeCharset(int(described->getCharSet(&st, i)), v.toString());
                builder->setType(&st, i, SQL_VARYING);
                builder->setLength(&st, i, unsigned(std::max<qsizetype>(texts[i].size(), 1)));
                break;
            case SQL_SHORT:
            case SQL_LONG:
            case SQL_INT64:
                builder->setType(&st, i, SQL_INT64);
                builder->setLength(&st, i, 8);
                break;
            case SQL_FLOAT:
            case SQL_D_FLOAT:
                builder->setType(&st, i, SQL_DOUBLE);
                builder->setLength(&st, i, 8);
                break;
            case SQL_NULL: // "? IS NULL" and the like: send the value as text
                texts[i] = v.toString().toUtf8();
                builder->setType(&st, i, SQL_VARYING);
                builder->setCharSet(&st, i, CsUtf8);
                builder->setLength(&st, i, unsigned(std::max<qsizetype>(texts[i].size(), 1)));
                break;
            default:
                break;
            }
        }
        Released<IMessageMetadata> meta(builder->getMetadata(&st));
        buffer.assign(meta->getMessageLength(&st), 0);
        for (unsigned i = 0; i < count; ++i) {
            const QVariant &v = params.at(int(i));
            unsigned char *p = buffer.data() + meta->getOffset(&st, i);
            auto *nullInd = reinterpret_cast<short *>(buffer.data() + meta->getNullOffset(&st, i));
            if (v.isNull() || !v.isValid()) {
                *nullInd = -1;
                continue;
            }
            *nullInd = 0;
            const unsigned type = meta->getType(&st, i) & ~1u;
            const int scale = meta->getScale(&st, i);
            switch (type) {
            case SQL_VARYING: {
                const QByteArray &b = texts[i];
                const auto len = static_cast<unsigned short>(b.size());
                std::memcpy(p, &len, 2);
                std::memcpy(p + 2, b.constData(), size_t(b.size()));
                break;
            }
            case SQL_INT64: {
                qint64 n;
                if (scale < 0) {
                    double d = v.toDouble();
                    for (int s = 0; s < -scale; ++s)
                        d *= 10;
                    n = qint64(d < 0 ? d - 0.5 : d + 0.5);
                } else {
                    bool ok = false;
                    n = v.toLongLong(&ok);
                    if (!ok) {
                        const QString t = v.toString().trimmed();
                        n = t.toLongLong(&ok);
                        if (!ok)
                            throw DbError(QStringLiteral("'%1' is not a valid integer value").arg(t));
                    }
                }
                std::memcpy(p, &n, 8);
                break;
            }
            case SQL_DOUBLE:
            case SQL_TIMESTAMP:
            case SQL_TYPE_DATE:
            case SQL_TYPE_TIME:
            case SQL_BOOLEAN:
                writeScalarParameter(type, v, p);
                break;
            case SQL_BLOB: {
                QByteArray bytes;
                if (v.typeId() == QMetaType::QByteArray)
                    bytes = v.toByteArray();
                else
                    bytes = encodeCharset(int(meta->getCharSet(&st, i)), v.toString());
                ISC_QUAD id;
                putBlob(st, att, tra, &id, bytes);
                std::memcpy(p, &id, sizeof id);
                break;
            }
            default:
                throw DbError(QStringLiteral("Unsupported parameter type %1").arg(type));
            }
        }
        *outMeta = meta.take();
    } catch (const FbException &e) {
        st.dispose();
        fb::rethrow(e);
    } catch (...) {
        st.dispose();
        throw;
    }
    st.dispose();
}

QVariant readValue(IAttachment *att, ITransaction *tra, IMessageMetadata *meta, const unsigned char *buffer,
                   unsigned index, int blobCharset)
{
    ThrowStatusWrapper st(fb::master()->getStatus());
    QVariant out;
    try {
        if (*reinterpret_cast<const short *>(buffer + meta->getNullOffset(&st, index)) != 0) {
            st.dispose();
            return QVariant();
        }
        const unsigned char *p = buffer + meta->getOffset(&st, index);
        const unsigned type = meta->getType(&st, index) & ~1u;
        const int scale = meta->getScale(&st, index);
        const int charset = int(meta->getCharSet(&st, index));
        auto scaled = [scale](qint64 n) -> QVariant {
            if (scale >= 0)
                return QVariant(n);
            double d = double(n);
            for (int s = 0; s < -scale; ++s)
                d /= 10;
            return QVariant(d);
        };
        switch (type) {
        case SQL_TEXT:
            if (charset == CsOctets)
                out = QByteArray(reinterpret_cast<const char *>(p), int(meta->getLength(&st, index)));
            else
                out = decodeCharset(charset, reinterpret_cast<const char *>(p), meta->getLength(&st, index));
            break;
        case SQL_VARYING: {
            unsigned short len;
            std::memcpy(&len, p, 2);
            if (charset == CsOctets)
                out = QByteArray(reinterpret_cast<const char *>(p + 2), len);
            else
                out = decodeCharset(charset, reinterpret_cast<const char *>(p + 2), len);
            break;
        }
        case SQL_SHORT: {
            qint16 n;
            std::memcpy(&n, p, 2);
            out = scaled(n);
            break;
        }
        case SQL_LONG: {
            qint32 n;
            std::memcpy(&n, p, 4);
            out = scale >= 0 ? QVariant(int(n)) : scaled(n);
            break;
        }
        case SQL_INT64: {
            qint64 n;
            std::memcpy(&n, p, 8);
            out = scaled(n);
            break;
        }
        case SQL_FLOAT: {
            float f;
            std::memcpy(&f, p, 4);
            out = double(f);
            break;
        }
        case SQL_DOUBLE:
        case SQL_D_FLOAT: {
            double d;
            std::memcpy(&d, p, 8);
            out = d;
            break;
        }
        case SQL_TIMESTAMP: {
            ISC_TIMESTAMP ts;
            std::memcpy(&ts, p, sizeof ts);
            out = QDateTime(fb::isqlDateBase().addDays(ts.timestamp_date),
                            QTime::fromMSecsSinceStartOfDay(int(ts.timestamp_time / 10)));
            break;
        }
        case SQL_TYPE_DATE: {
            ISC_DATE d;
            std::memcpy(&d, p, sizeof d);
            out = fb::isqlDateBase().addDays(d);
            break;
        }
        case SQL_TYPE_TIME: {
            ISC_TIME t;
            std::memcpy(&t, p, sizeof t);
            out = QTime::fromMSecsSinceStartOfDay(int(t / 10));
            break;
        }
        case SQL_BOOLEAN:
            out = *p != 0;
            break;
        case SQL_BLOB: {
            ISC_QUAD id;
            std::memcpy(&id, p, sizeof id);
            const QByteArray bytes = readBlobBytes(att, tra, id);
            if (blobCharset >= 0)
                out = decodeCharset(blobCharset, bytes.constData(), bytes.size());
            else if (meta->getSubType(&st, index) == 1)
                out = decodeCharset(charset, bytes.constData(), bytes.size());
            else
                out = bytes;
            break;
        }
        default:
            out = QVariant();
            break;
        }
    } catch (const FbException &e) {
        st.dispose();
        fb::rethrow(e);
    }
    st.dispose();
    return out;
}

} // namespace bw
