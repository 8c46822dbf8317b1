#include "requests/RequestSearch.h"

#include "data/Codepage.h"
#include "data/DbError.h"
#include "data/FbConnection.h"
#include "requests/RequestWorkspace.h"

#include <QHash>
#include <QMutex>

#include <array>
#include <optional>

namespace bw {

namespace {

constexpr char16_t kFieldBreak = u'\x1f';

} // namespace

QString searchFold(QStringView text)
{
    QString folded = text.trimmed().toString().toLower();
    for (QChar &c : folded) {
        if (c.unicode() == u'ё')
            c = QChar(u'е');
    }
    return folded;
}

QString searchKeyOf(int id, QStringView client, QStringView contact, QStringView topic, QStringView more,
                    QStringView intime)
{
    QString key;
    key.reserve(12 + client.size() + contact.size() + topic.size() + more.size() + intime.size() + 5);
    key += QString::number(id);
    for (QStringView part : {client, contact, topic, more, intime}) {
        key += QChar(kFieldBreak);
        key += part;
    }
    return searchFold(key);
}

namespace {

// Spellings of е/ё looked for one by one at most (three е); with more е the database reads ё as е itself.
constexpr qsizetype kMostSpellings = 8;

// The long texts of a request searched through the database.
const char *const kLongTexts[] = {"TROUBLE_MAX", "CURRENT_INFO", "ADMIN_TEXT", "M_INFO"};

// The character set the bytes of text columns without one (NONE) are read in, as the database names it.
QString legacyCharsetName()
{
    const QByteArray name = legacyCodepage().toLower();
    if (name == "windows-1251" || name == "cp1251")
        return QStringLiteral("WIN1251");
    if (name == "windows-1252" || name == "cp1252")
        return QStringLiteral("WIN1252");
    if (name == "koi8-r")
        return QStringLiteral("KOI8R");
    return QString();
}

// The spellings of the folded text with each е read as е or ё: the database's CONTAINING ignores letter
// case (of a column with a character set), but not the two dots.
QStringList yoSpellings(const QString &needle)
{
    QStringList out{needle};
    for (qsizetype i = 0; i < needle.size(); ++i) {
        if (needle.at(i) != u'е')
            continue;
        const qsizetype n = out.size();
        for (qsizetype k = 0; k < n; ++k) {
            QString other = out.at(k);
            other[i] = u'ё';
            out.append(other);
        }
    }
    return out;
}

// Single-byte character sets by the name the database gives them.
int charsetIdOf(const QString &name)
{
    if (name == QLatin1String("NONE"))
        return CsNone;
    if (name == QLatin1String("WIN1251"))
        return CsWin1251;
    if (name == QLatin1String("WIN1252"))
        return CsWin1252;
    if (name == QLatin1String("KOI8R"))
        return CsKoi8r;
    return -1;
}

QString charsetNameOf(int id)
{
    switch (id) {
    case CsNone:
        return QStringLiteral("NONE");
    case CsWin1251:
        return QStringLiteral("WIN1251");
    case CsWin1252:
        return QStringLiteral("WIN1252");
    case CsKoi8r:
        return QStringLiteral("KOI8R");
    default:
        return QString();
    }
}

using UpperTable = std::array<uchar, 256>;

// Every byte of a single-byte character set in upper case as the database writes it: CONTAINING takes two
// letters for one another exactly when their upper cases are the same byte. Read once per database and
// character set; nothing when the database cannot say.
std::optional<UpperTable> upperTable(FbConnection &conn, const QString &charset)
{
    static QMutex lock;
    static QHash<QString, std::optional<UpperTable>> known;
    const QString key = conn.databaseString() + QLatin1Char('|') + charset;
    {
        const QMutexLocker locked(&lock);
        const auto it = known.constFind(key);
        if (it != known.constEnd())
            return *it;
    }
    std::optional<UpperTable> table;
    try {
        const auto rows = conn.select(
            QStringLiteral("WITH RECURSIVE R (I) AS (SELECT 1 FROM RDB$DATABASE UNION ALL SELECT I + 1 FROM R "
                           "WHERE I < 255) SELECT I, CAST(UPPER(CAST(CAST(ASCII_CHAR(I) AS VARCHAR(1) CHARACTER SET "
                           "OCTETS) AS VARCHAR(1) CHARACTER SET %1)) AS VARCHAR(1) CHARACTER SET OCTETS) FROM R")
                .arg(charset));
        UpperTable t{};
        int filled = 0;
        for (const QVariantList &r : rows) {
            const int byte = r.at(0).toInt();
            const QByteArray upper = r.at(1).toByteArray();
            if (byte > 0 && byte < 256 && upper.size() == 1) {
                t[size_t(byte)] = uchar(upper.at(0));
                ++filled;
            }
        }
        if (filled == 255)
            table = t;
    } catch (const DbError &e) {
        if (e.kind() == DbError::Kind::ConnectionLost)
            throw;
    }
    const QMutexLocker locked(&lock);
    known.insert(key, table);
    return table;
}

// A character of a SIMILAR TO pattern as itself (escaped with \ where the pattern would read it otherwise).
void appendLiteral(QString &pattern, QChar c)
{
    static const QString special = QStringLiteral("[]()|^-+*%_?{}\\");
    if (special.contains(c))
        pattern += u'\\';
    pattern += c;
}

// The folded text as a SIMILAR TO pattern in the column's single-byte character set: each letter stands for
// every character with the same upper case in the database, each е also for ё. A column holds a match of it
// exactly where CONTAINING finds one of the spellings of е/ё, in one reading of the text. Throws DbError
// (Unencodable) when the character set cannot hold the text; nothing when a character has no single byte.
std::optional<QString> similarPattern(const QString &needle, int charsetId, const UpperTable &upper)
{
    auto byteOf = [charsetId](QChar c) -> int {
        const QByteArray b = encodeCharset(charsetId, QString(c));
        return b.size() == 1 ? uchar(b.at(0)) : -1;
    };
    int yo = -1;
    try {
        yo = byteOf(QChar(u'ё'));
    } catch (const DbError &) {
        yo = -1; // a code page without ё
    }
    QString pattern = QStringLiteral("%");
    for (QChar c : needle) {
        const int b = byteOf(c);
        if (b <= 0)
            return std::nullopt;
        QString members;
        for (int x = 1; x < 256; ++x) {
            const bool same = upper[size_t(x)] == upper[size_t(b)] ||
                              (c == u'е' && yo > 0 && upper[size_t(x)] == upper[size_t(yo)]);
            if (!same)
                continue;
            const char byte = char(x);
            const QString decoded = decodeCharset(charsetId, &byte, 1);
            if (decoded.size() != 1 || decoded.at(0) == QChar::ReplacementCharacter)
                continue;
            try {
                if (byteOf(decoded.at(0)) != x)
                    continue;
            } catch (const DbError &) {
                continue;
            }
            appendLiteral(members, decoded.at(0));
        }
        if (members.isEmpty())
            return std::nullopt;
        if (members.size() == 1 || (members.size() == 2 && members.at(0) == u'\\'))
            pattern += members;
        else
            pattern += QLatin1Char('[') + members + QLatin1Char(']');
    }
    return pattern + QLatin1Char('%');
}

// The collation of each column of SERVER_ALL that has one besides its character set's own, by upper-case name.
QHash<QString, int> collations(FbConnection &conn)
{
    static QMutex lock;
    static QHash<QString, QHash<QString, int>> known;
    {
        const QMutexLocker locked(&lock);
        const auto it = known.constFind(conn.databaseString());
        if (it != known.constEnd())
            return *it;
    }
    QHash<QString, int> out;
    for (const QVariantList &r :
         conn.select(QStringLiteral("SELECT TRIM(RF.RDB$FIELD_NAME), COALESCE(RF.RDB$COLLATION_ID, F.RDB$COLLATION_ID, 0) "
                                    "FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = "
                                    "RF.RDB$FIELD_SOURCE WHERE RF.RDB$RELATION_NAME = 'SERVER_ALL'")))
        out.insert(r.at(0).toString().toUpper(), r.at(1).toInt());
    const QMutexLocker locked(&lock);
    known.insert(conn.databaseString(), out);
    return out;
}

} // namespace

QSet<int> findInLongTexts(FbConnection &conn, const QString &typed)
{
    QSet<int> ids;
    const QString needle = searchFold(typed);
    if (needle.isEmpty())
        return ids;
    try {
        // A column without a character set compares bytes: letter case is ignored for Latin only. Read in
        // the legacy code page it ignores the case of Cyrillic letters too.
        bool plainBytes = false;
        for (QChar c : needle)
            plainBytes = plainBytes || c.unicode() > 0x7f;
        const TableMeta &meta = conn.tableMeta(QStringLiteral("SERVER_ALL"));
        const QString legacy = legacyCharsetName();
        // The character set a column is compared in: its own, or the legacy one it is read in.
        auto charsetOf = [&](const QString &column) {
            for (const ColumnMeta &c : meta.columns) {
                if (c.name.compare(column, Qt::CaseInsensitive) != 0)
                    continue;
                if (plainBytes && !legacy.isEmpty() && (c.charset == CsNone || c.charset == CsOctets))
                    return legacy;
                if (collations(conn).value(c.name.toUpper()) != 0)
                    return QString(); // compared by its own rules, not byte by byte
                return charsetNameOf(c.charset);
            }
            return QString();
        };
        auto textOf = [&](const QString &column) {
            for (const ColumnMeta &c : meta.columns) {
                if (c.name.compare(column, Qt::CaseInsensitive) == 0 && plainBytes && !legacy.isEmpty() &&
                    (c.charset == CsNone || c.charset == CsOctets))
                    return QStringLiteral("CAST(%1 AS BLOB SUB_TYPE TEXT CHARACTER SET %2)").arg(column, legacy);
            }
            return column;
        };

        // A text with е is looked for in every spelling of е/ё (the usual one, without ё, first) where the
        // longest piece between its е is found, up to three е. With more, where the longest piece is found the
        // usual spelling is looked for, and where that is not found but the text has a ё and every piece, the
        // long text is compared with its ё read as е.
        const QStringList spellings = yoSpellings(needle);
        const bool each = spellings.size() <= kMostSpellings;
        QStringList pieces;
        if (spellings.size() > 1) {
            for (const QString &piece : needle.split(u'е', Qt::SkipEmptyParts))
                if (!pieces.contains(piece))
                    pieces << piece;
            std::stable_sort(pieces.begin(), pieces.end(),
                             [](const QString &a, const QString &b) { return a.size() > b.size(); });
            if (each && !pieces.isEmpty())
                pieces = pieces.first().trimmed().size() >= 2 ? pieces.mid(0, 1) : QStringList();
        }
        QStringList conditions;
        QVariantList params;
        for (const char *column : kLongTexts) {
            const QString text = textOf(QLatin1String(column));
            // A text with more е than spellings are tried, in a single-byte character set: one pattern with
            // every spelling, so that the text is read once instead of once for each of its pieces.
            if (!each) {
                const QString charset = charsetOf(QLatin1String(column));
                const int id = charsetIdOf(charset);
                const std::optional<UpperTable> upper = id >= 0 ? upperTable(conn, charset) : std::nullopt;
                const std::optional<QString> pattern = upper ? similarPattern(needle, id, *upper) : std::nullopt;
                if (pattern) {
                    params << *pattern;
                    conditions << QStringLiteral("(%1 SIMILAR TO ? ESCAPE '\\')").arg(text);
                    continue;
                }
            }
            auto contains = [&](const QString &what) {
                params << what;
                return QStringLiteral("%1 CONTAINING ?").arg(text);
            };
            QString condition;
            // The parameters go in the order of the placeholders.
            const QString sieve = pieces.isEmpty() ? QString() : contains(pieces.first()) + QLatin1String(" AND ");
            if (each) {
                QStringList match;
                for (const QString &spelling : spellings)
                    match << contains(spelling);
                condition = sieve + (match.size() > 1 ? QLatin1Char('(') + match.join(QLatin1String(" OR ")) +
                                                            QLatin1Char(')')
                                                      : match.first());
            } else {
                // The usual spelling, or (in a text that has a ё at all, which few have) the other pieces and
                // the text with ё read as е.
                const QString usual = contains(needle);
                QStringList rest{contains(QStringLiteral("ё"))};
                for (const QString &piece : pieces.mid(1))
                    rest << contains(piece);
                params << needle;
                rest << QStringLiteral("REPLACE(REPLACE(%1, 'ё', 'е'), 'Ё', 'Е') CONTAINING ?").arg(text);
                condition = sieve + QStringLiteral("(%1 OR (%2))").arg(usual, rest.join(QLatin1String(" AND ")));
            }
            conditions << QLatin1Char('(') + condition + QLatin1Char(')');
        }
        const auto rows = conn.select(QStringLiteral("SELECT ID FROM SERVER_ALL WHERE ") +
                                          conditions.join(QLatin1String(" OR ")),
                                      params);
        for (const QVariantList &r : rows)
            ids.insert(r.at(0).toInt());
    } catch (const DbError &e) {
        if (e.kind() != DbError::Kind::Unencodable)
            throw;
    }
    return ids;
}

} // namespace bw
