// Find as you type over 100 000 requests: one keystroke (filter of the shown list and the view's update) and
// the long-text search through the database.
// Run: FIREBIRD=$PWD/build/fbroot QT_QPA_PLATFORM=offscreen ./build/bench/bench_search [count]
// BW_BENCH_DB names a database kept between runs (generated when missing).

#include "base/AppState.h"
#include "data/DataModule.h"
#include "data/Schema.h"
#include "base/Catalogue.h"
#include "requests/RequestSearch.h"
#include "requests/RequestWorkspace.h"
#include "requests/gui/RequestListModel.h"
#include "requests/gui/LiveWatch.h"
#include "requests/gui/ZInfo.h"
#include "settings/Settings.h"
#include "support/BenchDatabase.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListView>

#include <algorithm>
#include <cstdio>

namespace {

// Server-side generation: realistic field lengths, all four long texts filled, newer requests have larger IDs.
} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 100000;
    bw::applyBuiltinMessages();
    // BW_BENCH_DB names a database kept between runs (generated when missing); otherwise a temporary one.
    const bwbench::BenchDatabase bench("BW_BENCH_DB", count);
    const QString database = bench.path();
    QElapsedTimer t;
    bw::dm().connectTo(QFileInfo(database).absolutePath());
    bw::appState().CurrentUserPriv = 0;
    bw::appState().CurrentUserId = 1;
    bw::Settings &s = bw::settings();
    s.CBB1 = s.CBB2 = s.CBB3 = s.CBB4 = s.CBB5 = true; // every request listed

    bw::TZInfo *w = bw::ZInfo();
    w->resize(1180, 800);
    w->show(); // the first showing rebuilds
    app.processEvents();
    std::printf("listed: %d\n", w->listModel()->count());

    // Typing a word letter by letter, then taking it back, then a text that finds nothing and one that
    // finds a number: each keystroke timed from the text change until the view has painted.
    const QStringList typed = {QStringLiteral("п"),       QStringLiteral("пр"),      QStringLiteral("при"),
                               QStringLiteral("прин"),    QStringLiteral("принт"),   QStringLiteral("принте"),
                               QStringLiteral("принтер"), QStringLiteral("принт"),   QStringLiteral("pc-12"),
                               QStringLiteral("pc-123"),  QStringLiteral("E4"),      QStringLiteral("xyzzy"),
                               QStringLiteral("99999"),   QStringLiteral("ЗАМЯТИЕ"), QString()};
    std::vector<double> keys;
    for (int round = 0; round < 3; ++round) {
        for (const QString &text : typed) {
            t.restart();
            w->EditFind->setText(text);
            w->list()->viewport()->repaint();
            keys.push_back(t.nsecsElapsed() / 1e6);
        }
    }
    std::sort(keys.begin(), keys.end());
    std::printf("keystroke (filter + view): median %.1f ms, 90th %.1f ms, worst %.1f ms over %zu\n",
                keys[keys.size() / 2], keys[keys.size() * 9 / 10], keys.back(), keys.size());

    // The matcher alone over the entries of the list.
    std::vector<bw::RequestEntry> entries;
    for (int row = 0; row < w->listModel()->count(); ++row)
        entries.push_back(w->listModel()->entry(row));
    std::vector<double> match;
    for (const QString &text : typed) {
        t.restart();
        const auto rows = bw::requestWorkspace().matchingRows(entries, nullptr, text);
        match.push_back(t.nsecsElapsed() / 1e6);
    }
    std::sort(match.begin(), match.end());
    std::printf("matcher alone: median %.1f ms, worst %.1f ms\n", match[match.size() / 2], match.back());

    // The long texts through the database: the window's search (its two halves on two connections at once),
    // from the start of the search until the list shows what it found, taking turns with one statement over
    // the whole table on one connection (the reference).
    w->CheckBoxFindLong->setChecked(true);
    std::vector<double> windows, singles;
    // Letter case and ё/е ignored: one spelling, two to eight spellings of е/ё, and more е than that.
    for (const QString &text :
         {QStringLiteral("картридж"), QStringLiteral("заявке 77777"), QStringLiteral("xyzzy"),
          QStringLiteral("УЗЛА ПОДАЧИ"), QStringLiteral("заменён картридж"), QStringLiteral("ПЕРЕСТАЛ ПЕЧАТАТЬ"),
          QStringLiteral("ёлка"), QStringLiteral("ещё через неделю"),
          QStringLiteral("требуется повторная проверка через неделю"), QStringLiteral("перезагрузка не помогла ещё раз")}) {
        while (w->liveWatch()->busy())
            app.processEvents(); // the live look's second of work is not the search's
        t.restart();
        const QSet<int> ids = bw::findInLongTexts(bw::dm().SQLConnection1, text);
        singles.push_back(t.nsecsElapsed() / 1e6);
        w->EditFind->setText(text);
        while (w->liveWatch()->busy())
            app.processEvents();
        t.restart();
        w->runLongTextSearch();
        while (w->longTextSearchRunning())
            app.processEvents(QEventLoop::WaitForMoreEvents);
        windows.push_back(t.nsecsElapsed() / 1e6);
        std::printf("long texts \"%s\": %lld found, in the window %.0f ms, one statement %.0f ms\n", qPrintable(text),
                    qlonglong(ids.size()), windows.back(), singles.back());
    }
    std::sort(windows.begin(), windows.end());
    std::sort(singles.begin(), singles.end());
    std::printf("long-text search: window median %.0f ms, worst %.0f ms; one statement median %.0f ms; ratio %.2f\n",
                windows[windows.size() / 2], windows.back(), singles[singles.size() / 2],
                windows[windows.size() / 2] / singles[singles.size() / 2]);
    return 0;
}
