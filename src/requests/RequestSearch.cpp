#include "requests/RequestSearch.h"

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
