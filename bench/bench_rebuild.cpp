// Rebuild of the request list over 100 000 requests, beside isql-fb reading the same table.
// Run: FIREBIRD=$PWD/build/fbroot QT_QPA_PLATFORM=offscreen ./build/bench/bench_rebuild [count]

#include "app/AppState.h"
#include "app/Shell.h"
#include "data/DataModule.h"
#include "data/Schema.h"
#include "i18n/Catalogue.h"
#include "requests/RequestWorkspace.h"
#include "requests/gui/RequestListModel.h"
#include "requests/gui/ZInfo.h"
#include "settings/Settings.h"
#include "support/BenchDatabase.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryFile>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>

namespace {

// Server-side generation: realistic field lengths, all four long texts filled, newer requests have larger IDs.
double cpuSeconds()
{
    // Adds the user and system times, summing seconds and microseconds separately; for example 1 s
    // + 900000 µs of user time and 200000 µs of system time give 1 + 1100000 / 1e6 = 2.1 s.
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

long residentKb()
{
    // Reads the resident set size in kB from the VmRSS line, which looks like "VmRSS:   12345 kB":
    // mid(6) drops the label, trimming and splitting on spaces leave "12345" first. Returns -1
    // when the file cannot be opened or has no such line.
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return -1;
}

double isqlSeconds(const QString &database)
{
    // The script must be flushed before isql-fb starts, or the process could read an empty file.
    QTemporaryFile script;
    script.open();
    script.write("SET HEADING OFF;\nSELECT * FROM SERVER_ALL;\nQUIT;\n");
    script.flush();
    QProcess isql;
    // Output goes to /dev/null so the timing covers fetching the rows rather than printing them.
    isql.setStandardOutputFile(QStringLiteral("/dev/null"));
    isql.setStandardErrorFile(QStringLiteral("/dev/null"));
    // The timer also counts process start-up and the connection, since it starts before start()
    // and stops after the process exits.
    QElapsedTimer t;
    t.start();
    isql.start(QStringLiteral("isql-fb"), {QStringLiteral("-user"), QStringLiteral("SYSDBA"), QStringLiteral("-q"),
                                           QStringLiteral("-i"), script.fileName(), database});
    // -1 waits with no timeout, however slow the query is.
    isql.waitForFinished(-1);
    return t.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // Without an argument 100000 requests are used; atoi turns a non-numeric argument into 0.
    const int count = argc > 1 ? std::atoi(argv[1]) : 100000;
    bw::applyBuiltinMessages();
    // BW_BENCH_DB names a database kept between runs (generated when missing); otherwise a temporary one.
    const bwbench::BenchDatabase bench("BW_BENCH_DB", count);
    const QString database = bench.path();
    QElapsedTimer t;
    // The connection is given the directory holding the database file, not the file itself.
    bw::dm().connectTo(QFileInfo(database).absolutePath());

    t.restart();
    {
        // The block times the raw table load, with blobs deferred, apart from the ordering by ID.
        // The probe cache is destroyed at the closing brace, before the measured rebuilds.
        bw::TableCache probe(bw::dm().SQLConnection1, QStringLiteral("probe"));
        probe.setDeferBlobs(true);
        probe.openTable(QStringLiteral("SERVER_ALL"));
        const double load = t.nsecsElapsed() / 1e9;
        t.restart();
        probe.orderBy(QStringLiteral("ID"));
        std::printf("probe: load %.3f s, order %.3f s, rows %d\n", load, t.nsecsElapsed() / 1e9, probe.rowCount());
        // With BW_PROBE set, three column sets are timed against each other and the program exits
        // without the rebuild, window or isql measurements.
        if (qEnvironmentVariableIsSet("BW_PROBE")) {
            t.restart();
            probe.openQuery(QStringLiteral("SELECT ID, DATA, \"IMP\", \"CURRENT_STATE\", \"ADMIN\" FROM SERVER_ALL"));
            std::printf("probe: 5 numeric columns %.3f s\n", t.nsecsElapsed() / 1e9);
            t.restart();
            probe.openQuery(QStringLiteral("SELECT ID, DATA, \"IMP\", \"CURRENT_STATE\", \"ADMIN\", ID_CLIENT, INTIME, TROUBLE, TROUBLE_MORE FROM SERVER_ALL"));
            std::printf("probe: 9 list columns %.3f s\n", t.nsecsElapsed() / 1e9);
            t.restart();
            probe.openQuery(QStringLiteral("SELECT ID, DATA, \"IMP\", \"CURRENT_STATE\", \"ADMIN\", CAST(ID_CLIENT AS VARCHAR(64) CHARACTER SET OCTETS), CAST(INTIME AS VARCHAR(40) CHARACTER SET OCTETS), CAST(TROUBLE AS VARCHAR(250) CHARACTER SET OCTETS), CAST(TROUBLE_MORE AS VARCHAR(250) CHARACTER SET OCTETS) FROM SERVER_ALL"));
            std::printf("probe: 9 list columns as octets %.3f s\n", t.nsecsElapsed() / 1e9);
            return 0;
        }
    }

    // Fixes the user and turns on all five list filters so every request passes.
    bw::appState().CurrentUserPriv = 0;
    bw::appState().CurrentUserId = 1;
    bw::Settings &s = bw::settings();
    s.CBB1 = s.CBB2 = s.CBB3 = s.CBB4 = s.CBB5 = true; // every request listed: the heaviest list
    // Taken before the window exists, to compare with the memory once the list is loaded.
    const long rssBefore = residentKb();

    // The data side alone: read, filter, compose the entries (no window).
    struct Discard final : bw::RequestSink
    {
        int n = 0;
        void add(bw::RequestEntry &&) override { ++n; }
    } discard;
    // The sink only counts and drops each entry, so only reading, filtering and composing are
    // timed; after sorting three runs, core[1] is the median.
    std::vector<double> core;
    for (int i = 0; i < 3; ++i) {
        t.restart();
        bw::requestWorkspace().rebuild(discard);
        core.push_back(t.nsecsElapsed() / 1e9);
    }
    std::sort(core.begin(), core.end());
    std::printf("data side of the rebuild (read + filter + entries): median %.3f s\n", core[1]);

    bw::TZInfo *w = bw::ZInfo();
    w->show(); // the first showing rebuilds once
    app.processEvents();
    std::vector<double> runs;
    std::vector<double> cpu;
    // Five timed rebuilds: after sorting, index 2 is the median and 0 the best.
    for (int i = 0; i < 5; ++i) {
        const double c0 = cpuSeconds();
        t.restart();
        w->RebuildRequestList();
        runs.push_back(t.nsecsElapsed() / 1e9);
        cpu.push_back(cpuSeconds() - c0);
    }
    // CPU times and wall times are sorted independently, so the CPU median may come from a
    // different run than the wall median.
    std::sort(cpu.begin(), cpu.end());
    std::sort(runs.begin(), runs.end());
    const int listed = w->listModel()->count();
    const long rss = residentKb();

    t.restart();
    // Times selecting the first listed request on its own, after the list is built.
    w->selectRow(0);
    const double select = t.nsecsElapsed() / 1e9;

    std::vector<double> isql;
    for (int i = 0; i < 3; ++i)
        isql.push_back(isqlSeconds(database));
    std::sort(isql.begin(), isql.end());

    std::printf("rebuild (load + filter + model), %d listed: median %.3f s, best %.3f s, cpu median %.3f s\n", listed,
                runs[2], runs[0], cpu[2]);
    std::printf("select one request (reload + pane): %.3f s\n", select);
    std::printf("isql-fb SELECT * FROM SERVER_ALL > /dev/null: median %.3f s\n", isql[1]);
    // Each ratio divides the rebuild time by the isql-fb time over the same table, median by
    // median and best by best.
    std::printf("isql-fb best %.3f s; ratio rebuild / isql: medians %.3f, bests %.3f\n", isql[0], runs[2] / isql[1],
                runs[0] / isql[0]);
    std::printf("resident memory: %.1f MB with the list loaded (%.1f MB before the window)\n", rss / 1024.0,
                rssBefore / 1024.0);
    return 0;
}
