#include "print/ReportFeed.h"

#include "data/DbError.h"
#include "data/DbWorker.h"
#include "data/FbApi.h"
#include "data/FbConnection.h"
#include "data/PreparedStatement.h"

#include <QElapsedTimer>

#include <atomic>
#include <cstring>
#include <future>

using namespace Firebird;

namespace bw {

namespace {

// A report shows what the cache would not know as text.
FieldKind kindOf(unsigned type, int scale)
{
    const FieldKind kind = kindOfMessageType(type, scale);
    return kind == FieldKind::Other ? FieldKind::Text : kind;
}

} // namespace

// The open statement with its transaction. Every call on it runs on the connection's thread (or, for the
// first rows, wherever the connection runs its calls), one after another, never two at once.
struct ReportFeed::Cursor
{
    explicit Cursor(FbConnection &c) : conn(c) {}

    FbConnection &conn;
    std::unique_ptr<FbConnection::Transaction> tra;
    std::unique_ptr<Statement> stmt;
    IMessageMetadata *meta = nullptr;
    std::vector<unsigned char> buf;
    unsigned count = 0;
    std::vector<ReportData::Column> columns;
    struct Field
    {
        unsigned type, offset, nullOffset, charset;
        int scale;
    };
    std::vector<Field> fields;
    std::vector<QVariantList> batch; // rows read and not yet handed over
    std::atomic<bool> end{false};    // the last row is read (written on the connection's thread)
    std::atomic<bool> stopped{false};

    // The statement whose rows are read once the newest ones are in (see startNewestFirst), and the key above
    // which its rows were read already.
    QString rest;
    qint64 cut = -1;

    void begin()
    {
        if (!conn.attachment())
            throw DbError(connectionLostText(QString()), DbError::Kind::ConnectionLost);
        // One snapshot: a report read in batches lists the rows as they stood when it began.
        tra = std::make_unique<FbConnection::Transaction>(conn, true, FbConnection::Transaction::Isolation::Snapshot);
    }

    void open(const QString &sql, const QVariantList &params = {})
    {
        if (conn.beforeStatement)
            conn.beforeStatement(sql);
        stmt = std::make_unique<Statement>(conn.attachment(), tra->handle(), sql, params);
        meta = stmt->openCursor();
        columns.clear();
        fields.clear();
        OwnedStatus st;
        try {
            count = meta->getCount(&st);
            for (unsigned i = 0; i < count; ++i) {
                const unsigned type = meta->getType(&st, i) & ~1u;
                const int scale = meta->getScale(&st, i);
                columns.push_back({QString::fromUtf8(meta->getAlias(&st, i)), kindOf(type, scale)});
                fields.push_back(
                    {type, meta->getOffset(&st, i), meta->getNullOffset(&st, i), meta->getCharSet(&st, i), scale});
            }
            buf.resize(meta->getMessageLength(&st));
        } catch (const FbException &e) {
            fb::rethrow(e);
        }
    }

    // Reads up to maxRows rows, or what arrives within maxMs when some rows are in.
    void fetch(int maxRows, int maxMs)
    {
        QElapsedTimer clock;
        clock.start();
        IAttachment *att = conn.attachment();
        if (!stmt && !rest.isEmpty()) {
            const QString sql = rest;
            rest.clear();
            open(sql);
        }
        if (!stmt) {
            end = true;
            return;
        }
        for (int n = 0; n < maxRows && !stopped.load(std::memory_order_relaxed); ++n) {
            if (!stmt->fetch(buf)) {
                end = true;
                release();
                return;
            }
            // The newest rows were read first: passed over here.
            if (cut >= 0 && value(att, 0).toLongLong() > cut) {
                --n;
                continue;
            }
            QVariantList row;
            row.reserve(qsizetype(count));
            for (unsigned i = 0; i < count; ++i)
                row.append(value(att, i));
            batch.push_back(std::move(row));
            if ((n & 63) == 63 && clock.elapsed() >= maxMs)
                break;
        }
    }

    // All rows of a statement at once (the newest rows, a few hundred).
    void fetchAll(const QString &sql, const QVariantList &params)
    {
        open(sql, params);
        IAttachment *att = conn.attachment();
        while (stmt->fetch(buf)) {
            QVariantList row;
            row.reserve(qsizetype(count));
            for (unsigned i = 0; i < count; ++i)
                row.append(value(att, i));
            batch.push_back(std::move(row));
        }
        stmt.reset();
    }

    // One value of the fetched row. The kinds a report is made of are read here straight from the message;
    // the rest (text in other character sets, blobs, scaled numbers) the way every other reader reads them.
    QVariant value(IAttachment *att, unsigned i) const
    {
        const Field &f = fields[i];
        const unsigned char *p = buf.data() + f.offset;
        if (*reinterpret_cast<const short *>(buf.data() + f.nullOffset) != 0)
            return QVariant();
        switch (f.type) {
        case SQL_VARYING:
            if (f.charset == 4) { // UTF8, the connection's own
                quint16 len;
                std::memcpy(&len, p, 2);
                return len ? QVariant(QString::fromUtf8(reinterpret_cast<const char *>(p + 2), len))
                           : QVariant(QString());
            }
            break;
        case SQL_LONG:
            if (f.scale >= 0) {
                qint32 n;
                std::memcpy(&n, p, 4);
                return QVariant(int(n));
            }
            break;
        case SQL_INT64:
            if (f.scale >= 0) {
                qint64 n;
                std::memcpy(&n, p, 8);
                return QVariant(n);
            }
            break;
        default:
            break;
        }
        return readValue(att, tra->handle(), meta, buf.data(), i);
    }

