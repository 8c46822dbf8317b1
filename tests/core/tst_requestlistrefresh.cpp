#include "base/AppState.h"
#include "base/Shell.h"
#include "data/DataModule.h"
#include "data/FbConnection.h"
#include "base/Catalogue.h"
#include "requests/RequestSearch.h"
#include "requests/RequestWorkspace.h"
#include "settings/Settings.h"
#include "support/TempDatabase.h"

#include <QProcess>
#include <QtTest>

#include <numeric>

using namespace bw;

namespace {

// What the list shows: each line's request, importance, status and text, in order, and the queue count.
struct Shown
{
    QStringList lines;
    int queued = -1;
    bool operator==(const Shown &o) const { return lines == o.lines && queued == o.queued; }
};

struct Collect final : RequestSink
{
    std::vector<RequestEntry> entries;
    int heads = 0;
    void add(RequestEntry &&e) override { entries.push_back(std::move(e)); }
    void headReady() override { ++heads; }
    void restart() override { entries.clear(); }
};

Shown shownBy(const Collect &c, int queued)
{
    Shown s;
    s.queued = queued;
    for (const RequestEntry &e : c.entries)
        s.lines << QStringLiteral("%1|%2|%3|%4")
                       .arg(e.id)
                       .arg(e.importance)
                       .arg(e.status)
                       .arg(requestWorkspace().entryText(e.id));
    return s;
}

Shown fullRebuild()
{
    Collect c;
    const int queued = requestWorkspace().rebuild(c);
    return shownBy(c, queued);
}

const char *const kTopics[] = {"Принтер", "Почта", "Printer", "Сеть", "Ёлка"};

void insertRequest(FbConnection &conn, int id)
{
    conn.execute(QStringLiteral("INSERT INTO SERVER_ALL (ID, ID_CLIENT, DATA, INTIME, TROUBLE, TROUBLE_MORE, CONTACT, "
                                "\"IMP\", \"CURRENT_STATE\", \"ADMIN\") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                 {id, QStringLiteral("PC-%1").arg(id % 17), QDateTime::currentDateTime().addSecs(-60L * (5000 - id)),
                  QStringLiteral("01.03.2024 09:%1").arg(id % 60), QString::fromUtf8(kTopics[id % 5]),
                  QStringLiteral("Уточнение %1").arg(id), QStringLiteral("Контакт %1").arg(id % 7), 1 + id % 3, id % 5,
                  id % 4 == 0 ? QVariant() : QVariant(id % 3 + 6)});
}

// Another console's changes: new requests above and inside the range read, texts, status, executor,
// importance and NULLs changed, requests deleted (the first, the last and in between); and a request filed
// by a client program in a process of its own.
void foreignMix(FbConnection &peer, const QString &database)
{
    QProcess client;
    client.start(QStringLiteral(BW_PROGRAM_DIR "/bwdb"), {QStringLiteral("file-request"), database});
    QVERIFY(client.waitForFinished(60000));
    QVERIFY2(client.exitCode() == 0, client.readAllStandardError().constData());
    for (int id : {310, 311, 312, 150}) // 150 was deleted before the first read
        insertRequest(peer, id);
    peer.execute(QStringLiteral("UPDATE SERVER_ALL SET TROUBLE = 'Сканер', \"CURRENT_STATE\" = 0 WHERE ID = 10"));
    peer.execute(QStringLiteral("UPDATE SERVER_ALL SET \"ADMIN\" = NULL, \"IMP\" = 3 WHERE ID = 11"));
    peer.execute(QStringLiteral("UPDATE SERVER_ALL SET \"CURRENT_STATE\" = 2 WHERE ID BETWEEN 40 AND 45"));
    peer.execute(QStringLiteral("UPDATE SERVER_ALL SET TROUBLE_MORE = NULL, INTIME = NULL WHERE ID = 200"));
    peer.execute(QStringLiteral("DELETE FROM SERVER_ALL WHERE ID IN (1, 77, 299)"));
}

} // namespace

class TestRequestListRefresh final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void refreshEqualsFullRebuild_data();
    void refreshEqualsFullRebuild();
    void checkFindsWhatCommitsLater();
    void tooMuchChangedFallsBackToRebuild();
    void newestArriveFirst();
    void findOverStoredBytes();

private:
    std::unique_ptr<bwtest::TempDatabase> m_db;
};

