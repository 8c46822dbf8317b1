/*
 * Writes a prepared report to a file in one of eight formats, chosen through exportReport. PDF,
 * PNG, JPEG and plain text are drawn or laid out from the pages' display lists, while HTML, XLSX,
 * ODT and CSV are written from report.table, where each value is printed through tableCellText and
 * treated by its column's kind. Every failure throws std::runtime_error through fail, so callers
 * get one message naming the file. Small helpers (xmlSafe, csvField, writeFile, buildDocument) are
 * shared by the tabular writers.
 */
#include "print/ReportExport.h"

#include "print/PdfPages.h"

#include "base/Catalogue.h"
#include "base/FileKinds.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentWriter>
#include <QTextTable>
#include <QXmlStreamWriter>

#include <xlsxwriter.h>

#include <map>
#include <stdexcept>

namespace bw {

namespace {

[[noreturn]] void fail(const QString &path, const QString &why)
{
    // The message is the path in the platform's separators, a colon and the reason, so one text
    // tells the user both which file failed and why.
    throw std::runtime_error((QDir::toNativeSeparators(path) + QStringLiteral(": ") + why).toStdString());
}

bool isNumber(FieldKind k)
{
    // Number columns are right-aligned in HTML, written as real numbers in XLSX and never guarded
    // against formulas in CSV.
    return k == FieldKind::Integer || k == FieldKind::Float;
}

bool isDate(FieldKind k)
{
    // Only Date and Timestamp: Time columns are handled on their own in XLSX and count as neither
    // here.
    return k == FieldKind::Date || k == FieldKind::Timestamp;
}

// XML 1.0 has no place for most control characters (U+0001, U+000B, ...): they are left out of the
// HTML rather than failing the whole export.
QString xmlSafe(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const char16_t u = c.unicode();
        // Tab, newline and carriage return are the only control characters XML 1.0 allows; U+FFFE
        // and U+FFFF are not XML characters at all.
        if ((u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r') || u == 0xFFFE || u == 0xFFFF)
            continue;
        // A valid surrogate pair is copied as a unit and the index skips its second half.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            out += c;
            out += text.at(++i);
            continue;
        }
        // A surrogate without its partner (for example a high surrogate as the last character)
        // cannot be encoded and is dropped.
        if (c.isSurrogate())
            continue;
        out += c;
    }
    return out;
}

// The most a spreadsheet cell holds.
constexpr qsizetype kXlsxCellChars = 32767;

// The tabular contents as one text document: the title, then a table with a header row.
void buildDocument(const PreparedReport &r, QTextDocument &doc)
{
    QTextCursor cursor(&doc);
    QTextCharFormat titleFormat;
    titleFormat.setFontWeight(QFont::Bold);
    titleFormat.setFontPointSize(14);
    cursor.insertText(r.table.title, titleFormat);
    // At least one column, so the table is valid even when there are no captions; the extra row is
    // the header.
    const int cols = std::max<int>(1, int(r.table.captions.size()));
    QTextTableFormat tableFormat;
    tableFormat.setBorder(0.5);
    tableFormat.setCellPadding(2);
    tableFormat.setCellSpacing(0);
    tableFormat.setBorderCollapse(true);
    tableFormat.setHeaderRowCount(1);
    QTextTable *table = cursor.insertTable(int(r.table.rows.size()) + 1, cols, tableFormat);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    for (int c = 0; c < int(r.table.captions.size()); ++c)
        table->cellAt(0, c).firstCursorPosition().insertText(r.table.captions.at(c), bold);
    for (size_t row = 0; row < r.table.rows.size(); ++row) {
        const QVariantList &values = r.table.rows[row];
        // Values beyond the table's columns, and columns a short row lacks, are left out or empty.
        for (int c = 0; c < cols && c < values.size(); ++c)
            table->cellAt(int(row) + 1, c)
                .firstCursorPosition()
                .insertText(tableCellText(values.at(c), r.table.kinds.at(size_t(c))));
    }
}

QString csvField(const QString &text)
{
    // Quoting only when the text holds a comma, quote or line break; inside quotes each quote is
    // doubled, so He said "hi" becomes "He said ""hi""".
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\n')) &&
        !text.contains(QLatin1Char('\r')))
        return text;
    return QLatin1Char('"') + QString(text).replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        fail(path, f.errorString());
    // A short write counts as a failure just like an error.
    if (f.write(bytes) != bytes.size())
        fail(path, f.errorString());
}

} // namespace

