#include "app/ConsoleEnd.h"

#include "data/DbWorker.h"
#include "data/EngineSetup.h"

#include <QLocalServer>
#include <QLockFile>
#include <QString>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace bw {

namespace {

// How long the client library is given to end the attachments; less when a call is still under way (a
// server that does not answer: its attachment dies with the process, the server rolls it back).
constexpr int kShutdownWaitMs = 3000;
constexpr int kShutdownWaitBusyMs = 500;

int shutdownWait()
{
    return databaseCallLeftRunning() || databaseWorkPending() ? kShutdownWaitBusyMs : kShutdownWaitMs;
}

QLockFile *g_instanceLock = nullptr;
QString g_doorPath;
std::atomic<bool> g_ending{false};
QtMessageHandler g_previousHandler = nullptr;

// Qt's X11 plugin says this just before it calls exit(1) on a display that went away.
void watchForLostDisplay(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (g_previousHandler)
        g_previousHandler(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(message));
    if (message.startsWith(QLatin1String("The X11 connection broke")))
        endConsole(1);
}

void endOnExit()
{
    endConsole(1);
}

} // namespace

void prepareConsoleEnd(QLockFile *instanceLock, const QString &doorPath)
{
    g_instanceLock = instanceLock;
    g_doorPath = doorPath;
    g_previousHandler = qInstallMessageHandler(watchForLostDisplay);
    // Registered after the client library's own exit handlers, so it runs before them.
    std::atexit(endOnExit);
}

void endConsole(int code)
{
    // A second way out while the first one runs (a signal and the display lost together) only waits a
    // moment for the first one's shutdown and leaves the lock to it.
    const bool first = !g_ending.exchange(true);
    shutDownClientLibrary(first ? shutdownWait() : kShutdownWaitBusyMs);
    if (first && g_instanceLock) {
        g_instanceLock->unlock();
        QLocalServer::removeServer(g_doorPath);
    }
    std::fflush(nullptr);
    std::_Exit(code);
}

} // namespace bw
