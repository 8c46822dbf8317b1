/*
 * Builds the lines under a calendar day node. requestsOfDay reads the request table through the
 * cache and filters it row by row, while tasksOfDay filters task rows already loaded. Both walk
 * their rows from last to first, so the result comes out highest ID first. A row is dropped at its
 * first failed test before its text and picture are made.
 */
#include "tasks/CalendarDay.h"

#include "data/TableCache.h"

namespace bw {

std::vector<CalendarEntry> requestsOfDay(TableCache &cache, const QDate &day, const CalendarRequestToggles &toggles,
                                         int userId, int priv)
{
    // The whole table, filtered here: only the columns the tree needs are read.
    cache.close();
    cache.openQuery(QStringLiteral("SELECT ID, DATA, \"ADMIN\", \"IMP\", \"CURRENT_STATE\", TROUBLE, CONTACT "
                                   "FROM SERVER_ALL"));
    cache.orderBy(QStringLiteral("ID"));
    const int cId = cache.fieldIndex(QStringLiteral("ID"));
    const int cData = cache.fieldIndex(QStringLiteral("DATA"));
    const int cAdmin = cache.fieldIndex(QStringLiteral("ADMIN"));
    const int cImp = cache.fieldIndex(QStringLiteral("IMP"));
    const int cState = cache.fieldIndex(QStringLiteral("CURRENT_STATE"));
    const int cTrouble = cache.fieldIndex(QStringLiteral("TROUBLE"));
    const int cContact = cache.fieldIndex(QStringLiteral("CONTACT"));

    std::vector<CalendarEntry> listed;
    // Walking the ID-ordered rows backwards gives descending IDs: rows 7, 9, 12 come out as 12, 9,
    // 7.
    for (int r = cache.rowCount() - 1; r >= 0; --r) {
        if (cache.isNullAt(r, cData) || cache.dateTimeAt(r, cData).date() != day)
            continue;
        // Privilege 0 sees every row. Anyone else needs ADMIN equal to their own ID, so a null
        // ADMIN hides the row.
        if (priv != 0 && (cache.isNullAt(r, cAdmin) || cache.intAt(r, cAdmin) != userId))
            continue;
        const qint64 imp = cache.intAt(r, cImp);
        // IMP 1..3 maps to toggle index 0..2, so IMP 3 is checked at index 2. A null or
        // out-of-range IMP drops the row.
        if (cache.isNullAt(r, cImp) || imp < 1 || imp > 3 || !toggles.importance[size_t(imp - 1)])
            continue;
        const qint64 state = cache.intAt(r, cState);
        // CURRENT_STATE 0..4 indexes the status toggles directly.
        if (cache.isNullAt(r, cState) || state < 0 || state > 4 || !toggles.status[size_t(state)])
            continue;
        CalendarEntry e;
        e.id = int(cache.intAt(r, cId));
        // For example, TROUBLE "Printer" and CONTACT "room 5" give "Printer (room 5)".
        e.text = cache.stringAt(r, cTrouble) + QStringLiteral(" (") + cache.stringAt(r, cContact) + u')';
        e.image = int(imp); // the pictures of importance 1..3 are 1..3
        listed.push_back(std::move(e));
    }
    return listed;
}

std::vector<CalendarEntry> tasksOfDay(const std::vector<TaskRow> &ascending, const QDate &day,
                                      const CalendarTaskToggles &toggles, int userId)
{
    std::vector<CalendarEntry> listed;
    for (auto it = ascending.rbegin(); it != ascending.rend(); ++it) {
        const TaskRow &t = *it;
        if (t.date != day || !t.time.isValid() || !t.time2.isValid())
            continue;
        // USER_ID 0 marks a common task. Another member's task passes neither test, whatever the
        // toggles say.
        if (!((t.userId == userId && toggles.own) || (t.userId == 0 && toggles.common)))
            continue;
        // Task importance runs 0..2 and indexes the toggles directly, unlike a request's IMP 1..3.
        if (t.importance < 0 || t.importance > 2 || !toggles.importance[size_t(t.importance)])
            continue;
        if (t.kind < 0 || t.kind > 1 || !toggles.kind[size_t(t.kind)])
            continue;
        if (toggles.remindersOnly && !t.reminder)
            continue;
        CalendarEntry e;
        e.id = t.id;
        e.text = u'(' + timeText(t.time) + u'-' + timeText(t.time2) + QStringLiteral(") ") + t.name;
        // Only kind 0 or 1 reaches here: kind 0 gets picture 6 and kind 1 gets picture 5.
        e.image = t.kind != 0 ? CalendarImage::TaskKind1 : CalendarImage::TaskKind0;
        listed.push_back(std::move(e));
    }
    return listed;
}

} // namespace bw
