#pragma once

#include "data/DbError.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace Firebird {
class IAttachment;
class ITransaction;
class IMessageMetadata;
class FbException;
class IStatus;
} // namespace Firebird

namespace bw {

class DbWorker;
class FbConnection;

namespace fb {
// Turns a client-library exception into the console's own error with the client's text.
[[noreturn]] void rethrow(const Firebird::FbException &e);
// What a failed call means for the console (a lost connection, an update conflict, ...).
DbError::Kind errorKind(Firebird::IStatus *status);
// Whether a call of this thread met a lost connection since the last retry began: what is left of it is
// released without asking the server.
bool connectionLostOnThisThread();
void forgetLostConnectionOnThisThread();
extern thread_local FbConnection *t_current;
} // namespace fb

// Column kinds as the console reads them.
enum class FieldKind { Integer, Float, Text, Blob, Date, Time, Timestamp, Boolean, Other };

// The kind of a column of a statement's output, from its message type (SQL_LONG, SQL_VARYING, ...) and scale.
FieldKind kindOfMessageType(unsigned type, int scale);

struct ColumnMeta
{
    QString name;          // as stored in the database (upper case unless created quoted)
    FieldKind kind = FieldKind::Other;
    int charset = 0;       // declared character set id (text and text blobs)
    int scale = 0;
    int length = 0;        // bytes (text)
    bool fixed = false;    // CHAR rather than VARCHAR
    bool textBlob = false; // blob of sub-type text
    bool primaryKey = false;
};

struct TableMeta
{
    QString name; // as stored
    std::vector<ColumnMeta> columns;
    bool hasPrimaryKey = false;
};

// One attachment to a Firebird database through the object-oriented client API, with the
// parameters the console always used: SYSDBA, dialect 3, read-committed transactions that wait
// on locks. The connection character set is UTF8; text declared without a character set (NONE)
// arrives as raw bytes and is decoded with the legacy code page.
class FbConnection final
{
public:
    FbConnection();
    ~FbConnection();
    FbConnection(const FbConnection &) = delete;
    FbConnection &operator=(const FbConnection &) = delete;

    // A server that does not answer the attach fails it after this many seconds.
    static constexpr int kConnectTimeoutSeconds = 10;

    void open(const QString &databaseString);
    void close() noexcept;
    // Closes it for a reason the user is to read on every call until it is opened again (the database
    // is being serviced), instead of the general "no connection" text.
    void closeFor(const QString &reason) noexcept;
    bool isOpen() const { return m_att.load() != nullptr; }
    // The database last opened (a copy: the connection's thread may open another meanwhile).
    QString databaseString() const;
    // The login the next open() uses (SYSDBA with the installation's password unless set).
    void setLogin(const QString &user, const QString &password);

    // A lost connection (network failure, server shut down, attachment killed) is opened again once
    // at once; when that fails the connection counts as lost: every call raises DbError
    // (ConnectionLost) after one more try to open it, and onLost is called so that the owner can
    // go on trying in the background.
    bool isLost() const { return m_lost; }
    // Closes and opens the same database again; false (and lost) when it cannot be opened.
    bool reopen() noexcept;
    std::function<void()> onLost;
    // Called (on the thread of the call) whenever a call found the connection lost and opened it again at
    // once: whatever else hangs on the database (the event connection) is to be renewed.
    std::function<void()> onReopened;
    // Called on the thread of the call before each statement and each commit runs (tests break the
    // connection at a chosen statement this way).
    std::function<void(const QString &sql)> beforeStatement;

    // Runs fn where this connection's calls run: on the connection's own thread when the console hands
    // database calls off the user-interface thread (see DbWorker.h), else in place. The calls fn makes on
    // this connection then run in place. For a group of calls on one transaction.
    void run(const std::function<void()> &fn);
    // Runs fn on the connection's own thread without waiting; then runs on context's thread afterwards.
    // For work nobody waits for (connection attempts in the background).
    void post(std::function<void()> fn, QObject *context, std::function<void(std::exception_ptr)> then);

    // Creates a new database file (embedded: a bare path) with the given default character set.
    static void createDatabase(const QString &databaseString, const QString &defaultCharset = QStringLiteral("WIN1251"));

    class Transaction final
    {
    public:
        // Read-committed (the console's default), or a read-only snapshot: every query of the
        // transaction sees the database as it was when the transaction started, or read-committed writing
        // that fails at once on a row another transaction holds rather than waiting for it.
        enum class Isolation { ReadCommitted, Snapshot, NoWait };
        Transaction(FbConnection &conn, bool readOnly, Isolation isolation = Isolation::ReadCommitted);
        ~Transaction();
        Transaction(const Transaction &) = delete;
        Transaction &operator=(const Transaction &) = delete;
        void commit();
        void rollback() noexcept;
        Firebird::ITransaction *handle() const { return m_tra; }

    private:
        FbConnection &m_conn;
        Firebird::ITransaction *m_tra = nullptr;
    };

    // Column layout of a table, read from the system tables and kept until close() or forgetMetadata().
    // Throws the database's own error when the table does not exist.
    TableMeta tableMeta(const QString &table);
    void forgetMetadata();

