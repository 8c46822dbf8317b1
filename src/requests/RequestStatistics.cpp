#include "requests/RequestStatistics.h"

#include "data/Codepage.h"
#include "data/FbConnection.h"
#include "data/Schema.h"

#include <QHash>
#include <QMap>
#include <QSet>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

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

namespace {

// The first Julian day of the step a day belongs to (weeks from Monday).
qint64 stepStart(qint64 julianDay, StatStep step)
{
    switch (step) {
    case StatStep::Day:
        break;
    case StatStep::Week:
        return julianDay - julianDay % 7; // Julian day 0 was a Monday
    case StatStep::Month: {
        const QDate d = QDate::fromJulianDay(julianDay);
        return QDate(d.year(), d.month(), 1).toJulianDay();
    }
    }
    return julianDay;
}

constexpr qint64 kMsPerDay = 86400000;
constexpr qint64 kNoValue = std::numeric_limits<qint64>::min();

// The digits at text[at], text[at + 1], ... as a number; -1 when one is not a digit.
int digitsAt(QByteArrayView text, int at, int count)
{
    int n = 0;
    for (int i = at; i < at + count; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            return -1;
        n = n * 10 + (c - '0');
    }
    return n;
}

// A change time written exactly as the console writes it ("05.03.2010, 14:07:33": every number in its range,
// a day its month has, year 1 to 9999) as ten-thousandths of a second counted from Julian day 0; nothing
// otherwise. Such a text reads the same on the server and here; any other goes through parseChangeTime.
std::optional<qint64> consoleChangeTime(QByteArrayView t)
{
    if (t.size() != 20 || t[2] != '.' || t[5] != '.' || t[10] != ',' || t[11] != ' ' || t[14] != ':' || t[17] != ':')
        return std::nullopt;
    const int day = digitsAt(t, 0, 2);
    const int month = digitsAt(t, 3, 2);
    const int year = digitsAt(t, 6, 4);
    const int hour = digitsAt(t, 12, 2);
    const int minute = digitsAt(t, 15, 2);
    const int second = digitsAt(t, 18, 2);
    if (day < 1 || month < 1 || year < 1 || hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 ||
        second > 59)
        return std::nullopt;
    const QDate date(year, month, day);
    if (!date.isValid())
        return std::nullopt;
    return (date.toJulianDay() * 86400 + hour * 3600 + minute * 60 + second) * qint64(10000);
}

// How a text column comes: single-byte character sets as their stored bytes (the server need not convert
// every row), decoded here as the database's own client would; any other as UTF-8.
struct TextColumn
{
    QString expression;
    int charset = CsUtf8;

    QString decode(QByteArrayView bytes) const { return decodeCharset(charset, bytes.data(), bytes.size()); }
};

TextColumn textColumn(const TableMeta &meta, const QString &name)
{
    TextColumn c{QStringLiteral("S.") + name, CsUtf8};
    for (const ColumnMeta &m : meta.columns) {
        if (m.name.compare(name, Qt::CaseInsensitive) != 0 || m.kind != FieldKind::Text || m.length <= 0)
            continue;
        if (m.charset == CsNone || m.charset == CsWin1251 || m.charset == CsWin1252 || m.charset == CsKoi8r) {
            c.expression = QStringLiteral("CAST(S.%1 AS VARCHAR(%2) CHARACTER SET OCTETS)").arg(name).arg(m.length);
            c.charset = m.charset;
        }
    }
    return c;
}

// Counts under a number that may be missing (NULL).
using IdCounts = QHash<qint64, int>;

enum { CState, CGroup, CAdmin, CData, CFraction, CTopic, CChange };

// What a pass over the requests of a span of arrival times counts.
struct Tally
{
    int total = 0;
    IdCounts byStatus, byGroup, byExecutor, queue;
    QHash<qint64, int> perDay;
    QHash<QByteArray, int> byTopicBytes; // stored bytes without trailing blanks, as the server compares them
    int noTopic = 0;
    QList<qint64> seconds;
    // Solved requests whose change time is not in the console's form: read as before, from the text.
    std::vector<std::pair<qint64, QString>> unread;

