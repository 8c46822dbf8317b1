#include "requests/RequestStatistics.h"

#include "data/FbConnection.h"
#include "data/Schema.h"

#include <QHash>
#include <QMap>
#include <QMutex>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace bw {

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
    {
        // A database from before the arrival index gets it the first time statistics are read from it.
        static QMutex lock;
        static QSet<QString> indexed;
        const QMutexLocker locked(&lock);
        if (!indexed.contains(conn.databaseString()) && ensureArrivalIndex(conn))
            indexed.insert(conn.databaseString());
    }
    RequestStatistics s;
    QString mine;
    QVariantList mineParams;
    if (executorId > 0) {
        mine = QStringLiteral(" AND S.\"ADMIN\" = ?");
        mineParams << executorId;
    }
    const QVariantList periodParams = QVariantList{range.from, range.to} + mineParams;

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

    // Time from arrival to the last change of a solved request, in milliseconds, where the server can read the
    // change time: written the way the console writes it, every number in its range, and past the 28th a day
    // its month has. Nothing is cast before the pattern has matched, so a malformed text never fails the
    // statement; such requests are read here instead.
    auto part = [](int from, int length) {
        return QStringLiteral("CAST(SUBSTRING(S.CTIME FROM %1 FOR %2) AS INTEGER)").arg(from).arg(length);
    };
    const QString day = part(1, 2);
    const QString date = QStringLiteral("DATEADD(%1 - 1 DAY TO DATEADD(%2 - 1 MONTH TO DATEADD(%3 - 1 YEAR TO "
                                        "TIMESTAMP '0001-01-01 00:00:00')))")
                             .arg(day, part(4, 2), part(7, 4));
    const QString millis = QStringLiteral("DATEDIFF(MILLISECOND FROM S.DATA TO DATEADD(%1 SECOND TO DATEADD(%2 MINUTE "
                                          "TO DATEADD(%3 HOUR TO %4))))")
                               .arg(part(19, 2), part(16, 2), part(13, 2), date);
    const QString solved = QStringLiteral("S.\"CURRENT_STATE\" = 2 AND S.CTIME IS NOT NULL");
    const QString readMillis =
        QStringLiteral("CASE WHEN %1 AND S.CTIME SIMILAR TO '(0[1-9]|[12][0-9]|3[01]).(0[1-9]|1[0-2])."
                       "([1-9][0-9]{3}|0[1-9][0-9]{2}|00[1-9][0-9]|000[1-9]), ([01][0-9]|2[0-3]):[0-5][0-9]:[0-5][0-9]' "
                       "THEN CASE WHEN SUBSTRING(S.CTIME FROM 1 FOR 2) < '29' THEN %2 "
                       "WHEN EXTRACT(DAY FROM %3) = %4 THEN %2 END END")
            .arg(solved, millis, date, day);

    // One sort of the period's requests (the index on DATA finds them) by status, group, executor, step and
    // topic, with the solved ones' times as a list per row; and the queue now (status 0, whatever the period)
    // of the requests outside the period by executor. The sums by each of them are added up here.
    const auto rows = conn.select(
        QStringLiteral("SELECT 1, S.\"CURRENT_STATE\", S.CLIENT_GROUP, S.\"ADMIN\", %1, S.TROUBLE, COUNT(*), LIST(%2), "
                       "SUM(CASE WHEN %3 THEN 1 ELSE 0 END) FROM SERVER_ALL S WHERE S.DATA >= ? AND S.DATA < ?%4 "
                       "GROUP BY 1, 2, 3, 4, 5, 6 "
                       "UNION ALL SELECT 0, 0, NULL, S.\"ADMIN\", NULL, NULL, COUNT(*), NULL, 0 FROM SERVER_ALL S "
                       "WHERE (S.DATA < ? OR S.DATA >= ? OR S.DATA IS NULL) AND S.\"CURRENT_STATE\" = 0%4 GROUP BY 4")
            .arg(bucket, readMillis, solved, mine),
        periodParams + periodParams);

    QHash<int, QString> groups;
    for (const QVariantList &r : conn.select(QStringLiteral("SELECT GROUP_ID, GROUP_NAME FROM GROUPS")))
        groups.insert(r.at(0).toInt(), r.at(1).toString().trimmed());
    QHash<int, QString> users;
    for (const QVariantList &r : conn.select(QStringLiteral("SELECT USER_ID, USER_NAME FROM USERS")))
        users.insert(r.at(0).toInt(), r.at(1).toString().trimmed());
    auto nameIn = [](const QHash<int, QString> &names, const QVariant &id) {
        return id.isNull() ? QString() : names.value(id.toInt());
    };

    QMap<int, int> byStatus;
    QHash<QString, int> byGroup, byExecutor, queue;
    QMap<QDate, int> perStep;
    // Topics as the server compares them (trailing blanks do not count); no topic apart from an empty one.
    QHash<QString, int> byTopic;
    int noTopic = 0;
    QList<qint64> seconds;
    // Milliseconds to whole seconds as QDateTime::secsTo counts them; a change before the arrival is left out.
    auto addTime = [&seconds](qint64 ms) {
        if (ms >= 0)
            seconds.append(ms / 1000);
    };
    qint64 unread = 0; // solved with a change time, less those the server read
    for (const QVariantList &r : rows) {
        const int n = r.at(6).toInt();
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
        if (r.at(5).isNull()) {
            noTopic += n;
        } else {
            QString topic = r.at(5).toString();
            while (topic.endsWith(u' '))
                topic.chop(1);
            byTopic[topic] += n;
        }
        unread += r.at(8).toLongLong();
        const QString list = r.at(7).toString();
        for (QStringView item : QStringView(list).split(u',', Qt::SkipEmptyParts)) {
            --unread;
            addTime(qint64(item.trimmed().toDouble()));
        }
    }
    // The change times the server did not read (rare: the console always writes them alike).
    if (unread > 0) {
        for (const QVariantList &r : conn.select(QStringLiteral("SELECT S.DATA, S.CTIME FROM SERVER_ALL S WHERE "
                                                                "S.DATA >= ? AND S.DATA < ?%1 AND %2 AND (%3) IS NULL")
                                                     .arg(mine, solved, readMillis),
                                                 periodParams)) {
            const QDateTime arrived = r.at(0).toDateTime();
            const QDateTime changed = parseChangeTime(r.at(1).toString());
            if (arrived.isValid() && changed.isValid())
                addTime(arrived.msecsTo(changed));
        }
    }

    // Most first; equal counts by name (the unnamed last), so that the order does not change from one reading
    // to the next.
    const auto mostFirst = [](const NamedCount &a, const NamedCount &b) {
        if (a.second != b.second)
            return a.second > b.second;
        if (a.first.isEmpty() != b.first.isEmpty())
            return b.first.isEmpty();
        return a.first < b.first;
    };
    auto sorted = [&](const QHash<QString, int> &counts) {
        QList<NamedCount> out;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            out.append({it.key(), it.value()});
        std::sort(out.begin(), out.end(), mostFirst);
        return out;
    };
    for (auto it = byStatus.cbegin(); it != byStatus.cend(); ++it)
        s.byStatus.append({it.key(), it.value()});
    s.byGroup = sorted(byGroup);
    s.byExecutor = sorted(byExecutor);
    s.queue = sorted(queue);
    for (auto it = perStep.cbegin(); it != perStep.cend(); ++it)
        s.perStep.append({it.key(), it.value()});
    // Topics under their names without surrounding blanks; one written with leading blanks stays apart.
    QList<NamedCount> topics;
    for (auto it = byTopic.cbegin(); it != byTopic.cend(); ++it)
        topics.append({it.key().trimmed(), it.value()});
    if (noTopic > 0)
        topics.append({QString(), noTopic});
    std::stable_sort(topics.begin(), topics.end(), mostFirst);
    s.byTopic = topics;

    std::sort(seconds.begin(), seconds.end());
    s.solvedTimed = int(seconds.size());
    s.medianSeconds = percentileOf(seconds, 0.5);
    s.p90Seconds = percentileOf(seconds, 0.9);
    return s;
}

} // namespace bw
