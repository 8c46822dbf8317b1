// Report benchmark: standard report 1 ("Дата и время, группа, название, уточнение, статус, дата и время
// изменения") over a large SERVER_ALL, from the statement to the first page and to a whole PDF, beside the
// same statement in the database's own command-line client.
//
//   bench_report [ROWS] [PDF]     (default 100000 rows; the PDF is written to a temporary folder)
//
// Creates a temporary demo database and generates ROWS requests (BW_BENCH_DB=PATH reuses a database made by
// bwdb generate), then times: the statement into SQL1 and the copy into the report's data source; the first
// page laid out (what the preview shows first); the whole layout; the PDF; and isql-fb running the statement
// to /dev/null. Prints the peak resident memory.

#include "data/DataModule.h"
#include "data/DbError.h"
#include "data/DemoDatabase.h"
#include "data/RequestGenerator.h"
#include "base/Catalogue.h"
#include "reports/ReportExport.h"
#include "reports/StandardReports.h"
#include "requests/RequestPeriod.h"
#include "support/BenchMeasure.h"
#include "support/TempDatabase.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>

using bwbench::ms;
using bwbench::statusField;

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("FIREBIRD"))
        qputenv("FIREBIRD", QDir::cleanPath(QStringLiteral(BW_PROGRAM_DIR "/../fbroot")).toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int rows = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;
    QTemporaryDir out;
    const QString pdf = argc > 2 ? QString::fromLocal8Bit(argv[2]) : out.filePath(QStringLiteral("report1.pdf"));
    const QString isql = QStandardPaths::findExecutable(QStringLiteral("isql-fb"));
    if (rows < 1 || isql.isEmpty()) {
        std::fprintf(stderr, rows < 1 ? "usage: bench_report [ROWS] [PDF]\n" : "bench_report: isql-fb not found\n");
        return 2;
    }
    bw::applyBuiltinMessages();
    try {
        bwtest::TempDatabase db;
        QString path = qEnvironmentVariable("BW_BENCH_DB");
        if (path.isEmpty()) {
            QElapsedTimer gen;
            gen.start();
            bw::fillDemoDatabase(db.peer(), 1);
            bw::generateRequests(db.peer(), rows, 1);
            db.peer().close();
            path = db.path();
            std::printf("generated %d requests in %.1f s\n", rows, double(gen.elapsed()) / 1000.0);
        }
        bw::dm().connectTo(QFileInfo(path).absolutePath());
        const QString sql = bw::standardReportSql(1, bw::ReportFilters(), bw::PeriodState(), 0, 0);

        QElapsedTimer t;
        t.start();
        bw::TableCache &result = bw::dm().SQL1.open(sql);
        const qint64 query = t.nsecsElapsed();
        auto data = std::make_shared<bw::ReportData>(bw::ReportData::fromCache(result));
        bw::dm().SQL1.close();
        const qint64 source = t.nsecsElapsed();
        bw::ReportTemplate &tpl = bw::frxReport1();
        bw::fillStandardTemplate(tpl, 1, bw::PeriodState());
        bw::ReportPreparer preparer(tpl, data);
        preparer.step(200); // the preview's first slice
        const qint64 firstPage = t.nsecsElapsed();
        while (!preparer.step(2000)) {
        }
        const qint64 layout = t.nsecsElapsed();
        const bw::PreparedReport report = preparer.takeResult();
        bw::exportPdf(report, pdf);
        const qint64 whole = t.nsecsElapsed();

        const qint64 client = bwbench::isqlNs(path, sql);
        if (client < 0)
            return 1;

        std::printf("report rows:                          %d on %d pages\n", data->rowCount(), report.pageCount());
        std::printf("statement into SQL1:                  %8.1f ms\n", ms(query));
        std::printf("  + data source copy:                 %8.1f ms\n", ms(source));
        std::printf("  + first page laid out:              %8.1f ms (target <= 1000)\n", ms(firstPage));
        std::printf("  + whole layout:                     %8.1f ms\n", ms(layout));
        std::printf("  + PDF written:                      %8.1f ms (target <= 10000; %lld bytes)\n", ms(whole),
                    QFileInfo(pdf).size());
        std::printf("isql-fb, the same statement:          %8.1f ms\n", ms(client));
        std::printf("peak resident memory (VmHWM):         %s (target <= 400 MB)\n", qPrintable(statusField("VmHWM")));
        // BW_BENCH_EXPORTS=1: every other export of the same report, timed one by one.
        if (qEnvironmentVariableIntValue("BW_BENCH_EXPORTS")) {
            for (const bw::ExportFormatInfo &f : bw::exportFormats()) {
                if (f.format == bw::ExportFormat::Pdf || f.format == bw::ExportFormat::Png ||
                    f.format == bw::ExportFormat::Jpeg)
                    continue;
                QElapsedTimer e;
                e.start();
                bw::exportReport(report, f.format, out.filePath(QStringLiteral("report.") + QLatin1String(f.suffix)));
                std::printf("export %-5s                          %8.1f ms\n", f.suffix, ms(e.nsecsElapsed()));
            }
        }
        return 0;
    } catch (const bw::DbError &e) {
        std::fprintf(stderr, "bench_report: %s\n", qPrintable(e.text()));
        return 1;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "bench_report: %s\n", e.what());
        return 1;
    }
}
