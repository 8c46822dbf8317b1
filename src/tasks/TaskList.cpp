/*
 * Reads, filters, formats and writes rows of the TASKS table. Rows are loaded in ascending ID
 * order by `loadTasks`, or one at a time by `readTask`. `TaskListFilter` and `listedTasks` then
 * select the ones the list shows, newest first. Writes share one column list, `kColumns`, and one
 * value list, `columnValues`, so insert and update bind the same 13 values in the same order.
 * `addTask` picks its own ID and retries when another console takes it first.
 */
#include "tasks/TaskList.h"

#include "data/DbError.h"
#include "data/FbConnection.h"
#include "data/TableCache.h"

#include <QLocale>

#include <algorithm>

namespace bw {

namespace {

const QString kId = QStringLiteral("ID");
const QString kUserId = QStringLiteral("USER_ID");

// Booleans are stored as text; "True" reads back as true through its leading T.
QString boolText(bool on)
{
    return on ? QStringLiteral("True") : QStringLiteral("False");
}

// Boolean-as-text as the console reads it everywhere: true when it begins with T, t, Y or y.
bool textIsTrue(const QVariant &v)
{
    const QString s = v.toString();
    return !s.isEmpty() && (s.front() == u'T' || s.front() == u't' || s.front() == u'Y' || s.front() == u'y');
}

QVariant orNull(const QDate &d)
{
    return d.isValid() ? QVariant(d) : QVariant();
}

QVariant orNull(const QTime &t)
{
    // Seconds and milliseconds are dropped, so 09:05:37 is stored as 09:05. Reminders compare
    // whole minutes.
    return t.isValid() ? QVariant(QTime(t.hour(), t.minute())) : QVariant();
}

// The values of the written columns, in the order of kColumns.
QVariantList columnValues(const TaskInput &t)
{
    // Must stay in the order of `kColumns`: `addTask` puts the ID in front of these and
    // `updateTask` appends ID and owner after them. An unlinked task writes NULL for REF_ID and
    // REF_NAME.
    return {t.userId,
            t.name,
            t.info,
            t.importance,
            t.kind,
            orNull(t.date),
            orNull(t.time),
            orNull(t.date2),
            orNull(t.time2),
            boolText(t.reminder),
            boolText(t.linked),
            t.linked ? QVariant(t.refId) : QVariant(),
            t.linked ? QVariant(t.refName) : QVariant()};
}

// IMP and TYPE are quoted so the database takes them as column names. The 13 entries must match
// the 13 placeholders built in `addTask`.
const char *const kColumns[] = {"USER_ID", "TASK_NAME", "ALLINFO", "\"IMP\"", "\"TYPE\"", "TDATE",   "TTIME",
                                "TDATE2",  "TTIME2",    "TAL",     "REF",     "REF_ID",   "REF_NAME"};

} // namespace

std::vector<TaskRow> loadTasks(TableCache &cache)
{
    cache.openTable(QStringLiteral("TASKS"));
    cache.orderBy(kId);
    std::vector<TaskRow> rows;
    // A negative row count would wrap to a huge size_t here.
    rows.reserve(size_t(cache.rowCount()));
    for (cache.first(); !cache.eof(); cache.next()) {
        TaskRow t;
        t.id = cache.asInt(kId);
        t.userId = cache.asInt(kUserId);
        t.name = cache.asString(QStringLiteral("TASK_NAME"));
        t.importance = cache.asInt(QStringLiteral("IMP"));
        t.kind = cache.asInt(QStringLiteral("TYPE"));
        t.date = cache.value(QStringLiteral("TDATE")).toDate();
        t.time = cache.value(QStringLiteral("TTIME")).toTime();
        t.date2 = cache.value(QStringLiteral("TDATE2")).toDate();
        t.time2 = cache.value(QStringLiteral("TTIME2")).toTime();
        // Booleans read through the cache use `asBool`; `readTask` gets raw values and reads them
        // with `textIsTrue`.
        t.reminder = cache.asBool(QStringLiteral("TAL"));
        t.linked = cache.asBool(QStringLiteral("REF"));
        t.refId = cache.asInt(QStringLiteral("REF_ID"));
        t.refName = cache.asString(QStringLiteral("REF_NAME"));
        rows.push_back(std::move(t));
    }
    return rows;
}

std::optional<TaskRow> readTask(FbConnection &conn, int id, int userId)
{
    const auto rows = conn.select(
        QStringLiteral("SELECT ID, USER_ID, TASK_NAME, ALLINFO, \"IMP\", \"TYPE\", TDATE, TTIME, TDATE2, TTIME2, TAL, "
                       "REF, REF_ID, REF_NAME FROM TASKS WHERE ID = ? AND USER_ID = ?"),
        {id, userId});
    if (rows.empty())
        return std::nullopt;
    // Indices follow the order of the SELECT list above.
    const QVariantList &r = rows.front();
    TaskRow t;
    t.id = r.at(0).toInt();
    t.userId = r.at(1).toInt();
    t.name = r.at(2).toString();
    t.info = r.at(3).toString();
    t.importance = r.at(4).toInt();
    t.kind = r.at(5).toInt();
    t.date = r.at(6).toDate();
    t.time = r.at(7).toTime();
    t.date2 = r.at(8).toDate();
    t.time2 = r.at(9).toTime();
    t.reminder = textIsTrue(r.at(10));
    t.linked = textIsTrue(r.at(11));
    t.refId = r.at(12).toInt();
    t.refName = r.at(13).toString();
    return t;
}

bool TaskListFilter::passes(const TaskRow &t) const
{
    // A task passes as its owner's when `own` is on, or as a common task (owner 0) when `common`
    // is on. When the signed-in member's ID is also 0, either flag lets it through.
    const bool ownerPasses = (t.userId == userId && own) || (t.userId == 0 && common);
    if (!ownerPasses)
        return false;
    // Values out of range are rejected even with every toggle on. For example, IMP 3 or TYPE -1
    // never passes.
    if (t.importance < 0 || t.importance > 2 || !importance[size_t(t.importance)])
        return false;
    if (t.kind < 0 || t.kind > 1 || !kind[size_t(t.kind)])
        return false;
    if (reminderOnly && !t.reminder)
        return false;
    if (period == 0)
        return true;
    // For example, period 3 with year 2026 passes only tasks dated in March 2026. An undated task,
    // or a missing year, fails.
    return year && t.date.isValid() && t.date.year() == *year && t.date.month() == period;
}

std::optional<int> parseYearField(const QString &text)
{
    const QString s = text.trimmed();
    // " 2026 " gives 2026, while "20266", "-1" and "" give nothing. Only ASCII digits pass the
    // loop, so `toInt` cannot fail.
    if (s.isEmpty() || s.size() > 4)
        return std::nullopt;
    for (const QChar c : s) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
    }
    return s.toInt();
}

