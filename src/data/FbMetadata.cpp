// Column layouts of tables, read from the system tables.
#include "data/FbConnection.h"

#include "data/Codepage.h"

namespace bw {

namespace {

// The codes are matched exactly, and any code not listed becomes Other. Type 16 always maps to
// Integer here; the caller turns it into Float when the scale shows a fraction.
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

} // namespace

// The cache is looked up under m_metaLock, and the lock is let go before the queries below, so it
// is never held while the database is asked. The key is the name as the caller spelled it, so
// "Inbox" and "INBOX" get separate entries even when both reach the same table.
TableMeta FbConnection::tableMeta(const QString &table)
{
    {
        std::lock_guard lock(m_metaLock);
        auto it = m_meta.constFind(table);
        if (it != m_meta.constEnd())
            return it.value();
    }

    static const QString kColumns = QStringLiteral(
        "SELECT TRIM(RF.RDB$RELATION_NAME), TRIM(RF.RDB$FIELD_NAME), F.RDB$FIELD_TYPE, F.RDB$FIELD_SUB_TYPE, "
        "COALESCE(RF.RDB$COLLATION_ID, -1), F.RDB$CHARACTER_SET_ID, F.RDB$FIELD_SCALE, F.RDB$FIELD_LENGTH "
        "FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
        "WHERE RF.RDB$RELATION_NAME = ? ORDER BY RF.RDB$FIELD_POSITION");
    // Quoted names are stored exactly as written, so the name is tried as given first. Unquoted
    // names are stored in upper case, so a miss is retried upper-cased: for example, "inbox" finds
    // no rows and "INBOX" then does.
    std::vector<QVariantList> rows = select(kColumns, {table});
    if (rows.empty() && table != table.toUpper())
        rows = select(kColumns, {table.toUpper()});
    // The probe is expected to throw the engine's own error for a missing table. The throw after
    // it is reached only when the probe runs without error.
    if (rows.empty()) {
        // Let the engine word the error ("Table unknown ...").
        select(QStringLiteral("SELECT 1 FROM %1 WHERE 1 = 0").arg(quoteIdentifier(table)));
        throw DbError(QStringLiteral("Table unknown: %1").arg(table));
    }
    TableMeta meta;
    // The stored, trimmed spelling from the first row becomes the table's name, and the
    // primary-key query below matches on it.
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
        // A NULL character set id counts as CsNone.
        c.charset = r.at(5).isNull() ? CsNone : r.at(5).toInt();
        c.textBlob = c.kind == FieldKind::Blob && r.at(3).toInt() == 1;
        meta.columns.push_back(c);
    }
    // The primary-key columns are found through the index that backs the table's PRIMARY KEY
    // constraint, one row per key segment.
    const std::vector<QVariantList> keys =
        select(QStringLiteral("SELECT TRIM(S.RDB$FIELD_NAME) FROM RDB$RELATION_CONSTRAINTS RC "
                              "JOIN RDB$INDEX_SEGMENTS S ON S.RDB$INDEX_NAME = RC.RDB$INDEX_NAME "
                              "WHERE RC.RDB$RELATION_NAME = ? AND RC.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY'"),
               {meta.name});
    // Every column whose stored name matches a key segment is marked. When no rows come back,
    // hasPrimaryKey stays false.
    for (const QVariantList &k : keys) {
        for (ColumnMeta &c : meta.columns) {
            if (c.name == k.at(0).toString()) {
                c.primaryKey = true;
                meta.hasPrimaryKey = true;
            }
        }
    }
    // Two callers that miss at the same time both query, and the later insert replaces the earlier
    // one with the same layout.
    std::lock_guard lock(m_metaLock);
    m_meta.insert(table, meta);
    return meta;
}

} // namespace bw