void TestRequestListRefresh::init()
{
    resetAppState();
    resetSettings();
    resetShell();
    applyBuiltinMessages();
    requestWorkspace().reset();
    m_db = std::make_unique<bwtest::TempDatabase>();
    for (int id = 1; id < 300; ++id) {
        if (id != 150)
            insertRequest(m_db->peer(), id);
    }
    m_db->connectDataModule();
    appState().CurrentUserPriv = 0;
    appState().CurrentUserId = 1;
    Settings &s = settings();
    s.CBB1 = s.CBB2 = s.CBB3 = s.CBB4 = s.CBB5 = s.CBB6 = s.CBB7 = s.CBB8 = true;
    s.CB5 = true;
}

void TestRequestListRefresh::cleanup()
{
    requestWorkspace().reset();
    dm().SQLConnection1.close();
    m_db.reset();
}

void TestRequestListRefresh::refreshEqualsFullRebuild_data()
{
    QTest::addColumn<int>("priv");
    QTest::addColumn<bool>("onlyNew");    // status filter: new requests only
    QTest::addColumn<bool>("everything"); // the whole check at once, or a save's refresh plus the check in steps
    QTest::addRow("administrator, refresh") << 0 << false << true;
    QTest::addRow("administrator, save then steps") << 0 << false << false;
    QTest::addRow("executor, new only, refresh") << 1 << true << true;
    QTest::addRow("executor, new only, save then steps") << 1 << true << false;
}

void TestRequestListRefresh::refreshEqualsFullRebuild()
{
    QFETCH(int, priv);
    QFETCH(bool, onlyNew);
    QFETCH(bool, everything);
    appState().CurrentUserPriv = priv;
    appState().CurrentUserId = 7;
    if (onlyNew)
        settings().CBB2 = settings().CBB3 = settings().CBB4 = settings().CBB5 = false;
    RequestWorkspace &ws = requestWorkspace();
    Collect first;
    ws.rebuild(first);
    QVERIFY(!first.entries.empty());

    foreignMix(m_db->peer(), m_db->path());
    // This console's own change of one request.
    dm().SQLConnection1.execute(QStringLiteral("UPDATE SERVER_ALL SET \"CURRENT_STATE\" = 0, TROUBLE = 'Свой' "
                                               "WHERE ID = 20"));

    Collect refreshed;
    int queued = 0;
    if (everything) {
        queued = ws.refresh(refreshed, {20}, RequestWorkspace::RefreshScope::Everything);
    } else {
        queued = ws.refresh(refreshed, {20});
        // Right after the save: its own change and the new requests are there already (the administrator
        // sees both).
        if (priv == 0) {
            const Shown quick = shownBy(refreshed, queued);
            QVERIFY(quick.lines.join(u'\n').contains(QStringLiteral(". Свой. ")));
            QVERIFY(std::any_of(refreshed.entries.begin(), refreshed.entries.end(),
                                [](const RequestEntry &e) { return e.id == 312; }));
        }
        ws.beginCheck();
        int steps = 0;
        while (!ws.checkStep())
            ++steps;
        refreshed = Collect();
        QCOMPARE(ws.finishCheck(refreshed), CheckOutcome::Changed);
        queued = appState().NewRequestCount;
    }
    const Shown incremental = shownBy(refreshed, queued);
    const Shown full = fullRebuild();
    QCOMPARE(incremental.lines, full.lines);
    QCOMPARE(incremental.queued, full.queued);

    // Nothing changed since: the check says so and adds nothing.
    ws.beginCheck();
    while (!ws.checkStep()) {
    }
    Collect none;
    QCOMPARE(ws.finishCheck(none), CheckOutcome::Unchanged);
    QVERIFY(none.entries.empty());
}

// A change made by a transaction that was still open when the list was read is found once it commits,
// although that transaction is older than the read.
void TestRequestListRefresh::checkFindsWhatCommitsLater()
{
    RequestWorkspace &ws = requestWorkspace();
    FbConnection &peer = m_db->peer();
    FbConnection::Transaction open(peer, false);
    peer.execute(open, QStringLiteral("UPDATE SERVER_ALL SET TROUBLE = 'Позже' WHERE ID = 5"));
    Collect first;
    ws.rebuild(first);
    QVERIFY(!ws.entryText(5).contains(QStringLiteral("Позже")));
    open.commit();

    ws.beginCheck();
    while (!ws.checkStep()) {
    }
    Collect after;
    QCOMPARE(ws.finishCheck(after), CheckOutcome::Changed);
    QVERIFY(ws.entryText(5).contains(QStringLiteral("Позже")));
    QCOMPARE(shownBy(after, appState().NewRequestCount).lines, fullRebuild().lines);
}

