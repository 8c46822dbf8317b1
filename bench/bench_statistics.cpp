// Statistics of the requests over 300 000 requests: every aggregate of the window for a year, a quarter
// and a month, for an administrator and for one executor.
// Run: FIREBIRD=$PWD/build/fbroot ./build/bench/bench_statistics [count]
// BW_BENCH_STATS_DB names a database kept between runs (generated when missing).

#include "data/FbConnection.h"
#include "data/Schema.h"
#include "requests/RequestStatistics.h"
#include "support/BenchDatabase.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>

namespace {

// Requests spread over the last two years, a third solved with a change time some hours after arrival.
void generate(bw::FbConnection &conn, int count)
{
    conn.execute(
        QStringLiteral(
            "EXECUTE BLOCK (N INTEGER = ?) AS "
            "DECLARE I INTEGER = 1; DECLARE T TIMESTAMP; DECLARE C TIMESTAMP; "
            "BEGIN "
            "  WHILE (I <= N) DO BEGIN "
            "    T = DATEADD(-(N - I) * 210 SECOND TO CURRENT_TIMESTAMP); "
            "    C = DATEADD(MOD(I * 7, 4000) MINUTE TO T); "
            "    INSERT INTO SERVER_ALL (ID, ID_CLIENT, DATA, INTIME, CLIENT_GROUP, TROUBLE, TROUBLE_MORE, "
            "      TROUBLE_MAX, CONTACT, \"IMP\", \"CURRENT_STATE\", \"ADMIN\", CURRENT_INFO, CTIME) "
            "    VALUES (:I, 'PC-' || MOD(:I, 700), :T, CAST(:T AS VARCHAR(24)), MOD(:I, 12), "
            "      'Не работает принтер в кабинете ' || MOD(:I, 40), 'Замятие бумаги', "
            "      'Подробное описание проблемы номер ' || :I, 'Смирнова Анна Петровна', 1 + MOD(:I, 3), "
            "      MOD(:I, 5), MOD(:I, 9), 'Комментарий', "
            "      LPAD(EXTRACT(DAY FROM :C), 2, '0') || '.' || LPAD(EXTRACT(MONTH FROM :C), 2, '0') || '.' || "
            "      EXTRACT(YEAR FROM :C) || ', ' || LPAD(EXTRACT(HOUR FROM :C), 2, '0') || ':' || "
            "      LPAD(EXTRACT(MINUTE FROM :C), 2, '0') || ':00'); "
            "    I = I + 1; "
            "  END "
            "END"),
        {count});
    for (int g = 0; g < 12; ++g)
        conn.execute(QStringLiteral("INSERT INTO GROUPS (GROUP_ID, GROUP_NAME, \"ord\") VALUES (?, ?, ?)"),
                     {g, QStringLiteral("Отдел %1").arg(g), g});
    for (int u = 1; u < 9; ++u)
        conn.execute(QStringLiteral("INSERT INTO USERS (USER_ID, USER_NAME, PRIV, \"ord\") VALUES (?, ?, 1, ?)"),
                     {u, QStringLiteral("Сотрудник %1").arg(u), u});
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 300000;
    // BW_BENCH_STATS_DB names a database kept between runs (generated when missing); otherwise a temporary one.
    const bwbench::BenchDatabase bench("BW_BENCH_STATS_DB", count, generate);
    const QString database = bench.path();
    QElapsedTimer t;
    bw::FbConnection conn;
    conn.open(database);
    const QDate today = QDate::currentDate();
    const struct
    {
        const char *name;
        bw::StatPeriod period;
        bw::StatStep step;
    } cases[] = {{"year by month", bw::StatPeriod::Year, bw::StatStep::Month},
                 {"quarter by week", bw::StatPeriod::Quarter, bw::StatStep::Week},
                 {"month by day", bw::StatPeriod::Month, bw::StatStep::Day}};
    for (const auto &c : cases) {
        for (int executor : {0, 3}) {
            std::vector<double> runs;
            bw::RequestStatistics s;
            for (int i = 0; i < 5; ++i) {
                t.restart();
                s = bw::computeStatistics(conn, bw::statRange(c.period, today), c.step, executor);
                runs.push_back(t.nsecsElapsed() / 1e6);
            }
            std::sort(runs.begin(), runs.end());
            std::printf("%-16s %-13s: %6d requests, %5d solved timed, median %.0f ms (best %.0f ms)\n", c.name,
                        executor ? "one executor" : "everybody", s.total, s.solvedTimed, runs[runs.size() / 2],
                        runs[0]);
        }
    }
    return 0;
}