const QList<ExportFormatInfo> &exportFormats()
{
    // Built once on first use; every call returns the same list.
    static const QList<ExportFormatInfo> formats = {
        {ExportFormat::Pdf, "ExportPdf", "pdf"},    {ExportFormat::Png, "ExportPng", "png"},
        {ExportFormat::Jpeg, "ExportJpeg", "jpg"},  {ExportFormat::Html, "ExportHtml", "html"},
        {ExportFormat::Xlsx, "ExportXlsx", "xlsx"}, {ExportFormat::Odt, "ExportOdt", "odt"},
        {ExportFormat::Csv, "ExportCsv", "csv"},    {ExportFormat::Text, "ExportText", "txt"},
    };
    return formats;
}

QString tableCellText(const QVariant &value, FieldKind kind)
{
    // Exports print values exactly as the pages do.
    return displayText(value, kind);
}

QStringList exportReport(const PreparedReport &report, ExportFormat format, const QString &path)
{
    // Devices and other non-regular files are refused before any format opens the path.
    if (isSpecialFile(path))
        fail(path, consoleText("NotRegularFile"));
    switch (format) {
    case ExportFormat::Pdf:
        exportPdf(report, path);
        break;
    case ExportFormat::Png:
        // Image formats can write several files and report them all; every other format writes the
        // one path.
        return exportImages(report, path, "PNG");
    case ExportFormat::Jpeg:
        return exportImages(report, path, "JPEG");
    case ExportFormat::Html:
        exportHtml(report, path);
        break;
    case ExportFormat::Xlsx:
        exportXlsx(report, path);
        break;
    case ExportFormat::Odt:
        exportOdt(report, path);
        break;
    case ExportFormat::Csv:
        exportCsv(report, path);
        break;
    case ExportFormat::Text:
        exportText(report, path);
        break;
    }
    return {path};
}

