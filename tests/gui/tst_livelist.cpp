// Two consoles on one database: the workspace here, and another console (or the client program, or any SQL
// client) on a connection of its own. What the other writes shows in the list without a click, keeping the
// selection, the check marks and what is typed; the shown request says when it changed under the user; each
// sees who else has a request open.
#include "base/AppState.h"
#include "base/Shell.h"
#include "base/gui/MessageDlg.h"
#include "base/Catalogue.h"
#include "data/DataModule.h"
#include "data/Schema.h"
#include "requests/LiveChanges.h"
#include "requests/RequestWorkspace.h"
#include "requests/gui/LiveWatch.h"
#include "requests/gui/RequestListModel.h"
#include "requests/gui/ZInfo.h"
#include "settings/Settings.h"
#include "support/TempDatabase.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QtTest>

using namespace bw;

namespace {

constexpr int kLiveWait = 5000; // a look every second; a loaded test machine gets some slack

struct Line
{
    int id;
    int status;
    int importance;
    bool operator==(const Line &o) const { return id == o.id && status == o.status && importance == o.importance; }
};

QList<Line> linesOf(const RequestListModel *m)
{
    QList<Line> lines;
    for (int r = 0; r < m->count(); ++r)
        lines.append({m->entry(r).id, m->entry(r).status, m->entry(r).importance});
    return lines;
}

QList<int> idsOf(const RequestListModel *m)
{
    QList<int> ids;
    for (int r = 0; r < m->count(); ++r)
        ids << m->entry(r).id;
    return ids;
}

} // namespace

class TestLiveList final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void othersChangesReachTheList();
    void changeUnderTheUserIsSaid();
    void presenceBothWays();

private:
    void write(const QString &sql, int writer = 0);
    std::unique_ptr<bwtest::TempDatabase> m_db;
    TZInfo *m_w = nullptr;
};

void TestLiveList::initTestCase()
{
    resetAppState();
    resetSettings();
    resetShell();
    applyBuiltinMessages();
    m_db = std::make_unique<bwtest::TempDatabase>();
    m_db->exec(QStringLiteral("INSERT INTO USERS (USER_ID, USER_NAME, PRIV, \"ord\") VALUES (1, 'Администратор', 0, 1)"));
    m_db->exec(QStringLiteral("INSERT INTO USERS (USER_ID, USER_NAME, PRIV, \"ord\") VALUES (7, 'Иванов И.И.', 1, 2)"));
    m_db->exec(createInboxTableSql(7));
    for (int id = 1; id <= 10; ++id) {
        m_db->exec(QStringLiteral("INSERT INTO SERVER_ALL (ID, DATA, TROUBLE, \"IMP\", \"CURRENT_STATE\", \"ADMIN\") "
                                  "VALUES (?, ?, 'Принтер', 1, 0, 0)"),
                   {id, QDateTime::currentDateTime().addSecs(-600 * (11 - id))});
    }
    m_db->connectDataModule();
    appState().CurrentUserPriv = 0;
    appState().CurrentUserId = 1;
    setDialogAutoAnswer([](const DialogInfo &) { return int(LeftButtonCode); });

    m_w = ZInfo();
    requestWorkspace().filterReset = true;
    m_w->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_w));
    QCOMPARE(m_w->listModel()->count(), 10);
    // The first console to open the workspace adds the change log.
    QTRY_VERIFY_WITH_TIMEOUT(hasLiveTables(m_db->peer()), kLiveWait);
    QVERIFY(m_w->liveWatch()->available());
}

void TestLiveList::cleanupTestCase()
{
    m_w->reject();
    QTRY_VERIFY(!m_w->liveWatch()->busy());
}

// Another writer's change, in its own transaction, named as a console names its member.
void TestLiveList::write(const QString &sql, int writer)
{
    FbConnection &peer = m_db->peer();
    peer.transact([&](FbConnection::Transaction &tra) {
        if (writer)
            peer.execute(tra, nameWriterSql(), {writer});
        peer.execute(tra, sql);
    });
}