void TestRequestListRefresh::tooMuchChangedFallsBackToRebuild()
{
    RequestWorkspace &ws = requestWorkspace();
    m_db->peer().execute(QStringLiteral(
        "EXECUTE BLOCK AS DECLARE I INTEGER = 1000; BEGIN WHILE (I < 6200) DO BEGIN "
        "INSERT INTO SERVER_ALL (ID, TROUBLE, \"CURRENT_STATE\", \"IMP\") VALUES (:I, 'Массово', 0, 1); I = I + 1; END END"));
    Collect first;
    ws.rebuild(first);
    QCOMPARE(first.entries.size(), size_t(298 + 5200));
    // More changed requests than are worth reading one by one.
    m_db->peer().execute(QStringLiteral("UPDATE SERVER_ALL SET \"IMP\" = 2, \"CURRENT_STATE\" = 1"));
    m_db->peer().execute(QStringLiteral("DELETE FROM SERVER_ALL WHERE ID = 2"));
    ws.beginCheck();
    while (!ws.checkStep()) {
    }
    Collect none;
    QCOMPARE(ws.finishCheck(none), CheckOutcome::NeedsRebuild);

    Collect refreshed;
    const int queued = ws.refresh(refreshed, {}, RequestWorkspace::RefreshScope::Everything);
    QCOMPARE(refreshed.heads, 1); // it was a full rebuild
    QCOMPARE(queued, 0);
    QCOMPARE(shownBy(refreshed, queued).lines, fullRebuild().lines);
    QCOMPARE(refreshed.entries.size(), size_t(298 - 1 + 5200));
}

// The newest requests reach the list before the rest is read, and the list is newest first throughout.
void TestRequestListRefresh::newestArriveFirst()
{
    m_db->peer().execute(QStringLiteral(
        "EXECUTE BLOCK AS DECLARE I INTEGER = 300; BEGIN WHILE (I < 4300) DO BEGIN "
        "INSERT INTO SERVER_ALL (ID, TROUBLE, \"CURRENT_STATE\", \"IMP\") VALUES (:I, 'Новая', 0, 1); I = I + 1; END END"));
    struct HeadFirst final : RequestSink
    {
        std::vector<int> ids;
        size_t atHead = 0;
        QString newestText; // what the window paints for the newest line while the rest is read
        void add(RequestEntry &&e) override { ids.push_back(e.id); }
        void headReady() override
        {
            atHead = ids.size();
            newestText = requestWorkspace().entryText(ids.front());
        }
    } sink;
    requestWorkspace().rebuild(sink);
    QCOMPARE(sink.ids.size(), size_t(4298));
    QVERIFY(sink.atHead > 0 && sink.atHead < sink.ids.size());
    QCOMPARE(sink.ids.front(), 4299);
    QVERIFY(sink.newestText.contains(QStringLiteral("Новая")));
    QVERIFY(std::is_sorted(sink.ids.rbegin(), sink.ids.rend()));
    QVERIFY(std::adjacent_find(sink.ids.begin(), sink.ids.end()) == sink.ids.end());
}

// Find as you type compares the stored bytes through a folding table; it finds exactly what comparing the
// decoded, folded search keys finds, typing on included.
void TestRequestListRefresh::findOverStoredBytes()
{
    RequestWorkspace &ws = requestWorkspace();
    Collect all;
    ws.rebuild(all);
    auto byKeys = [&](const QString &text, const std::vector<int> &within) {
        std::vector<int> rows;
        const QString needle = searchFold(text);
        for (int i : within) {
            if (ws.entrySearchKey(all.entries[size_t(i)].id).contains(needle))
                rows.push_back(i);
        }
        return rows;
    };
    std::vector<int> every(all.entries.size());
    std::iota(every.begin(), every.end(), 0);
    for (const char *text : {"ёлка", "ЕЛКА", "Елка", "pc-1", "PRINTER", "принтер", "контакт 3", "09:1", "17", "2",
                             "уточнение 2", "нет такого", "ā", "  почта  ", "ка. у"}) {
        const QString typed = QString::fromUtf8(text);
        const std::vector<int> found = ws.matchingRows(all.entries, nullptr, typed);
        QVERIFY2(found == byKeys(typed, every), text);
        // One more character typed: only the rows found so far are looked at.
        const QString more = typed + QStringLiteral("1");
        QVERIFY2(ws.matchingRows(all.entries, &found, more) == byKeys(more, found), text);
    }
    QVERIFY(!ws.matchingRows(all.entries, nullptr, QStringLiteral("ЁЛКА")).empty());
}

QTEST_GUILESS_MAIN(TestRequestListRefresh)
#include "tst_requestlistrefresh.moc"
