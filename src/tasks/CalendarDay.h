#pragma once

#include "tasks/TaskList.h"

#include <QDate>
#include <QString>

#include <array>
#include <vector>

namespace bw {

class TableCache;

// Pictures of the calendar's image list.
namespace CalendarImage {
enum : int {
    RequestImportance1 = 1,
    RequestImportance2 = 2,
    RequestImportance3 = 3,
    Day = 4,
    TaskKind1 = 5, // any kind other than 0
    TaskKind0 = 6,
};
} // namespace CalendarImage

// One line under the day node of a calendar tree.
struct CalendarEntry
{
    int id = 0;
    QString text;
    int image = 0;
};

// The toggles of the requests page; true (raised) lists the value.
struct CalendarRequestToggles
{
    std::array<bool, 5> status{true, true, true, true, true}; // CURRENT_STATE 0..4
    std::array<bool, 3> importance{true, true, true};         // IMP 1, 2, 3
};

// The toggles of the tasks page.
struct CalendarTaskToggles
{
    bool remindersOnly = false;                       // scope: only tasks whose reminder is on
    std::array<bool, 2> kind{true, true};             // TYPE 0, 1
    bool own = true;                                  // USER_ID = the signed-in member
    bool common = true;                               // USER_ID = 0
    std::array<bool, 3> importance{true, true, true}; // IMP 0, 1, 2
};

// The requests received on `day`, highest ID first, read as the whole of SERVER_ALL through `cache`.
// Administrators/dispatchers (privilege 0) see every request; anyone else only those whose executor is the
// member. A request without a receipt time is not on any day.
std::vector<CalendarEntry> requestsOfDay(TableCache &cache, const QDate &day, const CalendarRequestToggles &toggles,
                                         int userId, int priv);

// The tasks of `day` among rows in ascending ID order, highest ID first: the member's own and the common
// ones, never another member's. A task without a start or end time is left out (its line would have no times).
std::vector<CalendarEntry> tasksOfDay(const std::vector<TaskRow> &ascending, const QDate &day,
                                      const CalendarTaskToggles &toggles, int userId);

} // namespace bw