// A request filed by the client program, one changed by another console and one deleted by an SQL client
// reach the list by themselves; the selection, the check marks and the typed comment stay; the list is then
// what a full rebuild shows.
void TestLiveList::othersChangesReachTheList()
{
    RequestListModel *m = m_w->listModel();
    m_w->selectRequest(5);
    QCOMPARE(m_w->LabelNumber->text(), QStringLiteral("N 5"));
    m->setChecked(m->rowOfId(3), true);
    QTest::keyClicks(m_w->Comment, QStringLiteral("typing"));
    QVERIFY(m_w->hasUnsavedChanges());

    write(QStringLiteral("INSERT INTO SERVER_ALL (ID, DATA, TROUBLE, \"IMP\", \"CURRENT_STATE\") "
                         "VALUES (11, CURRENT_TIMESTAMP, 'Новая', 3, 0)"));
    write(QStringLiteral("UPDATE SERVER_ALL SET \"IMP\" = 2, \"CURRENT_STATE\" = 1 WHERE ID = 4"), 7);
    write(QStringLiteral("DELETE FROM SERVER_ALL WHERE ID = 2"));

    QTRY_COMPARE_WITH_TIMEOUT(idsOf(m), (QList<int>{11, 10, 9, 8, 7, 6, 5, 4, 3, 1}), kLiveWait);
    QTRY_COMPARE_WITH_TIMEOUT(m->entry(m->rowOfId(4)).status, 1, kLiveWait);
    QCOMPARE(m->entry(m->rowOfId(4)).importance, 2);
    QCOMPARE(m->entry(m->rowOfId(11)).importance, 3);
    QCOMPARE(m_w->selectedRow(), m->rowOfId(5));
    QCOMPARE(m_w->LabelNumber->text(), QStringLiteral("N 5"));
    QCOMPARE(m_w->Comment->text().right(6), QStringLiteral("typing"));
    QCOMPARE(m->checkedIds(), QList<int>{3});
    QVERIFY(!m_w->LabelLiveChange->isVisible()); // request 5 itself did not change

    // The same as a full rebuild.
    const QList<Line> live = linesOf(m);
    m_w->RebuildRequestList();
    QCOMPARE(linesOf(m), live);
}

// The request on screen is changed by another console: a line says by whom and when, the user's typing
// stays until "Показать" (which asks first); this console's own save says nothing; a request deleted under
// the user says so.
void TestLiveList::changeUnderTheUserIsSaid()
{
    RequestListModel *m = m_w->listModel();
    QVERIFY(m_w->selectRequest(7));
    QTest::keyClicks(m_w->Comment, QStringLiteral("mine"));
    write(QStringLiteral("UPDATE SERVER_ALL SET \"CURRENT_STATE\" = 1, \"ADMIN\" = 7 WHERE ID = 7"), 7);
    QTRY_VERIFY_WITH_TIMEOUT(m_w->LabelLiveChange->isVisible(), kLiveWait);
    QVERIFY2(m_w->LabelLiveChange->text().startsWith(consoleText("LiveChanged").arg(QStringLiteral("Иванов И.И., "))),
             qPrintable(m_w->LabelLiveChange->text()));
    QVERIFY(m_w->ButtonLiveShow->isVisible());
    QCOMPARE(m_w->Comment->text().right(4), QStringLiteral("mine"));
    QCOMPARE(m_w->ComboBox1->currentIndex(), 0);

    clearShownDialogs();
    m_w->ButtonLiveShow->click();
    QCOMPARE(shownDialogs().size(), 1); // unsaved typing: asked first
    QVERIFY(!m_w->LabelLiveChange->isVisible());
    QCOMPARE(m_w->ComboBox1->currentIndex(), 1);
    QCOMPARE(m_w->ComboBox2->currentText(), QStringLiteral("Иванов И.И."));

    // This console's own save: the list follows, no line.
    m_w->ComboBox1->setCurrentIndex(0);
    m_w->BitBtn1->click();
    QTRY_COMPARE_WITH_TIMEOUT(m->entry(m->rowOfId(7)).status, 0, kLiveWait);
    QVERIFY(m_w->selectRequest(7));
    QTest::qWait(2 * LiveWatch::kIntervalMs + 200);
    QVERIFY(!m_w->LabelLiveChange->isVisible());

    // Deleted under the user: the pane stays, the line says it.
    write(QStringLiteral("DELETE FROM SERVER_ALL WHERE ID = 7"));
    QTRY_VERIFY_WITH_TIMEOUT(m_w->LabelLiveChange->isVisible(), kLiveWait);
    QVERIFY(m_w->LabelLiveChange->text().contains(consoleText("LiveDeleted")));
    QCOMPARE(m->rowOfId(7), -1);
    QCOMPARE(m_w->LabelNumber->text(), QStringLiteral("N 7"));
    m_w->ButtonLiveShow->click();
    QVERIFY(!m_w->LabelLiveChange->isVisible());
    QCOMPARE(m_w->LabelNumber->text(), QString());
}

