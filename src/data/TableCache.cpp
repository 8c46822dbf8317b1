/*
 * Walks, filters, sorts and reads an in-memory table copy whose cells are packed row by row,
 * columns side by side, in m_cells and m_flags. m_view holds the physical row numbers that are
 * visible, in display order. restrict() and orderBy() rebuild it through rebuildView(), and the
 * cursor indexes into m_view rather than into the physical rows. Every read goes through
 * cellValue(), which first fetches a deferred long text through loadDeferred(), then turns the
 * packed cell into a QVariant by the column's kind. Text stays as raw bytes in m_arena until it is
 * decoded with the column's read character set.
 */
#include "data/TableCache.h"

#include "data/Codepage.h"
#include "data/FbApi.h"
#include "base/Collation.h"

#include <QTime>

#include <algorithm>

namespace bw {

namespace {

// Turns a stored Date, Time or Timestamp cell into a QDateTime. A Date or Time alone is placed at
// midnight or on the base date.
QDateTime fromTicks(FieldKind kind, qint64 v)
{
    switch (kind) {
    case FieldKind::Date:
        // v counts days from fb::isqlDateBase().
        return QDateTime(fb::isqlDateBase().addDays(v), QTime(0, 0));
    case FieldKind::Time:
        // Time ticks are tenths of a millisecond, so dividing by 10 gives milliseconds: 36000000
        // ticks is 3600000 ms, which is 01:00:00.
        return QDateTime(fb::isqlDateBase(), QTime::fromMSecsSinceStartOfDay(int(v / 10)));
    default: {
        // A timestamp cell holds days * kTicksPerDay + time ticks, as load() builds it. C++
        // division truncates toward zero, so for v = -1 days is 0 and rest is -1, and the
        // correction gives the last tick of the day before the base date.
        qint64 days = v / kTicksPerDay;
        qint64 rest = v % kTicksPerDay;
        if (rest < 0) {
            rest += kTicksPerDay;
            --days;
        }
        return QDateTime(fb::isqlDateBase().addDays(days), QTime::fromMSecsSinceStartOfDay(int(rest / 10)));
    }
    }
}

} // namespace

TableCache::TableCache(FbConnection &conn, const QString &name) : m_conn(conn), m_name(name) {}

// Clears the rows, the columns, the view and any restriction, but keeps m_orderCol, m_open and
// m_table; close() clears those itself.
void TableCache::resetData()
{
    m_columns.clear();
    m_index.clear();
    m_cells.clear();
    m_flags.clear();
    m_state.clear();
    m_arena.clear();
    m_originals.clear();
    m_rows = 0;
    m_view.clear();
    m_cursor = -1;
    m_eof = m_bof = true;
    m_editRow = -1;
    m_inserting = false;
    m_restrictCol = -1;
    m_restrictValue = QVariant();
    m_hasKey = false;
}

void TableCache::close()
{
    resetData();
    m_orderCol = -1;
    m_open = false;
    m_table.clear();
}

int TableCache::fieldIndex(const QString &field) const
{
    // m_index keys are upper case, so field names match whatever their case.
    return m_index.value(field.toUpper(), -1);
}

int TableCache::column(const QString &field) const
{
    const int c = fieldIndex(field);
    if (c < 0)
        throw DbError(QStringLiteral("%1: Field '%2' not found").arg(m_name, field), DbError::Kind::NoSuchField);
    return c;
}

void TableCache::rebuildView(int keepPhysicalRow)
{
    // The row to keep under the cursor is, in turn, the row the caller named, the row now under
    // the cursor, or none.
    const int oldRow = keepPhysicalRow >= 0                               ? keepPhysicalRow
                       : (m_cursor >= 0 && m_cursor < int(m_view.size())) ? m_view[size_t(m_cursor)]
                                                                          : -1;
    const int oldCursor = m_cursor;
    m_view.clear();
    m_view.reserve(size_t(m_rows));
    for (int r = 0; r < m_rows; ++r) {
        // Deleted and Gone rows stay in storage for write-back but are never visible.
        if (m_state[size_t(r)] == Deleted || m_state[size_t(r)] == Gone)
            continue;
        if (m_restrictCol >= 0) {
            const QVariant v = cellValue(r, m_restrictCol);
            const FieldKind k = m_columns[size_t(m_restrictCol)].kind;
            bool equal;
            // NULL matches only a null restriction. Integers and booleans compare as numbers, so a
            // restriction of 1 matches true. Any other kind matches on QVariant equality or on
            // equal text.
            if (v.isNull())
                equal = m_restrictValue.isNull();
            else if (k == FieldKind::Integer || k == FieldKind::Boolean)
                equal = v.toLongLong() == m_restrictValue.toLongLong();
            else
                equal = v == m_restrictValue || v.toString() == m_restrictValue.toString();
            if (!equal)
                continue;
        }
        m_view.push_back(r);
    }
    if (m_orderCol >= 0) {
        const int col = m_orderCol;
        // stable_sort keeps the loaded order among equal keys. Comparing may fetch deferred long
        // texts.
        std::stable_sort(m_view.begin(), m_view.end(), [&](int a, int b) { return compareRows(a, b, col) < 0; });
    }
    m_cursor = -1;
    // The cursor follows the same physical row into the new order. If that row is filtered out,
    // the old position is clamped instead: a cursor at 7 with a view now holding 3 rows lands on
    // 2.
    if (oldRow >= 0) {
        const auto it = std::find(m_view.begin(), m_view.end(), oldRow);
        if (it != m_view.end())
            m_cursor = int(it - m_view.begin());
    }
    if (m_cursor < 0 && !m_view.empty())
        m_cursor = std::clamp(oldCursor, 0, int(m_view.size()) - 1);
    // Both flags end up true only for an empty view; a non-empty view starts clear at both ends.
    m_eof = m_view.empty();
    m_bof = m_view.empty();
}

int TableCache::compareRows(int a, int b, int col) const
{
    const quint8 fa = flag(a, col);
    const quint8 fb = flag(b, col);
    // A deferred text is fetched before it is compared, so the comparison never sees an empty
    // placeholder.
    if (fa == NotLoaded)
        loadDeferred(a, col);
    if (fb == NotLoaded)
        loadDeferred(b, col);
    const bool na = flag(a, col) == Null;
    const bool nb = flag(b, col) == Null;
    // NULL sorts before every value, and two NULLs are equal.
    if (na || nb)
        return na == nb ? 0 : (na ? -1 : 1);
    const Cell &ca = cell(a, col);
    const Cell &cb = cell(b, col);
    const Column &c = m_columns[size_t(col)];
    switch (c.kind) {
    case FieldKind::Float:
        return ca.d < cb.d ? -1 : (ca.d > cb.d ? 1 : 0);
    case FieldKind::Text:
    case FieldKind::Blob: {
        const QString sa = decodeCharset(c.readCharset, m_arena.constData() + ca.t.off, ca.t.len);
        const QString sb = decodeCharset(c.readCharset, m_arena.constData() + cb.t.off, cb.t.len);
        // Names in the order of the language (Ё with Е, case aside), as people expect a list of staff.
        return compareText(sa, sb);
    }
    default:
        // Integer, Boolean, Date, Time and Timestamp cells all compare by their stored integer.
        return ca.i < cb.i ? -1 : (ca.i > cb.i ? 1 : 0);
    }
}

void TableCache::orderBy(const QString &field)
{
    // An unknown field throws from column() before the order is changed. After rebuilding, the
    // cursor goes to the first row, not to the row it followed.
    m_orderCol = field.isEmpty() ? -1 : column(field);
    rebuildView();
    first();
}

void TableCache::restrict(const QString &field, const QVariant &value)
{
    // An empty field name or an invalid QVariant lifts the restriction; a null but valid QVariant
    // restricts to NULL cells.
    if (field.isEmpty() || !value.isValid()) {
        m_restrictCol = -1;
        m_restrictValue = QVariant();
    } else {
        m_restrictCol = column(field);
        m_restrictValue = value;
    }
    rebuildView();
    first();
}

void TableCache::first()
{
    m_cursor = m_view.empty() ? -1 : 0;
    m_eof = m_bof = m_view.empty();
}

void TableCache::last()
{
    m_cursor = m_view.empty() ? -1 : int(m_view.size()) - 1;
    m_eof = m_bof = m_view.empty();
}

void TableCache::next()
{
    // On the last row, next() only sets eof and leaves the cursor where it is, so a loop that
    // tests eof() after next() sees every row exactly once.
    if (m_view.empty() || m_cursor >= int(m_view.size()) - 1) {
        m_eof = true;
        return;
    }
    ++m_cursor;
    m_bof = false;
}

void TableCache::prior()
{
    // On the first row, prior() only sets bof, which mirrors next().
    if (m_view.empty() || m_cursor <= 0) {
        m_bof = true;
        return;
    }
    --m_cursor;
    m_eof = false;
}

void TableCache::setPosition(int visibleRow)
{
    // A position outside the view throws rather than clamping; a valid one clears both end flags.
    if (visibleRow < 0 || visibleRow >= int(m_view.size()))
        throw DbError(QStringLiteral("%1: row %2 out of range").arg(m_name).arg(visibleRow));
    m_cursor = visibleRow;
    m_eof = m_bof = false;
}

bool TableCache::locate(const QString &field, const QVariant &value)
{
    const int col = column(field);
    const FieldKind k = m_columns[size_t(col)].kind;
    // The search covers only visible rows, in view order, and stops at the first match. An integer
    // column never matches a null value, so NULL does not pass for 0; other kinds compare as text.
    for (int i = 0; i < int(m_view.size()); ++i) {
        const QVariant v = cellValue(m_view[size_t(i)], col);
        bool equal;
        if (v.isNull())
            equal = value.isNull();
        else if (k == FieldKind::Integer || k == FieldKind::Boolean)
            equal = !value.isNull() && v.toLongLong() == value.toLongLong();
        else
            equal = v.toString() == value.toString();
        if (equal) {
            setPosition(i);
            return true;
        }
    }
    return false;
}

int TableCache::currentRow() const
{
    // Openness is checked first, because a closed cache also has an empty view and would otherwise
    // report a missing record instead.
    if (!m_open)
        throw DbError(QStringLiteral("%1: Cannot perform this operation on a closed dataset").arg(m_name),
                      DbError::Kind::NotOpen);
    if (m_cursor < 0 || m_cursor >= int(m_view.size()))
        throw DbError(QStringLiteral("%1: there is no current record").arg(m_name));
    return m_view[size_t(m_cursor)];
}

QVariant TableCache::cellValue(int row, int col) const
{
    // This is the lazy point where a deferred long text is fetched on its first read.
    if (flag(row, col) == NotLoaded)
        loadDeferred(row, col);
    return cellValue(cell(row, col), flag(row, col), col);
}

QVariant TableCache::cellValue(const Cell &c, quint8 f, int col) const
{
    // A Null cell, or one not yet loaded, reads as an invalid QVariant; callers load the cell
    // before they get here.
    if (f != Present)
        return QVariant();
    const Column &column = m_columns[size_t(col)];
    switch (column.kind) {
    case FieldKind::Integer:
        return QVariant(c.i);
    case FieldKind::Float:
        return QVariant(c.d);
    case FieldKind::Boolean:
        return QVariant(c.i != 0);
    case FieldKind::Date:
        return fb::isqlDateBase().addDays(c.i);
    case FieldKind::Time:
        return QTime::fromMSecsSinceStartOfDay(int(c.i / 10));
    case FieldKind::Timestamp:
        return fromTicks(FieldKind::Timestamp, c.i);
    case FieldKind::Blob:
        // A readCharset of -1 marks a binary blob from a query, which comes back as undecoded
        // bytes.
        if (column.readCharset < 0)
            return QByteArray(m_arena.constData() + c.t.off, c.t.len);
        return decodeCharset(column.readCharset, m_arena.constData() + c.t.off, c.t.len);
    default:
        // Text and any other kind are decoded from the arena with the column's read character set.
        return decodeCharset(column.readCharset, m_arena.constData() + c.t.off, c.t.len);
    }
}

bool TableCache::isNull(const QString &field) const
{
    const int row = currentRow();
    const int col = column(field);
    if (flag(row, col) == NotLoaded)
        loadDeferred(row, col);
    return flag(row, col) == Null;
}

QVariant TableCache::value(const QString &field) const
{
    return cellValue(currentRow(), column(field));
}

int TableCache::asInt(const QString &field) const
{
    return int(asInt64(field));
}

qint64 TableCache::asInt64(const QString &field) const
{
    const QVariant v = value(field);
    if (v.isNull())
        return 0;
    // A numeric QVariant converts directly. Otherwise the text is trimmed and parsed, so " 42 "
    // reads as 42, blank text reads as 0, and "abc" throws.
    bool ok = false;
    const qint64 n = v.toLongLong(&ok);
    if (ok)
        return n;
    const QString t = v.toString().trimmed();
    const qint64 m = t.toLongLong(&ok);
    if (!ok && !t.isEmpty())
        throw DbError(QStringLiteral("'%1' is not a valid integer value").arg(t));
    return m;
}

double TableCache::asFloat(const QString &field) const
{
    return value(field).toDouble();
}

QString TableCache::asString(const QString &field) const
{
    const QVariant v = value(field);
    if (v.isNull())
        return QString();
    // A boolean reads as the text True or False, not as the true or false QVariant::toString()
    // would give.
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    return v.toString();
}

bool TableCache::asBool(const QString &field) const
{
    const QVariant v = value(field);
    if (v.isNull())
        return false;
    // Integer and floating values are true when they are non-zero. Any other value is judged by
    // its first character, so "yes" is true and "no" is false.
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool();
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::Double:
        return v.toDouble() != 0;
    default: {
        const QString t = v.toString();
        if (t.isEmpty())
            return false;
        const QChar c = t.at(0);
        return c == u'T' || c == u't' || c == u'Y' || c == u'y';
    }
    }
}