    // Milliseconds to whole seconds as QDateTime::secsTo counts them; a change before the arrival is left out.
    void addTime(qint64 ms)
    {
        if (ms >= 0)
            seconds.append(ms / 1000);
    }
    void add(const Tally &o)
    {
        total += o.total;
        noTopic += o.noTopic;
        auto addAll = [](auto &to, const auto &from) {
            for (auto it = from.cbegin(); it != from.cend(); ++it)
                to[it.key()] += it.value();
        };
        addAll(byStatus, o.byStatus);
        addAll(byGroup, o.byGroup);
        addAll(byExecutor, o.byExecutor);
        addAll(queue, o.queue);
        addAll(perDay, o.perDay);
        addAll(byTopicBytes, o.byTopicBytes);
        seconds.append(o.seconds);
        unread.insert(unread.end(), o.unread.begin(), o.unread.end());
    }
};

// Each request of the span as it stands (the index on DATA finds them) counted in one pass; the change time
// only of the solved ones. The arrival's ten-thousandths of a second within its second (EXTRACT gives them)
// make the time to the change exact, as the server's DATEDIFF counts it.
void countSpan(FbConnection &conn, FbConnection::Transaction &tra, const QString &sql, const QVariantList &params,
               const TextColumn &changeColumn, Tally &t)
{
    auto idOf = [](const FbConnection::RowView &v, int column) {
        return v.isNull(column) ? kNoValue : v.integer(column);
    };
    conn.stream(tra, sql, params, [&](const FbConnection::RowView &v) {
        ++t.total;
        const qint64 state = idOf(v, CState);
        ++t.byStatus[state];
        if (state == 0)
            ++t.queue[idOf(v, CAdmin)];
        ++t.byGroup[idOf(v, CGroup)];
        ++t.byExecutor[idOf(v, CAdmin)];
        const qint64 arrived = v.wallClockMs(CData, 0);
        ++t.perDay[arrived / kMsPerDay];
        if (v.isNull(CTopic)) {
            ++t.noTopic;
        } else {
            QByteArrayView topic = v.bytes(CTopic);
            while (!topic.isEmpty() && topic.back() == ' ')
                topic.chop(1);
            const QByteArray key = QByteArray::fromRawData(topic.data(), topic.size());
            const auto it = t.byTopicBytes.find(key);
            if (it != t.byTopicBytes.end())
                ++*it;
            else
                t.byTopicBytes.insert(QByteArray(topic.data(), topic.size()), 1);
        }
        if (state != 2 || v.isNull(CChange))
            return;
        const QByteArrayView change = v.bytes(CChange);
        if (const std::optional<qint64> changed = consoleChangeTime(change)) {
            // Ten-thousandths of a second from the arrival to the change; the server's milliseconds have a
            // tenth, cut off when the text of the tenths is read back.
            const qint64 from = (arrived - arrived % 1000) * 10 + v.integer(CFraction);
            t.addTime((*changed - from) / 10);
        } else {
            t.unread.emplace_back(arrived, changeColumn.decode(change));
        }
    });
}

// A long period is counted in two halves at once: the later half on a connection of its own, in a thread of
// its own, while the console's connection counts the earlier one (the server reads both at once, and the
// rows reach the console twice as fast). The later half is counted on the console's connection after all
// when that connection fails or does not answer in time.
constexpr qint64 kHalvedFromDays = 62;
constexpr int kBesideWaitMs = 20000;

struct Beside
{
    std::mutex lock;
    std::condition_variable answered;
    bool done = false;
    bool failed = false;
    Tally tally;

    // The count of the later half, once through; false when it failed or did not come in time.
    bool take(Tally &out)
    {
        std::unique_lock locked(lock);
        if (!answered.wait_for(locked, std::chrono::milliseconds(kBesideWaitMs), [this] { return done; }) || failed)
            return false;
        out = std::move(tally);
        return true;
    }
};

std::shared_ptr<Beside> countBeside(const QString &database, const QString &sql, const QVariantList &params,
                                    const TextColumn &changeColumn)
{
    auto beside = std::make_shared<Beside>();
    // The thread keeps what it needs: a count given up waiting for ends by itself.
    std::thread([beside, database, sql, params, changeColumn] {
        Tally t;
        bool ok = false;
        try {
            FbConnection conn;
            conn.open(database);
            FbConnection::Transaction tra(conn, true, FbConnection::Transaction::Isolation::Snapshot);
            countSpan(conn, tra, sql, params, changeColumn, t);
            tra.commit();
            conn.close();
            ok = true;
        } catch (...) {
            // counted on the console's connection instead
        }
        {
            const std::lock_guard locked(beside->lock);
            beside->done = true;
            beside->failed = !ok;
            if (ok)
                beside->tally = std::move(t);
        }
        beside->answered.notify_all();
    }).detach();
    return beside;
}

} // namespace