void exportPdf(const PreparedReport &report, const QString &path)
{
    // Both PDF writers need an existing folder; checking first gives a clear message instead of a
    // writer error.
    if (!QFileInfo(path).absoluteDir().exists())
        fail(path, QStringLiteral("no such folder"));
    // The direct writer is used only for reports without images and with at least one page;
    // everything else goes through QPdfWriter and paintPage.
    if (report.pageCount() > 0 && report.images.empty()) {
        // The report's pages written directly; a page the direct writer cannot draw sends the whole report
        // through the painter below.
        bool whole = true;
        try {
            PdfPages pdf(path, report.table.title, report.landscape);
            // The loop stops at the first page add refuses, leaving whole false so no finished
            // file is produced and the painter path takes over.
            for (int p = 0; p < report.pageCount() && whole; ++p)
                whole = pdf.add(report, p);
            if (whole) {
                pdf.finish();
                return;
            }
        } catch (const std::exception &e) {
            // Errors thrown by the direct writer are rethrown with the path in front, like every
            // other failure here.
            fail(path, QString::fromLocal8Bit(e.what()));
        }
    }
    QPdfWriter writer(path);
    writer.setCreator(QStringLiteral("Brindlewick Help Desk"));
    writer.setTitle(report.table.title);
    // Zero margins put the painter's origin at the paper's corner, which paintPage requires; 600
    // dpi sets the resolution paintPage scales to.
    writer.setResolution(600);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageOrientation(report.landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter;
    if (!painter.begin(&writer))
        fail(path, QStringLiteral("cannot be written"));
    for (int p = 0; p < report.pageCount(); ++p) {
        // The writer starts with one page already open, so a new page is added only before the
        // second and later ones.
        if (p > 0)
            writer.newPage();
        paintPage(painter, report, p);
    }
    if (!painter.end())
        fail(path, QStringLiteral("cannot be written"));
}

QStringList exportImages(const PreparedReport &report, const QString &path, const char *format, int dpi)
{
    QStringList files;
    const QFileInfo info(path);
    for (int p = 0; p < report.pageCount(); ++p) {
        const PreparedPage &page = report.pages[size_t(p)];
        // Page units are 1/96 inch, so pixels are units times dpi over 96: a page 794 units wide
        // at 300 dpi gives 2481 pixels.
        QImage image(QSize(qRound(page.width * dpi / 96.0), qRound(page.height * dpi / 96.0)), QImage::Format_RGB32);
        // Dots per metre is dpi divided by 0.0254 metres per inch, e.g. 300 dpi gives 11811, so
        // viewers know the print size.
        image.setDotsPerMeterX(qRound(dpi / 0.0254));
        image.setDotsPerMeterY(qRound(dpi / 0.0254));
        // An RGB32 image starts with undefined pixels; white gives the paper background.
        image.fill(Qt::white);
        {
            // The painter lives in its own block so it has finished drawing before the image is
            // saved.
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            paintPage(painter, report, p);
        }
        // A one-page report uses the path as given; otherwise pages are numbered from 1 after the
        // base name, so report.png becomes report_1.png, report_2.png and so on.
        const QString file =
            report.pageCount() == 1
                ? path
                : info.dir().filePath(
                      QStringLiteral("%1_%2.%3").arg(info.completeBaseName()).arg(p + 1).arg(info.suffix()));
        if (!image.save(file, format, 90))
            fail(file, QStringLiteral("cannot be written"));
        files.append(file);
    }
    return files;
}

void exportHtml(const PreparedReport &report, const QString &path)
{
    // XHTML streamed row by row: large reports need neither a document model nor its memory.
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        fail(path, f.errorString());
    QXmlStreamWriter x(&f);
    x.setAutoFormatting(true);
    x.setAutoFormattingIndent(1);
    // The DTD line is written as given, giving an HTML5 doctype on an XHTML document.
    x.writeDTD(QStringLiteral("<!DOCTYPE html>"));
    x.writeStartElement(QStringLiteral("html"));
    x.writeDefaultNamespace(QStringLiteral("http://www.w3.org/1999/xhtml"));
    x.writeStartElement(QStringLiteral("head"));
    x.writeEmptyElement(QStringLiteral("meta"));
    x.writeAttribute(QStringLiteral("charset"), QStringLiteral("utf-8"));
    x.writeTextElement(QStringLiteral("title"), xmlSafe(report.table.title));
    x.writeTextElement(QStringLiteral("style"),
                       QStringLiteral("body{font-family:Arial,sans-serif;font-size:10pt}"
                                      "table{border-collapse:collapse}th,td{border:1px solid #999;padding:2px 4px;"
                                      "vertical-align:top;text-align:left}td.n{text-align:right}"));
    x.writeEndElement(); // head
    x.writeStartElement(QStringLiteral("body"));
    x.writeTextElement(QStringLiteral("h3"), xmlSafe(report.table.title));
    x.writeStartElement(QStringLiteral("table"));
    x.writeStartElement(QStringLiteral("tr"));
    for (const QString &c : report.table.captions)
        x.writeTextElement(QStringLiteral("th"), xmlSafe(c));
    x.writeEndElement();
    for (const QVariantList &row : report.table.rows) {
        x.writeStartElement(QStringLiteral("tr"));
        // A cell needs a known kind; values past the end of kinds are not written.
        for (int c = 0; c < row.size() && c < int(report.table.kinds.size()); ++c) {
            const FieldKind kind = report.table.kinds[size_t(c)];
            x.writeStartElement(QStringLiteral("td"));
            if (isNumber(kind))
                x.writeAttribute(QStringLiteral("class"), QStringLiteral("n"));
            // Line breaks inside a value become br elements, and carriage returns are removed so a
            // CRLF yields a single break.
            const QStringList lines = xmlSafe(tableCellText(row.at(c), kind)).split(QLatin1Char('\n'));
            for (int l = 0; l < lines.size(); ++l) {
                if (l > 0)
                    x.writeEmptyElement(QStringLiteral("br"));
                x.writeCharacters(QString(lines.at(l)).remove(QLatin1Char('\r')));
            }
            x.writeEndElement();
        }
        x.writeEndElement();
    }
    x.writeEndDocument();
    // QFile errors are checked after the last write, since the stream writer reports them only as
    // a general error.
    if (f.error() != QFileDevice::NoError)
        fail(path, f.errorString());
    if (x.hasError())
        fail(path, QStringLiteral("the text could not be written as HTML"));
}

void exportOdt(const PreparedReport &report, const QString &path)
{
    QTextDocument doc;
    buildDocument(report, doc);
    QTextDocumentWriter writer(path, "odf");
    if (!writer.write(&doc))
        fail(path, writer.device() ? writer.device()->errorString() : QStringLiteral("cannot be written"));
}

void exportCsv(const PreparedReport &report, const QString &path)
{
    QString out;
    QStringList fields;
    for (const QString &c : report.table.captions)
        fields.append(csvField(c));
    // Every record, the header included, ends with CRLF.
    out += fields.join(QLatin1Char(',')) + QLatin1String("\r\n");
    for (const QVariantList &row : report.table.rows) {
        fields.clear();
        for (int c = 0; c < row.size() && c < int(report.table.kinds.size()); ++c) {
            const FieldKind kind = report.table.kinds[size_t(c)];
            QString text = tableCellText(row.at(c), kind);
            // Texts typed by the requesters must not turn into formulas in a spreadsheet that opens the file.
            if (!isNumber(kind) && !isDate(kind) && !text.isEmpty() && QStringView(u"=+-@\t\r").contains(text.front()))
                text.prepend(QLatin1Char('\''));
            fields.append(csvField(text));
        }
        out += fields.join(QLatin1Char(',')) + QLatin1String("\r\n");
    }
    // The whole file is built in memory; the UTF-8 byte order mark lets spreadsheet programs
    // recognise the encoding.
    writeFile(path, QByteArray("\xEF\xBB\xBF") + out.toUtf8());
}

void exportXlsx(const PreparedReport &report, const QString &path)
{
    // The path is converted with the file system's encoding for the C library.
    lxw_workbook *wb = workbook_new(QFile::encodeName(path).constData());
    if (!wb)
        fail(path, QStringLiteral("cannot be written"));
    lxw_worksheet *ws = workbook_add_worksheet(wb, nullptr);
    lxw_format *bold = workbook_add_format(wb);
    format_set_bold(bold);
    lxw_format *dateFormat = workbook_add_format(wb);
    format_set_num_format(dateFormat, "dd.mm.yyyy");
    lxw_format *stampFormat = workbook_add_format(wb);
    format_set_num_format(stampFormat, "dd.mm.yyyy hh:mm:ss");
    lxw_format *timeFormat = workbook_add_format(wb);
    format_set_num_format(timeFormat, "hh:mm:ss");
    const auto &t = report.table;
    for (int c = 0; c < int(t.captions.size()); ++c) {
        worksheet_write_string(ws, 0, lxw_col_t(c), t.captions.at(c).toUtf8().constData(), bold);
        // Column width 19 for date and timestamp columns, 24 for all others, with the bold caption
        // in the first row.
        worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), isDate(t.kinds[size_t(c)]) ? 19 : 24, nullptr);
    }
    for (size_t r = 0; r < t.rows.size(); ++r) {
        const lxw_row_t row = lxw_row_t(r + 1);
        const QVariantList &values = t.rows[r];
        for (int c = 0; c < values.size() && c < int(t.kinds.size()); ++c) {
            const QVariant &v = values.at(c);
            const FieldKind k = t.kinds[size_t(c)];
            // NULL and invalid values leave the cell empty rather than writing an empty text.
            if (!v.isValid() || v.isNull())
                continue;
            // A value in a date or time column that arrived as a string is written as text instead
            // of a date.
            const bool text = v.typeId() == QMetaType::QString; // a date that could not be read
            if (isNumber(k)) {
                worksheet_write_number(ws, row, lxw_col_t(c), v.toDouble(), nullptr);
            } else if (k == FieldKind::Time && !text) {
                const QTime tm = v.toTime();
                // A pure time has zero year, month and day; milliseconds go into fractional
                // seconds, so 12:30:05.250 gives second 5.25.
                lxw_datetime when = {0, 0, 0, tm.hour(), tm.minute(), tm.second() + tm.msec() / 1000.0};
                worksheet_write_datetime(ws, row, lxw_col_t(c), &when, timeFormat);
            } else if (isDate(k) && !text) {
                // A Date column is treated as that day at midnight so both date kinds share one
                // conversion.
                const QDateTime dt = k == FieldKind::Date ? QDateTime(v.toDate(), QTime(0, 0)) : v.toDateTime();
                lxw_datetime when = {dt.date().year(),   dt.date().month(),
                                     dt.date().day(),    dt.time().hour(),
                                     dt.time().minute(), dt.time().second() + dt.time().msec() / 1000.0};
                worksheet_write_datetime(ws, row, lxw_col_t(c), &when, k == FieldKind::Date ? dateFormat : stampFormat);
            } else {
                // A cell holds 32 767 characters: a longer text is cut there, and the cell's note says so.
                QString cellText = tableCellText(v, k);
                const qsizetype whole = cellText.size();
                // Cut at the cell limit; the note gets the limit and the full length as its two
                // arguments.
                if (whole > kXlsxCellChars)
                    cellText.truncate(kXlsxCellChars);
                worksheet_write_string(ws, row, lxw_col_t(c), cellText.toUtf8().constData(), nullptr);
                if (whole > kXlsxCellChars) {
                    const QByteArray note = consoleText("XlsxCut").arg(kXlsxCellChars).arg(whole).toUtf8();
                    worksheet_write_comment(ws, row, lxw_col_t(c), note.constData());
                }
            }
        }
    }
    // Nothing reaches the file until the workbook is closed, so write errors surface only here.
    const lxw_error err = workbook_close(wb);
    if (err != LXW_NO_ERROR)
        fail(path, QString::fromUtf8(lxw_strerror(err)));
}