QDateTime TableCache::asDateTime(const QString &field) const
{
    const QVariant v = value(field);
    if (v.isNull())
        return QDateTime();
    // A Date becomes midnight on that day, and a Time lands on fb::isqlDateBase().
    if (v.typeId() == QMetaType::QDate)
        return QDateTime(v.toDate(), QTime(0, 0));
    if (v.typeId() == QMetaType::QTime)
        return QDateTime(fb::isqlDateBase(), v.toTime());
    return v.toDateTime();
}

QVariant TableCache::valueAt(int visibleRow, int col) const
{
    return cellValue(m_view.at(size_t(visibleRow)), col);
}

QString TableCache::stringAt(int visibleRow, int col) const
{
    return valueAt(visibleRow, col).toString();
}

qint64 TableCache::intAt(int visibleRow, int col) const
{
    const int row = m_view.at(size_t(visibleRow));
    // NULL reads as 0. An Integer cell is returned straight from storage, without building a
    // QVariant, which keeps list models cheap.
    if (flag(row, col) != Present)
        return 0;
    if (m_columns[size_t(col)].kind == FieldKind::Integer)
        return cell(row, col).i;
    return cellValue(row, col).toLongLong();
}

bool TableCache::isNullAt(int visibleRow, int col) const
{
    const int row = m_view.at(size_t(visibleRow));
    if (flag(row, col) == NotLoaded)
        loadDeferred(row, col);
    return flag(row, col) == Null;
}

QDateTime TableCache::dateTimeAt(int visibleRow, int col) const
{
    const int row = m_view.at(size_t(visibleRow));
    if (flag(row, col) != Present)
        return QDateTime();
    const FieldKind k = m_columns[size_t(col)].kind;
    // Date and time kinds go straight through fromTicks() from the stored integer. Any other kind
    // is converted from its QVariant.
    if (k == FieldKind::Date || k == FieldKind::Time || k == FieldKind::Timestamp)
        return fromTicks(k, cell(row, col).i);
    return cellValue(row, col).toDateTime();
}

} // namespace bw
