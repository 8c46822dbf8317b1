#include "data/FbConnection.h"

#include "data/DbWorker.h"
#include "data/FbApi.h"
#include "base/Catalogue.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QThread>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <utility>

#include <unistd.h>

using namespace Firebird;

namespace bw {

namespace {

const unsigned char kTpbWrite[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed, isc_tpb_rec_version,
                                   isc_tpb_wait};
const unsigned char kTpbRead[] = {isc_tpb_version3, isc_tpb_read, isc_tpb_read_committed, isc_tpb_rec_version,
                                  isc_tpb_wait};
const unsigned char kTpbSnapshot[] = {isc_tpb_version3, isc_tpb_read, isc_tpb_concurrency, isc_tpb_wait};
const unsigned char kTpbWriteNoWait[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed, isc_tpb_rec_version,
                                         isc_tpb_nowait};

QByteArray dpbFor(ThrowStatusWrapper &st, bool create, const QString &defaultCharset, const QString &user = QString(),
                  const QString &password = QString())
{
    const std::unique_ptr<IXpbBuilder, void (*)(IXpbBuilder *)> dpb(
        fb::util()->getXpbBuilder(&st, IXpbBuilder::DPB, nullptr, 0), [](IXpbBuilder *b) { b->dispose(); });
    dpb->insertString(&st, isc_dpb_user_name, user.isEmpty() ? "SYSDBA" : user.toUtf8().constData());
    dpb->insertString(&st, isc_dpb_password, user.isEmpty() ? "plumbline" : password.toUtf8().constData());
    dpb->insertString(&st, isc_dpb_lc_ctype, "UTF8");
    dpb->insertInt(&st, isc_dpb_sql_dialect, 3);
    // A server that is switched off or does not answer fails the attach after this, not after minutes.
    dpb->insertInt(&st, isc_dpb_connect_timeout, FbConnection::kConnectTimeoutSeconds);
    if (create) {
        dpb->insertInt(&st, isc_dpb_page_size, 8192);
        if (!defaultCharset.isEmpty())
            dpb->insertString(&st, isc_dpb_set_db_charset, defaultCharset.toLatin1().constData());
    }
    return QByteArray(reinterpret_cast<const char *>(dpb->getBuffer(&st)), int(dpb->getBufferLength(&st)));
}

std::function<void()> &attachedHook()
{
    static std::function<void()> hook;
    return hook;
}

} // namespace

void setAttachedHook(std::function<void()> hook)
{
    attachedHook() = std::move(hook);
}

FbConnection::FbConnection() = default;

FbConnection::~FbConnection()
{
    // A call left running at the end of the program still uses the attachment: it is let go.
    if (!databaseCallLeftRunning())
        close();
}

void FbConnection::onWorker(const std::function<void()> &fn)
{
    const auto here = [this, &fn] {
        FbConnection *const outer = fb::t_current;
        fb::t_current = this;
        try {
            fn();
        } catch (const FbException &e) {
            // A client-library error that no narrower handler turned into the console's own leaves here
            // as one all the same: callers never meet the engine's raw exception.
            fb::t_current = outer;
            fb::rethrow(e);
        } catch (...) {
            fb::t_current = outer;
            throw;
        }
        fb::t_current = outer;
    };
    // Only the user-interface thread hands its calls over; the worker's own calls and those of any other
    // thread run in place.
    const QCoreApplication *app = QCoreApplication::instance();
    if (!databaseCallsOffUiThread() || !app || QThread::currentThread() != app->thread()) {
        here();
        return;
    }
    if (!m_worker)
        m_worker = std::make_unique<DbWorker>();
    m_worker->run(here, [this](bool hard) { cancelRunning(hard); });
}

void FbConnection::shutDownLink() noexcept
{
    std::lock_guard lock(m_attLock);
    // The remote provider closes its own side of this attachment's link and nothing else; the embedded
    // engine marks the attachment shut down. Whatever waits on it fails at once.
    cancelAttachment(fb_cancel_abort);
}

// Under m_attLock. A failure means nothing runs, the link is closed already or the server is not reached.
void FbConnection::cancelAttachment(int how) noexcept
{
    IAttachment *att = m_att.load();
    if (!att)
        return;
    OwnedStatus st;
    try {
        att->cancelOperation(&st, how);
    } catch (const FbException &) {
    }
}

QString FbConnection::databaseString() const
{
    std::lock_guard lock(m_attLock);
    return m_database;
}

void FbConnection::setLogin(const QString &user, const QString &password)
{
    std::lock_guard lock(m_attLock);
    m_user = user;
    m_password = password;
}

void FbConnection::forgetMetadata()
{
    std::lock_guard lock(m_metaLock);
    m_meta.clear();
}

void FbConnection::run(const std::function<void()> &fn)
{
    onWorker(fn);
}

void FbConnection::post(std::function<void()> fn, QObject *context, std::function<void(std::exception_ptr)> then)
{
    if (!m_worker)
        m_worker = std::make_unique<DbWorker>();
    m_worker->post(std::move(fn), context, std::move(then));
}

void FbConnection::cancelRunning(bool hard) noexcept
{
    std::lock_guard lock(m_attLock);
    if (!hard) {
        cancelAttachment(fb_cancel_raise); // when the server does not end it, the hard way follows
        return;
    }
    // The server does not answer at all: the link is broken off here, so that the waiting call fails
    // at once. The transaction it had open dies with the attachment on the server.
    m_brokenOff = true;
    cancelAttachment(fb_cancel_abort);
}

void FbConnection::open(const QString &databaseString)
{
    onWorker([&] { openHere(databaseString); });
}

void FbConnection::closeFor(const QString &reason) noexcept
{
    close();
    std::lock_guard lock(m_attLock);
    m_closedReason = reason;
}

void FbConnection::openHere(const QString &databaseString)
{
    closeHere();
    QString user;
    QString password;
    {
        std::lock_guard lock(m_attLock);
        m_closedReason.clear();
        user = m_user;
        password = m_password;
    }
    OwnedStatus st;
    try {
        const QByteArray dpb = dpbFor(st, false, QString(), user, password);
        Released<IProvider> prov(fb::master()->getDispatcher());
        IAttachment *att = prov->attachDatabase(&st, databaseString.toUtf8().constData(), unsigned(dpb.size()),
                                                reinterpret_cast<const unsigned char *>(dpb.constData()));
        std::lock_guard lock(m_attLock);
        m_att = att;
        m_database = databaseString;
        m_lost = false;
        m_dead = false;
        m_brokenOff = false;
    } catch (const FbException &e) {
        fb::rethrow(e);
    }
    if (attachedHook())
        attachedHook()();
}

void FbConnection::close() noexcept
{
    try {
        onWorker([this] { closeHere(); });
    } catch (...) {
        // the end of the program broke the wait off; the call was left running
    }
}

void FbConnection::closeHere() noexcept
{
    forgetMetadata();
    m_lost = false;
    IAttachment *att = nullptr;
    {
        std::lock_guard lock(m_attLock);
        att = m_att.exchange(nullptr);
    }
    if (!att)
        return;
    // An attachment found dead is only released: the server may never answer a detach.
    if (!m_dead) {
        OwnedStatus st;
        try {
            att->detach(&st);
            att = nullptr; // detach() released it
        } catch (const FbException &) {
            // a broken connection: nothing left to release on the server
        }
    }
    if (att)
        att->release();
    m_dead = false;
}

void FbConnection::createDatabase(const QString &databaseString, const QString &defaultCharset)
{
    OwnedStatus st;
    try {
        const QByteArray dpb = dpbFor(st, true, defaultCharset);
        Released<IProvider> prov(fb::master()->getDispatcher());
        Released<IAttachment> att(prov->createDatabase(&st, databaseString.toUtf8().constData(),
                                                       unsigned(dpb.size()),
                                                       reinterpret_cast<const unsigned char *>(dpb.constData())));
        att->detach(&st);
        att.take(); // detach() released it
    } catch (const FbException &e) {
        fb::rethrow(e);
    }
}

IAttachment *FbConnection::attachment() const
{
    IAttachment *att = m_att.load();
    if (!att) {
        if (m_lost)
            throw DbError(connectionLostText(QString()), DbError::Kind::ConnectionLost);
        QString reason;
        {
            std::lock_guard lock(m_attLock);
            reason = m_closedReason;
        }
        throw DbError(reason.isEmpty() ? consoleText("NotConnected") : reason, DbError::Kind::NotOpen);
    }
    if (m_dead)
        throw DbError(connectionLostText(QString()), DbError::Kind::ConnectionLost);
    return att;
}

QString connectionLostText(const QString &clientText)
{
    const QString own = consoleText("ConnectionLost");
    if (clientText.isEmpty() || clientText.startsWith(own))
        return clientText.isEmpty() ? own : clientText;
    return own + QStringLiteral("\n\n") + clientText;
}

bool FbConnection::reopen() noexcept
{
    bool ok = false;
    try {
        onWorker([&] { ok = reopenHere(); });
    } catch (...) {
    }
    return ok;
}

bool FbConnection::reopenHere() noexcept
{
    const QString database = databaseString();
    if (database.isEmpty())
        return false;
    try {
        openHere(database);
        fb::forgetLostConnectionOnThisThread();
        return true;
    } catch (const DbError &) {
        {
            std::lock_guard lock(m_attLock);
            m_database = database;
        }
        m_lost = true;
        return false;
    }
}

void FbConnection::lost(const DbError &cause)
{
    // The attachment is dead; its handle only needs releasing.
    m_dead = true;
    closeHere();
    m_lost = true;
    if (onLost)
        onLost();
    throw DbError(connectionLostText(cause.kind() == DbError::Kind::ConnectionLost ? cause.text() : QString()),
                  DbError::Kind::ConnectionLost);
}

// A failed call: true when the connection was lost and has been opened again, so that the call may be
// repeated; false for any other error.
bool FbConnection::recover(const DbError &e)
{
    if (e.kind() != DbError::Kind::ConnectionLost || databaseString().isEmpty())
        return false;
    m_dead = true;
    // A call the user broke off is not repeated on a new connection: it stays lost until the background
    // tries find the server again.
    if (m_brokenOff)
        lost(e);
    if (reopenHere()) {
        if (onReopened)
            onReopened();
        return true;
    }
    lost(e);
}

void FbConnection::transact(const std::function<void(Transaction &)> &body)
{
    onWorker([&] {
        if (m_bodyDepth > 0) {
            // Inside another transaction's body: a transaction of its own, whose loss reaches the outer
            // body's retry.
            Transaction tra(*this, false);
            body(tra);
            tra.commit();
            return;
        }
        retrying([&] {
            Transaction tra(*this, false);
            {
                ++m_bodyDepth;
                const std::unique_ptr<int, std::function<void(int *)>> leave(&m_bodyDepth, [](int *d) { --*d; });
                body(tra);
            }
            try {
                tra.commit();
            } catch (const DbError &e) {
                tra.rollback();
                if (e.kind() == DbError::Kind::ConnectionLost) {
                    m_outcomeUnknown = true; // committed or not: nobody can tell, so it is not repeated
                    lost(e);
                }
                throw;
            }
        });
    });
}

void FbConnection::readRetrying(const std::function<void()> &body)
{
    onWorker([&] {
        // A read inside a transaction's body never opens the connection again by itself: that would pair
        // the new attachment with the old transaction. The loss reaches the transaction, which opens the
        // connection again and runs its whole body anew.
        if (m_bodyDepth > 0)
            body();
        else
            retrying(body);
    });
}

void FbConnection::retrying(const std::function<void()> &body)
{
    for (int attempt = 0;; ++attempt) {
        fb::forgetLostConnectionOnThisThread();
        try {
            body();
            return;
        } catch (const DbError &e) {
            const bool repeatable = !std::exchange(m_outcomeUnknown, false);
            if (attempt > 0 || !repeatable || !recover(e)) {
                if (e.kind() == DbError::Kind::ConnectionLost && !m_lost)
                    lost(e);
                throw;
            }
        }
    }
}

FbConnection::Transaction::Transaction(FbConnection &conn, bool readOnly, Isolation isolation)
    : m_conn(conn)
{
    conn.onWorker([&] {
        IAttachment *att = conn.attachment();
        OwnedStatus st;
        try {
            if (isolation == Isolation::Snapshot)
                m_tra = att->startTransaction(&st, sizeof kTpbSnapshot, kTpbSnapshot);
            else if (isolation == Isolation::NoWait)
                m_tra = att->startTransaction(&st, sizeof kTpbWriteNoWait, kTpbWriteNoWait);
            else if (readOnly)
                m_tra = att->startTransaction(&st, sizeof kTpbRead, kTpbRead);
            else
                m_tra = att->startTransaction(&st, sizeof kTpbWrite, kTpbWrite);
        } catch (const FbException &e) {
            fb::rethrow(e);
        }
    });
}

FbConnection::Transaction::~Transaction()
{
    rollback();
}

void FbConnection::Transaction::commit()
{
    if (!m_tra)
        return;
    m_conn.onWorker([&] {
        if (m_conn.beforeStatement)
            m_conn.beforeStatement(QStringLiteral("COMMIT"));
        OwnedStatus st;
        try {
            m_tra->commit(&st);
            m_tra = nullptr; // commit released the interface
        } catch (const FbException &e) {
            fb::rethrow(e);
        }
    });
}

void FbConnection::Transaction::rollback() noexcept
{
    if (!m_tra)
        return;
    try {
        m_conn.onWorker([&] {
            // After a lost connection nothing waits on the dead attachment: the server rolls the
            // transaction back by itself when it ends the attachment.
            if (fb::connectionLostOnThisThread() || m_conn.m_dead) {
                m_tra->release();
                m_tra = nullptr;
                return;
            }
            OwnedStatus st;
            try {
                m_tra->rollback(&st);
            } catch (const FbException &) {
                m_tra->release();
            }
            m_tra = nullptr;
        });
    } catch (...) {
        // the end of the program broke the wait off; the call was left running
    }
}

} // namespace bw
