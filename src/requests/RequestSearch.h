#pragma once

#include <QSet>
#include <QString>
#include <QStringView>

#include <limits>
#include <vector>

namespace bw {

class FbConnection;

// Text as the find-as-you-type search compares it: lower case (Cyrillic and Latin alike), ё read as е,
// surrounding blanks dropped.
QString searchFold(QStringView text);

// The text an entry is found by: number, client, contact, topic, refinement and time, folded, each field
// apart so that a match never runs from one into the next.
QString searchKeyOf(int id, QStringView client, QStringView contact, QStringView topic, QStringView more,
                    QStringView intime);

// Ids of the requests whose description, comment, processing description or notes contain the text
// (the database's CONTAINING, parameters bound): letter case ignored, Cyrillic and Latin alike (columns
// without a character set read in the legacy code page), ё read as е. Text the database cannot hold finds
// nothing. Throws DbError for other database errors. fromId and toId (both included) limit the search to
// a span of IDs, so that two connections can search the two halves of the table at once.
QSet<int> findInLongTexts(FbConnection &conn, const QString &typed, int fromId = std::numeric_limits<int>::min(),
                          int toId = std::numeric_limits<int>::max());

} // namespace bw
