// The live list: how long a change made by another console takes to show in an open workspace, what it costs
// the console (database work, the windows' thread) and the server, beside the whole-list check it replaces.
//
//   bench_live [requests] [consoles]     (defaults 300000 and 20)
//
// 1. The workspace (offscreen) on the embedded engine, the other console on a connection of its own making
//    30 changes (inserts, updates, deletes) a random 0.2 to 1.5 s apart: commit to line shown (median, 95th
//    percentile), the windows' thread per change, and the database work of one look (change log read plus
//    the changed row read by key) beside the whole-list check (keys and record versions of every request),
//    taken in turns.
// 2. N consoles on a Firebird server on 127.0.0.1 (private root), each looking every second as the workspace
//    does (change log, rows by key, presence renewed and read) while one writer changes a request every
//    0.5 s for 30 s: commit to seen by each console (median, 95th percentile) and the server's CPU seconds
//    per console-minute.
// BW_BENCH_DB names a database kept between runs (generated when missing).

#include "base/AppState.h"
#include "base/Catalogue.h"
#include "base/gui/MessageDlg.h"
#include "data/DataModule.h"
#include "data/FbConnection.h"
#include "requests/LiveChanges.h"
#include "requests/RequestListStore.h"
#include "requests/RequestWorkspace.h"
#include "requests/gui/LiveWatch.h"
#include "requests/gui/RequestListModel.h"
#include "requests/gui/ZInfo.h"
#include "settings/Settings.h"
#include "support/BenchDatabase.h"
#include "support/BenchMeasure.h"
#include "support/FirebirdServer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using bwbench::percentile;

