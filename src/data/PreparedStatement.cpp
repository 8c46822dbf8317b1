/*
 * Wraps one statement, prepared in the caller's transaction, for repeated use. The constructor
 * prepares it and, when every parameter type allows, lays out a single reusable input message.
 * execute fills that message through bindFast and falls back to bindParameters when there is no
 * such message or a value does not fit it. select always binds through bindParameters and converts
 * each fetched column with readValue. The connection and transaction are held by reference and
 * must outlive the object, and releaseAll frees the statement and both metadata objects together.
 */
#include "data/PreparedStatement.h"

#include <memory>

#include "data/Codepage.h"
#include "data/FbApi.h"

#include <QDateTime>

#include <algorithm>
#include <climits>
#include <cstring>

using namespace Firebird;

namespace bw {

// The SQL goes to the client as UTF-8 with SQL_DIALECT_V6 and metadata prefetched. A constructor
// that throws gets no destructor call, so each catch releases whatever was already obtained before
// passing the error on.
PreparedStatement::PreparedStatement(FbConnection &conn, FbConnection::Transaction &tra, const QString &sql)
    : m_conn(conn), m_tra(tra)
{
    IAttachment *att = conn.attachment();
    OwnedStatus st;
    try {
        const QByteArray text = sql.toUtf8();
        m_stmt = att->prepare(&st, tra.handle(), unsigned(text.size()), text.constData(), SQL_DIALECT_V6,
                              IStatement::PREPARE_PREFETCH_METADATA);
        m_inMeta = m_stmt->getInputMetadata(&st);
        layOutFastMessage();
    } catch (const FbException &e) {
        releaseAll();
        fb::rethrow(e);
    } catch (...) {
        releaseAll();
        throw;
    }
}

PreparedStatement::~PreparedStatement()
{
    releaseAll();
}

// Each handle is released only when set and is nulled afterwards. That lets it run after a
// constructor that failed halfway and then again from the destructor without touching a handle
// twice.
void PreparedStatement::releaseAll() noexcept
{
    if (m_fastMeta)
        m_fastMeta->release();
    m_fastMeta = nullptr;
    if (m_inMeta)
        m_inMeta->release();
    m_inMeta = nullptr;
    if (m_stmt) {
        OwnedStatus st;
        try {
            m_stmt->free(&st);
        } catch (const FbException &) {
            m_stmt->release(); // the attachment is gone: only the local object is left
        }
    }
    m_stmt = nullptr;
}

namespace {

// Room for a long text bound as text; longer texts take the general way (a BLOB of their own).
constexpr unsigned kLongTextRoom = 16000;

} // namespace

// Builds the fast message. Text and VARYING parameters become VARYING with room for their declared
// length. Text BLOBs (subtype 1) become UTF-8 VARYING of kLongTextRoom bytes. Unscaled integers
// become INT64, floating types DOUBLE, and dates, times and booleans keep their described layout.
// Any other parameter, such as a binary BLOB or a scaled number, clears m_fast and leaves
// m_fastMeta null, so every execution then binds the general way. A statement without parameters
// also leaves m_fastMeta null.
void PreparedStatement::layOutFastMessage()
{
    OwnedStatus st;
    const unsigned count = m_inMeta->getCount(&st);
    if (count == 0)
        return;
    Released<IMetadataBuilder> builder(m_inMeta->getBuilder(&st));
    m_fast.assign(count, FastParam());
    bool usable = true;
    // The loop stops at the first parameter that rules the fast message out, because the remaining
    // ones no longer matter.
    for (unsigned i = 0; i < count && usable; ++i) {
        const unsigned type = m_inMeta->getType(&st, i) & ~1u;
        FastParam &f = m_fast[i];
        switch (type) {
        case SQL_TEXT:
        case SQL_VARYING:
            f.type = SQL_VARYING;
            f.charset = int(m_inMeta->getCharSet(&st, i));
            f.capacity = m_inMeta->getLength(&st, i);
            builder->setType(&st, i, SQL_VARYING);
            builder->setLength(&st, i, f.capacity);
            break;
        case SQL_BLOB:
            if (m_inMeta->getSubType(&st, i) != 1) {
                usable = false;
                break;
            }
            f.type = SQL_VARYING;
            f.charset = CsUtf8;
            f.capacity = kLongTextRoom;
            builder->setType(&st, i, SQL_VARYING);
            builder->setCharSet(&st, i, CsUtf8);
            builder->setLength(&st, i, f.capacity);
            break;
        case SQL_SHORT:
        case SQL_LONG:
        case SQL_INT64:
            if (m_inMeta->getScale(&st, i) != 0) {
                usable = false;
                break;
            }
            f.type = SQL_INT64;
            builder->setType(&st, i, SQL_INT64);
            builder->setLength(&st, i, 8);
            break;
        case SQL_FLOAT:
        case SQL_D_FLOAT:
        case SQL_DOUBLE:
            f.type = SQL_DOUBLE;
            builder->setType(&st, i, SQL_DOUBLE);
            builder->setLength(&st, i, 8);
            break;
        case SQL_TIMESTAMP:
        case SQL_TYPE_DATE:
        // These types keep the length and type the statement described, so the builder is left
        // untouched and writeScalarParameter writes their native layout.
        case SQL_TYPE_TIME:
        case SQL_BOOLEAN:
            f.type = type;
            break;
        default:
            usable = false;
            break;
        }
    }
    if (usable) {
        m_fastMeta = builder->getMetadata(&st);
        // Offsets are read once from the built metadata, so bindFast needs no calls into the
        // client.
        for (unsigned i = 0; i < count; ++i) {
            m_fast[i].offset = m_fastMeta->getOffset(&st, i);
            m_fast[i].nullOffset = m_fastMeta->getNullOffset(&st, i);
        }
        m_fastBuffer.assign(m_fastMeta->getMessageLength(&st), 0);
    } else {
        m_fast.clear();
    }
}

// Overwrites the one shared buffer with new values and returns false, without an error, in several
// cases. These are: there is no fast message; the parameter count differs; encoded text exceeds
// its room (for example 16001 UTF-8 bytes for a text BLOB); an integer does not convert; or a type
// is rejected by writeScalarParameter. On false the buffer may be half written, but execute then
// uses the general message instead.
bool PreparedStatement::bindFast(const QVariantList &params)
{
    // A wrong count is left to bindParameters, which throws the error naming the expected and the
    // given counts.
    if (!m_fastMeta || size_t(params.size()) != m_fast.size())
        return false;
    unsigned char *buf = m_fastBuffer.data();
    for (size_t i = 0; i < m_fast.size(); ++i) {
        const FastParam &f = m_fast[i];
        const QVariant &v = params.at(qsizetype(i));
        auto *nullInd = reinterpret_cast<short *>(buf + f.nullOffset);
        if (v.isNull() || !v.isValid()) {
            *nullInd = -1;
            continue;
        }
        *nullInd = 0;
        unsigned char *p = buf + f.offset;
        switch (f.type) {
        case SQL_VARYING: {
            const QByteArray b = encodeCharset(f.charset, v.toString());
            if (unsigned(b.size()) > f.capacity)
                return false;
            const auto len = static_cast<unsigned short>(b.size());
            std::memcpy(p, &len, 2);
            std::memcpy(p + 2, b.constData(), size_t(b.size()));
            break;
        }
        case SQL_INT64: {
            bool ok = false;
            const qint64 n = v.toLongLong(&ok);
            if (!ok)
                return false; // the general way words the error
            std::memcpy(p, &n, 8);
            break;
        }
        default:
            if (!writeScalarParameter(f.type, v, p))
                return false;
            break;
        }
    }
    return true;
}

// The general way allocates metadata of its own (bound). It is released on both the success and
// the failure path, while the fast metadata stays owned by the object.
quint64 PreparedStatement::execute(const QVariantList &params)
{
    IAttachment *att = m_conn.attachment();
    std::vector<unsigned char> buffer;
    IMessageMetadata *bound = nullptr;
    const bool fast = bindFast(params);
    if (!fast)
        bindParameters(att, m_tra.handle(), m_inMeta, params, &bound, buffer);
    IMessageMetadata *meta = fast ? m_fastMeta : bound;
    // Without parameters the general buffer is empty, and a null pointer is passed rather than the
    // data of an empty vector.
    unsigned char *data = fast ? m_fastBuffer.data() : (buffer.empty() ? nullptr : buffer.data());
    OwnedStatus st;
    quint64 affected = 0;
    try {
        m_stmt->execute(&st, m_tra.handle(), meta, data, nullptr, nullptr);
        affected = m_stmt->getAffectedRecords(&st);
    } catch (const FbException &e) {
        if (bound)
            bound->release();
        fb::rethrow(e);
    }
    if (bound)
        bound->release();
    return affected;
}

// Binds the general way even when a fast message exists, so text BLOB parameters are written as
// real BLOBs. All rows are fetched into memory and each column is converted by readValue while the
// transaction is still open.
std::vector<QVariantList> PreparedStatement::select(const QVariantList &params)
{
    IAttachment *att = m_conn.attachment();
    std::vector<unsigned char> inBuf;
    IMessageMetadata *bound = nullptr;
    bindParameters(att, m_tra.handle(), m_inMeta, params, &bound, inBuf);
    OwnedStatus st;
    IMessageMetadata *outMeta = nullptr;
    IResultSet *rs = nullptr;
    // Releases only what exists when a failure happens. bound is never null here, because
    // bindParameters either sets it or throws. rs is nulled after close() so it is not released a
    // second time.
    auto release = [&] {
        if (rs)
            rs->release();
        if (outMeta)
            outMeta->release();
        bound->release();
    };
    std::vector<QVariantList> rows;
    try {
        outMeta = m_stmt->getOutputMetadata(&st);
        rs = m_stmt->openCursor(&st, m_tra.handle(), bound, inBuf.empty() ? nullptr : inBuf.data(), outMeta, 0);
        std::vector<unsigned char> buf(outMeta->getMessageLength(&st));
        const unsigned n = outMeta->getCount(&st);
        // Every row is fetched into the same buffer and converted before the next fetch. Any
        // result other than OK ends the loop.
        while (rs->fetchNext(&st, buf.data()) == IStatus::RESULT_OK) {
            QVariantList row;
            row.reserve(n);
            for (unsigned i = 0; i < n; ++i)
                row.append(readValue(att, m_tra.handle(), outMeta, buf.data(), i));
            rows.push_back(std::move(row));
        }
        rs->close(&st); // releases the cursor
        rs = nullptr;
    } catch (const FbException &e) {
        release();
        fb::rethrow(e);
    } catch (...) {
        release();
        throw;
    }
    release();
    return rows;
}

// Prepares the SQL for this single call. An empty result, a row without columns and a NULL first
// column all come back as an invalid QVariant.
QVariant selectValue(FbConnection &conn, FbConnection::Transaction &tra, const QString &sql,
                     const QVariantList &params)
{
    PreparedStatement q(conn, tra, sql);
    const std::vector<QVariantList> rows = q.select(params);
    if (rows.empty() || rows.front().isEmpty())
        return QVariant();
    return rows.front().front();
}

// Finds the largest ID by first growing an upper bound and then bisecting. Trace with IDs up to
// 3000: an ID above 0 exists; one above 1024 exists, so lo becomes 1024 and hi becomes 1024 + 2048
// = 3072; none lies above 3072. Bisection then narrows lo and hi until they differ by 1. At that
// point an ID above lo exists but none above hi, so hi is the answer, 3000.
qint64 newestRequestId(FbConnection &conn, FbConnection::Transaction &tra)
{
    PreparedStatement next(conn, tra, QStringLiteral("SELECT FIRST 1 ID FROM SERVER_ALL WHERE ID > ? ORDER BY ID"));
    const auto existsAbove = [&](qint64 value) { return !next.select({value}).empty(); };
    if (!existsAbove(0))
        return 0;
    qint64 lo = 0; // an ID above lo exists; none above hi
    qint64 step = 1024;
    qint64 hi = step;
    while (existsAbove(hi)) {
        lo = hi;
        step *= 2;
        // The bound never passes INT_MAX, and the growing phase ends once it reaches that value.
        hi = std::min<qint64>(lo + step, INT_MAX);
        if (hi == INT_MAX)
            break;
    }
    while (hi - lo > 1) {
        const qint64 mid = lo + (hi - lo) / 2;
        (existsAbove(mid) ? lo : hi) = mid;
    }
    return hi;
}

} // namespace bw
