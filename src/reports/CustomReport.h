#pragma once

#include "data/FbConnection.h"
#include "reports/StandardReports.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <span>

namespace bw {

class ReportData;

struct PeriodState;

// Where the columns of a user-built report come from.
enum class ReportSource { Requests, Tasks };

// One entry of a source's field table: its long caption (the slot's field list), its short caption (copied
// into the slot's caption) as catalogue numbers, and its SQL expression.
struct ReportField
{
    int longMessage;
    int shortMessage;
    const char *expression;
    const char *designLong;  // built-in captions of the request fields; empty for the rest
    const char *designShort;
};

std::span<const ReportField> reportFields(ReportSource source);
// The index of the entry with exactly this expression, or -1.
int reportFieldIndex(ReportSource source, const QString &expression);

// One column slot of a user-built report.
struct ReportSlot
{
    bool used = false;
    int field = -1;     // index into the source's field table; -1: none (or an expression from a file)
    QString expression; // the SQL expression of the column
    QString offset;     // the column's Left in report units, as typed
    QString caption;    // header text
    bool sortKey = false;
};

inline constexpr int kLandscapeOffsets[6] = {5, 150, 300, 500, 700, 900};
inline constexpr int kPortraitOffsets[6] = {5, 120, 220, 350, 470, 590};
inline constexpr int kLandscapeReportWidth = 1047;
inline constexpr int kPortraitReportWidth = 712;

// The report the builder composes and the console runs, saves and loads. Lives for the whole run.
struct ReportDefinition
{
    QString title;
    bool landscape = true; // else portrait
    ReportSource source = ReportSource::Requests;
    std::array<ReportSlot, 6> slot;
    bool descending = true;

    ReportDefinition() { reset(); }
    void reset();
    // Landscape or portrait; either resets all six offsets to that orientation's defaults.
    void setLandscape(bool on);
    // Switches to the other source: captions, used marks, sort keys, fields and expressions of every slot
    // are cleared; title, orientation, offsets and direction stay.
    void switchSource();
    // Slot 0..5 gets the entry: its field, expression, short caption (from the catalogue) and used mark.
    void chooseField(int slotIndex, int index);
};
ReportDefinition &reportDefinition();

// The first used slot (1..6) that has no field expression, or 0.
int slotWithoutField(const ReportDefinition &def);

// The statement of a user-built report. mode is CustomReportMode: only mode 1 adds the status and importance
// filters (requests only). The user's executor restriction and the period apply as for the standard reports.
QString customReportSql(const ReportDefinition &def, int mode, const ReportFilters &filters, const PeriodState &period,
                        int userPriv, int userId);

// The first word of the statement that the flags deny ("select", "create", ...), looked for anywhere in the
// lower-cased text, also inside longer names; empty when the statement may run.
QString deniedSqlWord(const QString &statement, const SqlPermissions &flags);

// Why the signed-in member may not run a statement in the SQL console; empty when they may. Statements run
// only for an administrator (USERS.PRIV 0: the other roles would reach every table, their own rights and the
// staff's passwords through them), never while SQL reports are denied (denysql), and never with a word the
// flags deny.
QString sqlConsoleRefusal(const QString &statement, const SqlPermissions &flags, int userPriv);

// The first used slot (1..6) whose offset is not a whole number, or 0.
int slotWithBadOffset(const ReportDefinition &def);
// The first used slot (1..6) whose offset leaves its column less than kMinColumnWidth on the page of the
// definition's orientation (a negative width would put every character on a line of its own); 0 when all fit.
inline constexpr int kMinColumnWidth = 20;
int slotPastPage(const ReportDefinition &def);
inline int reportPageWidth(const ReportDefinition &def)
{
    return def.landscape ? kLandscapeReportWidth : kPortraitReportWidth;
}

// Fills the list template for a run of the definition: title, captions, orientation and widths, the data
// cells of the used slot at their offsets bound to p1..p6, then the width fitting. The offsets must be
// whole numbers (slotWithBadOffset).
void fillCustomTemplate(ReportTemplate &t, const ReportDefinition &def);
// The names p1..p6 of the used slots that the statement's result lacks (a report of them would be blank).
QStringList missingReportColumns(const ReportDefinition &def, const ReportData &data);

// Whether a statement yields a set of rows (a query) rather than running once (update, delete, DDL).
// Prepares it without running it; throws DbError with the database's message when it is refused.
bool statementHasRows(FbConnection &conn, const QString &statement);
// The statement's type as the server reports it after prepare (isc_info_sql_stmt_select, _insert, _update,
// _delete, _ddl, _exec_procedure, ...). Throws DbError when the server refuses it or it controls transactions.
int statementType(FbConnection &conn, const QString &statement);
inline bool typeHasRows(int type)
{
    return type == 1 /* select */ || type == 12 /* select for update */;
}

// Whether the SQL console refuses a statement of `type` beyond the word test: with any deny flag raised,
// the statements that can run other statements or change rights and descriptions (EXECUTE BLOCK, EXECUTE
// PROCEDURE, MERGE, GRANT, REVOKE, COMMENT), and every type a raised flag names (select, insert, update and
// delete, DDL for create/alter/drop).
bool statementTypeDenied(int type, const QString &statement, const SqlPermissions &flags);

// --- report files (.tovex) ------------------------------------------------------------------------------

// A report file: the definition and the statement, Windows-1251 text with CR LF line ends.
// Throws TovexError(Unencodable) when a text holds characters Windows-1251 has no room for.
QByteArray writeTovex(const ReportDefinition &def, const QString &statement);

struct TovexError
{
    enum Kind {
        None,
        CannotOpen,   // detail: the system's message
        CannotWrite,  // detail: the system's message
        TooLarge,     // larger than kMaxTovexBytes
        NulBytes,     // binary, not a text file
        Utf8,         // text in UTF-8 rather than Windows-1251
        EndOfFile,    // line: the line that is missing
        NotBoolean,   // line, detail: the text found
        Unencodable,  // detail: the characters
    };
    Kind kind = None;
    int line = 0;
    QString detail;
    explicit operator bool() const { return kind != None; }
};

inline constexpr qint64 kMaxTovexBytes = 4 * 1024 * 1024;
// The longest line a report file may hold.
inline constexpr qint64 kMaxTovexLineBytes = 64 * 1024;

// Reads a report file into the definition and the statement text, in the order of the file. A source
// other than the definition's switches it first; only the columns the file names are used afterwards. On an error whatever was read stays; the statement is
// replaced only once its first line is reached (statementRead tells).
TovexError readTovex(const QByteArray &bytes, ReportDefinition &def, QString &statement, bool *statementRead = nullptr);

// Reads and writes the files themselves (the whole file at once; a write goes through a temporary file so
// that a failed save leaves any old file as it was).
TovexError loadTovexFile(const QString &path, ReportDefinition &def, QString &statement);
TovexError saveTovexFile(const QString &path, const ReportDefinition &def, const QString &statement);

// The report folder, created when it is missing: <program folder>/reports/.
QString reportFolder();

} // namespace bw
