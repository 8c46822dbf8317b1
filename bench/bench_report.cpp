// Report benchmark: standard report 1 ("Дата и время, группа, название, уточнение, статус, дата и время
// изменения") over a large SERVER_ALL, from the statement to the first page and to a whole PDF, beside the
// same statement in the database's own command-line client.
//
//   bench_report [ROWS] [PDF]     (default 100000 rows; the PDF is written to a temporary folder)
//
// Creates a temporary demo database and generates ROWS requests (BW_BENCH_DB=DIR/mainbase.fdb keeps it there
// between runs, or reuses a database made by bwdb generate), then runs, in turns, isql-fb with the statement (output thrown away) and the console's way
// of showing the report: the statement read in batches on the connection's own thread while the first pages
// are laid out, the whole layout, and the PDF. BW_BENCH_ROUNDS rounds (default 3); the figures are the
// medians, the ratios are taken round by round against the isql-fb run beside them. Prints the peak
// resident memory.

#include "base/Catalogue.h"
#include "data/DataModule.h"
#include "data/DbError.h"
#include "data/DbWorker.h"
#include "data/DemoDatabase.h"
#include "data/RequestGenerator.h"
#include "print/ReportExport.h"
#include "print/ReportFeed.h"
#include "reports/StandardReports.h"
#include "requests/RequestPeriod.h"
#include "support/BenchDatabase.h"
#include "support/BenchMeasure.h"
#include "support/TempDatabase.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <vector>

using bwbench::ms;
using bwbench::statusField;

namespace {

struct Run
{
    qint64 firstRows = 0;
    qint64 firstPage = 0;
    qint64 layout = 0;
    qint64 pdf = 0;
    int rows = 0;
    int pages = 0;
};

// The report as the console shows it: the newest rows, the preview's first slice, the rest laid out as the
// rows arrive (the window's events handled in between), then the PDF.
Run showReport(const QString &pdf)
{
    Run run;
    QElapsedTimer t;
    t.start();
    const std::shared_ptr<bw::ReportFeed> feed =
        bw::feedStandardReport(bw::dm().connection(), 1, bw::ReportFilters(), bw::PeriodState(), 0, 0);
    run.firstRows = t.nsecsElapsed();
    bw::ReportTemplate &tpl = bw::listTemplate();
    bw::fillStandardTemplate(tpl, 1, bw::PeriodState());
    bw::ReportPreparer preparer(tpl, feed->data());
    preparer.step(200); // the preview's first slice
    run.firstPage = t.nsecsElapsed();
    while (!preparer.finished()) {
        if (!feed->data()->failure().isEmpty())
            throw std::runtime_error(feed->data()->failure().toStdString());
        if (preparer.waitingForRows())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        else
            preparer.step(1500);
        QCoreApplication::processEvents();
    }
    run.layout = t.nsecsElapsed();
    const bw::PreparedReport report = preparer.takeResult();
    bw::exportPdf(report, pdf);
    run.pdf = t.nsecsElapsed();
    run.rows = feed->data()->rowCount();
    run.pages = report.pageCount();
    return run;
}

template <typename T>
T median(std::vector<T> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("FIREBIRD"))
        qputenv("FIREBIRD", QDir::cleanPath(QStringLiteral(BW_PROGRAM_DIR "/../fbroot")).toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int rows = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;
    const int rounds = std::max(1, qEnvironmentVariableIsSet("BW_BENCH_ROUNDS")
                                       ? qEnvironmentVariableIntValue("BW_BENCH_ROUNDS")
                                       : 3);
    QTemporaryDir out;
    const QString pdf = argc > 2 ? QString::fromLocal8Bit(argv[2]) : out.filePath(QStringLiteral("report1.pdf"));
    const QString isql = QStandardPaths::findExecutable(QStringLiteral("isql-fb"));
    if (rows < 1 || isql.isEmpty()) {
        std::fprintf(stderr, rows < 1 ? "usage: bench_report [ROWS] [PDF]\n" : "bench_report: isql-fb not found\n");
        return 2;
    }
    bw::applyBuiltinMessages();
    try {
        // BW_BENCH_DB=.../mainbase.fdb keeps the generated database between runs.
        const bwbench::BenchDatabase db("BW_BENCH_DB", rows, [](bw::FbConnection &conn, int count) {
            bw::fillDemoDatabase(conn, 1);
            bw::generateRequests(conn, count, 1);
        });
        const QString path = db.path();
        // As in the console: database calls of the window thread run on the connection's own thread.
        bw::setDatabaseCallsOffUiThread(true);
        bw::dm().connectTo(QFileInfo(path).absolutePath());
        const QString sql = bw::standardReportSql(1, bw::ReportFilters(), bw::PeriodState(), 0, 0);

        std::vector<Run> runs;
        std::vector<qint64> clients;
        std::vector<double> pdfRatios, firstPageRatios;
        for (int r = 0; r < rounds; ++r) {
            // The yardstick and the report in turns, so that both meet the same load of the machine.
            const qint64 client = bwbench::isqlNs(path, sql);
            if (client < 0)
                return 1;
            const Run run = showReport(pdf);
            clients.push_back(client);
            runs.push_back(run);
            pdfRatios.push_back(double(run.pdf) / double(client));
            firstPageRatios.push_back(double(run.firstPage) / double(client));
            std::printf("round %d: isql-fb %.1f ms, first page %.1f ms, PDF %.1f ms\n", r + 1, ms(client),
                        ms(run.firstPage), ms(run.pdf));
        }
        auto pick = [&runs](qint64 Run::*field) {
            std::vector<qint64> v;
            for (const Run &r : runs)
                v.push_back(r.*field);
            return median(v);
        };

        std::printf("report rows:                          %d on %d pages (%d rounds, medians)\n", runs.back().rows,
                    runs.back().pages, rounds);
        std::printf("newest rows in:                       %8.1f ms\n", ms(pick(&Run::firstRows)));
        std::printf("  + first page laid out:              %8.1f ms\n", ms(pick(&Run::firstPage)));
        std::printf("  + whole layout:                     %8.1f ms\n", ms(pick(&Run::layout)));
        std::printf("  + PDF written:                      %8.1f ms (%lld bytes)\n", ms(pick(&Run::pdf)),
                    QFileInfo(pdf).size());
        std::printf("isql-fb, the same statement:          %8.1f ms\n", ms(median(clients)));
        std::printf("peak resident memory (VmHWM):         %s (target <= 400 MB)\n", qPrintable(statusField("VmHWM")));
        std::printf("pdf/isql: %.2f\n", median(pdfRatios));
        std::printf("first page/isql: %.2f\n", median(firstPageRatios));
        std::printf("targets: pdf/isql <= 2.00, first page/isql <= 0.30\n");
        // BW_BENCH_EXPORTS=1: every other export of the same report, timed one by one.
        if (qEnvironmentVariableIntValue("BW_BENCH_EXPORTS")) {
            const std::shared_ptr<bw::ReportFeed> feed = bw::ReportFeed::start(bw::dm().connection(), sql);
            while (!feed->data()->isComplete() && feed->data()->failure().isEmpty())
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            bw::ReportTemplate &tpl = bw::listTemplate();
            bw::fillStandardTemplate(tpl, 1, bw::PeriodState());
            const bw::PreparedReport report = bw::prepareReport(tpl, feed->data());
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
        bw::dm().disconnect();
        return 0;
    } catch (const bw::DbError &e) {
        std::fprintf(stderr, "bench_report: %s\n", qPrintable(e.text()));
        return 1;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "bench_report: %s\n", e.what());
        return 1;
    }
}
