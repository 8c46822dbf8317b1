#include "requests/RequestStatistics.h"

#include "data/FbConnection.h"

#include <QHash>
#include <QMap>

#include <algorithm>
#include <cmath>

namespace bw {

namespace {

QList<NamedCount> named(const std::vector<QVariantList> &rows)
{
    QList<NamedCount> out;
    for (const QVariantList &r : rows)
        out.append({r.at(0).isNull() ? QString() : r.at(0).toString().trimmed(), r.at(1).toInt()});
    std::stable_sort(out.begin(), out.end(),
                     [](const NamedCount &a, const NamedCount &b) { return a.second > b.second; });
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
    QString mine;
    QVariantList mineParams;
    if (executorId > 0) {
        mine = QStringLiteral(" AND S.\"ADMIN\" = ?");
        mineParams << executorId;
    }
    const QString inPeriod = QStringLiteral("S.DATA >= ? AND S.DATA < ?");
    const QVariantList periodParams{range.from, range.to};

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

    QHash<int, QString> groups;
    for (const QVariantList &r : conn.select(QStringLiteral("SELECT GROUP_ID, GROUP_NAME FROM GROUPS")))
        groups.insert(r.at(0).toInt(), r.at(1).toString().trimmed());
    QHash<int, QString> users;
    for (const QVariantList &r : conn.select(QStringLiteral("SELECT USER_ID, USER_NAME FROM USERS")))
        users.insert(r.at(0).toInt(), r.at(1).toString().trimmed());
    auto nameIn = [](const QHash<int, QString> &names, const QVariant &id) {
        return id.isNull() ? QString() : names.value(id.toInt());
    };

    // One pass over the table: the period's requests by status, group, executor and step, and the queue now
    // (status 0, whatever the period) by executor. The sums by each of them are added up here.
    const auto rows = conn.select(
        QStringLiteral("SELECT CASE WHEN %1 THEN 1 ELSE 0 END, S.\"CURRENT_STATE\", S.CLIENT_GROUP, S.\"ADMIN\", "
                       "CASE WHEN %1 THEN %2 END, COUNT(*) FROM SERVER_ALL S WHERE ((%1) OR S.\"CURRENT_STATE\" = 0)%3 "
                       "GROUP BY 1, 2, 3, 4, 5")
            .arg(inPeriod, bucket, mine),
        QVariantList{range.from, range.to, range.from, range.to, range.from, range.to} + mineParams);
    QMap<int, int> byStatus;
    QHash<QString, int> byGroup, byExecutor, queue;
    QMap<QDate, int> perStep;
    for (const QVariantList &r : rows) {
        const int n = r.at(5).toInt();
        const QVariant &state = r.at(1);
        if (!state.isNull() && state.toInt() == 0)
            queue[nameIn(users, r.at(3))] += n;
        if (r.at(0).toInt() != 1)
            continue;
        s.total += n;
        byStatus[state.isNull() ? -1 : state.toInt()] += n;
        byGroup[nameIn(groups, r.at(2))] += n;
        byExecutor[nameIn(users, r.at(3))] += n;
        perStep[r.at(4).toDate()] += n;
    }
    auto sorted = [](const QHash<QString, int> &counts) {
        QList<NamedCount> out;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            out.append({it.key(), it.value()});
        // Most first; equal counts by name, so that the order does not change from one reading to the next.
        std::sort(out.begin(), out.end(), [](const NamedCount &a, const NamedCount &b) {
            if (a.second != b.second)
                return a.second > b.second;
            if (a.first.isEmpty() != b.first.isEmpty())
                return b.first.isEmpty();
            return a.first < b.first;
        });
        return out;
    };
    for (auto it = byStatus.cbegin(); it != byStatus.cend(); ++it)
        s.byStatus.append({it.key(), it.value()});
    s.byGroup = sorted(byGroup);
    s.byExecutor = sorted(byExecutor);
    s.queue = sorted(queue);
    for (auto it = perStep.cbegin(); it != perStep.cend(); ++it)
        s.perStep.append({it.key(), it.value()});

    const QString where = QStringLiteral(" WHERE ") + inPeriod + mine;
    const QVariantList whereParams = periodParams + mineParams;
    s.byTopic = named(conn.select(QStringLiteral("SELECT S.TROUBLE, COUNT(*) FROM SERVER_ALL S") + where +
                                      QStringLiteral(" GROUP BY 1"),
                                  whereParams));

    // Arrival to the last change of the solved requests: only the two time columns are read.
    QList<qint64> seconds;
    for (const QVariantList &r : conn.select(QStringLiteral("SELECT S.DATA, S.CTIME FROM SERVER_ALL S") + where +
                                                 QStringLiteral(" AND S.\"CURRENT_STATE\" = 2 AND S.CTIME IS NOT NULL"),
                                             whereParams)) {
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
    return s;
}

} // namespace bw
