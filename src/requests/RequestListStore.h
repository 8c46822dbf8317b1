#pragma once

#include "data/FbConnection.h"

#include <QByteArrayView>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <unordered_set>
#include <vector>

namespace bw {

// The columns of SERVER_ALL that the request list shows and filters on, for every request, kept between
// rebuilds in ascending ID order. Numbers are kept in place and the five short texts as the bytes the
// database stores, one arena for all rows: nothing is decoded until a line is painted or searched.
//
// A full load reads every row in one snapshot, the newest first (so that the list can show them while
// the rest arrives). The store belongs to the thread that calls it (the windows paint from it): rows are
// read on the connection's thread into values of their own, which the store takes over on its own thread
// once they are in (the newest rows first, then the whole list in one step). Afterwards single rows, newer rows or ID
// ranges can be read again: each row carries its record version (RDB$RECORD_VERSION), which changes with every
// committed change of the row, so that a range is compared with the database by reading only keys and versions.
class RequestListStore final
{
public:
    enum Text
    {
        Client,
        Intime,
        Trouble,
        More,
        Contact,
        TextCount
    };

    struct Row
    {
        qint64 when = 0;    // DATA in wall-clock milliseconds (RequestFilter::wallClock), kNoDate when NULL
        qint64 version = 0; // RDB$RECORD_VERSION
        qint32 id = 0;
        qint32 importance = 0; // NULL reads as 0, as everywhere in the list
        qint32 status = 0;
        qint32 admin = 0;
        quint32 textAt = 0; // the row's texts lie back to back in the arena from here
        std::array<quint16, TextCount> length{};
        bool clientNull = true;
    };

    RequestListStore();
    ~RequestListStore();
    RequestListStore(const RequestListStore &) = delete;
    RequestListStore &operator=(const RequestListStore &) = delete;

    // Reads every row. headReady is called on the calling thread once the newest rows (IDs above headCut())
    // are in, while the rest is read (not at all when the whole read ended first); yield every few thousand
    // rows when the read runs on the calling thread. Throws DbError; the store is empty then.
    void load(FbConnection &conn, const std::function<void()> &headReady = {},
              const std::function<void()> &yield = {});
    void clear();
    bool isLoaded() const { return m_loaded; }
    // The database the store was read from (a different one needs a full load).
    const QString &database() const { return m_database; }

    // Rows with IDs above this arrived first in the last load.
    int headCut() const { return m_headCut; }

    // Reads these requests again and every request newer than the newest held, in one read: changed
    // rows are replaced, new ones added, those no longer in the database removed.
    void reread(FbConnection &conn, const std::vector<int> &ids);
    // Reads just these requests into an empty store (on a connection of its own, away from the windows'
    // thread); merge() then takes them over.
    void readIds(FbConnection &conn, const std::vector<int> &ids);
    // Hands the rows read to another store on the same thread; the column layout stays here for the next read.
    void moveRowsTo(RequestListStore &other);
    // Takes over the rows part read for ids: changed rows replaced, new ones added, those of ids that part
    // did not find (deleted) removed.
    // False, and nothing taken, when part was read from another database or a load is under way.
    bool merge(const RequestListStore &part, const std::vector<int> &ids);
    // Compares the IDs in [from, to) with the database by key and record version; the requests that
    // differ (changed, added or deleted since they were read) are appended to differing.
    void compareRange(FbConnection &conn, qint64 from, qint64 to, std::vector<int> &differing) const;

    // The statement a load reads every row with (the list columns, single-byte texts as their bytes).
    QString selectSql(FbConnection &conn) { return QStringLiteral("SELECT %1 FROM SERVER_ALL").arg(columns(conn)); }

    const std::vector<Row> &rows() const { return m_rows; }
    // The rows read so far: while a load reads the rest, the newest rows only.
    const std::vector<Row> &readRows() const { return m_loading ? m_head : m_rows; }
    int size() const { return int(m_rows.size()); }
    // The row with this ID, null when there is none; while a load reads the rest, among the newest rows.
    const Row *find(int id) const;
    int maxId() const { return m_rows.empty() ? 0 : m_rows.back().id; }
    int minId() const { return m_rows.empty() ? 0 : m_rows.front().id; }

    // A text as stored (single-byte code pages: the stored bytes; otherwise UTF-8).
    QByteArrayView bytes(const Row &row, Text text) const;
    QString text(const Row &row, Text text) const;
    // Find as you type over the stored bytes: the folded text (searchFold) put once into each column's
    // code page, then compared with every row's bytes through a folding table, without decoding a row.
    struct Needle
    {
        QString folded;
        QByteArray number; // the folded text when it can be part of a request number
        std::array<QByteArray, TextCount> bytes;
        std::array<bool, TextCount> possible{}; // false: the column's code page cannot hold the text
    };
    Needle needle(const QString &typed) const;
    // Whether the row's number, client, contact, topic, refinement or time holds the needle (each field
    // apart, as searchKeyOf keeps them). An empty needle matches every row.
    bool matches(const Row &row, const Needle &needle) const;


private:
    struct Query;
    const Query &query(FbConnection &conn);
    QString columns(FbConnection &conn);
    // The column layout of this database (held, when it fits); on the connection's thread.
    static std::shared_ptr<const Query> layoutFor(FbConnection &conn, const std::shared_ptr<const Query> &held);
    template <typename View> static Row rowOf(const View &v, std::vector<char> &arena);
    void upsert(Row &&row);
    void takeOver(const std::vector<Row> &rows, const std::vector<char> &arena);
    const std::vector<char> &readArena() const { return m_loading ? m_headArena : m_arena; }
    // Streams the rows of these IDs (select is the statement without its condition), a batch of keys at a time.
    static void streamIds(FbConnection &conn, FbConnection::Transaction &tra, const QString &select,
                          const std::vector<int> &ids, const std::function<void(const FbConnection::RowView &)> &each);
    // Removes the held rows of the asked-for IDs that the database no longer has.
    void removeMissing(const std::vector<int> &asked, const std::unordered_set<int> &present);
    void compactArena();

    std::vector<Row> m_rows;
    std::vector<Row> m_head; // the newest rows while a load reads the rest
    std::vector<char> m_headArena; // their texts
    bool m_loading = false;
    std::vector<char> m_arena;
    qsizetype m_garbage = 0;
    bool m_loaded = false;
    int m_headCut = 0;
    QString m_database;
    std::shared_ptr<const Query> m_query;
};

} // namespace bw
