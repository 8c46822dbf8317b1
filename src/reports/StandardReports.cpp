/*
 * Builds and runs the five standard request list reports and keeps the report state they share.
 * standardReportSql picks one of five fixed statements and appends period, member, status and
 * importance conditions. fillStandardTemplate sets listTemplate's title, captions, column Lefts
 * and p1..p6 bindings to match that statement's aliases. runStandardReport chains the two through
 * feedStandardReport, previews through the hook the preview module sets, and afterwards undoes the
 * binding. The filters, permission flags, builder mode, template and hook each live in a
 * function-local static created on first use.
 */
#include "reports/StandardReports.h"

#include "print/ReportFeed.h"

#include "data/DataModule.h"
#include "base/Catalogue.h"
#include "requests/RequestPeriod.h"

#include <cstring>

namespace bw {

namespace {

// One statement per entry, indexed by entry - 1. Columns are aliased p1..p6 so DMemo n binds to pn
// whatever the source field is; entries 4 and 5 select only p1..p5. Entries 2 and 3 carry their
// own where clause with the USERS join, and the others get kJoin appended.
const char *const kStatements[5] = {
    "select SERVER_ALL.ID,SERVER_ALL.INTIME as p1,GROUPS.GROUP_NAME as p2,SERVER_ALL.TROUBLE as p3,"
    "SERVER_ALL.TROUBLE_MORE as p4,SERVER_ALL.TEXT_STATE as p5,SERVER_ALL.CTIME as p6  from SERVER_ALL, GROUPS",
    "select SERVER_ALL.ID,SERVER_ALL.INTIME as p1,GROUPS.GROUP_NAME as p2,SERVER_ALL.TROUBLE as p3,"
    "SERVER_ALL.TROUBLE_MORE as p4,SERVER_ALL.TEXT_STATE as p5,USERS.USER_NAME as p6  from SERVER_ALL, GROUPS, USERS "
    " where (SERVER_ALL.CLIENT_GROUP=GROUPS.GROUP_ID) and (SERVER_ALL.\"ADMIN\"=USERS.USER_ID) ",
    "select SERVER_ALL.ID,SERVER_ALL.INTIME as p1,GROUPS.GROUP_NAME as p2, SERVER_ALL.TROUBLE_MORE as p3, "
    "USERS.USER_NAME as p4 ,SERVER_ALL.TEXT_STATE as p5,SERVER_ALL.CURRENT_INFO as p6  from SERVER_ALL, GROUPS, USERS "
    " where (SERVER_ALL.CLIENT_GROUP=GROUPS.GROUP_ID) and (SERVER_ALL.\"ADMIN\"=USERS.USER_ID) ",
    "select SERVER_ALL.ID,SERVER_ALL.INTIME as p1,GROUPS.GROUP_NAME as p2, SERVER_ALL.TROUBLE_MORE as p3, "
    "SERVER_ALL.TEXT_STATE as p4,SERVER_ALL.CTIME as p5  from SERVER_ALL, GROUPS ",
    "select SERVER_ALL.ID,SERVER_ALL.INTIME as p1,GROUPS.GROUP_NAME as p2,SERVER_ALL.TROUBLE_MORE as p3, "
    "SERVER_ALL.TEXT_STATE as p4, SERVER_ALL.CONTACT as p5   from SERVER_ALL, GROUPS ",
};
// Opens the where clause, so every later condition must begin with "and".
const char *const kJoin = " where (SERVER_ALL.CLIENT_GROUP=GROUPS.GROUP_ID) ";
// Every built statement ends with this text, and feedStandardReport uses its length to find where
// to insert.
const char *const kOrder = " order by SERVER_ALL.ID desc";

// Header captions (catalogue numbers, 0 = empty) and Lefts of the six columns of each report.
const int kCaptions[5][6] = {
    {16, 17, 18, 19, 20, 21}, {16, 17, 18, 19, 20, 22}, {16, 17, 19, 22, 20, 23},
    {16, 17, 19, 20, 21, 0},  {16, 17, 19, 20, 24, 0},
};
// Lefts are in template units; the title and lines span 1046 of them in landscape. A 0 in sixth
// place goes with caption 0 for the five-column entries 4 and 5.
const double kLefts[5][6] = {
    {5, 115, 275, 515, 780, 930}, {5, 115, 275, 515, 785, 925}, {5, 115, 300, 515, 700, 840},
    {5, 115, 300, 655, 800, 0},   {5, 115, 275, 515, 655, 0},
};

} // namespace

ReportFilters &reportFilters()
{
    static ReportFilters filters;
    return filters;
}

SqlPermissions &sqlPermissions()
{
    static SqlPermissions flags;
    return flags;
}

void readSqlPermissions()
{
    TableCache &t = dm().dsql;
    // Closing first makes the cache read DSQL afresh on each call.
    t.close();
    t.openTable(QStringLiteral("DSQL"));
    t.first();
    SqlPermissions flags;
    if (!t.isEmpty()) {
        auto flag = [&t](const char *field) {
            // A flag is raised only when its field holds exactly 1; NULL, 0 or any other number
            // leaves it false.
            return !t.isNull(QLatin1String(field)) && t.asInt(QLatin1String(field)) == 1;
        };
        flags.denysql = flag("DENYSQL");
        flags.dselect = flag("DSELECT");
        flags.dcreate = flag("DCREATE");
        flags.dalter = flag("DALTER");
        flags.dinsert = flag("DINSERT");
        flags.dupdate = flag("DUPDATE");
        flags.ddrop = flag("DDROP");
        flags.dshow = flag("DSHOW");
    }
    t.close();
    sqlPermissions() = flags;
}

int &CustomReportMode()
{
    static int mode = 0;
    return mode;
}

ReportTemplate &listTemplate()
{
    static ReportTemplate t = makeListTemplate();
    return t;
}

QString reportDate(const QDateTime &when)
{
    return when.date().toString(QStringLiteral("dd.MM.yyyy"));
}

QString standardReportSql(int entry, const ReportFilters &filters, const PeriodState &period, int userPriv, int userId)
{
    // Entries outside 1..5 give an empty statement.
    if (entry < 1 || entry > 5)
        return QString();
    QString conditions;
    QString tables;
    if (period.PeriodSet) {
        // The end bound is the last moment of the end day, so that the whole day is in the period.
        conditions = QStringLiteral("and ((SERVER_ALL.DATA>='") + reportDate(period.StartDate) +
                     QStringLiteral("') and ") + QStringLiteral("(SERVER_ALL.DATA<='") + reportDate(period.EndDate) +
                     QStringLiteral(" 23:59:59.999')) ");
    }
    // A member with privilege 1 sees only requests whose ADMIN is his USER_ID. USERS is added to
    // the tables for entries 1, 4 and 5, while 2 and 3 already name it.
    if (userPriv == 1) {
        conditions += QStringLiteral(" and (SERVER_ALL.\"ADMIN\"=USERS.USER_ID) and (SERVER_ALL.\"ADMIN\"=") +
                      QString::number(userId) + QLatin1Char(')');
        tables = QStringLiteral(", USERS ");
    }
    // Appends one or-group of the raised toggles. With status 0 and 2 raised it adds ' and
    // ((SERVER_ALL."CURRENT_STATE"=0) or (SERVER_ALL."CURRENT_STATE"=2))'. With none raised
    // nothing is added, so that field does not narrow the report.
    auto group = [&conditions](const bool *raised, const int *values, const char *field) {
        bool any = false;
        // The field name sets the count: CURRENT_STATE has five toggles, IMP three.
        for (int i = 0; i < (field[0] == 'C' ? 5 : 3); ++i) {
            if (!raised[i])
                continue;
            conditions += any ? QStringLiteral(" or ") : QStringLiteral(" and (");
            conditions += QStringLiteral("(SERVER_ALL.\"%1\"=%2)").arg(QLatin1String(field)).arg(values[i]);
            any = true;
        }
        if (any)
            conditions += QLatin1Char(')');
    };
    const int states[5] = {0, 1, 2, 3, 4};
    group(filters.status, states, "CURRENT_STATE");
    group(filters.importance, kImportanceOrder, "IMP");

    const QString statement = QLatin1String(kStatements[entry - 1]);
    if (entry == 2 || entry == 3)
        return statement + conditions + QLatin1String(kOrder);
    // Tables come before the join and conditions after it, so each "and" condition extends the
    // where clause.
    return statement + tables + QLatin1String(kJoin) + conditions + QLatin1String(kOrder);
}

QString standardReportTitle(const PeriodState &period)
{
    if (!period.PeriodSet)
        return msg(13);
    return msg(14) + QLatin1Char(' ') + reportDate(period.StartDate) + QLatin1Char(' ') + msg(15) + QLatin1Char(' ') +
           reportDate(period.EndDate);
}

void fillStandardTemplate(ReportTemplate &t, int entry, const PeriodState &period)
{
    const int e = entry - 1;
    // Entries 4 and 5 have five columns: the sixth caption gets catalogue 0 (empty text) and
    // DMemo6 is hidden.
    const int columns = entry >= 4 ? 5 : 6;
    t.landscape = true;
    t.dataBound = true;
    ReportObject &title = t[QStringLiteral("Memo1")];
    title.text = standardReportTitle(period);
    title.left = 1;
    title.width = 1046;
    // All six captions are set even for five columns, so a caption left by an earlier six-column
    // run is cleared.
    for (int i = 0; i < 6; ++i)
        t[QStringLiteral("Memo%1").arg(i + 2)].text = kCaptions[e][i] ? msg(kCaptions[e][i]) : QString();
    if (columns == 5)
        t[QStringLiteral("Memo7")].left = 1;
    for (int n = 1; n <= columns; ++n) {
        ReportObject &cell = t[QStringLiteral("DMemo%1").arg(n)];
        cell.left = kLefts[e][n - 1];
        cell.dataField = QStringLiteral("p%1").arg(n);
        cell.setFontPoints(8);
        cell.visible = true;
        // Caption Memo n+1 takes the Left of its data cell DMemo n, e.g. 300 for column 3 of entry
        // 3.
        t[QStringLiteral("Memo%1").arg(n + 1)].left = kLefts[e][n - 1];
    }
    if (columns == 5)
        t[QStringLiteral("DMemo6")].visible = false;
    t[QStringLiteral("Line1")].width = 1046;
    t[QStringLiteral("Line2")].width = 1046;
    fitDataCells(t);
}

void unbindTemplate(ReportTemplate &t)
{
    // Cells missing from the template are skipped.
    for (int n = 1; n <= 6; ++n)
        if (ReportObject *cell = t.object(QStringLiteral("DMemo%1").arg(n)))
            cell->dataField.clear();
    t.dataBound = false;
}

std::shared_ptr<ReportFeed> feedStandardReport(FbConnection &conn, int entry, const ReportFilters &filters,
                                               const PeriodState &period, int userPriv, int userId)
{
    const QString sql = standardReportSql(entry, filters, period, userPriv, userId);
    // Every condition of the statement is joined by "and" at its top level: one more narrows it to the
    // requests above an ID.
    QString newest = sql;
    // Produces '... conditions and (SERVER_ALL.ID > ?) order by SERVER_ALL.ID desc'.
    newest.insert(sql.size() - qsizetype(std::strlen(kOrder)), QLatin1String(" and (SERVER_ALL.ID > ?)"));
    return ReportFeed::startNewestFirst(conn, sql, newest);
}

ReportPreviewHook &reportPreviewHook()
{
    static ReportPreviewHook hook;
    return hook;
}

void runStandardReport(int entry, const ReportFilters &filters, const PeriodState &period, int userPriv, int userId)
{
    ReportTemplate &t = listTemplate();
    dm().SQL1.close();
    // A refused statement ends here with the database's message; nothing is shown. The first rows are in
    // before the preview opens; the rest arrive while it shows the first pages.
    const std::shared_ptr<ReportFeed> feed =
        feedStandardReport(dm().connection(), entry, filters, period, userPriv, userId);
    // Filled only after the feed has started, so a refused statement leaves the template
    // untouched.
    fillStandardTemplate(t, entry, period);
    // Its destructor runs when the preview returns or throws, and also when no hook is set. It
    // stops the feed, closes SQL1 and unbinds the template, in that order.
    struct Cleanup
    {
        ReportTemplate &t;
        ReportFeed &feed;
        ~Cleanup()
        {
            feed.stop();
            dm().SQL1.close();
            unbindTemplate(t);
        }
    } cleanup{t, *feed};
    if (const ReportPreviewHook &show = reportPreviewHook())
        show(t, feed->data());
}

} // namespace bw
