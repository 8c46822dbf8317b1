#pragma once

#include "print/ReportEngine.h"

#include <QString>
#include <QStringList>

namespace bw {

// The files a prepared report can be written to. Page formats (PDF, pictures, plain text) draw the pages;
// tabular formats (HTML, XLSX, ODT, CSV) write the report's rows under their column captions.
enum class ExportFormat { Pdf, Png, Jpeg, Html, Xlsx, Odt, Csv, Text };

struct ExportFormatInfo
{
    ExportFormat format;
    const char *key;    // name of the format's caption among the engine texts
    const char *suffix; // file name extension without the dot
};
const QList<ExportFormatInfo> &exportFormats();

// Writes the report; throws std::runtime_error with the reason when the file cannot be written.
// Pictures are one file per page: the path itself for a one-page report, otherwise "<name>_<page>.<ext>".
// Returns the files written.
QStringList exportReport(const PreparedReport &report, ExportFormat format, const QString &path);

void exportPdf(const PreparedReport &report, const QString &path);
QStringList exportImages(const PreparedReport &report, const QString &path, const char *format, int dpi = 150);
void exportHtml(const PreparedReport &report, const QString &path);
void exportXlsx(const PreparedReport &report, const QString &path);
void exportOdt(const PreparedReport &report, const QString &path);
void exportCsv(const PreparedReport &report, const QString &path);
void exportText(const PreparedReport &report, const QString &path);

// Text of one table cell as the tabular exports write it.
QString tableCellText(const QVariant &value, FieldKind kind);

} // namespace bw
