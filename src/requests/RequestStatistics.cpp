#include "requests/RequestStatistics.h"

#include "data/FbConnection.h"

#include <algorithm>
#include <cmath>

namespace bw {

namespace {

QList<NamedCount> named(const std::vector<QVariantList> &rows)
{
    QList<NamedCount> out;
    for (const QVariantList &r : rows)
        out.append({r.at(0).isNull() ? QString() : r.at(0).toString().trimmed(), r.at(1).toInt()});
    std::stable_sort(out.begin(), out.end(), [](const NamedCount &a, const NamedCount &b) { return a.second > b.second; });
    return out;
}

} // namespace

StatRange statRange(StatPeriod period, QDate today, QDate first, QDate last)
{
    QDate from = today;
    QDate to = today.addDays(1);
    switch (period) {
    case StatPeriod::Today:
        break;
    case StatPeriod::Week:
        from = today.addDays(1 - today.dayOfWeek());
        to = from.addDays(7);
        break;
    case StatPeriod::Month:
        from = QDate(today.year(), today.month(), 1);
        to = from.addMonths(1);
        break;
    case StatPeriod::Quarter:
        from = QDate(today.year(), (today.month() - 1) / 3 * 3 + 1, 1);
        to = from.addMonths(3);
        break;
    case StatPeriod::Year:
        from = QDate(today.year(), 1, 1);
        to = from.addYears(1);
        break;
    case StatPeriod::Custom:
        from = first.isValid() ? first : today;
        to = (last.isValid() ? last : from).addDays(1);
        if (to <= from)
            std::swap(from, to), from = from.addDays(-1), to = to.addDays(1);
        break;
    }
    return {QDateTime(from, QTime(0, 0)), QDateTime(to, QTime(0, 0))};
}

std::optional<qint64> percentileOf(const QList<qint64> &sorted, double share)
{
    if (sorted.isEmpty())
        return std::nullopt;
    const auto rank = qsizetype(std::ceil(share * double(sorted.size())));
    return sorted.at(std::clamp<qsizetype>(rank - 1, 0, sorted.size() - 1));
}

QDateTime parseChangeTime(const QString &text)
{
    return QDateTime::fromString(text.trimmed(), QStringLiteral("dd.MM.yyyy, hh:mm:ss"));
}

RequestStatistics computeStatistics(FbConnection &conn, const StatRange &range, StatStep step, int executorId)
{
    RequestStatistics s;
    QString where = QStringLiteral(" WHERE S.DATA >= ? AND S.DATA < ?");
    QVariantList params{range.from, range.to};
    if (executorId > 0) {
        where += QStringLiteral(" AND S.\"ADMIN\" = ?");
        params << executorId;
    }

    for (const QVariantList &r : conn.select(
             QStringLiteral("SELECT S.\"CURRENT_STATE\", COUNT(*) FROM SERVER_ALL S") + where +
                 QStringLiteral(" GROUP BY 1 ORDER BY 1"),
             params)) {
        const int n = r.at(1).toInt();
        s.total += n;
        s.byStatus.append({r.at(0).isNull() ? -1 : r.at(0).toInt(), n});
    }
    s.byGroup = named(conn.select(
        QStringLiteral("SELECT G.GROUP_NAME, COUNT(*) FROM SERVER_ALL S LEFT JOIN GROUPS G ON G.GROUP_ID = S.CLIENT_GROUP") +
            where + QStringLiteral(" GROUP BY 1"),
        params));
    s.byExecutor = named(conn.select(
        QStringLiteral("SELECT U.USER_NAME, COUNT(*) FROM SERVER_ALL S LEFT JOIN USERS U ON U.USER_ID = S.\"ADMIN\"") +
            where + QStringLiteral(" GROUP BY 1"),
        params));
    s.byTopic = named(conn.select(QStringLiteral("SELECT S.TROUBLE, COUNT(*) FROM SERVER_ALL S") + where +
                                      QStringLiteral(" GROUP BY 1"),
                                  params));

    // The first day of the step each request arrived in (weeks from Monday; WEEKDAY counts from Sunday = 0).
    QString bucket;
    switch (step) {
    case StatStep::Day:
        bucket = QStringLiteral("CAST(S.DATA AS DATE)");
        break;
    case StatStep::Week:
        bucket = QStringLiteral("DATEADD(DAY, -MOD(EXTRACT(WEEKDAY FROM S.DATA) + 6, 7), CAST(S.DATA AS DATE))");
        break;
    case StatStep::Month:
        bucket = QStringLiteral("DATEADD(DAY, 1 - EXTRACT(DAY FROM S.DATA), CAST(S.DATA AS DATE))");
        break;
    }
    for (const QVariantList &r : conn.select(QStringLiteral("SELECT %1, COUNT(*) FROM SERVER_ALL S").arg(bucket) + where +
                                                 QStringLiteral(" GROUP BY 1 ORDER BY 1"),
                                             params))
        s.perStep.append({r.at(0).toDate(), r.at(1).toInt()});

    // Arrival to the last change of the solved requests: only the two time columns are read.
    QList<qint64> seconds;
    for (const QVariantList &r : conn.select(
             QStringLiteral("SELECT S.DATA, S.CTIME FROM SERVER_ALL S") + where +
                 QStringLiteral(" AND S.\"CURRENT_STATE\" = 2 AND S.CTIME IS NOT NULL"),
             params)) {
        const QDateTime arrived = r.at(0).toDateTime();
        const QDateTime changed = parseChangeTime(r.at(1).toString());
        if (!arrived.isValid() || !changed.isValid() || changed < arrived)
            continue;
        seconds.append(arrived.secsTo(changed));
    }
    std::sort(seconds.begin(), seconds.end());
    s.solvedTimed = int(seconds.size());
    s.medianSeconds = percentileOf(seconds, 0.5);
    s.p90Seconds = percentileOf(seconds, 0.9);

    QString queueWhere = QStringLiteral(" WHERE S.\"CURRENT_STATE\" = 0");
    QVariantList queueParams;
    if (executorId > 0) {
        queueWhere += QStringLiteral(" AND S.\"ADMIN\" = ?");
        queueParams << executorId;
    }
    s.queue = named(conn.select(
        QStringLiteral("SELECT U.USER_NAME, COUNT(*) FROM SERVER_ALL S LEFT JOIN USERS U ON U.USER_ID = S.\"ADMIN\"") +
            queueWhere + QStringLiteral(" GROUP BY 1"),
        queueParams));
    return s;
}

} // namespace bw