RequestStatistics computeStatistics(FbConnection &conn, const StatRange &range, StatStep step, int executorId)
{
    {
        // A database from before the arrival index gets it the first time statistics are read from it.
        static std::mutex lock;
        static QSet<QString> indexed;
        const std::unique_lock locked(lock);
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
    const TableMeta &meta = conn.tableMeta(QStringLiteral("SERVER_ALL"));
    const TextColumn topicColumn = textColumn(meta, QStringLiteral("TROUBLE"));
    const TextColumn changeColumn = textColumn(meta, QStringLiteral("CTIME"));
    const QString sql = QStringLiteral("SELECT S.\"CURRENT_STATE\", S.CLIENT_GROUP, S.\"ADMIN\", S.DATA, "
                                       "IIF(S.\"CURRENT_STATE\" = 2, EXTRACT(MILLISECOND FROM S.DATA), NULL), %1, "
                                       "IIF(S.\"CURRENT_STATE\" = 2, %2, NULL) "
                                       "FROM SERVER_ALL S WHERE S.DATA >= ? AND S.DATA < ?%3")
                            .arg(topicColumn.expression, changeColumn.expression, mine);
    const qint64 days = range.from.daysTo(range.to);
    const bool halved = days >= kHalvedFromDays && !conn.databaseString().isEmpty();
    const QDateTime middle = halved ? range.from.addDays(days / 2) : range.to;
    const QVariantList laterParams = QVariantList{middle, range.to} + mineParams;
    const std::shared_ptr<Beside> beside =
        halved ? countBeside(conn.databaseString(), sql, laterParams, changeColumn) : nullptr;

    Tally t;
    conn.readRetrying([&] {
        t = Tally();
        FbConnection::Transaction tra(conn, true, FbConnection::Transaction::Isolation::Snapshot);
        countSpan(conn, tra, sql, QVariantList{range.from, middle} + mineParams, changeColumn, t);
        // The queue now (status 0, whatever the period) of the requests outside the period, by executor.
        conn.stream(tra,
                    QStringLiteral("SELECT S.\"ADMIN\", COUNT(*) FROM SERVER_ALL S WHERE (S.DATA < ? OR S.DATA >= ? "
                                   "OR S.DATA IS NULL) AND S.\"CURRENT_STATE\" = 0%1 GROUP BY 1")
                        .arg(mine),
                    periodParams, [&](const FbConnection::RowView &v) {
                        t.queue[v.isNull(0) ? kNoValue : v.integer(0)] += int(v.integer(1));
                    });
        tra.commit();
    });
    if (beside) {
        Tally later;
        bool taken = false;
        // Waited for where the connection's calls run: the windows go on meanwhile.
        conn.run([&] { taken = beside->take(later); });
        if (!taken) {
            conn.readRetrying([&] {
                later = Tally();
                FbConnection::Transaction tra(conn, true, FbConnection::Transaction::Isolation::Snapshot);
                countSpan(conn, tra, sql, laterParams, changeColumn, later);
                tra.commit();
            });
        }
        t.add(later);
    }
    IdCounts &byStatus = t.byStatus, &byGroup = t.byGroup, &byExecutor = t.byExecutor, &queue = t.queue;
    QHash<qint64, int> &perDay = t.perDay;
    QHash<QByteArray, int> &byTopicBytes = t.byTopicBytes;
    const int noTopic = t.noTopic;
    QList<qint64> &seconds = t.seconds;
    s.total = t.total;
    // The change times not in the console's form (rare: the console always writes them alike).
    for (const auto &[arrivedMs, text] : t.unread) {
        const QDateTime arrived(QDate::fromJulianDay(arrivedMs / kMsPerDay),
                                QTime::fromMSecsSinceStartOfDay(int(arrivedMs % kMsPerDay)));
        const QDateTime changed = parseChangeTime(text);
        if (arrived.isValid() && changed.isValid())
            t.addTime(arrived.msecsTo(changed));
    }

    QHash<qint64, QString> groups;
    for (const QVariantList &r : conn.select(QStringLiteral("SELECT GROUP_ID, GROUP_NAME FROM GROUPS")))
        groups.insert(r.at(0).toInt(), r.at(1).toString().trimmed());
    QHash<qint64, QString> users;
    for (const QVariantList &r : conn.select(QStringLiteral("SELECT USER_ID, USER_NAME FROM USERS")))
        users.insert(r.at(0).toInt(), r.at(1).toString().trimmed());
    // Counts under names; numbers without a name (or none at all) under an empty one.
    auto named = [](const IdCounts &counts, const QHash<qint64, QString> &names) {
        QHash<QString, int> out;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            out[it.key() == kNoValue ? QString() : names.value(qint64(qint32(it.key())))] += it.value();
        return out;
    };
    // Topics as the server compares them (trailing blanks do not count); no topic apart from an empty one.
    QHash<QString, int> byTopic;
    for (auto it = byTopicBytes.cbegin(); it != byTopicBytes.cend(); ++it) {
        QString topic = topicColumn.decode(it.key());
        while (topic.endsWith(u' '))
            topic.chop(1);
        byTopic[topic] += it.value();
    }
    QMap<QDate, int> perStep;
    for (auto it = perDay.cbegin(); it != perDay.cend(); ++it)
        perStep[QDate::fromJulianDay(stepStart(it.key(), step))] += it.value();
    QMap<int, int> statusCounts;
    for (auto it = byStatus.cbegin(); it != byStatus.cend(); ++it)
        statusCounts[it.key() == kNoValue ? -1 : int(it.key())] += it.value();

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
    for (auto it = statusCounts.cbegin(); it != statusCounts.cend(); ++it)
        s.byStatus.append({it.key(), it.value()});
    s.byGroup = sorted(named(byGroup, groups));
    s.byExecutor = sorted(named(byExecutor, users));
    s.queue = sorted(named(queue, users));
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
