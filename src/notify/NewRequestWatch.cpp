#include "notify/NewRequestWatch.h"

#include "base/AppState.h"
#include "base/Shell.h"
#include "data/DataModule.h"
#include "data/DbError.h"
#include "base/Catalogue.h"
#include "settings/Settings.h"

#include <QDir>
#include <QSet>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace bw {

namespace {

NewRequestWatchHooks g_hooks;
// Requests already announced by a notice, so that the next notice names a request the user has not heard of.
QSet<int> g_announced;

// The request a new notice is about: the newest waiting request not announced yet (the newest of all when
// every waiting one was), with its topic. Only what names the notice: a failure leaves the topic empty.
std::pair<int, QString> requestToAnnounce(const TableCache &cache)
{
    const int column = cache.fieldIndex(QStringLiteral("IN_ID"));
    if (column < 0)
        return {0, {}};
    int newest = 0;
    int newestUnheard = 0;
    for (int row = 0; row < cache.rowCount(); ++row) {
        const int id = int(cache.intAt(row, column));
        newest = std::max(newest, id);
        if (!g_announced.contains(id))
            newestUnheard = std::max(newestUnheard, id);
    }
    const int id = newestUnheard > 0 ? newestUnheard : newest;
    if (id <= 0)
        return {0, {}};
    g_announced.insert(id);
    QString topic;
    try {
        const auto rows =
            dm().SQLConnection1.select(QStringLiteral("SELECT TROUBLE FROM SERVER_ALL WHERE ID = ?"), {id});
        if (!rows.empty() && !rows.front().isEmpty())
            topic = rows.front().front().toString().trimmed();
    } catch (const DbError &) {
    }
    return {id, topic};
}

// One inbox table against the one counter. A table that cannot be opened (no such member, no table yet,
// connection lost) is skipped: the next tick simply tries again.
void checkInbox(const QString &table)
{
    TableCache &cache = dm().serverdata;
    int rows = 0;
    try {
        cache.openTable(table);
        rows = cache.rowCount();
    } catch (const DbError &) {
        return;
    }
    if (rows <= 0)
        return;

    AppState &state = appState();
    if (state.NewRequestCount < rows) {
        // One request per table and tick: a burst is announced over as many ticks.
        mainTimers().beep->start();
        ++state.NewRequestCount;
        if (settings().CB8 && g_hooks.showRequestNotice) {
            const auto [id, topic] = requestToAnnounce(cache);
            g_hooks.showRequestNotice(id, topic);
        }
    }
    if (shell().setTrayHint)
        shell().setTrayHint(msg(43) + QLatin1Char(' ') + QString::number(state.NewRequestCount));
}

// Restarts the watch when the tick ends, whichever way it ends.
struct RestartWatch
{
    ~RestartWatch() { mainTimers().TimerServer->start(); }
};

} // namespace

NewRequestWatchHooks &watchHooks()
{
    return g_hooks;
}

void resetWatchHooks()
{
    g_hooks = NewRequestWatchHooks();
    g_announced.clear();
}

QString newRequestSoundFile()
{
    return QDir(appState().ProgramDir).filePath(QStringLiteral("sounds/1.wav"));
}

void TimerServerTimer()
{
    mainTimers().TimerServer->stop();
    RestartWatch restart;
    checkInbox(QString::number(appState().CurrentUserId));
    if (appState().CurrentUserPriv == 0)
        checkInbox(QStringLiteral("_ADMIN"));
}

void beepTimer()
{
    mainTimers().beep->stop();
    const Settings &s = settings();
    if (!s.CB1 && s.CB4 && g_hooks.playSound)
        g_hooks.playSound(newRequestSoundFile());
    if (s.CB3)
        startBlinking();
}

void connectNewRequestWatch()
{
    static bool connected = false;
    if (connected)
        return;
    connected = true;
    MainTimers &t = mainTimers();
    QObject::connect(t.TimerServer, &QTimer::timeout, t.TimerServer, &TimerServerTimer);
    QObject::connect(t.beep, &QTimer::timeout, t.beep, &beepTimer);
}

void setWatchInterval(int seconds)
{
    mainTimers().TimerServer->setInterval(seconds * 1000);
}

} // namespace bw
