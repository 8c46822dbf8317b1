#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace bw {

class FbConnection;

enum class StatPeriod { Today, Week, Month, Quarter, Year, Custom };
enum class StatStep { Day, Week, Month };

// Arrival times from `from` (inclusive) to `to` (exclusive).
struct StatRange
{
    QDateTime from;
    QDateTime to;
};
// Today; this week from Monday; this month; this quarter; this year; custom: first to last day, both whole.
StatRange statRange(StatPeriod period, QDate today, QDate first = QDate(), QDate last = QDate());

// A count under its name; a NULL or unknown name comes as an empty text.
using NamedCount = std::pair<QString, int>;

struct RequestStatistics
{
    int total = 0;
    QList<std::pair<int, int>> byStatus;  // CURRENT_STATE, count; ascending
    QList<NamedCount> byGroup;            // most first
    QList<NamedCount> byExecutor;         // most first
    QList<NamedCount> byTopic;            // most first
    QList<std::pair<QDate, int>> perStep; // first day of the day/week/month, count; ascending
    int solvedTimed = 0;                  // status 2 requests whose change time could be read
    std::optional<qint64> medianSeconds;  // arrival to last change, status 2
    std::optional<qint64> p90Seconds;
    QList<NamedCount> queue; // status 0 now, per executor (whatever the period)
};

// Counts of the requests that arrived in the range, from aggregates on the server. executorId > 0 limits
// everything to that executor's requests. Throws DbError.
RequestStatistics computeStatistics(FbConnection &conn, const StatRange &range, StatStep step, int executorId = 0);

// The value below which the given share (0..1) of the sorted values lies (nearest rank); nothing for none.
std::optional<qint64> percentileOf(const QList<qint64> &sorted, double share);

// CTIME as the console writes it ("05.03.2010, 14:07:33"); invalid when it is not.
QDateTime parseChangeTime(const QString &text);

} // namespace bw
