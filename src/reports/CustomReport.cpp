/*
 * Builds, checks and stores the user-designed column reports. A ReportDefinition has six slots,
 * each an SQL expression with caption, horizontal offset and sort flag. customReportSql turns it
 * into a SELECT over the request or task tables with the columns aliased p1..p6, and
 * fillCustomTemplate binds the data cells of the list template to those aliases. The slot checks
 * (slotWithoutField, slotWithBadOffset, slotPastPage, missingReportColumns) find the slot or
 * column that stops a report. Statements from the SQL console are classified by preparing them and
 * are matched against permission flags. A definition and its statement are saved to and loaded
 * from Windows-1251 line files through writeTovex and readTovex.
 */
#include "reports/CustomReport.h"

#include "base/AppState.h"
#include "base/Catalogue.h"
#include "base/FileKinds.h"
#include "data/Codepage.h"
#include "data/DbError.h"
#include "data/FbApi.h"
#include "directories/Directories.h"
#include "requests/RequestPeriod.h"

#include <QDir>
#include <QRegularExpression>
#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>

using namespace Firebird;

namespace bw {

namespace {

const ReportField kRequestFields[] = {
    {300, 318, "SERVER_ALL.\"INTIME\"", "Время поступления заявки", "Время заявки"},
    {301, 319, "SERVER_ALL.\"TROUBLE\"", "Наименование проблемы", "Наименование"},
    {302, 320, "SERVER_ALL.\"TROUBLE_MORE\"", "Уточнение проблемы", "Уточнение"},
    {303, 321, "SERVER_ALL.\"TROUBLE_MAX\"", "Полное описание проблемы", "Подробнее"},
    {304, 322, "SERVER_ALL.\"TROUBLE_WHEN\"", "Время возникновения проблемы", "Проблема возникла"},
    {305, 323, "SERVER_ALL.\"CONTACT\"", "Контактные данные", "Контактные данные"},
    {306, 324, "GROUPS.\"GROUP_NAME\"", "Группа, в которую входит контакт", "Группа"},
    {307, 325, "SERVER_ALL.\"IMP\"", "Приоритет проблемы", "Приоритет"},
    {370, 371, "SERVER_ALL.\"IMP_MORE\"", "", ""},
    {308, 326, "SERVER_ALL.\"TEXT_STATE\"", "Статус заявки", "Статус заявки"},
    {309, 327, "USERS.\"USER_NAME\"", "Назначенный исполнитель", "Исполнитель"},
    {310, 328, "SERVER_ALL.\"OS\"", "Информация о ПК: ОС", "ОС"},
    {311, 329, "SERVER_ALL.\"PROC\"", "Информация о ПК: ПЦ", "ПЦ"},
    {312, 330, "SERVER_ALL.\"MEMORY\"", "Информация о ПК: ОЗУ", "ОЗУ"},
    {313, 331, "SERVER_ALL.\"IPADR\"", "Информация о ПК: IP-Адрес", "IP-Адрес"},
    {314, 332, "SERVER_ALL.\"CTIME\"", "Время изменения состояния", "Изменение состояния"},
    {315, 333, "SERVER_ALL.\"CURRENT_INFO\"", "Комментарий о состоянии заявки", "Комментарий"},
    {316, 334, "SERVER_ALL.\"ADMIN_TEXT\"", "Информация для Администраторов", "Заметка исполнителей"},
    {317, 335, "SERVER_ALL.\"M_INFO\"", "Информация о текущей заявке", "Информация о заявке"},
};

const ReportField kTaskFields[] = {
    {336, 345, "TASKS.\"TASK_NAME\"", "", ""}, {337, 346, "TASKS.\"REF_NAME\"", "", ""},
    {338, 347, "TASKS.\"ALLINFO\"", "", ""},   {339, 348, "TASKS.\"IMP\"", "", ""},
    {340, 349, "TASKS.\"TYPE\"", "", ""},      {341, 350, "TASKS.\"TDATE\"", "", ""},
    {342, 351, "TASKS.\"TTIME\"", "", ""},     {343, 352, "TASKS.\"TDATE2\"", "", ""},
    {344, 353, "TASKS.\"TTIME2\"", "", ""},
};

// Indices into kRequestFields: entry 6 is GROUPS.GROUP_NAME and entry 10 is USERS.USER_NAME, whose
// tables requestsSql joins when a slot shows them.
constexpr int kGroupField = 6;
constexpr int kExecutorField = 10;

// Adds a condition piece: "and" without spaces of its own between it and the conditions so far.
void addCondition(QString &conditions, const QString &piece)
{
    if (!conditions.isEmpty())
        conditions += QLatin1String("and");
    conditions += piece;
}

// Each used slot contributes "expression as pN", with N its slot number, so the aliases keep their
// slot even with gaps: slots 1 and 3 give "A as p1,B as p3". missingReportColumns and
// fillCustomTemplate look the data cells up by these aliases.
QString columnList(const ReportDefinition &def)
{
    QString columns;
    bool any = false;
    for (int n = 1; n <= 6; ++n) {
        const ReportSlot &s = def.slot[size_t(n - 1)];
        if (!s.used)
            continue;
        if (any)
            columns += QLatin1Char(',');
        columns += s.expression + QStringLiteral(" as p%1").arg(n);
        any = true;
    }
    return columns;
}

// Sort keys are the used slots flagged sortKey, in slot order. DESC is appended after the last
// key, so with keys p1 and p3 SQL sorts only p3 descending. No key at all gives no order clause.
QString orderPart(const ReportDefinition &def)
{
    QString keys;
    for (int n = 1; n <= 6; ++n) {
        const ReportSlot &s = def.slot[size_t(n - 1)];
        if (!s.used || !s.sortKey)
            continue;
        keys += (keys.isEmpty() ? QStringLiteral("p%1") : QStringLiteral(",p%1")).arg(n);
    }
    if (keys.isEmpty())
        return QString();
    return QStringLiteral(" order by ") + keys + (def.descending ? QStringLiteral(" DESC") : QString());
}

// The tables text starts with its own space, and an empty condition string leaves out the where
// clause.
QString assemble(const QString &columns, const QString &tables, const QString &conditions, const QString &order)
{
    QString sql = QStringLiteral("SELECT ") + columns + QStringLiteral(" from ") + tables;
    if (!conditions.isEmpty())
        sql += QStringLiteral(" where ") + conditions;
    return sql + order;
}

// Tables are joined through where conditions, not join clauses. GROUPS and USERS are each added at
// most once, and only when a used slot's expression is exactly that catalogue entry's text. An
// expression typed by hand that names those tables gets no join.
QString requestsSql(const ReportDefinition &def, int mode, const ReportFilters &filters, const PeriodState &period,
                    int userPriv, int userId)
{
    QString tables = QStringLiteral(" SERVER_ALL");
    QString conditions;
    bool groupsJoined = false, usersJoined = false;
    for (const ReportSlot &s : def.slot) {
        if (!s.used)
            continue;
        const int field = reportFieldIndex(ReportSource::Requests, s.expression);
        if (!groupsJoined && field == kGroupField) {
            addCondition(conditions, QStringLiteral(" (SERVER_ALL.CLIENT_GROUP=GROUPS.GROUP_ID) "));
            tables += QStringLiteral(", GROUPS ");
            groupsJoined = true;
        }
        if (!usersJoined && field == kExecutorField) {
            addCondition(conditions, QStringLiteral(" (SERVER_ALL.\"ADMIN\"=USERS.USER_ID) "));
            tables += QStringLiteral(", USERS ");
            usersJoined = true;
        }
    }
    // A user with privilege level 1 sees only the requests whose ADMIN is their own ID. USERS is
    // added to the tables here when no slot has joined it already; the condition itself carries
    // the join.
    if (userPriv == 1) {
        addCondition(conditions, QStringLiteral(" (SERVER_ALL.\"ADMIN\"=USERS.USER_ID) and (SERVER_ALL.\"ADMIN\"=") +
                                     QString::number(userId) + QLatin1Char(')'));
        if (!usersJoined)
            tables += QStringLiteral(", USERS ");
    }
    if (period.PeriodSet) {
        // The end bound is the last moment of the end day, as in the standard reports: DATA holds a time too.
        addCondition(conditions, QStringLiteral(" ((SERVER_ALL.DATA>='") + reportDate(period.StartDate) +
                                     QStringLiteral("') and ") + QStringLiteral("(SERVER_ALL.DATA<='") +
                                     reportDate(period.EndDate) + QStringLiteral(" 23:59:59.999')) "));
    }
    // Mode 1 applies the status and importance filters. Raised flags within one group are joined
    // with "or", the groups with "and", and a group with nothing raised adds no condition.
    // Example: status 1 and 3 raised gives " ((SERVER_ALL."CURRENT_STATE"=1) or
    // (SERVER_ALL."CURRENT_STATE"=3))".
    if (mode == 1) {
        auto group = [&conditions](const bool *raised, const int *values, int count, const char *field) {
            QString g;
            for (int i = 0; i < count; ++i) {
                if (!raised[i])
                    continue;
                g += g.isEmpty() ? QStringLiteral(" (") : QStringLiteral(" or ");
                g += QStringLiteral("(SERVER_ALL.\"%1\"=%2)").arg(QLatin1String(field)).arg(values[i]);
            }
            if (!g.isEmpty())
                addCondition(conditions, g + QLatin1Char(')'));
        };
        // Status flag i stands for CURRENT_STATE value i.
        const int states[5] = {0, 1, 2, 3, 4};
        group(filters.status, states, 5, "CURRENT_STATE");
        group(filters.importance, kImportanceOrder, 3, "IMP");
    }
    return assemble(columnList(def), tables, conditions, orderPart(def));
}

// Tasks get no privilege or filter conditions: the user's own tasks and the common ones with
// USER_ID 0 are listed.
QString tasksSql(const ReportDefinition &def, const PeriodState &period, int userId)
{
    QString conditions =
        QStringLiteral(" (TASKS.\"USER_ID\"=0) or (TASKS.\"USER_ID\"=") + QString::number(userId) + QLatin1Char(')');
    if (period.PeriodSet) {
        // As written the period binds to the user's own tasks only: common tasks are listed whatever their date.
        addCondition(conditions, QStringLiteral(" ((TASKS.TDATE>='") + reportDate(period.StartDate) +
                                     QStringLiteral("') and ") + QStringLiteral("(TASKS.TDATE<='") +
                                     reportDate(period.EndDate) + QStringLiteral("')) "));
    }
    return assemble(columnList(def), QStringLiteral(" TASKS"), conditions, orderPart(def));
}

} // namespace

std::span<const ReportField> reportFields(ReportSource source)
{
    if (source == ReportSource::Requests)
        return kRequestFields;
    return kTaskFields;
}

// Compares the text exactly with the catalogue's expressions. Anything else gives -1, for example
// an expression typed by hand or one with different spacing.
int reportFieldIndex(ReportSource source, const QString &expression)
{
    const auto fields = reportFields(source);
    for (size_t i = 0; i < fields.size(); ++i)
        if (expression == QLatin1String(fields[i].expression))
            return int(i);
    return -1;
}

// Returns the definition to an empty, descending requests report in landscape, with every slot at
// its default and the landscape offsets.
void ReportDefinition::reset()
{
    title.clear();
    source = ReportSource::Requests;
    descending = true;
    for (ReportSlot &s : slot)
        s = ReportSlot();
    setLandscape(true);
}

// Rewrites all six offsets, used or not, so offsets typed into the slots are lost on every switch
// of orientation.
void ReportDefinition::setLandscape(bool on)
{
    landscape = on;
    for (int i = 0; i < 6; ++i)
        slot[size_t(i)].offset = QString::number(on ? kLandscapeOffsets[i] : kPortraitOffsets[i]);
}

// Every slot is emptied because the expressions of one source do not apply to the other; offsets
// stay.
void ReportDefinition::switchSource()
{
    source = source == ReportSource::Requests ? ReportSource::Tasks : ReportSource::Requests;
    for (ReportSlot &s : slot) {
        s.caption.clear();
        s.used = false;
        s.sortKey = false;
        s.field = -1;
        s.expression.clear();
    }
}

// A slot or field index out of range is ignored and leaves the slot as it was. The caption comes
// from the message catalogue and falls back to the built-in short name when that message is empty.
void ReportDefinition::chooseField(int slotIndex, int index)
{
    const auto fields = reportFields(source);
    if (slotIndex < 0 || slotIndex > 5 || index < 0 || index >= int(fields.size()))
        return;
    ReportSlot &s = slot[size_t(slotIndex)];
    s.field = index;
    s.expression = QLatin1String(fields[size_t(index)].expression);
    s.caption = msg(fields[size_t(index)].shortMessage);
    if (s.caption.isEmpty())
        s.caption = QString::fromUtf8(fields[size_t(index)].designShort);
    s.used = true;
}

// One definition shared by every caller, created on first use.
ReportDefinition &reportDefinition()
{
    static ReportDefinition def;
    return def;
}

// Returns the 1-based number of the first used slot whose expression is blank, or 0 when every
// used slot has one.
int slotWithoutField(const ReportDefinition &def)
{
    for (int n = 1; n <= 6; ++n) {
        const ReportSlot &s = def.slot[size_t(n - 1)];
        if (s.used && s.expression.trimmed().isEmpty())
            return n;
    }
    return 0;
}

// For tasks, the mode, the filters and the privilege are not used.
QString customReportSql(const ReportDefinition &def, int mode, const ReportFilters &filters, const PeriodState &period,
                        int userPriv, int userId)
{
    if (def.source == ReportSource::Tasks)
        return tasksSql(def, period, userId);
    return requestsSql(def, mode, filters, period, userPriv, userId);
}

// Looks for each denied word anywhere in the lowercased text, including inside longer words: a
// column named LAST_UPDATE counts as "update". The first match in the list's order is returned, or
// an empty string when there is none.
QString deniedSqlWord(const QString &statement, const SqlPermissions &flags)
{
    const QString text = statement.toLower();
    const std::pair<bool, const char *> words[] = {
        {flags.dselect, "select"}, {flags.dcreate, "create"}, {flags.dalter, "alter"}, {flags.dinsert, "insert"},
        {flags.dupdate, "update"}, {flags.ddrop, "drop"},     {flags.dshow, "show"},
    };
    for (const auto &[denied, word] : words)
        if (denied && text.contains(QLatin1String(word)))
            return QLatin1String(word);
    return QString();
}

// Non-administrators are refused outright. An administrator is refused when all SQL is denied or
// the text holds a denied word. An empty result means the statement may run.
QString sqlConsoleRefusal(const QString &statement, const SqlPermissions &flags, int userPriv)
{
    if (userPriv != RoleAdministrator)
        return consoleText("SqlAdminsOnly");
    if (flags.denysql || !deniedSqlWord(statement, flags).isEmpty())
        return msg(84);
    return QString();
}

// Returns the 1-based number of the first used slot whose trimmed offset is not an integer, or 0
// when all are integers.
int slotWithBadOffset(const ReportDefinition &def)
{
    for (int n = 1; n <= 6; ++n) {
        const ReportSlot &s = def.slot[size_t(n - 1)];
        bool ok = false;
        if (s.used)
            s.offset.trimmed().toInt(&ok);
        if (s.used && !ok)
            return n;
    }
    return 0;
}

// A slot fails when fewer than kMinColumnWidth units are left between its offset and the page
// width. A non-numeric offset reads as 0 here and so never trips this check; slotWithBadOffset is
// the check that reports it.
int slotPastPage(const ReportDefinition &def)
{
    for (int n = 1; n <= 6; ++n) {
        const ReportSlot &s = def.slot[size_t(n - 1)];
        if (s.used && s.offset.trimmed().toInt() > reportPageWidth(def) - kMinColumnWidth)
            return n;
    }
    return 0;
}

// Lists, in slot order, the pN columns that used slots need and the statement's result lacks.
// Example: slots 1 and 3 used and a result with p1 only gives ["p3"]. An empty list means every
// used slot has its column.
QStringList missingReportColumns(const ReportDefinition &def, const ReportData &data)
{
    QStringList missing;
    for (int n = 1; n <= 6; ++n) {
        const QString name = QStringLiteral("p%1").arg(n);
        if (def.slot[size_t(n - 1)].used && data.columnIndex(name) < 0)
            missing << name;
    }
    return missing;
}

// Slot n fills header Memo(n+1) and data cell DMemo n. Every data cell is hidden first, so only
// used slots are shown, each at its offset with its header moved to the same left edge; DMemo7
// stays hidden. fitDataCells then derives the widths from those left edges, so it must run after
// the offsets are placed.
void fillCustomTemplate(ReportTemplate &t, const ReportDefinition &def)
{
    t[QStringLiteral("Memo1")].text = def.title;
    for (int n = 1; n <= 6; ++n)
        t[QStringLiteral("Memo%1").arg(n + 1)].text = def.slot[size_t(n - 1)].caption;
    const double width = def.landscape ? kLandscapeReportWidth : kPortraitReportWidth;
    t.landscape = def.landscape;
    for (const char *name : {"Line1", "Line2", "Memo1"})
        t[QLatin1String(name)].width = width;
    t[QStringLiteral("Memo1")].left = 0;
    t.dataBound = true;
    for (int n = 1; n <= 7; ++n)
        t[QStringLiteral("DMemo%1").arg(n)].visible = false;
    for (int n = 1; n <= 6; ++n) {
        const ReportSlot &s = def.slot[size_t(n - 1)];
        if (!s.used)
            continue;
        const int left = s.offset.trimmed().toInt();
        ReportObject &cell = t[QStringLiteral("DMemo%1").arg(n)];
        cell.left = left;
        cell.dataField = QStringLiteral("p%1").arg(n);
        cell.setFontPoints(8);
        cell.visible = true;
        t[QStringLiteral("Memo%1").arg(n + 1)].left = left;
    }
    fitDataCells(t);
}

// Prepares the statement only to ask for its type, then frees it without running it. readRetrying
// may run the block a second time after a lost connection, which is why the transaction and the
// statement are created inside it. On failure the statement handle is released before the database
// error is passed on. Transaction control statements are refused once their type is known.
int statementType(FbConnection &conn, const QString &statement)
{
    unsigned type = 0;
    conn.readRetrying([&] {
        IAttachment *att = conn.attachment();
        FbConnection::Transaction tra(conn, true);
        OwnedStatus st;
        IStatement *stmt = nullptr;
        try {
            const QByteArray text = statement.toUtf8();
            stmt = att->prepare(&st, tra.handle(), unsigned(text.size()), text.constData(), SQL_DIALECT_V6,
                                IStatement::PREPARE_PREFETCH_TYPE);
            type = stmt->getType(&st);
            stmt->free(&st);
            stmt = nullptr;
        } catch (const FbException &e) {
            if (stmt)
                stmt->release();
            fb::rethrow(e);
        }
    });
    if (isTransactionControl(type))
        throw DbError(consoleText("TransactionControl"));
    return int(type);
}

bool statementHasRows(FbConnection &conn, const QString &statement)
{
    return typeHasRows(statementType(conn, statement));
}

bool statementTypeDenied(int type, const QString &statement, const SqlPermissions &f)
{
    const bool anyFlag = f.denysql || f.dselect || f.dcreate || f.dalter || f.dinsert || f.dupdate || f.ddrop || f.dshow;
    if (!anyFlag)
        return false;
    // The first word, after blanks and comments.
    static const QRegularExpression lead(QStringLiteral(R"(^(?:\s+|--[^\n]*\n?|/\*.*?\*/)*([A-Za-z]+))"),
                                         QRegularExpression::DotMatchesEverythingOption);
    const QString first = lead.match(statement).captured(1).toUpper();
    static const QStringList runsOthers{QStringLiteral("EXECUTE"), QStringLiteral("MERGE"), QStringLiteral("GRANT"),
                                        QStringLiteral("REVOKE"), QStringLiteral("COMMENT")};
    if (runsOthers.contains(first) || type == isc_info_sql_stmt_exec_procedure)
        return true;
    switch (type) {
    case isc_info_sql_stmt_select:
    case isc_info_sql_stmt_select_for_upd:
        return f.dselect;
    case isc_info_sql_stmt_insert:
        return f.dinsert;
    case isc_info_sql_stmt_update:
    case isc_info_sql_stmt_delete:
        return f.dupdate;
    case isc_info_sql_stmt_ddl:
    case isc_info_sql_stmt_set_generator:
        // DDL and generator changes are refused when any of the create, alter or drop flags is
        // set.
        return f.dcreate || f.dalter || f.ddrop;
    default:
        return false;
    }
}

// --- report files ---------------------------------------------------------------------------------------

QByteArray writeTovex(const ReportDefinition &def, const QString &statement)
{
    // Layout: the title, the landscape flag, its opposite, N1 for requests or N2 for tasks, then
    // four lines per used slot (number, caption, offset, expression), then the statement's lines
    // and one empty line. Every line ends with CR LF.
    QStringList lines;
    lines << def.title << (def.landscape ? QStringLiteral("TRUE") : QStringLiteral("FALSE"))
          << (def.landscape ? QStringLiteral("FALSE") : QStringLiteral("TRUE"))
          << (def.source == ReportSource::Requests ? QStringLiteral("N1") : QStringLiteral("N2"));
    for (int n = 1; n <= 6; ++n) {
        const ReportSlot &s = def.slot[size_t(n - 1)];
        if (s.used)
            lines << QString::number(n) << s.caption << s.offset << s.expression;
    }
    QString text = statement;
    // Line ends in the statement are made uniform first, so CR LF, a lone CR and a lone LF each
    // become one line break.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    lines << text.split(QLatin1Char('\n')) << QString();
    QString all;
    for (const QString &line : lines)
        all += line + QLatin1String("\r\n");
    // Checked before encoding so that the caller learns which characters Windows-1251 cannot hold,
    // rather than getting them replaced.
    const QString bad = unencodableCharacters(CsWin1251, all);
    if (!bad.isEmpty())
        throw TovexError{TovexError::Unencodable, 0, bad};
    return encodeCharset(CsWin1251, all);
}

// Fields of def are overwritten as they are read, so a file that fails halfway leaves def partly
// changed. Errors carry the 1-based line number where it is known.
TovexError readTovex(const QByteArray &bytes, ReportDefinition &def, QString &statement, bool *statementRead)
{
    if (statementRead)
        *statementRead = false;
    if (bytes.size() > kMaxTovexBytes)
        return {TovexError::TooLarge, 0, QString()};
    if (bytes.contains('\0'))
        return {TovexError::NulBytes, 0, QString()};
    bool ascii = true;
    for (char c : bytes)
        if (uchar(c) >= 0x80) {
            ascii = false;
            break;
        }
    // A file of ASCII bytes only reads the same in both encodings and passes. A file whose high
    // bytes form valid UTF-8 is refused as a UTF-8 file.
    if (!ascii) {
        // Windows-1251 text with letters is practically never valid UTF-8.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        (void)QString(utf8.decode(bytes));
        if (!utf8.hasError())
            return {TovexError::Utf8, 0, QString()};
    }
    // Lines end with CR LF; a lone LF ends a line too (files edited elsewhere).
    QList<QByteArray> raw = bytes.split('\n');
    if (!raw.isEmpty() && raw.last().isEmpty())
        raw.removeLast(); // the end of the last line, not a line of its own
    int next = 0;
    auto atEnd = [&] { return next >= raw.size(); };
    auto line = [&](QString &out) {
        if (atEnd())
            return false;
        QByteArray b = raw.at(next++);
        if (b.endsWith('\r'))
            b.chop(1);
        out = decodeCharset(CsWin1251, b.constData(), b.size());
        return true;
    };
    auto boolean = [](const QString &text, bool &value) {
        const QString t = text.trimmed();
        if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            value = true;
        else if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            value = false;
        else {
            bool ok = false;
            const qlonglong n = t.toLongLong(&ok);
            if (!ok)
                return false;
            value = n != 0;
        }
        return true;
    };
    auto endOfFile = [&] { return TovexError{TovexError::EndOfFile, next + 1, QString()}; };

    QString text;
    if (!line(text))
        return endOfFile();
    def.title = text;
    bool landscape = false, portrait = false;
    if (!line(text))
        return endOfFile();
    if (!boolean(text, landscape))
        return {TovexError::NotBoolean, next, text.left(40)};
    if (landscape)
        def.setLandscape(true);
    if (!line(text))
        return endOfFile();
    if (!boolean(text, portrait))
        return {TovexError::NotBoolean, next, text.left(40)};
    // Example: TRUE/TRUE and FALSE/FALSE both end in portrait; only TRUE/FALSE gives landscape.
    if (portrait || !landscape)
        def.setLandscape(false); // the later choice wins, as with two radio buttons
    if (!line(text))
        return endOfFile();
    // Any source line other than exactly N1 means tasks.
    const ReportSource source = text == QLatin1String("N1") ? ReportSource::Requests : ReportSource::Tasks;
    if (source != def.source)
        def.switchSource();
    // The file is the whole report: columns of an earlier report that the file does not name are not kept.
    for (ReportSlot &s : def.slot) {
        s.used = false;
        s.sortKey = false;
    }

    QString current;
    if (!line(current))
        return endOfFile();
    // Slot blocks must come in ascending order, because each pass takes a block only when the
    // current line is its own number. Example: blocks 1 then 3 are both read, but a block 3
    // followed by a block 2 leaves "2" as the statement's first line.
    for (int n = 1; n <= 6; ++n) {
        if (current != QString::number(n))
            continue;
        ReportSlot &s = def.slot[size_t(n - 1)];
        s.used = true;
        if (!line(s.caption) || !line(s.offset) || !line(s.expression))
            return endOfFile();
        s.field = reportFieldIndex(def.source, s.expression);
        if (!line(current))
            return endOfFile();
    }
    // Whatever line follows the last slot block begins the statement.
    statement = current;
    if (statementRead)
        *statementRead = true;
    // At least one further line is always taken, empty at the end of the file.
    do {
        QString more;
        line(more);
        statement += QLatin1Char('\n') + more;
    } while (!atEnd());
    return {};
}

// Special files are refused before opening. Size is checked from the file's metadata, and at most
// one byte past the limit is read, so a file that has grown meanwhile is still caught by
// readTovex.
TovexError loadTovexFile(const QString &path, ReportDefinition &def, QString &statement)
{
    if (isSpecialFile(path))
        return {TovexError::CannotOpen, 0, consoleText("NotRegularFile")};
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {TovexError::CannotOpen, 0, f.errorString()};
    if (f.size() > kMaxTovexBytes)
        return {TovexError::TooLarge, 0, QString()};
    const QByteArray bytes = f.read(kMaxTovexBytes + 1);
    if (f.error() != QFileDevice::NoError)
        return {TovexError::CannotOpen, 0, f.errorString()};
    // A line longer than any report statement needs is no report (and laying it out in the editor would
    // take minutes): the file is turned away before anything of it is taken.
    qsizetype start = 0;
    while (start < bytes.size()) {
        qsizetype end = bytes.indexOf('\n', start);
        if (end < 0)
            end = bytes.size();
        // Each stretch between line feeds counts, including a last one without a line feed.
        if (end - start > kMaxTovexLineBytes)
            return {TovexError::TooLarge, 0, QString()};
        start = end + 1;
    }
    return readTovex(bytes, def, statement);
}

// The file is encoded before anything is written, so unencodable text leaves the file untouched.
// QSaveFile writes to a temporary file and replaces the target only on commit, so a failed write
// leaves the old file in place.
TovexError saveTovexFile(const QString &path, const ReportDefinition &def, const QString &statement)
{
    QByteArray bytes;
    try {
        bytes = writeTovex(def, statement);
    } catch (const TovexError &e) {
        return e;
    }
    if (isSpecialFile(path))
        return {TovexError::CannotWrite, 0, consoleText("NotRegularFile")};
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
        return {TovexError::CannotWrite, 0, f.errorString()};
    return {};
}

// Returns the reports folder beside the program, or in the current directory when the program
// directory is unknown. The folder is created when missing, and the path ends with a slash so that
// file names can be appended directly.
QString reportFolder()
{
    QString dir = appState().ProgramDir;
    if (dir.isEmpty())
        dir = QDir::currentPath();
    const QString folder = QDir(dir).filePath(QStringLiteral("reports"));
    QDir().mkpath(folder);
    return folder + QLatin1Char('/');
}

} // namespace bw
