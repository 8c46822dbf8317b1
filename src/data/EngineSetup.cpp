#include "data/EngineSetup.h"

#include "data/FbApi.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include <QByteArray>
#include <QtGlobal>

#include <sys/stat.h>
#include <unistd.h>

namespace bw {

void prepareEmbeddedEngineLocks()
{
    if (qEnvironmentVariableIsSet("FIREBIRD_LOCK"))
        return;
    const char *shared = "/tmp/firebird";
    if (::access(shared, F_OK) != 0 || ::access(shared, W_OK | X_OK) == 0)
        return; // the engine makes it, or may use it
    const QByteArray own = QByteArray("/tmp/firebird-") + QByteArray::number(qulonglong(::getuid()));
    ::mkdir(own.constData(), 0700);
    qputenv("FIREBIRD_LOCK", own);
}

namespace {

struct Shutdown
{
    std::mutex m;
    std::condition_variable done;
    bool finished = false;
};

std::atomic<bool> g_shutDown{false};

} // namespace

bool shutDownClientLibrary(int waitMs)
{
    static const std::shared_ptr<Shutdown> state = [] {
        auto s = std::make_shared<Shutdown>();
        g_shutDown = true;
        // The client library ends its attachments (rolling back what is open) and its own threads; with a
        // server that does not answer it may take its time, so nobody joins this thread.
        std::thread([s] {
            Firebird::IStatus *status = fb::master()->getStatus();
            Firebird::CheckStatusWrapper st(status);
            Firebird::IProvider *provider = fb::master()->getDispatcher();
            provider->shutdown(&st, 3000, fb_shutrsn_app_stopped);
            provider->release();
            status->dispose();
            std::lock_guard lock(s->m);
            s->finished = true;
            s->done.notify_all();
        }).detach();
        return s;
    }();
    std::unique_lock lock(state->m);
    return state->done.wait_for(lock, std::chrono::milliseconds(waitMs), [] { return state->finished; });
}

bool clientLibraryShutDown()
{
    return g_shutDown.load();
}

} // namespace bw
