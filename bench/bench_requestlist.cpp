// The request list against the engine's own speed, at 10 000, 100 000 and 300 000 requests (or the counts
// given): a minimal fetch of the list's columns through the client API (the reference), the data side of a
// rebuild, the window's rebuild, the time until the first lines are on screen, a save of one request with
// the list brought up to date, the check that follows it, isql-fb's "select *", and resident memory. Each
// time is the minimum and median of eleven runs (isql-fb's of three; the fetch and the two rebuilds taking
// turns); every count runs in a process of its own, so that memory is that of one list.
//
// Then opening the workspace as the user does, click to first lines painted, with no list held and with
// the list kept from the last opening.
//
// Run: FIREBIRD=$PWD/build/fbroot QT_QPA_PLATFORM=offscreen ./build/bench/bench_requestlist [count ...]
// BW_BENCH_DIR=DIR keeps the generated databases between runs (DIR/requests-COUNT/mainbase.fdb).

#include "base/AppState.h"
#include "base/gui/MessageDlg.h"
#include "data/DataModule.h"
#include "base/Catalogue.h"
#include "requests/RequestWorkspace.h"
#include "requests/gui/RequestListModel.h"
#include "requests/gui/ZInfo.h"
#include "settings/Settings.h"
#include "support/BenchDatabase.h"
#include "support/BenchMeasure.h"

#include <firebird/Interface.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QListView>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

struct Stat
{
    double min = 0;
    double median = 0;
};

Stat statOf(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return {v.front(), v[v.size() / 2]};
}

Stat measure(int runs, const std::function<double()> &once)
{
    std::vector<double> v;
    for (int i = 0; i < runs; ++i)
        v.push_back(once());
    return statOf(v);
}

// The reference: the list's columns fetched through the client API and nothing else done with them but
// touching each value, in a snapshot transaction of the console's own attachment.
double rawFetchMs(const QString &sql, int *rows)
{
    using namespace Firebird;
    IMaster *master = fb_get_master_interface();
    ThrowStatusWrapper st(master->getStatus());
    IAttachment *att = bw::dm().SQLConnection1.attachment();
    QElapsedTimer t;
    t.start();
    const unsigned char tpb[] = {isc_tpb_version3, isc_tpb_read, isc_tpb_concurrency, isc_tpb_wait};
    ITransaction *tra = att->startTransaction(&st, sizeof tpb, tpb);
    const QByteArray text = sql.toUtf8();
    IStatement *stmt = att->prepare(&st, tra, 0, text.constData(), SQL_DIALECT_V6, IStatement::PREPARE_PREFETCH_METADATA);
    IMessageMetadata *meta = stmt->getOutputMetadata(&st);
    std::vector<unsigned char> buf(meta->getMessageLength(&st));
    const unsigned n = meta->getCount(&st);
    std::vector<unsigned> offsets;
    for (unsigned i = 0; i < n; ++i)
        offsets.push_back(meta->getOffset(&st, i));
    IResultSet *rs = stmt->openCursor(&st, tra, nullptr, nullptr, meta, 0);
    quint64 sum = 0;
    int count = 0;
    while (rs->fetchNext(&st, buf.data()) == IStatus::RESULT_OK) {
        for (unsigned off : offsets)
            sum += buf[off];
        ++count;
    }
    rs->close(&st);
    meta->release();
    stmt->free(&st);
    tra->commit(&st);
    st.dispose();
    if (rows)
        *rows = count + int(sum & 0); // the sum keeps the reads
    return t.nsecsElapsed() / 1e6;
}

