// Changing the cache's rows and posting the changes back to the table.
#include "data/TableCache.h"

#include "data/Codepage.h"
#include "data/FbApi.h"

namespace bw {

namespace {

// Turns a date/time value into the integer stored in a cell. Days are counted from
// fb::isqlDateBase(), and time is counted in tenths of a millisecond. A time of 00:00:01.5 gives
// 1500 ms × 10 = 15000. A timestamp on the base date plus one day at that time gives 1 ×
// kTicksPerDay + 15000.
qint64 toTicks(FieldKind kind, const QVariant &v)
{
    // A bare QTime is placed on the base date, so its day count is 0 and only the time part
    // counts.
    const QDateTime dt = v.typeId() == QMetaType::QTime ? QDateTime(fb::isqlDateBase(), v.toTime()) : v.toDateTime();
    const qint64 days = fb::isqlDateBase().daysTo(dt.date());
    const qint64 time = qint64(dt.time().msecsSinceStartOfDay()) * 10;
    switch (kind) {
    case FieldKind::Date:
        return days;
    case FieldKind::Time:
        return time;
    default:
        return days * kTicksPerDay + time;
    }
}

} // namespace

// Writes one value into the row-major cell grid, where each cell has a flag saying Null or
// Present. Text and blob values are appended to m_arena and addressed by offset and length. Old
// bytes are left in the arena when a cell is overwritten.
void TableCache::storeValue(int row, int col, const QVariant &value)
{
    Cell &c = cell(row, col);
    quint8 &f = flag(row, col);
    // Invalid and null QVariants both become SQL NULL. The payload is zeroed so the cell never
    // keeps a stale value.
    if (value.isNull() || !value.isValid()) {
        f = Null;
        c.i = 0;
        return;
    }
    const Column &column = m_columns[size_t(col)];
    f = Present;
    switch (column.kind) {
    case FieldKind::Integer: {
        bool ok = false;
        // A direct conversion is tried first. Failing that, the trimmed text is parsed, so " 42 "
        // gives 42 while "4x" throws.
        qint64 n = value.toLongLong(&ok);
        if (!ok) {
            const QString t = value.toString().trimmed();
            n = t.toLongLong(&ok);
            if (!ok)
                throw DbError(QStringLiteral("'%1' is not a valid integer value").arg(t));
        }
        c.i = n;
        break;
    }
    case FieldKind::Float:
        c.d = value.toDouble();
        break;
    case FieldKind::Boolean:
        c.i = value.toBool() ? 1 : 0;
        break;
    case FieldKind::Date:
    case FieldKind::Time:
    case FieldKind::Timestamp:
        c.i = toTicks(column.kind, value);
        break;
    default: {
        // Kept in the encoding the column is read with, so reads and comparisons stay uniform.
        const QByteArray bytes = (column.kind == FieldKind::Blob && column.readCharset < 0)
                                     ? value.toByteArray()
                                     : encodeCharset(column.readCharset, value.toString());
        // The offset is taken before append, so it points at the first byte of the new value.
        c.t.off = quint32(m_arena.size());
        c.t.len = quint32(bytes.size());
        m_arena.append(bytes);
        break;
    }
    }
}

// Opens the current row for editing and posts any other row still being edited. The row's cells
// are copied the first time it leaves Unchanged. That copy is later used to undo with cancel and
// to find the row on the server by the values as read.
void TableCache::edit()
{
    if (m_readOnly)
        throw DbError(QStringLiteral("%1: the query result cannot be modified").arg(m_name));
    const int row = currentRow();
    if (m_editRow == row)
        return;
    if (m_editRow >= 0)
        post();
    // A row already Modified keeps its first snapshot, so keyWhere still matches what the server
    // held before any of the edits.
    if (m_state[size_t(row)] == Unchanged && m_originals.find(row) == m_originals.end()) {
        Original o;
        const size_t n = m_columns.size();
        o.cells.assign(m_cells.begin() + ptrdiff_t(size_t(row) * n), m_cells.begin() + ptrdiff_t(size_t(row + 1) * n));
        o.flags.assign(m_flags.begin() + ptrdiff_t(size_t(row) * n), m_flags.begin() + ptrdiff_t(size_t(row + 1) * n));
        m_originals.emplace(row, std::move(o));
    }
    m_editRow = row;
    m_inserting = false;
}

void TableCache::append()
{
    if (m_readOnly || !m_open)
        throw DbError(QStringLiteral("%1: the dataset cannot be modified").arg(m_name));
    if (m_editRow >= 0)
        post();
    const size_t n = m_columns.size();
    Cell empty;
    empty.i = 0;
    // The new row's cells are zero and flagged Null, so writeRow leaves them out of the INSERT
    // until setValue stores something.
    m_cells.resize(m_cells.size() + n, empty);
    m_flags.resize(m_flags.size() + n, Null);
    m_state.push_back(Inserted);
    // The new row goes at the end of the grid, and m_editRow takes its index before m_rows grows.
    m_editRow = m_rows++;
    m_inserting = true;
}

void TableCache::setValue(const QString &field, const QVariant &value)
{
    // Writing a field with no row open implicitly opens the current row.
    if (m_editRow < 0)
        edit();
    const int col = column(field);
    storeValue(m_editRow, col, value);
}

void TableCache::post()
{
    if (m_editRow < 0)
        return;
    const int row = m_editRow;
    // An inserted row stays Inserted, so it is written with an INSERT rather than an UPDATE.
    if (!m_inserting && m_state[size_t(row)] == Unchanged)
        m_state[size_t(row)] = Modified;
    m_editRow = -1;
    m_inserting = false;
    rebuildView(row);
    // m_eof and m_bof are both set to whether the view is empty after the rebuild.
    m_eof = m_bof = m_view.empty();
}

void TableCache::cancel()
{
    if (m_editRow < 0)
        return;
    const int row = m_editRow;
    // An insert that is cancelled is marked Gone rather than erased, so row indices in the grid
    // stay stable.
    if (m_inserting) {
        m_state[size_t(row)] = Gone;
    } else if (m_state[size_t(row)] == Unchanged) {
        const auto it = m_originals.find(row);
        if (it != m_originals.end()) {
            const size_t n = m_columns.size();
            std::copy(it->second.cells.begin(), it->second.cells.end(), m_cells.begin() + ptrdiff_t(size_t(row) * n));
            std::copy(it->second.flags.begin(), it->second.flags.end(), m_flags.begin() + ptrdiff_t(size_t(row) * n));
            m_originals.erase(it);
        }
    }
    m_editRow = -1;
    m_inserting = false;
    rebuildView();
}

void TableCache::remove()
{
    if (m_readOnly)
        throw DbError(QStringLiteral("%1: the query result cannot be modified").arg(m_name));
    if (m_editRow >= 0)
        cancel();
    const int row = currentRow();
    // A row never sent to the server just vanishes. Any other row is snapshotted first, so the
    // DELETE can find it by its read values.
    if (m_state[size_t(row)] == Inserted) {
        m_state[size_t(row)] = Gone;
    } else {
        if (m_state[size_t(row)] == Unchanged) {
            Original o;
            const size_t n = m_columns.size();
            o.cells.assign(m_cells.begin() + ptrdiff_t(size_t(row) * n),
                           m_cells.begin() + ptrdiff_t(size_t(row + 1) * n));
            o.flags.assign(m_flags.begin() + ptrdiff_t(size_t(row) * n),
                           m_flags.begin() + ptrdiff_t(size_t(row + 1) * n));
            m_originals.emplace(row, std::move(o));
        }
        m_state[size_t(row)] = Deleted;
    }
    const int oldCursor = m_cursor;
    rebuildView(-1);
    if (!m_view.empty())
        m_cursor = std::clamp(oldCursor, 0, int(m_view.size()) - 1);
    m_eof = m_bof = m_view.empty();
}

bool TableCache::hasPendingChanges() const
{
    // An open edit counts as pending even before it is posted.
    if (m_editRow >= 0)
        return true;
    return std::any_of(m_state.begin(), m_state.end(),
                       [](quint8 s) { return s == Modified || s == Inserted || s == Deleted; });
}

// Builds the WHERE clause that finds the row on the server and appends its parameters in step.
// With a primary key, only key columns are used. Without one, every loaded column is used except
// blobs and floats, whose equality is unreliable.
QString TableCache::keyWhere(int row, QVariantList &params, bool useOriginals) const
{
    const auto it = useOriginals ? m_originals.find(row) : m_originals.end();
    QStringList terms;
    for (int c = 0; c < int(m_columns.size()); ++c) {
        const Column &col = m_columns[size_t(c)];
        if (m_hasKey ? !col.primaryKey : (col.kind == FieldKind::Blob || col.kind == FieldKind::Float || !col.loaded))
            continue;
        QVariant v;
        if (it != m_originals.end())
            v = cellValue(it->second.cells[size_t(c)], it->second.flags[size_t(c)], c);
        else
            v = cellValue(cell(row, c), flag(row, c), c);
        // NULL is matched with IS NULL, because "= ?" with a NULL parameter matches no row.
        if (v.isNull()) {
            terms << QStringLiteral("%1 IS NULL").arg(quoteIdentifier(col.name));
        } else {
            terms << QStringLiteral("%1 = ?").arg(quoteIdentifier(col.name));
            params << v;
        }
    }
    // With no usable columns, the clause matches every row of the table.
    if (terms.isEmpty())
        return QStringLiteral("1 = 1");
    return terms.join(QStringLiteral(" AND "));
}

void TableCache::writeRow(FbConnection::Transaction &tra, int row)
{
    const quint8 state = m_state[size_t(row)];
    const QString table = quoteIdentifier(m_table);
    // Without a key, several rows can hold the same values, so ROWS 1 limits the change to one of
    // them.
    const QString limit = m_hasKey ? QString() : QStringLiteral(" ROWS 1");
    QVariantList params;
    QString sql;
    if (state == Inserted) {
        QStringList cols, marks;
        for (int c = 0; c < int(m_columns.size()); ++c) {
            // Only Present columns are inserted, which leaves the table's defaults for columns
            // that are Null or not loaded.
            if (flag(row, c) != Present)
                continue;
            cols << quoteIdentifier(m_columns[size_t(c)].name);
            marks << QStringLiteral("?");
            params << cellValue(row, c);
        }
        sql = cols.isEmpty() ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(table)
                             : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                   .arg(table, cols.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
        m_conn.execute(tra, sql, params);
        return;
    }
    if (state == Modified) {
        const auto it = m_originals.find(row);
        QStringList sets;
        for (int c = 0; c < int(m_columns.size()); ++c) {
            if (flag(row, c) == NotLoaded)
                continue;
            const QVariant now = cellValue(row, c);
            if (it != m_originals.end()) {
                const QVariant before = cellValue(it->second.cells[size_t(c)], it->second.flags[size_t(c)], c);
                // Only columns that differ from the snapshot go into SET. If nothing changed, no
                // statement is sent.
                if (before.isNull() == now.isNull() && before == now)
                    continue;
            }
            sets << QStringLiteral("%1 = ?").arg(quoteIdentifier(m_columns[size_t(c)].name));
            params << cellValue(row, c);
        }
        if (sets.isEmpty())
            return;
        sql = QStringLiteral("UPDATE %1 SET %2 WHERE ").arg(table, sets.join(QStringLiteral(", ")));
    } else if (state == Deleted) {
        sql = QStringLiteral("DELETE FROM %1 WHERE ").arg(table);
    } else {
        return;
    }
    // The WHERE uses the snapshot values, so a row changed on the server since it was read matches
    // nothing.
    sql += keyWhere(row, params, true) + limit;
    // Zero affected rows means the row was not found as it was read, which is reported as
    // RecordChanged.
    if (m_conn.execute(tra, sql, params) == 0)
        throw DbError(QStringLiteral("%1: the record was changed or deleted by another user").arg(m_table),
                      DbError::Kind::RecordChanged);
}

void TableCache::applyUpdates()
{
    if (m_editRow >= 0)
        post();
    if (!hasPendingChanges())
        return;
    if (m_readOnly)
        throw DbError(QStringLiteral("%1: the query result cannot be modified").arg(m_name));
    // All pending rows are written in one transaction, in row order.
    m_conn.transact([this](FbConnection::Transaction &tra) {
        for (int r = 0; r < m_rows; ++r) {
            const quint8 s = m_state[size_t(r)];
            if (s == Modified || s == Inserted || s == Deleted)
                writeRow(tra, r);
        }
    });
    // If transact throws, this loop is never reached, so states and snapshots stay as they were
    // and the same changes can be sent again.
    for (int r = 0; r < m_rows; ++r) {
        quint8 &s = m_state[size_t(r)];
        if (s == Modified || s == Inserted)
            s = Unchanged;
        else if (s == Deleted)
            s = Gone;
    }
    m_originals.clear();
}

} // namespace bw
