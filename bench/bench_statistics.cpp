// Statistics of the requests over 300 000 requests, all arrived in 2025 (so that the figures do not depend on
// the day the benchmark runs): every aggregate for the year by month and by day, a quarter by week and a month by
// day, for an administrator and for one executor; then the window itself, the year chosen by month and by day,
// from the choice until the tables and charts are filled.
// Run: FIREBIRD=$PWD/build/fbroot ./build/bench/bench_statistics [count]
// BW_BENCH_STATS_DB names a database kept between runs (generated when missing).

#include "base/AppState.h"
#include "base/Catalogue.h"
#include "data/DataModule.h"
#include "data/FbConnection.h"
#include "data/Schema.h"
#include "requests/RequestStatistics.h"
#include "requests/gui/Statistics.h"
#include "support/BenchDatabase.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kYear = 2025;

// Requests spread evenly over 2025, a third solved with a change time some hours after arrival.
void generate(bw::FbConnection &conn, int count)
{
    conn.execute(
        QStringLiteral(
            "EXECUTE BLOCK (N INTEGER = ?, Y INTEGER = ?) AS "
            "DECLARE I INTEGER = 1; DECLARE T TIMESTAMP; DECLARE C TIMESTAMP; DECLARE S0 TIMESTAMP; "
            "DECLARE STEP INTEGER; "
            "BEGIN "
            "  S0 = CAST(Y || '-01-01 00:00:00' AS TIMESTAMP); "
            "  STEP = DATEDIFF(SECOND FROM S0 TO DATEADD(1 YEAR TO S0)) / N; "
            "  WHILE (I <= N) DO BEGIN "
            "    T = DATEADD((I - 1) * STEP SECOND TO S0); "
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
        {count, kYear});
    for (int g = 0; g < 12; ++g)
        conn.execute(QStringLiteral("INSERT INTO GROUPS (GROUP_ID, GROUP_NAME, \"ord\") VALUES (?, ?, ?)"),
                     {g, QStringLiteral("Отдел %1").arg(g), g});
    for (int u = 1; u < 9; ++u)
        conn.execute(QStringLiteral("INSERT INTO USERS (USER_ID, USER_NAME, PRIV, \"ord\") VALUES (?, ?, 1, ?)"),
                     {u, QStringLiteral("Сотрудник %1").arg(u), u});
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 300000;
    // BW_BENCH_STATS_DB names a database kept between runs (generated when missing); otherwise a temporary one.
    const bwbench::BenchDatabase bench("BW_BENCH_STATS_DB", count, generate);
    const QString database = bench.path();
    QElapsedTimer t;
    bw::FbConnection conn;
    conn.open(database);
    const QDate day(kYear, 6, 15);
    const struct
    {
        const char *name;
        bw::StatPeriod period;
        bw::StatStep step;
    } cases[] = {{"year by month", bw::StatPeriod::Year, bw::StatStep::Month},
                 {"year by day", bw::StatPeriod::Year, bw::StatStep::Day},
                 {"quarter by week", bw::StatPeriod::Quarter, bw::StatStep::Week},
                 {"month by day", bw::StatPeriod::Month, bw::StatStep::Day}};
    for (const auto &c : cases) {
        for (int executor : {0, 3}) {
            std::vector<double> runs;
            bw::RequestStatistics s;
            for (int i = 0; i < 5; ++i) {
                t.restart();
                s = bw::computeStatistics(conn, bw::statRange(c.period, day), c.step, executor);
                runs.push_back(t.nsecsElapsed() / 1e6);
            }
            std::sort(runs.begin(), runs.end());
            std::printf("%-16s %-13s: %6d requests, %5d solved timed, median %.0f ms (best %.0f ms)\n", c.name,
                        executor ? "one executor" : "everybody", s.total, s.solvedTimed, runs[runs.size() / 2],
                        runs[0]);
        }
    }
    conn.close();

    // The window: the whole year chosen, then its step changed between month and day, each choice timed until
    // the window has shown the statistics.
    bw::applyBuiltinMessages();
    bw::dm().SQLConnection1.open(database);
    bw::appState().CurrentUserPriv = 0;
    bw::appState().CurrentUserId = 1;
    bw::OpenStatistics();
    bw::TStatistics *w = bw::Statistics();
    w->resize(1100, 760);
    w->ComboBoxPeriod->setCurrentIndex(int(bw::StatPeriod::Custom));
    w->DateFrom->setDate(QDate(kYear, 1, 1));
    w->DateTo->setDate(QDate(kYear, 12, 31));
    app.processEvents();
    std::vector<double> byMonth, byDay, computing;
    for (int i = 0; i < 5; ++i) {
        t.restart();
        bw::computeStatistics(bw::dm().SQLConnection1, w->chosenRange(), bw::StatStep::Day);
        computing.push_back(t.nsecsElapsed() / 1e6);
        for (const bw::StatStep step : {bw::StatStep::Day, bw::StatStep::Month}) {
            t.restart();
            w->ComboBoxStep->setCurrentIndex(int(step));
            app.processEvents();
            (step == bw::StatStep::Day ? byDay : byMonth).push_back(t.nsecsElapsed() / 1e6);
        }
    }
    std::printf("window, year of %d requests: by month median %.0f ms, by day median %.0f ms (reading them alone: "
                "median %.0f ms)\n",
                w->statistics().total, median(byMonth), median(byDay), median(computing));
    w->close();
    return 0;
}
