#pragma once

#include "print/ReportEngine.h"
#include "print/ReportTemplate.h"

#include <QString>

#include <functional>
#include <memory>

namespace bw {

class FbConnection;
class ReportFeed;
struct PeriodState;

// Filter toggles of the reports window; raised (true) includes the value. They keep their state for the
// whole run. Status toggles for CURRENT_STATE 0..4, importance toggles in the order IMP 2, 3, 1.
struct ReportFilters
{
    bool status[5] = {true, true, true, true, true};
    bool importance[3] = {true, true, true};
};
ReportFilters &reportFilters();
inline constexpr int kImportanceOrder[3] = {2, 3, 1};

// The SQL permission flags, read from the first row of DSQL each time the reports window is shown.
struct SqlPermissions
{
    bool denysql = false, dselect = false, dcreate = false, dalter = false;
    bool dinsert = false, dupdate = false, ddrop = false, dshow = false;
};
SqlPermissions &sqlPermissions();
// Reads the flags through the data module's dsql cache (an empty DSQL clears them all). Throws DbError;
// the flags then keep their values.
void readSqlPermissions();

// How the report builder was entered: 1 with the filters, 2 without, 0 a saved report was loaded.
int &CustomReportMode();

// The report template that every list report fills (the data module holds one).
ReportTemplate &listTemplate();

// Dates of report statements and titles: dd.MM.yyyy, the form the database reads as day.month.year.
QString reportDate(const QDateTime &when);

// The statement of standard report 1..5 for the given filters, period and signed-in member.
QString standardReportSql(int entry, const ReportFilters &filters, const PeriodState &period, int userPriv, int userId);

// The title of the standard reports: DLG13, or DLG14 start DLG15 end when a period is set.
QString standardReportTitle(const PeriodState &period);

// Fills the template for standard report 1..5 (orientation, title, captions, Lefts, bindings, widths) and
// fits the data cells.
void fillStandardTemplate(ReportTemplate &t, int entry, const PeriodState &period);

// Back to the state before any report: data cells unbound, no data source.
void unbindTemplate(ReportTemplate &t);

// Shows a filled template over its rows in the preview and returns when the preview is closed. Set by the
// preview module; without it nothing is shown.
using ReportPreviewHook = std::function<void(const ReportTemplate &, std::shared_ptr<const ReportData>)>;
ReportPreviewHook &reportPreviewHook();

// The rows of standard report 1..5 as they arrive, the newest requests first (ReportFeed::startNewestFirst):
// the first page does not wait for the whole statement. Throws DbError when the database refuses it.
std::shared_ptr<ReportFeed> feedStandardReport(FbConnection &conn, int entry, const ReportFilters &filters,
                                               const PeriodState &period, int userPriv, int userId);

// Runs the statement in SQL1, fills listTemplate for the entry, previews it and cleans up afterwards. A
// statement the database refuses throws DbError before anything is shown.
void runStandardReport(int entry, const ReportFilters &filters, const PeriodState &period, int userPriv, int userId);

} // namespace bw