void workspacePart(const QString &database, int count)
{
    bw::applyBuiltinMessages();
    bw::dm().connectTo(QFileInfo(database).absolutePath());
    bw::FbConnection &conn = bw::dm().SQLConnection1;
    if (conn.select(QStringLiteral("SELECT 1 FROM USERS WHERE USER_ID = 1")).empty())
        conn.execute(QStringLiteral("INSERT INTO USERS (USER_ID, USER_NAME, PRIV, \"ord\") VALUES (1, 'admin', 0, 1)"));
    bw::appState().CurrentUserPriv = 0;
    bw::appState().CurrentUserId = 1;
    bw::Settings &s = bw::settings();
    s.CBB1 = s.CBB2 = s.CBB3 = s.CBB4 = s.CBB5 = true;
    bw::setDialogAutoAnswer([](const bw::DialogInfo &) { return 1; });

    bw::TZInfo *w = bw::ZInfo();
    bw::requestWorkspace().filterReset = true;
    w->show();
    QElapsedTimer wait;
    wait.start();
    while ((w->isRebuilding() || !bw::hasLiveTables(conn)) && wait.elapsed() < 60000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(5);
    }
    bw::LiveWatch *live = w->liveWatch();
    auto original = live->changed;
    std::vector<double> uiMs;
    live->changed = [&](bw::LiveWatch::Changes &c) {
        QElapsedTimer t;
        t.start();
        const bool taken = original(c);
        uiMs.push_back(double(t.nsecsElapsed()) / 1e6);
        return taken;
    };

    bw::FbConnection other;
    other.open(database);
    const int maxId = other.select(QStringLiteral("SELECT MAX(ID) FROM SERVER_ALL")).front().front().toInt();
    bw::RequestListModel *m = w->listModel();
    QRandomGenerator random(20261213);
    std::vector<double> latency;
    constexpr int kChanges = 30;
    int nextId = maxId + 1;
    for (int i = 0; i < kChanges; ++i) {
        const qint64 pause = random.bounded(200, 1500);
        QElapsedTimer p;
        p.start();
        while (p.elapsed() < pause)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::function<bool()> shown;
        QElapsedTimer t;
        switch (i % 3) {
        case 0: {
            const int id = nextId++;
            t.start();
            other.execute(QStringLiteral("INSERT INTO SERVER_ALL (ID, DATA, TROUBLE, \"IMP\", \"CURRENT_STATE\") "
                                         "VALUES (?, CURRENT_TIMESTAMP, 'Новая', 2, 0)"), {id});
            shown = [m, id] { return m->rowOfId(id) >= 0; };
            break;
        }
        case 1: {
            const int id = maxId - 10 * i;
            const int status = (i / 3) % 2 ? 0 : 1;
            t.start();
            other.execute(QStringLiteral("UPDATE SERVER_ALL SET \"CURRENT_STATE\" = ? WHERE ID = ?"), {status, id});
            shown = [m, id, status] { const int r = m->rowOfId(id); return r >= 0 && m->entry(r).status == status; };
            break;
        }
        default: {
            const int id = nextId - 1;
            t.start();
            other.execute(QStringLiteral("DELETE FROM SERVER_ALL WHERE ID = ?"), {id});
            shown = [m, id] { return m->rowOfId(id) < 0; };
            break;
        }
        }
        while (!shown() && t.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (!shown())
            std::fprintf(stderr, "change %d not shown\n", i);
        latency.push_back(double(t.nsecsElapsed()) / 1e6);
    }

    // The database work of one look after one change, beside the whole-list check, in turns.
    bw::FbConnection look;
    look.open(database);
    bw::ChangeFeed feed;
    feed.start(look);
    feed.poll(look, 0);
    bw::RequestListStore whole;
    whole.load(look);
    std::vector<double> lookMs, checkMs;
    bw::RequestListStore part; // as the workspace's watch keeps its reader
    for (int i = 0; i < 15; ++i) {
        other.execute(QStringLiteral("UPDATE SERVER_ALL SET \"IMP\" = ? WHERE ID = ?"), {1 + i % 3, maxId - i});
        QElapsedTimer t;
        t.start();
        const auto changes = feed.poll(look, 1000 * i);
        std::vector<int> ids;
        for (const auto &c : changes)
            ids.push_back(c.id);
        part.readIds(look, ids);
        lookMs.push_back(double(t.nsecsElapsed()) / 1e6);
        t.restart();
        std::vector<int> differing;
        whole.compareRange(look, INT_MIN, qint64(whole.maxId()) + 1, differing);
        checkMs.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    look.close();
    other.close();
    w->reject();
    while (live->busy())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);

    std::printf("workspace, %d requests, %d foreign changes:\n", count, kChanges);
    std::printf("  commit to line shown: median %.0f ms, p95 %.0f ms (target <= 2000)\n", percentile(latency, 0.5),
                percentile(latency, 0.95));
    std::printf("  windows' thread per change: median %.2f ms, p95 %.2f ms, max %.2f ms (target <= 5)\n",
                percentile(uiMs, 0.5), percentile(uiMs, 0.95),
                uiMs.empty() ? -1.0 : *std::max_element(uiMs.begin(), uiMs.end()));
    std::printf("  database work per change: %.2f ms, 2 statements, rows read: the log's new rows and the changed "
                "request (target <= 10)\n", percentile(lookMs, 0.5));
    std::printf("  whole-list check it replaces: %.1f ms; ratio look/check %.4f\n", percentile(checkMs, 0.5),
                percentile(lookMs, 0.5) / percentile(checkMs, 0.5));
}

void consolesPart(const QString &database, int consoles)
{
    bwtest::FirebirdServer server;
    if (!server.start()) {
        std::printf("consoles: no Firebird server could be started\n");
        return;
    }
    // A copy of its own: the embedded engine of this process may still hold the file itself.
    QTemporaryDir dir;
    const QString copy = dir.filePath(QStringLiteral("mainbase.fdb"));
    if (!QFile::copy(database, copy)) {
        std::printf("consoles: the database could not be copied\n");
        return;
    }
    const QString remote = server.databaseString(copy);
    const qint64 pid = bwbench::serverPid();
    std::mutex lock;
    std::map<int, qint64> committedAt; // request ID -> commit time (ns of the clock below)
    QElapsedTimer clock;
    clock.start();
    std::atomic<bool> done{false};
    std::vector<std::vector<double>> seen{size_t(consoles)};
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int c = 0; c < consoles; ++c) {
        threads.emplace_back([&, c] {
            bw::FbConnection conn;
            try {
                conn.open(remote);
                bw::ChangeFeed feed;
                feed.start(conn);
                bw::Presence presence;
                bw::RequestListStore part;
                QRandomGenerator random{quint32(c)};
                QThread::msleep(random.bounded(1000)); // consoles do not tick in step
                while (!done) {
                    const auto changes = feed.poll(conn, clock.elapsed());
                    std::vector<int> ids;
                    for (const auto &ch : changes)
                        ids.push_back(ch.id);
                    if (!ids.empty())
                        part.readIds(conn, ids);
                    const qint64 now = clock.nsecsElapsed();
                    {
                        std::lock_guard g(lock);
                        for (int id : ids) {
                            if (auto it = committedAt.find(id); it != committedAt.end())
                                seen[size_t(c)].push_back(double(now - it->second) / 1e6);
                        }
                    }
                    presence.set(conn, 1, QStringLiteral("Консоль %1").arg(c), 1 + c, false);
                    presence.others(conn, 1 + c);
                    QThread::msleep(bw::LiveWatch::kIntervalMs);
                }
                presence.leave(conn);
            } catch (const bw::DbError &e) {
                ++failures;
                std::fprintf(stderr, "console %d: %s\n", c, qPrintable(e.text()));
            }
        });
    }
    bw::FbConnection writer;
    writer.open(remote);
    const int maxId = writer.select(QStringLiteral("SELECT MAX(ID) FROM SERVER_ALL")).front().front().toInt();
    QThread::msleep(1500);
    const double cpuBefore = bwbench::cpuSeconds(pid);
    const qint64 started = clock.elapsed();
    constexpr int kSeconds = 30;
    int id = maxId + 1000;
    while (clock.elapsed() - started < kSeconds * 1000) {
        writer.execute(QStringLiteral("INSERT INTO SERVER_ALL (ID, DATA, TROUBLE, \"CURRENT_STATE\") "
                                      "VALUES (?, CURRENT_TIMESTAMP, 'Нагрузка', 0)"), {id});
        {
            std::lock_guard g(lock);
            committedAt[id] = clock.nsecsElapsed();
        }
        ++id;
        QThread::msleep(500);
    }
    const double cpu = bwbench::cpuSeconds(pid) - cpuBefore;
    const double minutes = double(clock.elapsed() - started) / 60000.0;
    done = true;
    for (std::thread &t : threads)
        t.join();
    writer.execute(QStringLiteral("DELETE FROM SERVER_ALL WHERE ID >= ?"), {maxId + 1000});
    writer.close();
    std::vector<double> all;
    for (const auto &v : seen)
        all.insert(all.end(), v.begin(), v.end());
    std::printf("consoles %d on a loopback server, one change every 0.5 s for %d s: commit to seen median %.0f ms, "
                "p95 %.0f ms; server CPU %.3f s per console-minute; failures %d\n",
                consoles, kSeconds, percentile(all, 0.5), percentile(all, 0.95),
                cpu >= 0 ? cpu / minutes / consoles : -1.0, failures.load());
    server.stop();
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 300000;
    const int consoles = argc > 2 ? std::atoi(argv[2]) : 20;
    const bwbench::BenchDatabase bench("BW_BENCH_DB", count);
    try {
        workspacePart(bench.path(), count);
        bw::dm().closeCaches();
        bw::dm().disconnect();
        for (int n : {std::max(1, consoles / 4), consoles})
            consolesPart(bench.path(), n);
    } catch (const bw::DbError &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.text()));
        return 1;
    }
    return 0;
}