int runOne(int count)
{
    bw::applyBuiltinMessages();
    const bwbench::BenchDatabase bench("BW_BENCH_DB", count);
    const QString database = bench.path();
    bw::dm().connectTo(QFileInfo(database).absolutePath());
    bw::FbConnection &conn = bw::dm().SQLConnection1;
    if (conn.select(QStringLiteral("SELECT 1 FROM USERS WHERE USER_ID = 1")).empty())
        conn.execute(QStringLiteral("INSERT INTO USERS (USER_ID, USER_NAME, PRIV, \"ord\") VALUES (1, 'admin', 0, 1)"));

    bw::appState().CurrentUserPriv = 0;
    bw::appState().CurrentUserId = 1;
    bw::Settings &s = bw::settings();
    s.CBB1 = s.CBB2 = s.CBB3 = s.CBB4 = s.CBB5 = true; // every request listed: the heaviest list
    bw::setDialogAutoAnswer([](const bw::DialogInfo &) { return 1; });
    constexpr int kRuns = 11;

    bw::RequestListStore probe;
    const QString sql = probe.selectSql(conn);
    int fetched = 0;
    rawFetchMs(sql, &fetched); // warms the page cache as the first rebuild would

    struct Discard final : bw::RequestSink
    {
        void add(bw::RequestEntry &&) override {}
        // Events are served as the window serves them while it reads (without, the same reads run slower).
        void yield() override { QCoreApplication::processEvents(); }
    } discard;
    bw::TZInfo *w = bw::ZInfo();
    w->show(); // the first showing rebuilds once
    qApp->processEvents();
    QElapsedTimer t;
    double firstRows = -1;
    QObject::connect(w->listModel(), &QAbstractItemModel::modelReset, [&] {
        if (firstRows < 0 && w->listModel()->count() > 0)
            firstRows = t.nsecsElapsed() / 1e6;
    });
    // The reference, the data side and the window's rebuild take turns, so that whatever else the machine
    // does weighs on all three alike.
    std::vector<double> raws, cores, rebuilds, firsts;
    for (int i = 0; i < kRuns; ++i) {
        raws.push_back(rawFetchMs(sql, nullptr));
        t.restart();
        bw::requestWorkspace().rebuild(discard);
        cores.push_back(t.nsecsElapsed() / 1e6);
        firstRows = -1;
        t.restart();
        w->RebuildRequestList();
        rebuilds.push_back(t.nsecsElapsed() / 1e6);
        firsts.push_back(firstRows);
    }
    const Stat raw = statOf(raws);
    const Stat core = statOf(cores);
    const Stat rebuild = statOf(rebuilds);
    const Stat first = statOf(firsts);
    const int listed = w->listModel()->count();
    const long rss = bwbench::statusKb("VmRSS");

    // A save of the newest request (status and executor changed back and forth), the list included; then
    // the check that brings in what others changed, run to its end.
    std::vector<double> saves, checks;
    for (int i = 0; i < kRuns; ++i) {
        w->selectRow(0);
        auto *status = w->findChild<QComboBox *>(QStringLiteral("ComboBox1"));
        auto *executor = w->findChild<QComboBox *>(QStringLiteral("ComboBox2"));
        status->setCurrentIndex(i % 2);
        executor->setCurrentIndex(0);
        t.restart();
        w->SaveRequest();
        saves.push_back(t.nsecsElapsed() / 1e6);
        t.restart();
        while (w->checkRunning())
            qApp->processEvents();
        checks.push_back(t.nsecsElapsed() / 1e6);
    }
    const Stat save = statOf(saves);
    const Stat check = statOf(checks);
    // isql-fb prints every row: a yardstick only, read three times.
    const Stat isql = measure(3, [&] { return bwbench::ms(bwbench::isqlNs(database, QStringLiteral("SELECT * FROM SERVER_ALL"))); });

    // Opening the workspace as the user does it, from the click to the first lines painted in the list: with
    // no list held (the first opening after sign-in) and with the list kept from the last opening (then
    // also until the list is brought up to date: the new requests at once, the rest compared in steps).
    struct PaintWatch final : QObject
    {
        bw::TZInfo *window = nullptr;
        QElapsedTimer *clock = nullptr;
        double first = -1;
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == QEvent::Paint && first < 0 && window->listModel()->count() > 0)
                first = clock->nsecsElapsed() / 1e6;
            return false;
        }
    } paint;
    paint.window = w;
    paint.clock = &t;
    w->list()->viewport()->installEventFilter(&paint);
    // Closes the workspace (its list let go of or kept) and opens it: the click to the first lines painted.
    const auto reopen = [&](bool keepList) {
        w->close();
        if (!keepList) {
            bw::requestWorkspace().forgetList();
            w->listModel()->clear();
        }
        qApp->processEvents();
        paint.first = -1;
        t.restart();
        bw::OpenRequestWorkspace(1);
        while (paint.first < 0 && t.elapsed() < 5000)
            qApp->processEvents();
        return paint.first;
    };
    std::vector<double> colds, kepts, keptDone;
    for (int i = 0; i < kRuns; ++i) {
        colds.push_back(reopen(false));
        kepts.push_back(reopen(true));
        while (w->checkRunning())
            qApp->processEvents();
        keptDone.push_back(t.nsecsElapsed() / 1e6);
    }
    const Stat cold = statOf(colds);
    const Stat kept = statOf(kepts);
    const Stat keptUpToDate = statOf(keptDone);
    w->close();
    qApp->processEvents();
    const long rssKept = bwbench::statusKb("VmRSS");
    std::printf("open %.1f %.1f %.1f %.1f %.1f %.1f %.1f\n", cold.min, cold.median, kept.min, kept.median,
                keptUpToDate.min, keptUpToDate.median, rssKept / 1024.0);

    std::printf("%d %d %d %.1f %.1f %.1f %.1f %.1f %.1f %.1f %.1f %.1f %.1f %.1f %.1f %.1f %.1f %.1f\n", count,
                fetched, listed, raw.min, raw.median, core.min, core.median, rebuild.min, rebuild.median, first.min,
                first.median, save.min, save.median, check.min, check.median, isql.min, isql.median, rss / 1024.0);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 3 && args.at(1) == QLatin1String("--one"))
        return runOne(args.at(2).toInt());

    QList<int> counts;
    for (int i = 1; i < args.size(); ++i)
        counts << args.at(i).toInt();
    if (counts.isEmpty())
        counts = {10000, 100000, 300000};
    const QString keep = qEnvironmentVariable("BW_BENCH_DIR");
    std::printf("times in ms, min / median of 11 runs; ratios of medians\n");
    std::printf("%8s %16s %16s %16s %14s %16s %16s %18s %8s %8s %8s\n", "requests", "raw fetch", "rebuild (data)",
                "rebuild (window)", "first rows", "save + list", "check after", "isql select *", "window/", "data/",
                "RSS MB");
    std::printf("%8s %16s %16s %16s %14s %16s %16s %18s %8s %8s %8s\n", "", "", "", "", "", "", "", "", "raw", "raw",
                "");
    QStringList ratios;
    QStringList opens;
    for (int count : counts) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (!keep.isEmpty()) {
            const QString dir = QDir(keep).filePath(QStringLiteral("requests-%1").arg(count));
            QDir().mkpath(dir);
            env.insert(QStringLiteral("BW_BENCH_DB"), QDir(dir).filePath(QStringLiteral("mainbase.fdb")));
        } else {
            env.remove(QStringLiteral("BW_BENCH_DB"));
        }
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(app.applicationFilePath(), {QStringLiteral("--one"), QString::number(count)});
        child.waitForFinished(-1);
        const QList<QByteArray> out = child.readAllStandardOutput().trimmed().split('\n');
        const QList<QByteArray> f = out.last().split(' ');
        for (const QByteArray &line : out) {
            if (line.startsWith("open "))
                opens << QStringLiteral("%1 %2").arg(count, 8).arg(QString::fromLatin1(line.mid(5)));
        }
        if (child.exitCode() != 0 || f.size() != 18) {
            std::printf("%8d failed\n", count);
            continue;
        }
        auto v = [&](int i) { return f.at(i).toDouble(); };
        auto pair = [&](int i) { return QStringLiteral("%1 / %2").arg(v(i), 0, 'f', 1).arg(v(i + 1), 0, 'f', 1); };
        std::printf("%8d %16s %16s %16s %14s %16s %16s %18s %8.2f %8.2f %8.0f\n", count, qPrintable(pair(3)),
                    qPrintable(pair(5)), qPrintable(pair(7)), qPrintable(pair(9)), qPrintable(pair(11)),
                    qPrintable(pair(13)), qPrintable(pair(15)), v(8) / v(4), v(6) / v(4), v(17));
        ratios << QStringLiteral("window/raw: %1 at %2").arg(v(8) / v(4), 0, 'f', 2).arg(count);
    }
    // Opening the workspace: from the click to the first lines painted, min / median.
    std::printf("\nopening, click to first lines painted (min / median ms): no list held, list kept; kept until up to "
                "date; RSS MB with the list kept and the window closed\n");
    for (const QString &line : opens) {
        const QStringList f = line.split(u' ', Qt::SkipEmptyParts);
        if (f.size() == 8)
            std::printf("%8s %8s / %-8s %8s / %-8s %8s / %-8s %6s\n", qPrintable(f[0]), qPrintable(f[1]),
                        qPrintable(f[2]), qPrintable(f[3]), qPrintable(f[4]), qPrintable(f[5]), qPrintable(f[6]),
                        qPrintable(f[7]));
    }
    // The window's rebuild against the reference fetch, medians of runs taking turns with it.
    for (const QString &r : ratios)
        std::printf("%s\n", qPrintable(r));
    return 0;
}
