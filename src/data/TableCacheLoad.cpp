// Reading a table or a query into the cache: the select that fetches the stored bytes, the decoding of
// each fetched message into cells, and the long texts read later when first needed.
#include "data/TableCache.h"

#include "data/Codepage.h"
#include "data/FbApi.h"

#include <QStringList>

#include <cstring>

using namespace Firebird;

namespace bw {

// Integer message types with a negative scale are scaled numerics and become Float: a value stored
// as 12345 with scale -2 is read as 123.45 in load(). Types with no case here become Other.
FieldKind kindOfMessageType(unsigned type, int scale)
{
    switch (type) {
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64:
        return scale < 0 ? FieldKind::Float : FieldKind::Integer;
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        return FieldKind::Float;
    case SQL_TEXT:
    case SQL_VARYING:
        return FieldKind::Text;
    case SQL_BLOB:
        return FieldKind::Blob;
    case SQL_TYPE_DATE:
        return FieldKind::Date;
    case SQL_TYPE_TIME:
        return FieldKind::Time;
    case SQL_TIMESTAMP:
        return FieldKind::Timestamp;
    case SQL_BOOLEAN:
        return FieldKind::Boolean;
    default:
        return FieldKind::Other;
    }
}

void TableCache::openTable(const QString &table)
{
    // A lost connection is opened again once and the whole opening repeated.
    m_conn.readRetrying([&] { openTableOnce(table); });
}

// close() comes first so that a retry after a lost connection starts with no columns or rows left
// from the failed try.
void TableCache::openTableOnce(const QString &table)
{
    close();
    const TableMeta &meta = m_conn.tableMeta(table);
    QStringList select;
    for (const ColumnMeta &c : meta.columns) {
        Column col;
        col.name = c.name;
        // Columns of an unknown kind are treated as text.
        col.kind = c.kind == FieldKind::Other ? FieldKind::Text : c.kind;
        col.writeCharset = c.charset;
        // Text is selected as its stored bytes and decoded here with the declared character set:
        // the server then skips transliterating every value into the connection's UTF8.
        col.readCharset = c.charset;
        col.primaryKey = c.primaryKey;
        col.scale = c.scale;
        const QString name = quoteIdentifier(c.name);
        // A deferred long text gets no select field at all. With loaded false, load() gives it no
        // slot, so its cells keep the NotLoaded flag until loadDeferred() runs.
        if (c.kind == FieldKind::Blob && c.textBlob && m_deferBlobs) {
            col.loaded = false;
        } else if (c.kind == FieldKind::Blob && c.textBlob) {
            // Long texts up to kInlineText bytes travel inside the row, which spares a blob
            // round trip per value; a longer one is read through its blob, the second field.
            select << QStringLiteral("CASE WHEN OCTET_LENGTH(%1) <= %2 THEN CAST(%1 AS VARCHAR(%2) CHARACTER SET "
                                     "OCTETS) END")
                          .arg(name)
                          .arg(kInlineText);
            // (The blob itself only when needed: for each text blob it sends, the server makes a
            // transliterated copy, which is what makes long texts slow to read.)
            select << QStringLiteral("CASE WHEN OCTET_LENGTH(%1) > %2 THEN CAST(%1 AS BLOB SUB_TYPE BINARY) END")
                          .arg(name)
                          .arg(kInlineText);
            // splitBlob tells load() to take two consecutive message fields for this one column.
            col.splitBlob = true;
        } else if (c.kind == FieldKind::Text && c.charset != CsNone && c.charset != CsOctets && c.length > 0) {
            // A VARCHAR or CHAR in a real character set is fetched as OCTETS of the same declared
            // length; NONE and OCTETS columns already arrive as raw bytes and are selected as they
            // are.
            select << QStringLiteral("CAST(%1 AS %2(%3) CHARACTER SET OCTETS)")
                          .arg(name, c.fixed ? QStringLiteral("CHAR") : QStringLiteral("VARCHAR"))
                          .arg(c.length);
        } else {
            select << name;
        }
        m_columns.push_back(col);
    }
    // m_hasKey decides whether rows are found again by key or by all their original values.
    m_hasKey = meta.hasPrimaryKey;
    m_table = meta.name;
    // With no columns selected, "SELECT 1" keeps the statement valid, so the rows are still
    // counted.
    const QString sql = QStringLiteral("SELECT %1 FROM %2")
                            .arg(select.isEmpty() ? QStringLiteral("1") : select.join(QStringLiteral(", ")),
                                 quoteIdentifier(meta.name));
    // A failed load must not leave a half-filled cache marked open.
    try {
        load(sql, {}, true);
    } catch (...) {
        close();
        throw;
    }
}

void TableCache::openQuery(const QString &sql, const QVariantList &params)
{
    // The whole close-and-load is the unit readRetrying may repeat, so partial rows from a dropped
    // connection are discarded.
    m_conn.readRetrying([&] {
        close();
        try {
            load(sql, params, false);
        } catch (...) {
            close();
            throw;
        }
    });
    m_readOnly = true;
}

void TableCache::load(const QString &sql, const QVariantList &params, bool fromTable)
{
    m_readOnly = !fromTable;
    // The optional hook sees each SQL text before it runs.
    if (m_conn.beforeStatement)
        m_conn.beforeStatement(sql);
    IAttachment *att = m_conn.attachment();
    FbConnection::Transaction tra(m_conn, true);
    {
        // The statement lives in this block so that its cursor is closed before the transaction
        // commits.
        Statement stmt(att, tra.handle(), sql, params);
        IMessageMetadata *outMeta = stmt.openCursor();
        ThrowStatusWrapper &st = stmt.status();
        try {
            const unsigned n = outMeta->getCount(&st);

            // Map message fields to columns.
            struct Slot
            {
                int col;
                unsigned type;
                unsigned offset;
                unsigned nullOffset;
                unsigned length;
                int scale;
                unsigned longOffset; // a long text too large for the row: its blob
                unsigned longNullOffset;
            };
            std::vector<Slot> fieldSlots;
            // A query has no table metadata, so its columns come from the output message: the
            // alias if there is one, otherwise the field name. Masking with ~1 clears the low bit,
            // which only marks the field as nullable.
            if (!fromTable) {
                for (unsigned i = 0; i < n; ++i) {
                    Column col;
                    const char *alias = outMeta->getAlias(&st, i);
                    col.name = QString::fromUtf8(alias && *alias ? alias : outMeta->getField(&st, i));
                    const unsigned type = outMeta->getType(&st, i) & ~1u;
                    col.scale = outMeta->getScale(&st, i);
                    col.kind = kindOfMessageType(type, col.scale);
                    col.readCharset = col.writeCharset = int(outMeta->getCharSet(&st, i));
                    // Only blob subtype 1 is text; a blob of any other subtype is kept as binary.
                    if (col.kind == FieldKind::Blob && outMeta->getSubType(&st, i) != 1)
                        col.readCharset = -1; // binary data
                    m_columns.push_back(col);
                }
            }
            // field counts message fields and c counts columns, and the two drift apart. With
            // columns A (text), B (deferred), C (split) and D, A is field 0, B has none, C is
            // fields 1 and 2, and D is field 3.
            unsigned field = 0;
            for (int c = 0; c < int(m_columns.size()); ++c) {
                Column &col = m_columns[size_t(c)];
                if (!col.loaded)
                    continue;
                Slot s;
                s.col = c;
                s.type = outMeta->getType(&st, field) & ~1u;
                s.offset = outMeta->getOffset(&st, field);
                s.nullOffset = outMeta->getNullOffset(&st, field);
                s.length = outMeta->getLength(&st, field);
                s.scale = outMeta->getScale(&st, field);
                s.longOffset = 0;
                s.longNullOffset = 0;
                // A query's text column is decoded in the character set the message reports for
                // it.
                if (!fromTable && (s.type == SQL_TEXT || s.type == SQL_VARYING))
                    col.readCharset = int(outMeta->getCharSet(&st, field));
                if (col.splitBlob) {
                    ++field;
                    s.longOffset = outMeta->getOffset(&st, field);
                    s.longNullOffset = outMeta->getNullOffset(&st, field);
                }
                fieldSlots.push_back(s);
                ++field;
            }
            // The name index is built only after the column list is complete, for tables and
            // queries alike.
            for (int c = 0; c < int(m_columns.size()); ++c)
                m_index.insert(m_columns[size_t(c)].name.toUpper(), c);

            // One message buffer is reused for every fetched row.
            std::vector<unsigned char> buf(outMeta->getMessageLength(&st));
            const size_t ncols = m_columns.size();
            char blobBuf[32768];
            while (stmt.fetch(buf)) {
                const size_t base = m_cells.size();
                m_cells.resize(base + ncols);
                // New flags start as NotLoaded, so columns without a slot (deferred long texts)
                // stay unloaded until first read.
                m_flags.resize(base + ncols, NotLoaded);
                for (const Slot &s : fieldSlots) {
                    Cell &cell = m_cells[base + size_t(s.col)];
                    quint8 &fl = m_flags[base + size_t(s.col)];
                    // Zeroing the whole union first means a NULL or short value leaves no stale
                    // bytes behind.
                    cell.i = 0;
                    // A non-zero indicator means NULL. For a split column, a NULL inline part with
                    // a non-NULL blob part is a long text, which is read through its blob right
                    // away.
                    if (*reinterpret_cast<const short *>(buf.data() + s.nullOffset) != 0) {
                        fl = Null;
                        if (s.longNullOffset &&
                            *reinterpret_cast<const short *>(buf.data() + s.longNullOffset) == 0) {
                            ISC_QUAD id;
                            std::memcpy(&id, buf.data() + s.longOffset, sizeof id);
                            storeLongText(base, s.col, readBlobBytes(att, tra.handle(), id));
                        }
                        continue;
                    }
                    fl = Present;
                    const unsigned char *p = buf.data() + s.offset;
                    switch (s.type) {
                    case SQL_SHORT: {
                        qint16 v;
                        std::memcpy(&v, p, 2);
                        cell.i = v;
                        break;
                    }
                    case SQL_LONG: {
                        qint32 v;
                        std::memcpy(&v, p, 4);
                        cell.i = v;
                        break;
                    }
                    case SQL_INT64:
                        std::memcpy(&cell.i, p, 8);
                        break;
                    case SQL_FLOAT: {
                        float f;
                        std::memcpy(&f, p, 4);
                        cell.d = f;
                        break;
                    }
                    case SQL_DOUBLE:
                    case SQL_D_FLOAT:
                        std::memcpy(&cell.d, p, 8);
                        break;
                    case SQL_TEXT:
                        // CHAR arrives padded to its full length, and all s.length bytes, padding
                        // included, go to the arena.
                        cell.t.off = quint32(m_arena.size());
                        cell.t.len = s.length;
                        m_arena.append(reinterpret_cast<const char *>(p), s.length);
                        break;
                    case SQL_VARYING: {
                        // A VARCHAR carries a 2-byte length before its bytes, and only that many
                        // bytes are kept.
                        unsigned short len;
                        std::memcpy(&len, p, 2);
                        cell.t.off = quint32(m_arena.size());
                        cell.t.len = len;
                        m_arena.append(reinterpret_cast<const char *>(p + 2), len);
                        break;
                    }
                    case SQL_TIMESTAMP: {
                        ISC_TIMESTAMP ts;
                        std::memcpy(&ts, p, sizeof ts);
                        // Packs the date and time into the single tick count that fromTicks()
                        // unpacks.
                        cell.i = qint64(ts.timestamp_date) * kTicksPerDay + ts.timestamp_time;
                        break;
                    }
                    case SQL_TYPE_DATE: {
                        ISC_DATE d;
                        std::memcpy(&d, p, sizeof d);
                        cell.i = d;
                        break;
                    }
                    case SQL_TYPE_TIME: {
                        ISC_TIME t;
                        std::memcpy(&t, p, sizeof t);
                        cell.i = t;
                        break;
                    }
                    case SQL_BOOLEAN:
                        cell.i = *p ? 1 : 0;
                        break;
                    case SQL_BLOB: {
                        ISC_QUAD id;
                        std::memcpy(&id, p, sizeof id);
                        // A blob that was not deferred is read whole, in segments, straight into
                        // the arena.
                        cell.t.off = quint32(m_arena.size());
                        Released<IBlob> blob(att->openBlob(&st, tra.handle(), &id, 0, nullptr));
                        for (;;) {
                            unsigned got = 0;
                            const int rc = blob->getSegment(&st, sizeof blobBuf, blobBuf, &got);
                            // RESULT_SEGMENT means the buffer held only part of a segment and more
                            // follows; any other result ends the blob.
                            if (rc != IStatus::RESULT_OK && rc != IStatus::RESULT_SEGMENT)
                                break;
                            m_arena.append(blobBuf, got);
                        }
                        blob->close(&st);
                        blob.take(); // close() released it
                        cell.t.len = quint32(m_arena.size()) - cell.t.off;
                        break;
                    }
                    default:
                        // Types with no case here are stored as NULL.
                        fl = Null;
                        break;
                    }
                    // Scaled integers become doubles once the raw integer is read: 12345 at scale
                    // -2 is divided by 10 twice, giving 123.45.
                    if (m_columns[size_t(s.col)].kind == FieldKind::Float &&
                        (s.type == SQL_SHORT || s.type == SQL_LONG || s.type == SQL_INT64)) {
                        double d = double(cell.i);
                        for (int k = 0; k < -s.scale; ++k)
                            d /= 10;
                        cell.d = d;
                    }
                }
                // m_state grows in step with the rows, one entry per fetched row.
                m_state.push_back(Unchanged);
                ++m_rows;
            }
        } catch (const FbException &e) {
            fb::rethrow(e);
        }
    }
    // Once the data has been committed, the cache is open, the view is built, and the cursor sits
    // on the first row.
    tra.commit();
    m_open = true;
    rebuildView();
    first();
}

// For a WIN1251 column, the UTF8 bytes of a blob read are decoded and then encoded back to
// WIN1251, so they match the bytes that inline reads keep.
QByteArray TableCache::storedEncoding(const Column &column, const QByteArray &connectionBytes)
{
    // A long text read through its blob arrives in the connection's character set (UTF8) unless
    // the column declares none; the cache keeps every text in the column's own encoding.
    if (column.readCharset == CsNone || column.readCharset == CsOctets || column.readCharset == CsUtf8)
        return connectionBytes;
    return encodeCharset(column.readCharset, QString::fromUtf8(connectionBytes));
}

void TableCache::storeLongText(size_t base, int col, const QByteArray &connectionBytes)
{
    const QByteArray bytes = storedEncoding(m_columns[size_t(col)], connectionBytes);
    Cell &cell = m_cells[base + size_t(col)];
    cell.t.off = quint32(m_arena.size());
    cell.t.len = quint32(bytes.size());
    m_arena.append(bytes);
    m_flags[base + size_t(col)] = Present;
}

void TableCache::loadDeferred(int row, int col) const
{
    auto *self = const_cast<TableCache *>(this);
    // An appended row has no stored row to fetch from, so its unread long text is NULL.
    if (m_state[size_t(row)] == Inserted) {
        self->flag(row, col) = Null;
        return;
    }
    // A caller that reads the long texts of many rows gets the whole column in one query.
    Column &column = self->m_columns[size_t(col)];
    // After kDeferredReadsBeforeColumnLoad single reads, the next one tries to load the whole
    // column. It falls back to a single-row read when that load is refused or left this row
    // unread.
    if (++column.deferredReads > kDeferredReadsBeforeColumnLoad && self->loadDeferredColumn(col) &&
        flag(row, col) != NotLoaded)
        return;
    QVariantList params;
    // The original values locate the row, so an edited but unsaved row is found by what is stored.
    const QString where = keyWhere(row, params, true);
    // Result rows arrive as lists of QVariants, so the stored bytes are taken with toByteArray()
    // and passed through storedEncoding() like every blob read.
    const QString sql = QStringLiteral("SELECT FIRST 1 CAST(%1 AS BLOB SUB_TYPE BINARY) FROM %2 WHERE %3")
                            .arg(quoteIdentifier(column.name), quoteIdentifier(m_table), where);
    const std::vector<QVariantList> rows = m_conn.select(sql, params);
    if (rows.empty()) {
        // The row was deleted, or (without a primary key) changed, since the table was read: its long
        // text is not known any more, and an empty text would pass for the stored one.
        throw DbError(QStringLiteral("%1: the record was changed or deleted by another user; %2 cannot be read")
                          .arg(m_table, column.name),
                      DbError::Kind::RecordChanged);
    }
    // A stored NULL is remembered as Null, so it is not fetched again.
    if (rows.front().at(0).isNull()) {
        self->flag(row, col) = Null;
        return;
    }
    self->storeText(row, col, storedEncoding(column, rows.front().at(0).toByteArray()));
}

bool TableCache::loadDeferredColumn(int col)
{
    // The rows can be matched back only through a single Integer primary key. A composite key, a
    // non-integer key or no key refuses the column load.
    int keyCol = -1;
    for (int c = 0; c < int(m_columns.size()); ++c) {
        if (!m_columns[size_t(c)].primaryKey)
            continue;
        if (keyCol >= 0 || m_columns[size_t(c)].kind != FieldKind::Integer)
            return false; // only a single integer key maps the rows back cheaply
        keyCol = c;
    }
    if (keyCol < 0)
        return false;
    QHash<qint64, int> rowOfKey;
    rowOfKey.reserve(m_rows);
    for (int r = 0; r < m_rows; ++r) {
        // Appended, gone and already loaded rows get no entry, so a column load never overwrites
        // text a caller may have edited.
        if (m_state[size_t(r)] == Inserted || m_state[size_t(r)] == Gone || flag(r, col) != NotLoaded)
            continue;
        const auto it = m_originals.find(r);
        // An edited row is keyed by its original key, which is what the database still holds.
        const Cell &key = it != m_originals.end() ? it->second.cells[size_t(keyCol)] : cell(r, keyCol);
        rowOfKey.insert(key.i, r);
    }
    const Column &column = m_columns[size_t(col)];
    const QString name = quoteIdentifier(column.name);
    // The same split as openTableOnce(): short texts come as inline OCTETS and long ones as a
    // binary blob, so each row sends one of the two.
    const QString sql =
        QStringLiteral("SELECT %1, CASE WHEN OCTET_LENGTH(%2) <= %4 THEN CAST(%2 AS VARCHAR(%4) CHARACTER SET OCTETS) "
                       "END, CASE WHEN OCTET_LENGTH(%2) > %4 THEN CAST(%2 AS BLOB SUB_TYPE BINARY) END FROM %3")
            .arg(quoteIdentifier(m_columns[size_t(keyCol)].name), name, quoteIdentifier(m_table))
            .arg(kInlineText);
    for (const QVariantList &r : m_conn.select(sql)) {
        const auto it = rowOfKey.constFind(r.at(0).toLongLong());
        if (it == rowOfKey.constEnd())
            continue;
        // Inline bytes are already in the column's encoding. Blob bytes go through
        // storedEncoding(). When both are NULL, the stored text is NULL.
        if (!r.at(1).isNull())
            storeText(it.value(), col, r.at(1).toByteArray()); // stored bytes, as the column keeps them
        else if (!r.at(2).isNull())
            storeText(it.value(), col, storedEncoding(column, r.at(2).toByteArray()));
        else
            flag(it.value(), col) = Null;
    }
    // Rows that vanished meanwhile stay unread: reading one of them raises the error of a single read.
    return true;
}

// New bytes are always appended: text a cell pointed to before stays in the arena unused, so the
// arena only grows until resetData().
void TableCache::storeText(int row, int col, const QByteArray &bytes)
{
    Cell &c = cell(row, col);
    c.t.off = quint32(m_arena.size());
    c.t.len = quint32(bytes.size());
    m_arena.append(bytes);
    flag(row, col) = Present;
}

} // namespace bw