    // Runs body in a read-write transaction of its own and commits it. When the connection is found
    // lost before the commit, nothing was applied: the connection is opened again once and body runs
    // again from the start (so it must not keep state of the first run). A loss during the commit
    // leaves the outcome unknown: it is reported, never repeated.
    void transact(const std::function<void(Transaction &)> &body);
    // Runs a read (body opens its own transaction); a lost connection is opened again once and the
    // read repeated.
    void readRetrying(const std::function<void()> &body);

    // Runs a statement without a result set in a transaction of its own; returns the affected rows.
    quint64 execute(const QString &sql, const QVariantList &params = {});
    // The same inside the caller's transaction.
    quint64 execute(Transaction &tra, const QString &sql, const QVariantList &params = {});

    // Runs a query and returns its rows as variants (small look-ups; the caches have their own loader).
    std::vector<QVariantList> select(const QString &sql, const QVariantList &params = {});

    // One fetched row of a streamed query, read in place from the client's message buffer: nothing is
    // copied or converted unless the caller asks. Valid only inside the callback.
    class RowView final
    {
    public:
        bool isNull(int column) const;
        // SMALLINT, INTEGER, BIGINT (unscaled) and BOOLEAN; 0 for NULL.
        qint64 integer(int column) const;
        // TIMESTAMP as milliseconds counted like QDate::toJulianDay() * 86 400 000 + msecs of the day
        // (local wall clock, as stored); nullValue for NULL.
        qint64 wallClockMs(int column, qint64 nullValue) const;
        // CHAR / VARCHAR as the bytes the server sent (connection character set, or the stored bytes
        // for OCTETS); empty for NULL.
        QByteArrayView bytes(int column) const;

    private:
        friend class FbConnection;
        struct Field
        {
            unsigned type;
            unsigned offset;
            unsigned nullOffset;
            unsigned length;
        };
        const unsigned char *m_buf = nullptr;
        const std::vector<Field> *m_fields = nullptr;
    };
    // Runs a query in the caller's transaction and hands each row to each, in the order fetched.
    // Throws DbError; an exception thrown by each ends the query and leaves unchanged.
    void stream(Transaction &tra, const QString &sql, const QVariantList &params,
                const std::function<void(const RowView &)> &each);

    Firebird::IAttachment *attachment() const;

private:
    void onWorker(const std::function<void()> &fn);
    friend void fb::rethrow(const Firebird::FbException &e);
    // Closes the client's side of the attachment's link (it met a lost connection, or the user broke a call
    // off): nothing sent on it afterwards waits for an answer. Other attachments are not touched.
    void shutDownLink() noexcept;
    void cancelRunning(bool hard) noexcept;
    void cancelAttachment(int how) noexcept;
    void openHere(const QString &databaseString);
    void closeHere() noexcept;
    bool reopenHere() noexcept;
    void retrying(const std::function<void()> &body);
    void streamHere(Transaction &tra, const QString &sql, const QVariantList &params,
                    const std::function<void(const RowView &)> &each);
    [[noreturn]] void lost(const DbError &cause);
    std::vector<QVariantList> selectOnce(const QString &sql, const QVariantList &params);
    bool recover(const DbError &e);

    std::atomic<Firebird::IAttachment *> m_att{nullptr};
    mutable std::mutex m_attLock;          // m_att against a cancel from another thread; m_database, m_login
    QString m_closedReason;                // under m_attLock: why it is closed, when the owner said so
    std::atomic<bool> m_lost{false};
    std::atomic<bool> m_dead{false};       // the attachment met a lost connection: never waited on again
    std::atomic<bool> m_brokenOff{false};  // the user broke a call off at the connection
    bool m_outcomeUnknown = false; // the last failure was a commit that may or may not have happened
    int m_bodyDepth = 0;           // inside a transaction's body (the connection's thread only)
    QString m_database;            // under m_attLock
    QString m_user;                // under m_attLock
    QString m_password;            // under m_attLock
    mutable std::mutex m_metaLock; // m_meta: read and cleared by the caller's and the connection's thread
    QHash<QString, TableMeta> m_meta;
    std::unique_ptr<DbWorker> m_worker;
};

// Called after every successful attach of any connection (the engine may install process-wide signal
// handlers then, which the program wants to override).
void setAttachedHook(std::function<void()> hook);

// The text of a ConnectionLost error: the console's own words, then the database client's when known.
QString connectionLostText(const QString &clientText);

// Quotes an identifier exactly as given (delimited identifier).
QString quoteIdentifier(const QString &name);
// Quotes a name only where SQL requires it: numeric names (inbox tables), reserved words
// (ADMIN, CURRENT_STATE, IMP, ...) and anything that is not a plain upper-case identifier.
QString quoteName(const QString &name);

// Fills an input message described by meta from variants (text encoded in the character set
// the statement expects, blobs created in the transaction). Used by every writer.
void bindParameters(Firebird::IAttachment *att, Firebird::ITransaction *tra, Firebird::IMessageMetadata *described,
                    const QVariantList &params, Firebird::IMessageMetadata **outMeta, std::vector<unsigned char> &buffer);

// Reads one column value of a fetched message as a variant.
QVariant readValue(Firebird::IAttachment *att, Firebird::ITransaction *tra, Firebird::IMessageMetadata *meta,
                   const unsigned char *buffer, unsigned index, int blobCharset = -1);

} // namespace bw
