/*
 * Holds the rows of SERVER_ALL in memory in ID order, with each row's text columns packed as raw
 * bytes into one shared arena, and keeps them current. load() reads the whole table in one
 * snapshot and hands the newest kHeadSpan IDs over early; reread(), readIds() with moveRowsTo()
 * and merge(), and compareRange() then bring single rows up to date. matches() searches those
 * bytes without decoding them. The Query layout is rebuilt only when the database or the legacy
 * code page changes, and decides which columns are cast to octets and how their bytes are decoded
 * and folded. Bytes of replaced rows stay in the arena as garbage until compactArena() packs it.
 */
#include "requests/RequestListStore.h"

#include "base/UiThreadPost.h"
#include "data/Codepage.h"
#include "data/FbConnection.h"
#include "data/PreparedStatement.h"
#include "requests/RequestFilter.h"
#include "requests/RequestSearch.h"

#include <QStringDecoder>
#include <QStringList>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <unordered_set>

namespace bw {

namespace {

// Rows read between calls of the caller's yield during the long read.
constexpr int kYieldEvery = 4096;
// How many of the newest IDs the first read of a load covers: more than a screenful of lines even when
// filters hide most of them, few enough to arrive at once.
constexpr int kHeadSpan = 600;
// IDs read again by one statement.
constexpr int kRereadBatch = 100;

// Positions in the select list built by layoutFor; the text columns follow from CFirstText in the
// order of kTextColumns.
enum Column
{
    CId,
    CData,
    CImp,
    CState,
    CAdmin,
    CVersion,
    CFirstText
};

// Their order is the order of each row's text lengths and of its bytes in the arena.
const char *const kTextColumns[RequestListStore::TextCount] = {"ID_CLIENT", "INTIME", "TROUBLE", "TROUBLE_MORE",
                                                              "CONTACT"};

// Decoding every byte value once gives the whole code page; a byte that does not decode to exactly
// one UTF-16 unit becomes U+FFFD. An unknown code page name gives null, and the column is then
// left to the server's own conversion.
std::shared_ptr<std::array<char16_t, 256>> codeTable(const QByteArray &codepage)
{
    QStringDecoder decoder(codepage);
    if (!decoder.isValid())
        return nullptr;
    auto table = std::make_shared<std::array<char16_t, 256>>();
    for (int b = 0; b < 256; ++b) {
        const char byte = char(b);
        const QString c = decoder.decode(QByteArrayView(&byte, 1));
        (*table)[size_t(b)] = c.size() == 1 ? c.at(0).unicode() : char16_t(0xFFFD);
    }
    return table;
}

} // namespace

// Single-byte text reaches the store as its stored bytes (no transliteration by the server, which is most
// of the cost of reading the list) and is decoded through a table of the 256 characters of its code page.
struct RequestListStore::Query
{
    QString database;
    QByteArray legacyCodepage; // text without a character set is decoded with it
    QString columns; // the select list
    std::array<std::shared_ptr<std::array<char16_t, 256>>, TextCount> tables; // null: UTF-8 from the server
    // For each table: every byte as the byte of its folded character (itself when the code page has none).
    std::array<std::shared_ptr<std::array<uchar, 256>>, TextCount> folds;
};

namespace {

// For each byte, searchFold of its character is looked up among the code page's 256 characters,
// and the first byte holding it is taken. A byte whose folded form is several characters, or is
// missing from the code page, folds to itself. Example: if searchFold turns an upper-case letter
// into its lower-case form and both are in the code page, the upper-case byte maps to the
// lower-case byte.
std::shared_ptr<std::array<uchar, 256>> foldTable(const std::array<char16_t, 256> &table)
{
    auto fold = std::make_shared<std::array<uchar, 256>>();
    for (int b = 0; b < 256; ++b) {
        (*fold)[size_t(b)] = uchar(b);
        const QString folded = searchFold(QString(QChar(table[size_t(b)])));
        if (folded.size() != 1)
            continue;
        for (int c = 0; c < 256; ++c) {
            if (table[size_t(c)] == folded.at(0).unicode()) {
                (*fold)[size_t(b)] = uchar(c);
                break;
            }
        }
    }
    return fold;
}

} // namespace

RequestListStore::RequestListStore() = default;
RequestListStore::~RequestListStore() = default;

std::shared_ptr<const RequestListStore::Query> RequestListStore::layoutFor(FbConnection &conn,
                                                                           const std::shared_ptr<const Query> &held)
{
    // Reuses the held layout while the connection points at the same database and the legacy code
    // page is unchanged, so the system tables are read once per database.
    if (held && held->database == conn.databaseString() && held->legacyCodepage == legacyCodepage())
        return held;
    auto q = std::make_shared<Query>();
    q->database = conn.databaseString();
    q->legacyCodepage = legacyCodepage();
    // The type, character set and length of every column of SERVER_ALL, to decide how each text
    // column is read.
    const auto fields = conn.select(QStringLiteral(
        "SELECT TRIM(RF.RDB$FIELD_NAME), F.RDB$FIELD_TYPE, F.RDB$CHARACTER_SET_ID, F.RDB$FIELD_LENGTH "
        "FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
        "WHERE RF.RDB$RELATION_NAME = 'SERVER_ALL'"));
    QStringList columns{QStringLiteral("ID"),     QStringLiteral("DATA"),  QStringLiteral("\"IMP\""),
                        QStringLiteral("\"CURRENT_STATE\""), QStringLiteral("\"ADMIN\""),
                        QStringLiteral("RDB$RECORD_VERSION")};
    for (int i = 0; i < TextCount; ++i) {
        const QString name = QString::fromLatin1(kTextColumns[i]);
        QString expr = name;
        for (const QVariantList &r : fields) {
            if (r.at(0).toString() != name)
                continue;
            const int type = r.at(1).toInt(); // 37 VARCHAR, 14 CHAR
            const int charset = r.at(2).toInt();
            const int length = r.at(3).toInt();
            QByteArray codepage;
            // Only WIN1251 columns and columns without a character set get a table; other
            // character sets keep the server's conversion.
            if (charset == CsWin1251)
                codepage = "windows-1251";
            else if (charset == CsNone)
                codepage = legacyCodepage();
            // The cast keeps the declared length and makes the server send the stored bytes
            // unchanged. It is made only when a decode table exists, so every column read as
            // octets has a table to decode it.
            if ((type == 37 || type == 14) && !codepage.isEmpty() && length > 0) {
                q->tables[size_t(i)] = codeTable(codepage);
                if (q->tables[size_t(i)])
                    q->folds[size_t(i)] = foldTable(*q->tables[size_t(i)]);
                if (q->tables[size_t(i)])
                    expr = QStringLiteral("CAST(%1 AS VARCHAR(%2) CHARACTER SET OCTETS)").arg(name).arg(length);
            }
        }
        columns << expr;
    }
    q->columns = columns.join(QStringLiteral(", "));
    return q;
}

const RequestListStore::Query &RequestListStore::query(FbConnection &conn)
{
    m_query = layoutFor(conn, m_query);
    return *m_query;
}

QString RequestListStore::columns(FbConnection &conn)
{
    return query(conn).columns;
}

// Appends the row's texts to arena one after another and records where they start and how long
// each is. Lengths are capped at 0xFFFF to fit quint16, so a longer text is cut there.
template <typename View> RequestListStore::Row RequestListStore::rowOf(const View &v, std::vector<char> &arena)
{
    Row row;
    row.id = qint32(v.integer(CId));
    row.when = v.wallClockMs(CData, RequestFilter::kNoDate);
    row.importance = qint32(v.integer(CImp));
    row.status = qint32(v.integer(CState));
    row.admin = qint32(v.integer(CAdmin));
    row.version = v.integer(CVersion);
    row.clientNull = v.isNull(int(CFirstText) + int(Client));
    row.textAt = quint32(arena.size());
    for (int t = 0; t < TextCount; ++t) {
        const QByteArrayView b = v.bytes(CFirstText + t);
        const auto n = std::min<qsizetype>(b.size(), 0xFFFF);
        row.length[size_t(t)] = quint16(n);
        arena.insert(arena.end(), b.data(), b.data() + n);
    }
    return row;
}

// shrink_to_fit gives the memory back; load() swaps its vectors out before calling this, so their
// capacity is reused.
void RequestListStore::clear()
{
    m_rows.clear();
    m_rows.shrink_to_fit();
    m_head.clear();
    m_headArena.clear();
    m_loading = false;
    m_arena.clear();
    m_arena.shrink_to_fit();
    m_garbage = 0;
    m_loaded = false;
    m_headCut = 0;
    m_database.clear();
}

void RequestListStore::load(FbConnection &conn, const std::function<void()> &headReady,
                            const std::function<void()> &yield)
{
    // What is read goes into values of the read's own; the memory of the last load is used again for them
    // (a fresh allocation costs a page fault per page).
    struct Read
    {
        std::vector<Row> rows;
        std::vector<char> arena;
        std::shared_ptr<const Query> query;
        int headCut = 0;
    };
    Read read;
    // The previous vectors are swapped out before clear(), so their capacity serves this read
    // while the store itself is emptied.
    read.rows.swap(m_rows);
    read.arena.swap(m_arena);
    const size_t rowsHint = read.rows.size();
    // The hint leaves out garbage, the bytes of rows replaced since the last load, which the new
    // read does not carry.
    const size_t arenaHint = read.arena.size() - size_t(m_garbage);
    const std::shared_ptr<const Query> layout = m_query;
    clear();
    // clear() drops the layout too; it is put back so the read can reuse it.
    m_query = layout;
    m_loading = true;

    // The newest rows reach this store on its own thread while the rest is read. A hand-over that arrives
    // after the whole read (a read that ended within a moment) is dropped: the whole list is here by then.
    QThread *const owner = QThread::currentThread();
    // Shared with the posted hand-over and set false when the read ends or fails, so a hand-over
    // still queued by then does nothing.
    const auto open = std::make_shared<bool>(true);
    const auto takeHead = [this, &headReady](std::vector<Row> head, std::vector<char> arena,
                                             std::shared_ptr<const Query> query, int headCut) {
        m_head = std::move(head);
        m_headArena = std::move(arena);
        m_query = std::move(query);
        m_headCut = headCut;
        if (headReady)
            headReady();
    };
    try {
        // readRetrying may run this body again, so each run starts from empty vectors.
        conn.readRetrying([&] {
            read.rows.clear();
            read.arena.clear();
            read.query = layoutFor(conn, layout);
            const Query &q = *read.query;
            // Reserves one sixteenth more than the last load plus a margin, so a slightly larger
            // table does not reallocate. Example: 160000 rows reserve 170064.
            read.rows.reserve(rowsHint + rowsHint / 16 + 64);
            read.arena.reserve(arenaHint + arenaHint / 16 + 4096);
            // One snapshot for both reads: the newest rows and the rest agree with each other.
            FbConnection::Transaction tra(conn, true, FbConnection::Transaction::Isolation::Snapshot);

            // Rows above headCut form the head. Example: newest ID 10500 gives headCut 9900, and
            // the head holds IDs 9901..10500; with 600 IDs or fewer the cut is 0 and the head is
            // the whole table.
            read.headCut = int(std::max<qint64>(newestRequestId(conn, tra) - kHeadSpan, 0));

            const QString select = QStringLiteral("SELECT %1 FROM SERVER_ALL").arg(q.columns);
            std::vector<Row> head;
            std::vector<char> headArena;
            conn.stream(tra, select + QStringLiteral(" WHERE ID > ?"), {read.headCut},
                        [&](const FbConnection::RowView &v) { head.push_back(rowOf(v, headArena)); });
            const auto byId = [](const Row &a, const Row &b) { return a.id < b.id; };
            std::sort(head.begin(), head.end(), byId);
            // On the owner thread the head is taken at once; it is passed as copies, because head
            // and headArena are used again below.
            if (QThread::currentThread() == owner) {
                takeHead(head, headArena, read.query, read.headCut);
            } else {
                // Only the windows' thread hands its reads over to a connection's thread.
                postToUiThread([takeHead, open, head, headArena, query = read.query, headCut = read.headCut]() mutable {
                    if (*open)
                        takeHead(std::move(head), std::move(headArena), std::move(query), headCut);
                });
            }

            // The rest in the table's own order, the fastest read: the whole table without a condition for
            // the server to weigh on every row; the newest rows, read above, are passed over here.
            int sinceYield = 0;
            const bool yieldHere = yield && QThread::currentThread() == owner;
            conn.stream(tra, select, {}, [&](const FbConnection::RowView &v) {
                // IDs above headCut came with the head query and are skipped, so no row is read
                // twice.
                if (v.integer(CId) > read.headCut)
                    return;
                read.rows.push_back(rowOf(v, read.arena));
                if (yieldHere && ++sinceYield == kYieldEvery) {
                    sinceYield = 0;
                    yield();
                }
            });
            tra.commit();
            // Rows mostly arrive in ID order already.
            if (!std::is_sorted(read.rows.begin(), read.rows.end(), byId))
                std::sort(read.rows.begin(), read.rows.end(), byId);
            // The head rows go after the rest because all their IDs are higher. Their text offsets
            // are moved by the arena's size before the head's bytes are appended, so the rows stay
            // sorted and their offsets stay valid.
            for (Row r : head) {
                r.textAt += quint32(read.arena.size());
                read.rows.push_back(r);
            }
            read.arena.insert(read.arena.end(), headArena.begin(), headArena.end());
        });
    } catch (...) {
        *open = false;
        // A failed read leaves the store empty and not loaded, and the error goes on to the
        // caller.
        clear();
        throw;
    }
    *open = false;
    // The whole list, taken over in one step.
    m_rows.swap(read.rows);
    m_arena.swap(read.arena);
    m_query = read.query;
    m_headCut = read.headCut;
    m_head.clear();
    m_head.shrink_to_fit();
    m_headArena.clear();
    m_headArena.shrink_to_fit();
    m_loading = false;
    m_database = conn.databaseString();
    // Room for what others add while the list is open: their rows are taken over without moving every row.
    m_rows.reserve(m_rows.size() + 1024);
    m_arena.reserve(m_arena.size() + 256 * 1024);
    m_loaded = true;
}

const RequestListStore::Row *RequestListStore::find(int id) const
{
    // While a load runs only the head can be found; m_rows stays empty until the whole read is
    // taken over.
    const std::vector<Row> &rows = m_loading ? m_head : m_rows;
    const auto it =
        std::lower_bound(rows.begin(), rows.end(), id, [](const Row &r, int key) { return r.id < key; });
    return it != rows.end() && it->id == id ? &*it : nullptr;
}

QByteArrayView RequestListStore::bytes(const Row &row, Text text) const
{
    // A row's texts lie back to back from textAt, so a text starts at textAt plus the lengths of
    // the texts before it.
    quint32 at = row.textAt;
    for (int t = 0; t < text; ++t)
        at += row.length[size_t(t)];
    return QByteArrayView(readArena().data() + at, row.length[size_t(text)]);
}

QString RequestListStore::text(const Row &row, Text text) const
{
    const QByteArrayView b = bytes(row, text);
    // Without a table the bytes are taken as UTF-8; with one, each byte becomes one character, so
    // the string has as many characters as there are bytes.
    const auto *table = m_query ? m_query->tables[size_t(text)].get() : nullptr;
    if (!table)
        return QString::fromUtf8(b);
    QString s(b.size(), Qt::Uninitialized);
    QChar *out = s.data();
    for (const char c : b)
        *out++ = QChar((*table)[uchar(c)]);
    return s;
}

// Prepares a typed search once for many matches() calls: the folded text, that text as digits when
// it holds only ASCII digits, and for each byte-coded column the folded text as bytes of its code
// page.
RequestListStore::Needle RequestListStore::needle(const QString &typed) const
{
    Needle n;
    n.folded = searchFold(typed);
    bool digits = !n.folded.isEmpty();
    for (QChar c : n.folded)
        digits = digits && c.isDigit() && c.unicode() < 128;
    if (digits)
        n.number = n.folded.toLatin1();
    for (int t = 0; t < TextCount; ++t) {
        const auto *table = m_query ? m_query->tables[size_t(t)].get() : nullptr;
        const auto *fold = m_query ? m_query->folds[size_t(t)].get() : nullptr;
        n.possible[size_t(t)] = true;
        if (!table || !fold)
            continue; // compared as decoded text
        QByteArray &bytes = n.bytes[size_t(t)];
        for (QChar c : n.folded) {
            int found = -1;
            // Only a byte that is its own fold is taken, so the needle has the same folded form as
            // the folded text. A character with no such byte means the column cannot match, and
            // matches() passes it over.
            for (int b = 0; b < 256 && found < 0; ++b) {
                if ((*table)[size_t(b)] == c.unicode() && (*fold)[size_t(b)] == b)
                    found = b;
            }
            if (found < 0) {
                n.possible[size_t(t)] = false;
                break;
            }
            bytes.append(char(found));
        }
    }
    return n;
}

bool RequestListStore::matches(const Row &row, const Needle &n) const
{
    if (n.folded.isEmpty())
        return true;
    // A digits-only search is also tried against the decimal ID. Example: typing 42 finds request
    // 1423.
    if (!n.number.isEmpty()) {
        char digits[16];
        char *end = digits + sizeof digits;
        char *p = end;
        qint64 v = row.id;
        const bool negative = v < 0;
        v = negative ? -v : v;
        // Digits are written backwards from the end of the buffer; 16 places hold any int's
        // digits.
        do {
            *--p = char('0' + v % 10);
            v /= 10;
        } while (v);
        if (QByteArrayView(p, end - p).contains(QByteArrayView(n.number)))
            return true;
    }
    quint32 at = row.textAt;
    const char *const arena = readArena().data();
    for (int t = 0; t < TextCount; ++t) {
        const quint16 len = row.length[size_t(t)];
        const char *text = arena + at;
        at += len;
        if (!n.possible[size_t(t)])
            continue;
        const auto *fold = m_query ? m_query->folds[size_t(t)].get() : nullptr;
        // A column without a fold table is decoded and folded whole for every row.
        if (!fold) {
            if (searchFold(QString::fromUtf8(text, len)).contains(n.folded))
                return true;
            continue;
        }
        const QByteArray &needle = n.bytes[size_t(t)];
        const qsizetype m = needle.size();
        if (m > len)
            continue;
        const auto *h = reinterpret_cast<const uchar *>(text);
        const auto *nd = reinterpret_cast<const uchar *>(needle.constData());
        const auto &f = *fold;
        // Compares the folded text with the needle, which is folded already, byte by byte at each
        // start position; no decoding happens on this path.
        for (qsizetype i = 0; i + m <= len; ++i) {
            if (f[h[i]] != nd[0])
                continue;
            qsizetype j = 1;
            while (j < m && f[h[i + j]] == nd[j])
                ++j;
            if (j == m)
                return true;
        }
    }
    return false;
}

// Binary search keeps m_rows sorted by ID. A replaced row's old bytes stay in the arena and are
// counted as garbage.
void RequestListStore::upsert(Row &&row)
{
    const auto it = std::lower_bound(m_rows.begin(), m_rows.end(), row.id,
                                     [](const Row &r, int key) { return r.id < key; });
    if (it != m_rows.end() && it->id == row.id) {
        for (quint16 n : it->length)
            m_garbage += n;
        *it = row;
    } else {
        m_rows.insert(it, row);
    }
}

void RequestListStore::streamIds(FbConnection &conn, FbConnection::Transaction &tra, const QString &select,
                                 const std::vector<int> &ids, const std::function<void(const FbConnection::RowView &)> &each)
{
    // IDs go into IN lists of at most kRereadBatch parameters per statement. Example: 250 IDs take
    // three statements of 100, 100 and 50.
    for (size_t at = 0; at < ids.size(); at += kRereadBatch) {
        const size_t n = std::min<size_t>(kRereadBatch, ids.size() - at);
        QVariantList params;
        QStringList marks;
        for (size_t i = 0; i < n; ++i) {
            params << ids[at + i];
            marks << QStringLiteral("?");
        }
        conn.stream(tra, select + QStringLiteral(" WHERE ID IN (%1)").arg(marks.join(u',')), params, each);
    }
}

// Rows asked for but not returned are removed, and their bytes counted as garbage.
void RequestListStore::removeMissing(const std::vector<int> &asked, const std::unordered_set<int> &present)
{
    std::unordered_set<int> gone;
    for (int id : asked) {
        if (!present.count(id))
            gone.insert(id);
    }
    if (gone.empty())
        return;
    const auto end = std::remove_if(m_rows.begin(), m_rows.end(), [&](const Row &r) {
        if (!gone.count(r.id))
            return false;
        for (quint16 len : r.length)
            m_garbage += len;
        return true;
    });
    m_rows.erase(end, m_rows.end());
}

void RequestListStore::reread(FbConnection &conn, const std::vector<int> &ids)
{
    std::vector<int> wanted(ids);
    std::sort(wanted.begin(), wanted.end());
    wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
    // Read on the connection's thread into rows of the read's own; taken over here.
    const int newestHeld = maxId();
    const std::shared_ptr<const Query> held = m_query;
    std::vector<Row> found;
    std::vector<char> arena;
    std::shared_ptr<const Query> layout;
    conn.readRetrying([&] {
        found.clear();
        arena.clear();
        layout = layoutFor(conn, held);
        const QString select = QStringLiteral("SELECT %1 FROM SERVER_ALL").arg(layout->columns);
        FbConnection::Transaction tra(conn, true, FbConnection::Transaction::Isolation::Snapshot);
        streamIds(conn, tra, select, wanted, [&](const FbConnection::RowView &v) { found.push_back(rowOf(v, arena)); });
        conn.stream(tra, select + QStringLiteral(" WHERE ID > ?"), {newestHeld},
                    [&](const FbConnection::RowView &v) { found.push_back(rowOf(v, arena)); });
        tra.commit();
    });
    m_query = layout;
    // Asked for and not found: deleted meanwhile.
    std::unordered_set<int> present;
    for (const Row &r : found)
        present.insert(r.id);
    removeMissing(wanted, present);
    std::sort(found.begin(), found.end(), [](const Row &a, const Row &b) { return a.id < b.id; });
    takeOver(found, arena);
    // Compaction runs only when garbage exceeds half the arena and also 1 MiB, so a few edits
    // never cost a full copy.
    if (m_garbage > qsizetype(m_arena.size() / 2) && m_garbage > (1 << 20))
        compactArena();
}

// Copies each row's texts from the source arena to the end of this store's arena, points the row
// at the copy and upserts it.
void RequestListStore::takeOver(const std::vector<Row> &rows, const std::vector<char> &arena)
{
    for (const Row &r : rows) {
        Row copy = r;
        copy.textAt = quint32(m_arena.size());
        quint32 length = 0;
        for (quint16 n : r.length)
            length += n;
        m_arena.insert(m_arena.end(), arena.begin() + r.textAt, arena.begin() + r.textAt + length);
        upsert(std::move(copy));
    }
}

// Fills this store with just the given IDs, to be handed to another store through moveRowsTo() and
// merge().
void RequestListStore::readIds(FbConnection &conn, const std::vector<int> &ids)
{
    clear();
    std::vector<int> wanted(ids);
    std::sort(wanted.begin(), wanted.end());
    wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
    // A store of its own, on the thread of the connection that reads it (the live look's).
    conn.readRetrying([&] {
        m_rows.clear();
        m_arena.clear();
        const Query &q = query(conn);
        const QString select = QStringLiteral("SELECT %1 FROM SERVER_ALL").arg(q.columns);
        FbConnection::Transaction tra(conn, true, FbConnection::Transaction::Isolation::Snapshot);
        streamIds(conn, tra, select, wanted,
                  [&](const FbConnection::RowView &v) { m_rows.push_back(rowOf(v, m_arena)); });
        tra.commit();
    });
    std::sort(m_rows.begin(), m_rows.end(), [](const Row &a, const Row &b) { return a.id < b.id; });
    m_database = conn.databaseString();
}

// The other store takes the rows, arena and layout without copying them, and this one is left
// empty.
void RequestListStore::moveRowsTo(RequestListStore &other)
{
    other.clear();
    other.m_rows.swap(m_rows);
    other.m_arena.swap(m_arena);
    other.m_query = m_query;
    other.m_database = m_database;
    other.m_loaded = true;
    m_rows.clear();
    m_arena.clear();
}

bool RequestListStore::merge(const RequestListStore &part, const std::vector<int> &ids)
{
    // Refused while the target is loading or when the rows come from another database; the caller
    // learns it from false.
    if (part.m_database != m_database || m_loading)
        return false;
    std::unordered_set<int> present;
    for (const Row &r : part.m_rows)
        present.insert(r.id);
    takeOver(part.m_rows, part.m_arena);
    removeMissing(ids, present);
    if (m_garbage > qsizetype(m_arena.size() / 2) && m_garbage > (1 << 20))
        compactArena();
    return true;
}

// Walks two ID-sorted lists over [from, to), this store's rows and the database's IDs with record
// versions, and collects each ID found on one side only or with a different version. Example: held
// 1, 2, 4 (version 7) against database 2, 3, 4 (version 8) gives 1 (deleted), 3 (added) and 4
// (changed).
void RequestListStore::compareRange(FbConnection &conn, qint64 from, qint64 to, std::vector<int> &differing) const
{
    std::vector<std::pair<int, qint64>> db;
    conn.readRetrying([&] {
        db.clear();
        FbConnection::Transaction tra(conn, true);
        conn.stream(tra, QStringLiteral("SELECT ID, RDB$RECORD_VERSION FROM SERVER_ALL WHERE ID >= ? AND ID < ?"),
                    {from, to}, [&](const FbConnection::RowView &v) {
                        db.emplace_back(int(v.integer(0)), v.integer(1));
                    });
        tra.commit();
    });
    std::sort(db.begin(), db.end());
    auto mine = std::lower_bound(m_rows.begin(), m_rows.end(), from, [](const Row &r, qint64 k) { return r.id < k; });
    const auto mineEnd =
        std::lower_bound(mine, m_rows.end(), to, [](const Row &r, qint64 k) { return r.id < k; });
    auto theirs = db.begin();
    while (mine != mineEnd || theirs != db.end()) {
        if (theirs == db.end() || (mine != mineEnd && mine->id < theirs->first)) {
            differing.push_back(mine->id); // deleted
            ++mine;
        } else if (mine == mineEnd || theirs->first < mine->id) {
            differing.push_back(theirs->first); // added
            ++theirs;
        } else {
            if (mine->version != theirs->second)
                differing.push_back(mine->id);
            ++mine;
            ++theirs;
        }
    }
}

// Copies the bytes of the rows still held, in row order, into a new arena and points each row at
// its new place, which drops all garbage.
void RequestListStore::compactArena()
{
    std::vector<char> arena;
    arena.reserve(m_arena.size() - size_t(m_garbage) + 4096);
    for (Row &r : m_rows) {
        quint32 n = 0;
        for (quint16 len : r.length)
            n += len;
        const quint32 at = quint32(arena.size());
        arena.insert(arena.end(), m_arena.begin() + r.textAt, m_arena.begin() + r.textAt + n);
        r.textAt = at;
    }
    m_arena.swap(arena);
    m_garbage = 0;
}

} // namespace bw
