#pragma once

#include "print/ReportEngine.h"

#include <QObject>
#include <QString>

#include <memory>

namespace bw {

class FbConnection;

// The rows of a report statement arriving while the report is shown. start() runs the statement and reads
// its first rows before it returns (a statement the database refuses throws DbError there, before anything
// is shown); the rest is read on the connection's own thread in batches and appended to data() on this
// object's thread, so that the report's first page is laid out while the last rows are still on their way.
// data() is complete once the last row is in; a read that fails on the way leaves it incomplete with the
// database's text in failure(), and nothing after the failure is appended.
class ReportFeed final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ReportFeed)

public:
    static std::shared_ptr<ReportFeed> start(FbConnection &conn, const QString &sql, int firstRows = 400);
    // The same for a statement that lists requests newest first (its first column SERVER_ALL.ID, in
    // descending order), given with newestSql: the same statement for the requests above an ID (its one
    // parameter). The newest requests (about `newest` IDs) are read through the primary key before it returns;
    // the whole statement, which sorts every row before its first one comes, runs meanwhile on the
    // connection's thread and its rows above that ID are passed over. Both read one snapshot, so together
    // they are exactly the statement's rows in its order.
    static std::shared_ptr<ReportFeed> startNewestFirst(FbConnection &conn, const QString &sql,
                                                        const QString &newestSql, int newest = 300);
    ~ReportFeed() override;

    const std::shared_ptr<ReportData> &data() const { return m_data; }
    bool isRunning() const;
    // Stops reading: what arrived so far stays, the data stays incomplete (unless it already was complete).
    void stop();

    // Rows read per batch on the connection's thread (tests make it small to watch a report grow).
    static int &batchRows();

private:
    struct Cursor;
    ReportFeed(FbConnection &conn, std::shared_ptr<Cursor> cursor);
    static std::shared_ptr<ReportFeed> begin(FbConnection &conn, const QString &sql, const QString &newestSql,
                                             int newest, int firstRows);
    void fetchMore();
    void arrived(std::exception_ptr error);

    FbConnection &m_conn;
    std::shared_ptr<Cursor> m_cursor;
    std::shared_ptr<ReportData> m_data;
    bool m_pending = false;
};

} // namespace bw
