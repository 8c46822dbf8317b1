#include "requests/RequestSearch.h"

#include "data/DbError.h"
#include "data/FbConnection.h"
#include "requests/RequestWorkspace.h"

#include <QStringMatcher>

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

template <typename Positions>
std::vector<int> matchAt(const std::vector<QString> &keys, const std::vector<RequestEntry> &entries,
                         const Positions &positions, const QString &needle, const QSet<int> &extraIds)
{
    std::vector<int> rows;
    // The keys are folded already: a plain comparison of characters, no case rules per keystroke.
    const QStringMatcher matcher(needle, Qt::CaseSensitive);
    for (const int i : positions) {
        const RequestEntry &e = entries[size_t(i)];
        if (matcher.indexIn(keys[size_t(i)]) >= 0 || (!extraIds.isEmpty() && extraIds.contains(e.id)))
            rows.push_back(i);
    }
    return rows;
}

struct AllPositions
{
    struct It
    {
        int i;
        int operator*() const { return i; }
        It &operator++()
        {
            ++i;
            return *this;
        }
        bool operator!=(const It &o) const { return i != o.i; }
    };
    int n;
    It begin() const { return {0}; }
    It end() const { return {n}; }
};

} // namespace

std::vector<int> matchingRows(const std::vector<QString> &keys, const std::vector<RequestEntry> &entries,
                              const QString &typed, const QSet<int> &extraIds)
{
    const QString needle = searchFold(typed);
    if (needle.isEmpty()) {
        std::vector<int> rows(entries.size());
        for (size_t i = 0; i < entries.size(); ++i)
            rows[i] = int(i);
        return rows;
    }
    return matchAt(keys, entries, AllPositions{int(entries.size())}, needle, extraIds);
}

std::vector<int> matchingRows(const std::vector<QString> &keys, const std::vector<RequestEntry> &entries,
                              const std::vector<int> &within, const QString &typed, const QSet<int> &extraIds)
{
    const QString needle = searchFold(typed);
    if (needle.isEmpty())
        return within;
    return matchAt(keys, entries, within, needle, extraIds);
}

QSet<int> findInLongTexts(FbConnection &conn, const QString &typed)
{
    QSet<int> ids;
    const QString needle = typed.trimmed();
    if (needle.isEmpty())
        return ids;
    try {
        const auto rows = conn.select(
            QStringLiteral("SELECT ID FROM SERVER_ALL WHERE TROUBLE_MAX CONTAINING ? OR CURRENT_INFO CONTAINING ? "
                           "OR ADMIN_TEXT CONTAINING ? OR M_INFO CONTAINING ?"),
            {needle, needle, needle, needle});
        for (const QVariantList &r : rows)
            ids.insert(r.at(0).toInt());
    } catch (const DbError &e) {
        if (e.kind() != DbError::Kind::Unencodable)
            throw;
    }
    return ids;
}

} // namespace bw
