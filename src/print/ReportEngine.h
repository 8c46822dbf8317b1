#pragma once

#include "data/FbConnection.h"
#include "print/ReportTemplate.h"

#include <QFont>
#include <QHash>
#include <QImage>
#include <QRectF>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

class QIODevice;
class QPainter;
class QPaintDevice;

namespace bw {

class TableCache;

// Rows of a report's data source with their columns by name (p1 .. p6) and each column's database type,
// so that the tabular exports keep numbers as numbers and dates as dates.
class ReportData final
{
public:
    struct Column
    {
        QString name;
        FieldKind kind = FieldKind::Text;
    };

    ReportData() = default;
    ReportData(std::vector<Column> columns) : m_columns(std::move(columns)) {}
    // Every visible row of an open cache (the data module's SQL1 after a report statement).
    static ReportData fromCache(const TableCache &cache);

    void addRow(QVariantList values);
    void appendRows(std::vector<QVariantList> &&rows);
    int rowCount() const { return int(m_rows.size()); }
    int columnCount() const { return int(m_columns.size()); }
    const Column &column(int index) const { return m_columns.at(size_t(index)); }
    int columnIndex(const QString &name) const; // case-insensitive, -1 if none
    const QVariant &value(int row, int column) const { return m_rows[size_t(row)][column]; }
    QString text(int row, int column) const;

    // Rows that are still arriving (a statement being read, see ReportFeed): complete once the last row is
    // in. A read that failed on the way says why in failure() and stays incomplete for good.
    bool isComplete() const { return m_complete; }
    void setComplete(bool complete) { m_complete = complete; }
    const QString &failure() const { return m_failure; }
    void setFailure(const QString &text) { m_failure = text; }

private:
    std::vector<Column> m_columns;
    std::vector<QVariantList> m_rows;
    bool m_complete = true;
    QString m_failure;
};

// How a value is printed: dates as dd.MM.yyyy, timestamps with hh:mm:ss, NULL as an empty text.
QString displayText(const QVariant &value, FieldKind kind);

// One drawn thing of a prepared page, in page units (1/96 inch, origin at the paper's top-left corner).
struct DrawItem
{
    enum Type : quint8 { Text, Line, Image };
    Type type = Text;
    quint16 font = 0;  // index into PreparedReport::fonts
    quint16 align = 0; // Qt::Alignment
    qint32 image = -1; // index into PreparedReport::images
    QRectF rect;
    QString text; // wrapped lines joined by '\n'
};

struct PreparedPage
{
    double width = 0;
    double height = 0;
    std::vector<DrawItem> items;
};

struct PreparedFont
{
    QString family;
    double px = 13;
    bool bold = false;
    bool operator==(const PreparedFont &o) const { return family == o.family && px == o.px && bold == o.bold; }
};

// The rows of a report as the tabular exports write them: captions of the shown columns, their types and
// values (in the order of the columns on the page).
struct ReportTable
{
    QString title;
    QStringList captions;
    std::vector<FieldKind> kinds;
    std::vector<QVariantList> rows;
};

// A prepared report: pages as display lists that refer to nothing else, so that they can be painted,
// exported, saved and loaded without the template or the data.
struct PreparedReport
{
    std::vector<PreparedPage> pages;
    std::vector<PreparedFont> fonts;
    std::vector<QImage> images;
    ReportTable table;
    bool landscape = false;

    int pageCount() const { return int(pages.size()); }
    void clear() { *this = PreparedReport(); }
};

// Text geometry of the engine: one resolution (96 dpi) for measuring, so that what is measured is what
// every device paints after scaling.
constexpr double kCellPadX = 2.0;
constexpr double kCellPadY = 1.0;
QFont engineFont(const PreparedFont &f, const QPaintDevice *device = nullptr);

// Lays out a template over its data: the title band once at the top of the first page, the page header at
// the top of every page, one data band per row, each as tall as its tallest word-wrapped cell and never
// split across pages. Works in slices (step) so that a window can show the first page and stay responsive.
class ReportPreparer final
{
public:
    ReportPreparer(const ReportTemplate &tpl, std::shared_ptr<const ReportData> data);
    ~ReportPreparer();

    // Lays out up to maxRows further rows; true when the whole report is laid out. Rows that have not arrived
    // yet (data still incomplete) are laid out by a later step.
    bool step(int maxRows);
    bool finished() const;
    // Every row that has arrived is laid out and more are to come.
    bool waitingForRows() const;
    int rowsDone() const;
    int rowCount() const;
    // Pages laid out so far (the last one may still grow until finished).
    const PreparedReport &result() const;
    PreparedReport takeResult();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// The whole report at once. cancelled (optional) is asked between slices; a cancelled preparation returns
// the pages laid out so far.
PreparedReport prepareReport(const ReportTemplate &tpl, std::shared_ptr<const ReportData> data,
                             const std::function<bool(int done, int total)> &progress = {});

// Draws one page on any device (screen, printer, PDF, image). The painter's coordinates must be device pixels
// with the page's top-left corner at (0,0); zoom scales on top of the device's resolution. Items listed in
// highlight get a marker behind them.
void paintPage(QPainter &painter, const PreparedReport &report, int page, double zoom = 1.0,
               const QSet<int> &highlight = {});

// Saved prepared reports: a magic word, a version and the display lists (QDataStream). load throws
// std::runtime_error with a readable message for anything that is not such a file.
void savePrepared(const PreparedReport &report, QIODevice &out);
PreparedReport loadPrepared(QIODevice &in);
void savePreparedFile(const PreparedReport &report, const QString &path);
PreparedReport loadPreparedFile(const QString &path);

// Page items whose text contains needle (case-insensitive): (page, item) pairs in reading order.
std::vector<std::pair<int, int>> findText(const PreparedReport &report, const QString &needle);

} // namespace bw
