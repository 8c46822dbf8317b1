// Running statements: prepared statements with bound parameters, small queries read as variants and
// streamed queries read in place.
#include "data/FbConnection.h"

#include "data/FbApi.h"

#include "base/Catalogue.h"
#include "data/DbError.h"

#include <QRegularExpression>
#include <QStringList>

#include <cstring>
#include <utility>

using namespace Firebird;

namespace bw {

// transact may run the lambda a second time after reopening a lost connection. n is assigned on
// each run rather than added to, so it ends as the count of the run that was committed.
quint64 FbConnection::execute(const QString &sql, const QVariantList &params)
{
    quint64 n = 0;
    transact([&](Transaction &tra) { n = execute(tra, sql, params); });
    return n;
}

// The Statement is destroyed inside the lambda, so it is freed on the connection's thread before
// onWorker returns. Only the first six characters, trimmed and upper-cased, are tested: "  drop
// table t" gives "DROP T" and clears the cached layouts.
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
        forgetMetadata();
    return affected;
}

// rows is replaced by assignment on each run, so rows read by a run that failed do not remain.
std::vector<QVariantList> FbConnection::select(const QString &sql, const QVariantList &params)
{
    std::vector<QVariantList> rows;
    readRetrying([&] { rows = selectOnce(sql, params); });
    return rows;
}

// Each run opens its own read-only, read-committed transaction. The inner block ends the
// Statement, closing its cursor and freeing it, before the commit ends the transaction that the
// cursor uses.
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
        // The metadata calls report failure as FbException through the status wrapper; rethrow
        // turns it into DbError, marking a lost connection on the way.
        try {
            buf.resize(outMeta->getMessageLength(&st));
        } catch (const FbException &e) {
            fb::rethrow(e);
        }
        const unsigned n = outMeta->getCount(&st);
        // One buffer is reused for every fetch. readValue turns each column into a variant before
        // the next fetch overwrites the buffer.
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

// The null indicator is a short at nullOffset; any nonzero value means NULL.
bool FbConnection::RowView::isNull(int column) const
{
    const Field &f = (*m_fields)[size_t(column)];
    return *reinterpret_cast<const short *>(m_buf + f.nullOffset) != 0;
}

// The buffer is read with memcpy, which makes no assumption about the alignment of the offsets.
// The scale is not applied: a NUMERIC(10,2) holding 12.34 returns 1234.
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

// A worked case: date 0 and time 36 000 000 (one hour in tenths of a millisecond) give 2 400 001 ×
// 86 400 000 + 3 600 000. Any type other than TIMESTAMP also yields nullValue.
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

// VARYING data carries a 2-byte length prefix followed by the bytes. CHAR returns its full
// declared byte length, trailing pad included. Any other type gives an empty view.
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

// The whole query runs on the connection's thread, including every call to each.
void FbConnection::stream(Transaction &tra, const QString &sql, const QVariantList &params,
                          const std::function<void(const RowView &)> &each)
{
    onWorker([&] { streamHere(tra, sql, params, each); });
}

// The column layout is read once per query. Clearing the low bit of the type drops the nullable
// flag, so SQL_LONG also matches a nullable INTEGER. row points into buf, which every fetch
// overwrites. An exception from each unwinds through stmt, whose destructor closes the cursor.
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

// A destructor never runs for an object whose constructor threw. So each failure path calls
// release itself, freeing whatever was already prepared or bound, and then passes the error on.
Statement::Statement(IAttachment *att, ITransaction *tra, const QString &sql, const QVariantList &params)
    : m_st(fb::master()->getStatus()), m_tra(tra)
{
    try {
        const QByteArray text = sql.toUtf8();
        m_stmt = att->prepare(&m_st, tra, unsigned(text.size()), text.constData(), SQL_DIALECT_V6,
                              IStatement::PREPARE_PREFETCH_METADATA);
        // The transactions are the connection's own: a statement that ends or starts one would leave the
        // connection holding a transaction the server has already released.
        if (isTransactionControl(m_stmt->getType(&m_st)))
            throw DbError(consoleText("TransactionControl"), DbError::Kind::Database);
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

// Teardown goes cursor, then metadata, then statement, then status. After a lost connection on
// this thread only the local objects are released. Otherwise close and free ask the server, and if
// that call throws, a local release follows. Each pointer is nulled, so nothing is released twice.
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

// An empty input buffer means the statement has no parameters, and a null message is passed.
quint64 Statement::execute()
{
    try {
        m_stmt->execute(&m_st, m_tra, m_bound, m_inBuf.empty() ? nullptr : m_inBuf.data(), nullptr, nullptr);
        return m_stmt->getAffectedRecords(&m_st);
    } catch (const FbException &e) {
        fb::rethrow(e);
    }
}

// The output metadata stays owned by the Statement and is released in release(). The caller must
// not release it or use it after the Statement ends.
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

// Any result other than RESULT_OK, including the end of the data, returns false and ends the
// caller's loop.
bool Statement::fetch(std::vector<unsigned char> &buffer)
{
    try {
        return m_rs->fetchNext(&m_st, buffer.data()) == IStatus::RESULT_OK;
    } catch (const FbException &e) {
        fb::rethrow(e);
    }
}

// Embedded quotes are doubled: a"b becomes "a""b".
QString quoteIdentifier(const QString &name)
{
    QString q = name;
    q.replace(u'"', QLatin1String("\"\""));
    return u'"' + q + u'"';
}

// Worked cases: ORDERS stays as it is, 123 becomes "123", Orders becomes "Orders" and USER becomes
// "USER". Only the twelve listed words count as reserved; any other plain upper-case name goes out
// unquoted.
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

} // namespace bw
