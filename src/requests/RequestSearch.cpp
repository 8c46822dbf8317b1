#include "requests/RequestSearch.h"

#include "data/Codepage.h"
#include "data/DbError.h"
#include "data/FbConnection.h"
#include "requests/RequestWorkspace.h"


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

} // namespace

QSet<int> findInLongTexts(FbConnection &conn, const QString &typed, int fromId, int toId)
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
        QString span;
        if (fromId != std::numeric_limits<int>::min() || toId != std::numeric_limits<int>::max()) {
            if (fromId > toId)
                return ids;
            span = QStringLiteral("ID BETWEEN ? AND ? AND (");
            params << fromId << toId;
        }
        for (const char *column : kLongTexts) {
            const QString text = textOf(QLatin1String(column));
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
        const QString where = span.isEmpty() ? conditions.join(QLatin1String(" OR "))
                                             : span + conditions.join(QLatin1String(" OR ")) + QLatin1Char(')');
        const auto rows = conn.select(QStringLiteral("SELECT ID FROM SERVER_ALL WHERE ") + where, params);
        for (const QVariantList &r : rows)
            ids.insert(r.at(0).toInt());
    } catch (const DbError &e) {
        if (e.kind() != DbError::Kind::Unencodable)
            throw;
    }
    return ids;
}

} // namespace bw
