/*
 * Owns the main database connection and its table caches, and keeps that connection alive: it
 * opens it from the configured location, reopens it on demand and retries in the background after
 * it is lost. A reported loss starts a timer on m_context's thread. Each tick reopens directly,
 * or, when database calls run off the user-interface thread, posts the try to the connection's
 * thread and reports back through m_context. A successful reopen stops the timer and calls
 * onReconnected, then onRestored.
 */
#include "data/DataModule.h"
#include "base/UiThreadPost.h"

#include "base/AppState.h"
#include "data/DbWorker.h"

#include <QThread>

namespace bw {

QString databaseString(const QString &location)
{
    static const QString file = QStringLiteral("mainbase.fdb");
    if (location.isEmpty())
        return file;
    const QChar sep = location.contains(u'\\') ? u'\\' : u'/';
    if (location.endsWith(u'\\') || location.endsWith(u'/'))
        return location + file;
    return location + sep + file;
}

SqlQuery::SqlQuery(FbConnection &conn)
    : m_conn(conn), m_result(conn, QStringLiteral("SQL1"))
{
}

void SqlQuery::exec(const QString &sql, const QVariantList &params)
{
    m_conn.execute(sql, params);
}

bool SqlQuery::execIgnoringErrors(const QString &sql) noexcept
{
    try {
        m_conn.execute(sql);
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

TableCache &SqlQuery::open(const QString &sql, const QVariantList &params)
{
    m_result.openQuery(sql, params);
    return m_result;
}

DataModule &DataModule::instance()
{
    static DataModule module;
    return module;
}

DataModule::DataModule()
{
    m_retry.setInterval(kRetryIntervalMs);
    QObject::connect(&m_retry, &QTimer::timeout, [this] { retryTick(); });
    // Both are called on the thread of the call that found the connection lost.
    SQLConnection1.onLost = [this] {
        // Checks isLost again, because the connection may already be back by the time the posted
        // call runs.
        auto startRetrying = [this] {
            if (!m_retry.isActive() && SQLConnection1.isLost())
                m_retry.start();
        };
        // A QTimer can only be started on its own thread, so a loss seen on another thread posts
        // the start instead.
        if (QThread::currentThread() == m_context.thread()) {
            if (!m_retry.isActive())
                m_retry.start();
        }
        else
            postToUiThread(startRetrying);
    };
    // Posted so that onReconnected always runs on the user-interface thread, whichever thread
    // reopened.
    SQLConnection1.onReopened = [this] {
        postToUiThread([this] {
            if (onReconnected)
                onReconnected();
        });
    };
}

void DataModule::restored()
{
    m_retry.stop();
    if (onReconnected)
        onReconnected();
    if (onRestored)
        onRestored();
}

void DataModule::retryTick()
{
    // A connection closed on purpose meanwhile (maintenance, a new location) is no longer lost.
    if (!SQLConnection1.isLost()) {
        m_retry.stop();
        return;
    }
    // With database calls on the user-interface thread, the reopen blocks this tick until the
    // server answers or times out.
    if (!databaseCallsOffUiThread()) {
        if (SQLConnection1.reopen())
            restored();
        return;
    }
    // A try waits for the server (up to the connect time-out) on the connection's own thread.
    if (m_retryRunning)
        return;
    m_retryRunning = true;
    m_retryOk = false;
    // m_retryOk is written on the connection's thread and read in the completion on m_context's
    // thread; the exception pointer is not looked at.
    SQLConnection1.post([this] { m_retryOk = SQLConnection1.reopen(); }, &m_context, [this](std::exception_ptr) {
        m_retryRunning = false;
        if (m_retryOk)
            restored();
    });
}

void DataModule::connectInBackground(QObject *context, std::function<void(const QString &error)> done)
{
    const QString database = databaseString(appState().DatabaseLocation);
    // Shared so that the attempt, run on the connection's thread, and the completion see the same
    // text.
    auto error = std::make_shared<QString>();
    auto attempt = [this, database, error] {
        try {
            SQLConnection1.close();
            SQLConnection1.open(database);
        } catch (const std::exception &e) {
            *error = QString::fromUtf8(e.what());
            // An exception without text becomes "?", because an empty error means success to done.
            if (error->isEmpty())
                *error = QStringLiteral("?");
        }
    };
    if (!databaseCallsOffUiThread()) {
        m_database = database;
        attempt();
        done(*error);
        return;
    }
    m_database = database;
    SQLConnection1.post(attempt, context, [error, done](std::exception_ptr) { done(*error); });
}

void DataModule::closeCaches()
{
    // The twelve named caches, then SQL1's result below.
    for (TableCache *c : {&maindata, &clientdata, &serverdata, &sd, &em2, &taskdata, &tasktimer, &tupdate,
                          &maindataTEST, &mainUPD, &dsql, &clientdataX})
        c->close();
    SQL1.close();
}

void DataModule::connectDatabase()
{
    connectTo(appState().DatabaseLocation);
}

void DataModule::connectTo(const QString &location)
{
    SQLConnection1.close();
    m_database = databaseString(location);
    SQLConnection1.open(m_database);
}

void DataModule::reconnect()
{
    SQLConnection1.close();
    try {
        SQLConnection1.open(m_database);
    } catch (const DbError &e) {
        // Background retries start only when a database string is known; the error is rethrown in
        // either case.
        if (!m_database.isEmpty()) {
            SQLConnection1.reopen(); // remembers the database and counts the connection as lost
            if (!m_retry.isActive())
                m_retry.start();
        }
        throw;
    }
}

void DataModule::disconnect()
{
    SQLConnection1.close();
}

void DataModule::disconnectFor(const QString &reason)
{
    SQLConnection1.closeFor(reason);
}

} // namespace bw