// Each console sees who else has the request open, and whether that one is typing; leaving, closing and a
// console that ended without a word (its row not renewed) end it.
void TestLiveList::presenceBothWays()
{
    FbConnection &peer = m_db->peer();
    Presence other;
    QVERIFY(m_w->selectRequest(5));
    QTRY_COMPARE_WITH_TIMEOUT(other.others(peer, 5).size(), size_t(1), kLiveWait);
    QCOMPARE(other.others(peer, 5).front().name, QStringLiteral("Администратор"));
    QVERIFY(!other.others(peer, 5).front().editing);
    QTest::keyClicks(m_w->Comment, QStringLiteral("x"));
    QTRY_VERIFY_WITH_TIMEOUT(!other.others(peer, 5).empty() && other.others(peer, 5).front().editing, kLiveWait);

    other.set(peer, 7, QStringLiteral("Иванов И.И."), 5, true);
    QTRY_VERIFY_WITH_TIMEOUT(m_w->LabelPresence->isVisible(), kLiveWait);
    const QString hhmm = peer.select(QStringLiteral("SELECT SINCE FROM BW_PRESENCE WHERE CONSOLE = ?"), {other.consoleId()})
                             .front().front().toDateTime().toString(QStringLiteral("HH:mm"));
    QCOMPARE(m_w->LabelPresence->text(),
             consoleText("LiveEditing").arg(consoleText("LivePresence").arg(QStringLiteral("Иванов И.И."), hhmm)));
    other.leave(peer);
    QTRY_VERIFY_WITH_TIMEOUT(!m_w->LabelPresence->isVisible(), kLiveWait);

    // A console that ended without a word.
    other.set(peer, 7, QStringLiteral("Иванов И.И."), 5, false);
    QTRY_VERIFY_WITH_TIMEOUT(m_w->LabelPresence->isVisible(), kLiveWait);
    peer.execute(QStringLiteral("UPDATE BW_PRESENCE SET SEEN = DATEADD(SECOND, ?, CURRENT_TIMESTAMP) WHERE CONSOLE = ?"),
                 {-Presence::kExpireSeconds - 1, other.consoleId()});
    QTRY_VERIFY_WITH_TIMEOUT(!m_w->LabelPresence->isVisible(), kLiveWait);

    // Leaving the request, then closing the workspace, ends this console's presence.
    QVERIFY(m_w->selectRequest(4));
    QTRY_VERIFY_WITH_TIMEOUT(other.others(peer, 5).empty(), kLiveWait);
    QTRY_COMPARE_WITH_TIMEOUT(other.others(peer, 4).size(), size_t(1), kLiveWait);
    m_w->reject();
    QTRY_VERIFY_WITH_TIMEOUT(other.others(peer, 4).empty(), kLiveWait);
    m_w->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_w));
}

QTEST_MAIN(TestLiveList)
#include "tst_livelist.moc"
