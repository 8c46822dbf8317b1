#pragma once

#include <QSet>
#include <QString>
#include <QStringView>

#include <vector>

namespace bw {

class FbConnection;
struct RequestEntry;

// Text as the find-as-you-type search compares it: lower case (Cyrillic and Latin alike), ё read as е,
// surrounding blanks dropped.
QString searchFold(QStringView text);

// The text an entry is found by: number, client, contact, topic, refinement and time, folded, each field
// apart so that a match never runs from one into the next.
QString searchKeyOf(int id, QStringView client, QStringView contact, QStringView topic, QStringView more,
                    QStringView intime);

// The positions (in list order) of the entries that match the typed text: its folded form within the
// entry's search key, or the entry's id among extraIds (found in the long texts). Every entry for an
// empty text.
std::vector<int> matchingRows(const std::vector<RequestEntry> &entries, const QString &typed,
                              const QSet<int> &extraIds = {});
// The same, looking only at the given positions (those that matched a text this one contains).
std::vector<int> matchingRows(const std::vector<RequestEntry> &entries, const std::vector<int> &within,
                              const QString &typed, const QSet<int> &extraIds = {});

// Ids of the requests whose description, comment, processing description or notes contain the text
// (the database's CONTAINING, parameters bound): letter case ignored, Cyrillic and Latin alike (columns
// without a character set read in the legacy code page), ё read as е. Text the database cannot hold finds
// nothing. Throws DbError for other database errors.
QSet<int> findInLongTexts(FbConnection &conn, const QString &typed);

} // namespace bw
