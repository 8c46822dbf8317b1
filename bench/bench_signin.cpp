// Sign-in over 300 000 requests with rows in the member's inbox (the usual case): one press of "Войти",
// the inbox tidy-up included, and what it adds to resident memory. The inbox is refilled before each run
// with requests spread over the whole table, most of them queued, a few taken or gone (deleted at sign-in).
// Run: FIREBIRD=$PWD/build/fbroot ./build/bench/bench_signin [count]
// BW_BENCH_DB names a database kept between runs (generated when missing).

#include "base/AppState.h"
#include "data/DataModule.h"
#include "data/Schema.h"
#include "directories/SignIn.h"
#include "support/BenchDatabase.h"
#include "support/BenchMeasure.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <vector>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 300000;
    const bwbench::BenchDatabase bench("BW_BENCH_DB", count);
    try {
        bw::dm().connectTo(QFileInfo(bench.path()).absolutePath());
        bw::FbConnection &conn = bw::dm().SQLConnection1;
        conn.execute(QStringLiteral("UPDATE OR INSERT INTO USERS (USER_ID, USER_NAME, LOGIN, PASS, PRIV, \"ord\") "
                                    "VALUES (1, 'admin', 'admin', 'admin', 0, 1) MATCHING (USER_ID)"));
        if (conn.select(QStringLiteral("SELECT 1 FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = '1'")).empty())
            conn.execute(bw::createInboxTableSql(1));
        const int maxId = conn.select(QStringLiteral("SELECT MAX(ID) FROM SERVER_ALL")).front().at(0).toInt();

        // 100 rows: 90 queued requests from the oldest to the newest and, unless only queued ones are wanted,
        // 5 taken ones and 5 that do not exist; _ADMIN holds 10 of the same.
        auto fillInbox = [&](bool stale) {
            conn.execute(QStringLiteral("DELETE FROM \"1\""));
            conn.execute(QStringLiteral("DELETE FROM \"_ADMIN\""));
            int row = 1;
            const auto queued = conn.select(
                QStringLiteral("SELECT FIRST (?) ID FROM SERVER_ALL WHERE \"CURRENT_STATE\" = 0 AND MOD(ID, ?) = 0"),
                {stale ? 90 : 100, std::max(1, maxId / 500)});
            QVariantList ids;
            for (const auto &r : queued)
                ids << r.at(0);
            if (stale) {
                for (const auto &r : conn.select(QStringLiteral("SELECT FIRST 5 ID FROM SERVER_ALL WHERE \"CURRENT_STATE\" = 2")))
                    ids << r.at(0);
                for (int i = 1; i <= 5; ++i)
                    ids << maxId + i;
            }
            for (const QVariant &id : ids)
                conn.execute(QStringLiteral("INSERT INTO \"1\" (ID, IN_ID) VALUES (?, ?)"), {row++, id});
            for (int i = 0; i < 10; ++i)
                conn.execute(QStringLiteral("INSERT INTO \"_ADMIN\" (ID, IN_ID) VALUES (?, ?)"), {row++, ids.at(i * 10)});
            return int(ids.size());
        };

        const long before = bwbench::statusKb("VmRSS");
        for (const bool stale : {false, true}) {
            std::vector<double> runs;
            int inbox = 0;
            int removed = 0;
            for (int i = 0; i < 7; ++i) {
                inbox = fillInbox(stale);
                bw::resetAppState();
                QElapsedTimer t;
                t.start();
                const bw::SignInResult r = bw::signIn(1, QStringLiteral("admin"), QStringLiteral("admin"), false);
                runs.push_back(t.nsecsElapsed() / 1e6);
                if (!r.signedIn() || !r.tidyError.isEmpty()) {
                    std::fprintf(stderr, "bench_signin: not signed in %s\n", qPrintable(r.tidyError));
                    return 1;
                }
                removed = inbox - conn.select(QStringLiteral("SELECT COUNT(*) FROM \"1\"")).front().at(0).toInt();
            }
            std::sort(runs.begin(), runs.end());
            std::printf("sign-in over %d requests, inbox of %d rows (%d removed, each written at once): median %.1f ms "
                        "(best %.1f ms)\n",
                        maxId, inbox, removed, runs[runs.size() / 2], runs.front());
        }
        std::printf("resident memory after the sign-ins: %+.1f MB\n", (bwbench::statusKb("VmRSS") - before) / 1024.0);
        return 0;
    } catch (const bw::DbError &e) {
        std::fprintf(stderr, "bench_signin: %s\n", qPrintable(e.text()));
        return 1;
    }
}