    void release() noexcept
    {
        stmt.reset();
        tra.reset();
    }
};

int &ReportFeed::batchRows()
{
    static int rows = 2000;
    return rows;
}

ReportFeed::ReportFeed(FbConnection &conn, std::shared_ptr<Cursor> cursor)
    : m_conn(conn), m_cursor(std::move(cursor)), m_data(std::make_shared<ReportData>(m_cursor->columns))
{
    m_data->setComplete(false);
}

std::shared_ptr<ReportFeed> ReportFeed::start(FbConnection &conn, const QString &sql, int firstRows)
{
    return begin(conn, sql, QString(), 0, firstRows);
}

std::shared_ptr<ReportFeed> ReportFeed::startNewestFirst(FbConnection &conn, const QString &sql,
                                                         const QString &newestSql, int newest)
{
    return begin(conn, sql, newestSql, newest, 0);
}

std::shared_ptr<ReportFeed> ReportFeed::begin(FbConnection &conn, const QString &sql, const QString &newestSql,
                                              int newest, int firstRows)
{
    auto cursor = std::make_shared<Cursor>(conn);
    // The statement and its first rows in one call: a refused statement ends here with the database's words.
    // A connection found lost is opened again once and the statement run again.
    conn.readRetrying([&] {
        cursor->release();
        cursor->columns.clear();
        cursor->batch.clear();
        cursor->end = false;
        cursor->cut = -1;
        cursor->rest.clear();
        try {
            cursor->begin();
            if (newestSql.isEmpty()) {
                cursor->open(sql);
                cursor->fetch(std::max(1, firstRows), 50);
            } else {
                // The newest rows through the key's index; the whole statement (which sorts all of its rows
                // before the first one comes) runs on the connection's thread meanwhile.
                const qint64 cut = std::max<qint64>(newestRequestId(conn, *cursor->tra) - newest, 0);
                cursor->fetchAll(newestSql, {cut});
                cursor->cut = cut;
                cursor->rest = sql;
            }
        } catch (...) {
            cursor->release();
            throw;
        }
    });
    std::shared_ptr<ReportFeed> feed(new ReportFeed(conn, cursor));
    feed->m_data->appendRows(std::move(cursor->batch));
    cursor->batch.clear();
    if (cursor->end)
        feed->m_data->setComplete(true);
    else
        feed->fetchMore();
    return feed;
}

ReportFeed::~ReportFeed()
{
    stop();
}

bool ReportFeed::isRunning() const
{
    return !m_data->isComplete() && m_data->failure().isEmpty() && !m_cursor->stopped.load();
}

void ReportFeed::stop()
{
    if (m_cursor->stopped.exchange(true) || m_cursor->end)
        return;
    // The statement and its transaction end where they ran, after any batch still being read.
    std::shared_ptr<Cursor> cursor = m_cursor;
    auto released = std::make_shared<std::promise<void>>();
    std::future<void> done = released->get_future();
    m_conn.post(
        [cursor, released] {
            try {
                cursor->conn.run([&] { cursor->release(); });
            } catch (...) {
                // released all the same: nothing is left to answer for
            }
            released->set_value();
        },
        nullptr, {});
    // Where the window thread makes its calls in place (tools, tests), it may close the connection next:
    // the batch still being read ends first.
    if (!databaseCallsOffUiThread())
        done.wait();
}

void ReportFeed::fetchMore()
{
    if (m_pending || m_cursor->stopped.load() || m_cursor->end)
        return;
    m_pending = true;
    std::shared_ptr<Cursor> cursor = m_cursor;
    const int rows = batchRows();
    m_conn.post(
        [cursor, rows] {
            if (cursor->stopped.load())
                return;
            cursor->conn.run([&] {
                try {
                    cursor->fetch(rows, 30);
                } catch (...) {
                    cursor->release();
                    throw;
                }
            });
        },
        this, [this](std::exception_ptr error) { arrived(error); });
}

void ReportFeed::arrived(std::exception_ptr error)
{
    m_pending = false;
    std::vector<QVariantList> rows;
    rows.swap(m_cursor->batch);
    if (error) {
        m_cursor->stopped = true;
        QString text;
        try {
            std::rethrow_exception(error);
        } catch (const DbError &e) {
            text = e.text();
        } catch (const std::exception &e) {
            text = QString::fromLocal8Bit(e.what());
        } catch (...) {
            text = connectionLostText(QString());
        }
        // The rows of a failed batch are dropped; the data stays incomplete for good, with the reason.
        m_data->setFailure(text);
        return;
    }
    if (m_cursor->stopped.load())
        return;
    const bool end = m_cursor->end;
    // The next batch is read while this one is laid out.
    if (!end)
        fetchMore();
    m_data->appendRows(std::move(rows));
    if (end)
        m_data->setComplete(true);
}

} // namespace bw
