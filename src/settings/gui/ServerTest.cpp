/*
 * Checks whether a database server answers by attaching to its service manager and detaching at
 * once. testDatabaseServer turns a host into a service name, attachServiceManager does the attach
 * and, on failure, hands back the status text the client library formats. testDatabaseServerAsync
 * runs the same check on a worker thread while a local event loop keeps the caller's window alive,
 * then copies the answer out under a mutex.
 */
#include "settings/gui/ServerTest.h"

#include "data/FbApi.h"

#include <QEventLoop>
#include <QThread>

#include <mutex>

namespace bw {

namespace {

constexpr int kConnectTimeoutSec = 10;

} // namespace

bool testDatabaseServer(const QString &host, QString *error)
{
    const QString h = host.trimmed();
    // An address of only spaces counts as empty, so no attach is tried.
    if (h.isEmpty()) {
        if (error)
            *error = QStringLiteral("no server address");
        return false;
    }
    return attachServiceManager(h + QStringLiteral(":service_mgr"), error);
}

bool attachServiceManager(const QString &serviceName, QString *error)
{
    using namespace Firebird;
    IMaster *master = fb::master();
    OwnedStatus st;
    IProvider *provider = master->getDispatcher();
    IXpbBuilder *spb = nullptr;
    IService *service = nullptr;
    bool ok = false;
    try {
        spb = fb::util()->getXpbBuilder(&st, IXpbBuilder::SPB_ATTACH, nullptr, 0);
        spb->insertString(&st, isc_spb_user_name, "SYSDBA");
        spb->insertString(&st, isc_spb_password, "plumbline");
        // Bounds how long the attach may wait for the server, here 10 seconds.
        spb->insertInt(&st, isc_spb_connect_timeout, kConnectTimeoutSec);
        const QByteArray name = serviceName.toUtf8();
        service = provider->attachServiceManager(&st, name.constData(), spb->getBufferLength(&st),
                                                 spb->getBuffer(&st));
        // Success rests on the attach alone. If the detach then throws, ok stays true and the
        // handle, still set, is released below.
        ok = true;
        service->detach(&st);
        service = nullptr;
    } catch (const FbException &e) {
        if (error) {
            char buf[1024];
            fb::util()->formatStatus(buf, sizeof buf, e.getStatus());
            *error = QString::fromUtf8(buf);
        }
    }
    // This cleanup runs after both the normal path and the catch, so each object made inside the
    // try is freed once.
    if (service)
        service->release();
    if (spb)
        spb->dispose();
    provider->release();
    return ok;
}

bool testDatabaseServerAsync(const QString &host, QString *error)
{
    // The answer comes back under a lock of our own (the thread's end is told through Qt's queue, whose locks
    // the thread sanitizer does not see).
    std::mutex lock;
    bool ok = false;
    QString text;
    QEventLoop loop;
    QThread *worker = QThread::create([&] {
        QString said;
        const bool answered = testDatabaseServer(host, &said);
        std::lock_guard locked(lock);
        ok = answered;
        text = said;
    });
    QObject::connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
    worker->start();
    // While waiting, clicks and keys are held back, but painting and timers still run. The loop
    // quits on the worker's finished signal.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    // The wait makes sure the thread has fully ended before it is deleted and before its results
    // are read.
    worker->wait();
    delete worker;
    std::lock_guard locked(lock);
    if (error)
        *error = text;
    return ok;
}

} // namespace bw