void exportText(const PreparedReport &report, const QString &path)
{
    // Page texts placed on a character grid: a character is 7 units wide, items of one band share a line.
    constexpr double kCharWidth = 7.0;
    QString out;
    for (int p = 0; p < report.pageCount(); ++p) {
        const PreparedPage &page = report.pages[size_t(p)];
        // Items are grouped by their top edge rounded to tenths of a unit (tops 120.04 and 120.0
        // both go to 1200); the ordered map yields bands from top to bottom.
        std::map<long, std::vector<const DrawItem *>> bands; // by top, in tenths of a unit
        for (const DrawItem &i : page.items)
            if (i.type == DrawItem::Text)
                bands[std::lround(i.rect.top() * 10)].push_back(&i);
        // The leftmost text item on the page becomes column 0, so the page margin does not turn
        // into leading spaces.
        double margin = page.width;
        for (const DrawItem &i : page.items)
            if (i.type == DrawItem::Text)
                margin = std::min(margin, i.rect.left());
        if (p > 0)
            out += QLatin1Char('\f');
        for (auto &[top, items] : bands) {
            std::sort(items.begin(), items.end(), [](auto *a, auto *b) { return a->rect.left() < b->rect.left(); });
            QStringList lines;
            for (const DrawItem *i : items) {
                // Column is the distance from the margin in 7-unit characters: left 86 with margin
                // 16 gives column 10.
                const int col = int(std::lround((i->rect.left() - margin) / kCharWidth));
                const QStringList parts = i->text.split(QLatin1Char('\n'));
                for (int n = 0; n < parts.size(); ++n) {
                    // A wrapped item adds lines below its band's first line, each aligned at the
                    // item's column.
                    if (lines.size() <= n)
                        lines.append(QString());
                    QString &line = lines[n];
                    // A line shorter than the column is padded with spaces; one already past it
                    // gets a single space so items never touch.
                    if (line.size() < col)
                        line += QString(col - line.size(), QLatin1Char(' '));
                    else if (!line.isEmpty())
                        line += QLatin1Char(' ');
                    line += parts.at(n);
                }
            }
            for (const QString &l : lines)
                out += l + QLatin1String("\r\n");
        }
    }
    writeFile(path, out.toUtf8());
}

} // namespace bw
