/*
 * Builds the request list for printing and export. requestListData reads group and user names and
 * the rows of SERVER_ALL into ten columns named p1..p10; requestListTemplate lays out a title, a
 * caption row and a data line whose memos are bound to those same names; and exportRequestList
 * lays the template over the data and writes the result. The column names and kRequestListColumns
 * must agree between the data and the template.
 */
#include "requests/RequestListExport.h"

#include "data/FbConnection.h"
#include "print/ReportTemplate.h"

#include <QDateTime>
#include <QHash>

namespace bw {

namespace {

// Widths of the columns in report units; together they fill a landscape A4 page inside its margins.
constexpr double kWidths[kRequestListColumns] = {50, 96, 96, 100, 140, 140, 86, 100, 80, 148};

// An index out of range gives an empty text, so a language file with fewer captions, or an unknown
// status or importance code, prints a blank cell instead of failing.
QString textAt(const QStringList &list, int index)
{
    return index >= 0 && index < list.size() ? list.at(index) : QString();
}

// The time a request came or changed, stored as text ("13.12.2026 10:00:00", "13.12.2026, 10:00:00"),
// as a date and time, so that a spreadsheet sorts by it; a text of another form stays text.
QVariant stampOf(const QVariant &stored)
{
    // A NULL stamp stays NULL, an empty cell.
    if (stored.isNull())
        return QVariant();
    const QString text = stored.toString().trimmed();
    // The forms are tried in order and the first that parses wins: a text with a comma after the
    // date fails the first form and is taken by the second, and a date alone gives midnight of
    // that day.
    for (const QString &form : {QStringLiteral("dd.MM.yyyy hh:mm:ss"), QStringLiteral("dd.MM.yyyy, hh:mm:ss"),
                                QStringLiteral("dd.MM.yyyy")}) {
        const QDateTime when = QDateTime::fromString(text, form);
        if (when.isValid())
            return when;
    }
    // A text in any other form is kept as trimmed text, so it still shows.
    return text;
}

} // namespace

std::shared_ptr<ReportData> requestListData(FbConnection &conn, const QList<int> &ids, const RequestListTexts &texts)
{
    std::vector<ReportData::Column> columns;
    // p1 is the number as an integer, p2 and p3 are the two stamps as timestamps, and the rest are
    // text.
    for (int i = 0; i < kRequestListColumns; ++i)
        columns.push_back({QStringLiteral("p%1").arg(i + 1), i == 0                ? FieldKind::Integer
                                                             : i == 1 || i == 2 ? FieldKind::Timestamp
                                                                                : FieldKind::Text});
    auto data = std::make_shared<ReportData>(std::move(columns));

    QHash<int, QString> groups;
    // Names are looked up in memory later instead of joined in SQL; an ID missing from GROUPS or
    // USERS gives an empty name through QHash::value.
    for (const QVariantList &r : conn.select(QStringLiteral("SELECT GROUP_ID, GROUP_NAME FROM GROUPS")))
        groups.insert(r.at(0).toInt(), r.at(1).toString());
    QHash<int, QString> users;
    for (const QVariantList &r : conn.select(QStringLiteral("SELECT USER_ID, USER_NAME FROM USERS")))
        users.insert(r.at(0).toInt(), r.at(1).toString());

    // One read of the columns for every request; the rows follow the order of ids.
    const auto rows = conn.select(QStringLiteral(
        "SELECT ID, INTIME, CTIME, CLIENT_GROUP, TROUBLE, TROUBLE_MORE, \"CURRENT_STATE\", \"ADMIN\", \"IMP\", CONTACT "
        "FROM SERVER_ALL"));
    // Maps each ID to its position in rows, so the output can follow the order of ids; an ID not
    // found there is skipped below.
    QHash<int, int> rowOf;
    rowOf.reserve(qsizetype(rows.size()));
    for (size_t i = 0; i < rows.size(); ++i)
        rowOf.insert(rows[i].at(0).toInt(), int(i));
    for (int id : ids) {
        const auto it = rowOf.constFind(id);
        if (it == rowOf.constEnd())
            continue;
        const QVariantList &r = rows[size_t(*it)];
        const QVariant &group = r.at(3);
        const QVariant &state = r.at(6);
        const QVariant &admin = r.at(7);
        const QVariant &imp = r.at(8);
        // Importance is stored as 1..3 but indexes importanceTexts from 0, hence imp - 1; status
        // 0..4 indexes statusTexts directly.
        data->addRow({id, stampOf(r.at(1)), stampOf(r.at(2)),
                      group.isNull() ? QString() : groups.value(group.toInt()), r.at(4).toString(), r.at(5).toString(),
                      state.isNull() ? QString() : textAt(texts.statusTexts, state.toInt()),
                      admin.isNull() ? QString() : users.value(admin.toInt()),
                      imp.isNull() ? QString() : textAt(texts.importanceTexts, imp.toInt() - 1), r.at(9).toString()});
    }
    return data;
}

ReportTemplate requestListTemplate(const RequestListTexts &texts)
{
    ReportTemplate t;
    t.landscape = true;
    t.dataBound = true;
    t.addBand(QStringLiteral("ReportTitle1"), BandKind::ReportTitle, 34);
    t.addBand(QStringLiteral("PageHeader1"), BandKind::PageHeader, 22);
    t.addBand(QStringLiteral("MasterData1"), BandKind::MasterData, 16);
    ReportObject *title =
        t.add(QStringLiteral("ReportTitle1"), ObjectKind::Memo, QStringLiteral("Memo1"), 0, 0, t.printableWidth(), 26);
    title->text = texts.title;
    title->bold = true;
    title->setFontPoints(12);
    // Columns are placed side by side from the left; each memo is 4 units narrower than its
    // column, leaving a gap between neighbours. Example: the first column's memos span 0..46 and
    // the second column starts at 50.
    double left = 0;
    for (int i = 0; i < kRequestListColumns; ++i) {
        ReportObject *h = t.add(QStringLiteral("PageHeader1"), ObjectKind::Memo, QStringLiteral("Memo%1").arg(i + 2),
                                left, 0, kWidths[i] - 4, 20);
        h->text = textAt(texts.captions, i);
        h->bold = true;
        h->wordWrap = true;
        h->setFontPoints(8);
        ReportObject *d = t.add(QStringLiteral("MasterData1"), ObjectKind::Memo, QStringLiteral("DMemo%1").arg(i + 1),
                                left, 0, kWidths[i] - 4, 14);
        // Binds to the same p1..p10 names that requestListData gives its columns.
        d->dataField = QStringLiteral("p%1").arg(i + 1);
        d->wordWrap = true;
        d->stretch = true;
        d->setFontPoints(8);
        left += kWidths[i];
    }
    ReportObject *line =
        t.add(QStringLiteral("PageHeader1"), ObjectKind::Line, QStringLiteral("Line1"), 0, 21, t.printableWidth(), 0);
    Q_UNUSED(line);
    return t;
}

bool exportRequestList(const std::shared_ptr<ReportData> &data, const RequestListTexts &texts, ExportFormat format,
                       const QString &path, const std::function<bool(int done, int total)> &progress)
{
    bool cancelled = false;
    // The flag records a refusal by progress, and the callback keeps returning false from then on
    // so prepareReport is told to stop.
    const PreparedReport report = prepareReport(requestListTemplate(texts), data, [&](int done, int total) {
        if (progress && !progress(done, total))
            cancelled = true;
        return !cancelled;
    });
    // Returns before exportReport, so a cancelled export writes no file.
    if (cancelled)
        return false;
    exportReport(report, format, path);
    return true;
}

} // namespace bw