std::vector<TaskRow> listedTasks(const std::vector<TaskRow> &ascending, const TaskListFilter &filter)
{
    std::vector<TaskRow> listed;
    // Walking backwards turns ascending IDs into newest first. Passing rows are copied.
    for (auto it = ascending.rbegin(); it != ascending.rend(); ++it) {
        if (filter.passes(*it))
            listed.push_back(*it);
    }
    return listed;
}

// One date and time form across the console, whatever the system's locale: 05.03.2026, 09:05.
QString shortDateText(const QDate &date)
{
    return date.isValid() ? date.toString(QStringLiteral("dd.MM.yyyy")) : QString();
}

QString timeText(const QTime &time)
{
    return time.isValid() ? time.toString(QStringLiteral("HH:mm")) : QString();
}

QString taskLineText(const TaskRow &t)
{
    // A task with no date or time gives "(, ) name".
    return u'(' + shortDateText(t.date) + QStringLiteral(", ") + timeText(t.time) + QStringLiteral(") ") + t.name;
}

int addTask(FbConnection &conn, const TaskInput &task, const std::function<void(int)> &idChosen)
{
    QStringList columns{QStringLiteral("ID")};
    for (const char *c : kColumns)
        columns << QString::fromLatin1(c);
    // Builds 14 placeholders: one for the ID and 13 from the repeat.
    const QString insert = QStringLiteral("INSERT INTO TASKS (%1) VALUES (?%2)")
                               .arg(columns.join(QStringLiteral(", ")), QStringLiteral(", ?").repeated(13));
    // Each attempt takes an ID above the one that was taken, so consoles adding at the same time move on.
    constexpr int kAttempts = 50;
    int previous = 0;
    for (int attempt = 1;; ++attempt) {
        // COALESCE makes an empty table give 0, so the first task gets ID 1.
        const int largest =
            conn.select(QStringLiteral("SELECT COALESCE(MAX(ID), 0) FROM TASKS")).front().front().toInt();
        // Each attempt goes above the previous one even if MAX(ID) does not yet show the competing
        // row. For example, MAX 41 tries 42; if 42 fails and MAX still reads 41, the next try is
        // max(41, 42) + 1 = 43.
        const int id = std::max(largest, previous) + 1;
        previous = id;
        if (idChosen)
            idChosen(id);
        QVariantList params{id};
        params << columnValues(task);
        try {
            conn.execute(insert, params);
            return id;
        } catch (const DbError &) {
            // Another console stored a task under the same ID meanwhile: take the next free one.
            const bool taken =
                conn.select(QStringLiteral("SELECT COUNT(*) FROM TASKS WHERE ID = ?"), {id}).front().front().toInt() >
                0;
            // If the ID is still free, the error had another cause and is passed on. After 50
            // clashes the last error is passed on too.
            if (!taken || attempt == kAttempts)
                throw;
        }
    }
}

bool updateTask(FbConnection &conn, int id, int userId, const TaskInput &task)
{
    QStringList sets;
    for (const char *c : kColumns)
        sets << QString::fromLatin1(c) + QStringLiteral(" = ?");
    // Parameters line up with the SET list, followed by the two WHERE values: ID, then owner.
    QVariantList params = columnValues(task);
    params << id << userId;
    return conn.execute(
               QStringLiteral("UPDATE TASKS SET %1 WHERE ID = ? AND USER_ID = ?").arg(sets.join(QStringLiteral(", "))),
               params) > 0;
}

int deleteTasks(FbConnection &conn, const QList<std::pair<int, int>> &idAndOwner)
{
    // An empty list opens no transaction.
    if (idAndOwner.isEmpty())
        return 0;
    FbConnection::Transaction tra(conn, false);
    quint64 deleted = 0;
    for (const auto &[id, owner] : idAndOwner)
        deleted += conn.execute(tra, QStringLiteral("DELETE FROM TASKS WHERE ID = ? AND USER_ID = ?"), {id, owner});
    tra.commit();
    return int(deleted);
}

} // namespace bw
