#include "base/AppState.h"
#include "base/Shell.h"
#include "base/gui/MessageDlg.h"
#include "data/DataModule.h"
#include "data/Schema.h"
#include "base/Catalogue.h"
#include "requests/RequestWorkspace.h"
#include "requests/gui/LiveWatch.h"
#include "requests/gui/MemoShow.h"
#include "requests/gui/RequestListModel.h"
#include "requests/gui/ZInfo.h"
#include "settings/Settings.h"
#include "support/TempDatabase.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <QtTest>

using namespace bw;

class TestWorkspace final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void openSelectAndSave();
    void saveThenOthersChangesFollow();
    void deleteAsksFirst();
    void observerCommandsDisabled();
    void changedFilterMarksRefresh();
    void keyboard();
    void reopeningKeepsTheList();

private:
    std::unique_ptr<bwtest::TempDatabase> m_db;
};

void TestWorkspace::initTestCase()
{
    resetAppState();
    resetSettings();
    resetShell();
    applyBuiltinMessages();
    m_db = std::make_unique<bwtest::TempDatabase>();
    m_db->exec(QStringLiteral("INSERT INTO USERS (USER_ID, USER_NAME, PRIV, \"ord\") VALUES (1, 'Администратор', 0, 1)"));
    m_db->exec(QStringLiteral("INSERT INTO USERS (USER_ID, USER_NAME, PRIV, \"ord\") VALUES (7, 'Иванов И.И.', 1, 2)"));
    m_db->exec(createInboxTableSql(7));
    m_db->exec(QStringLiteral("INSERT INTO GROUPS (GROUP_ID, GROUP_NAME, \"ord\") VALUES (1, 'Бухгалтерия', 1)"));
    const QStringList topics = {QStringLiteral("Принтер"), QStringLiteral("Почта"), QStringLiteral("1С"),
                                QStringLiteral("Интернет"), QStringLiteral("Монитор")};
    for (int id = 1; id <= 40; ++id) {
        m_db->exec(QStringLiteral("INSERT INTO SERVER_ALL (ID, DATA, INTIME, CLIENT_GROUP, TROUBLE, TROUBLE_MORE, "
                                  "TROUBLE_WHEN, TROUBLE_MAX, CONTACT, \"IMP\", THISCOMP, OS, PROC, MEMORY, IPADR, "
                                  "\"CURRENT_STATE\", \"ADMIN\", CURRENT_INFO) VALUES (?, ?, ?, 1, ?, ?, "
                                  "'Сегодня утром', ?, 'Смирнова А.П., тел. 214', ?, TRUE, 'Windows 10 Pro', "
                                  "'Intel Core i5-8400', '8 GB', '127.0.1.' || ?, ?, ?, ?)"),
                   {id, QDateTime::currentDateTime().addSecs(-3600 * (41 - id)),
                    QDateTime::currentDateTime().addSecs(-3600 * (41 - id)).toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")),
                    topics[id % 5], QStringLiteral("Не работает после обновления"),
                    QStringLiteral("Подробно: после установки обновлений программа перестала запускаться, "
                                   "появляется сообщение об ошибке.\r\nПросьба помочь срочно."),
                    1 + id % 3, id, id % 2, id % 2 ? 7 : 0, id % 4 == 0 ? QVariant(QStringLiteral("Проверено")) : QVariant()});
    }
    m_db->connectDataModule();
    appState().CurrentUserPriv = 0;
    appState().CurrentUserId = 1;
    setDialogAutoAnswer([](const DialogInfo &) { return 1; });
}

void TestWorkspace::openSelectAndSave()
{
    QString hint;
    shell().setTrayHint = [&hint](const QString &t) { hint = t; };
    TZInfo *w = ZInfo();
    requestWorkspace().filterReset = true;
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    // Statuses 0 and 1 of all importances: all 40, newest first.
    QCOMPARE(w->listModel()->count(), 40);
    QCOMPARE(w->listModel()->entry(0).id, 40);
    QCOMPARE(hint, msg(43) + QStringLiteral(" 20"));
    QVERIFY(!w->BitBtn1->isEnabled());
    QCOMPARE(w->ComboBox2->count(), 2);

    // A mouse click on the line, as a user selects it (the view makes it current before selecting).
    const QRect line = w->list()->visualRect(w->listModel()->index(2));
    QTest::mouseClick(w->list()->viewport(), Qt::LeftButton, {}, line.center());
    QCOMPARE(w->LabelNumber->text(), QStringLiteral("N 38"));

    w->selectRow(1); // request 39: status 1, executor 7
    QCOMPARE(w->LabelNumber->text(), QStringLiteral("N 39"));
    QCOMPARE(w->Edit2->text(), QStringLiteral("Монитор"));
    QCOMPARE(w->EditGroup->text(), QStringLiteral("Бухгалтерия"));
    QCOMPARE(w->ComboBox1->currentIndex(), 1);
    QCOMPARE(w->ComboBox2->currentText(), QStringLiteral("Иванов И.И."));
    QVERIFY(w->Edit5->text().endsWith(QStringLiteral("...")));
    QVERIFY(w->BitBtn1->isEnabled());

    const QString dir = qEnvironmentVariable("BW_SCREENSHOTS");
    if (!dir.isEmpty()) {
        w->resize(1180, 800);
        QTest::qWait(50);
        w->grab().save(dir + QStringLiteral("/workspace.png"));
        QTimer::singleShot(200, [dir] {
            memoShow()->grab().save(dir + QStringLiteral("/textwindow.png"));
            memoShow()->accept();
        });
        w->SpeedButton6->click();
    }

    // Solve it: the list no longer shows solved requests, so the pane is left empty.
    w->ComboBox1->setCurrentIndex(2);
    w->BitBtn1->click();
    QCOMPARE(m_db->peer().select(QStringLiteral("SELECT \"CURRENT_STATE\" FROM SERVER_ALL WHERE ID = 39")).front().at(0).toInt(), 2);
    QCOMPARE(w->listModel()->count(), 39);
    QCOMPARE(w->listModel()->rowOfId(39), -1);
    QVERIFY(w->LabelNumber->text().isEmpty());

    // Saving a request that stays listed selects it again.
    w->selectRow(w->listModel()->rowOfId(38));
    w->ComboBox1->setCurrentIndex(1);
    w->BitBtn1->click();
    QCOMPARE(w->LabelNumber->text(), QStringLiteral("N 38"));
    QCOMPARE(w->selectedRow(), w->listModel()->rowOfId(38));
    w->close();
    QCOMPARE(workspaceOpenMode(), 0);
}

namespace {

QStringList listLines(TZInfo *w)
{
    QStringList lines;
    for (int row = 0; row < w->listModel()->count(); ++row)
        lines << QStringLiteral("%1 %2").arg(w->listModel()->entry(row).id).arg(
                     w->listModel()->data(w->listModel()->index(row), Qt::DisplayRole).toString());
    return lines;
}

} // namespace

// A save shows its own change and newer requests at once; what other consoles changed follows in small steps
// while the user goes on working: the selected request and what is typed into its pane stay.
// After a save the list shows what others changed meanwhile (a new request at once, a deletion and a change
// as they come), and the pane keeps the request being typed on: through the live look while it runs (no
// whole check of the list then), or, without it, through the check in steps that follows the save.
void TestWorkspace::saveThenOthersChangesFollow()
{
    shell().setTrayHint = nullptr; // the first test's hook points at its own local
    TZInfo *w = ZInfo();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    LiveWatch *live = w->liveWatch();
    FbConnection &other = m_db->peer();
    const struct
    {
        bool live;
        int added, deleted, changed, saved, typedOn;
        QString topic;
    } rounds[] = {{true, 41, 37, 36, 38, 35, QStringLiteral("Сканер")},
                  {false, 43, 28, 27, 26, 25, QStringLiteral("Проектор")}};
    for (const auto &r : rounds) {
        if (r.live) {
            QTRY_VERIFY_WITH_TIMEOUT(live->covering(), 20000);
        } else {
            QTRY_VERIFY(!live->busy());
            live->stop();
        }
        other.execute(QStringLiteral("INSERT INTO SERVER_ALL (ID, DATA, TROUBLE, TROUBLE_MORE, \"IMP\", \"CURRENT_STATE\") "
                                     "VALUES (?, CURRENT_TIMESTAMP, 'Сеть', 'Нет доступа', 1, 0)"),
                      {r.added});
        other.execute(QStringLiteral("DELETE FROM SERVER_ALL WHERE ID = ?"), {r.deleted});
        other.execute(QStringLiteral("UPDATE SERVER_ALL SET TROUBLE = ? WHERE ID = ?"), {r.topic, r.changed});

        w->selectRow(w->listModel()->rowOfId(r.saved));
        w->ComboBox1->setCurrentIndex(0);
        w->ComboBox2->setCurrentIndex(1);
        w->BitBtn1->click();
        QCOMPARE(w->listModel()->entry(0).id, r.added);
        QCOMPARE(w->listModel()->entry(w->selectedRow()).id, r.saved);
        QCOMPARE(w->listModel()->entry(w->selectedRow()).status, 0);
        QCOMPARE(w->checkRunning(), !r.live);

        w->selectRow(w->listModel()->rowOfId(r.typedOn));
        w->Comment->setText(QStringLiteral("черновик"));
        QTRY_VERIFY_WITH_TIMEOUT(!w->checkRunning(), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(w->listModel()->rowOfId(r.deleted), -1, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(w->listModel()
                        ->data(w->listModel()->index(w->listModel()->rowOfId(r.changed)), Qt::DisplayRole)
                        .toString()
                        .contains(r.topic),
                                 20000);
        QCOMPARE(w->LabelNumber->text(), QStringLiteral("N %1").arg(r.typedOn));
        QCOMPARE(w->listModel()->entry(w->selectedRow()).id, r.typedOn);
        QCOMPARE(w->Comment->text(), QStringLiteral("черновик"));

        // The same as a full rebuild shows.
        const QStringList afterCheck = listLines(w);
        w->RebuildRequestList();
        QCOMPARE(afterCheck, listLines(w));
    }
    w->close();
}

// "Удалить" names how many checked requests go for good and deletes nothing unless the user says so; the
// question's default button keeps them.
void TestWorkspace::deleteAsksFirst()
{
    TZInfo *w = ZInfo();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    const auto count = [this] {
        return m_db->peer().select(QStringLiteral("SELECT COUNT(*) FROM SERVER_ALL")).front().at(0).toInt();
    };
    const int before = count();
    w->listModel()->setChecked(w->listModel()->rowOfId(34), true);
    w->listModel()->setChecked(w->listModel()->rowOfId(33), true);

    for (const int answer : {2, -1}) { // "Не удалять"; the window closed by the window system
        clearShownDialogs();
        setDialogAutoAnswer([answer](const DialogInfo &) { return answer; });
        w->BitBtn2->click();
        QCOMPARE(shownDialogs().size(), 1);
        QCOMPARE(shownDialogs().front().message, consoleText("DeleteAsk").arg(2));
        QCOMPARE(shownDialogs().front().focusMode, 1);
        QCOMPARE(count(), before);
        QVERIFY(w->listModel()->rowOfId(34) >= 0);
    }

    setDialogAutoAnswer([](const DialogInfo &) { return 3; }); // "Удалить"
    w->BitBtn2->click();
    QCOMPARE(count(), before - 2);
    QCOMPARE(w->listModel()->rowOfId(34), -1);
    QCOMPARE(w->listModel()->rowOfId(33), -1);

    // Nothing checked: nothing to ask.
    clearShownDialogs();
    w->BitBtn2->click();
    QVERIFY(shownDialogs().isEmpty());
    setDialogAutoAnswer([](const DialogInfo &) { return 1; });
    w->close();
}

// An observer sees the commands he may not use disabled, not buttons that do nothing.
void TestWorkspace::observerCommandsDisabled()
{
    workspaceHooks().openTasks = [] {};
    workspaceHooks().openMessage = [] {};
    workspaceHooks().openStatistics = [] {};
    TZInfo *w = ZInfo();
    for (const int priv : {0, 2}) {
        appState().CurrentUserPriv = priv;
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        for (QToolButton *b : {w->ToolButton2, w->ToolButton4, w->ToolButton11})
            QVERIFY2(b->isEnabled() == (priv != 2), qPrintable(b->objectName()));
        QCOMPARE(w->BitBtn2->isEnabled(), priv == 0);
        w->close();
    }
    appState().CurrentUserPriv = 0;
    workspaceHooks() = WorkspaceHooks();
}

// The list follows the filter boxes on "Обновить": until then the button is marked, so that a changed filter
// does not look like one that does nothing.
void TestWorkspace::changedFilterMarksRefresh()
{
    TZInfo *w = ZInfo();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    const auto marked = [w] { return w->BitBtn3->property("filterPending").toBool() && w->BitBtn3->font().bold(); };
    QVERIFY(!marked());
    const int before = w->listModel()->count();
    w->filterBox[2]->click(); // solved requests too
    QVERIFY(marked());
    QCOMPARE(w->BitBtn3->toolTip(), consoleText("FilterPending"));
    QCOMPARE(w->listModel()->count(), before);
    w->filterBox[2]->click(); // back as listed
    QVERIFY(!marked());
    w->filterBox[2]->click();
    w->BitBtn3->click();
    QVERIFY(!marked());
    QVERIFY(w->listModel()->count() > before);
    w->filterBox[2]->click();
    w->BitBtn3->click();
    w->close();
}

// By keyboard: Tab follows reading order from the list to "Сохранить"; Ctrl+S saves, F5 reads the list
// again, Delete in the list deletes the checked requests (asking first); Esc with a typed comment asks first.
void TestWorkspace::keyboard()
{
    TZInfo *w = ZInfo();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    w->activateWindow();
    w->selectRow(w->listModel()->rowOfId(31));
    w->list()->setFocus();
    QStringList order;
    for (int i = 0; i < 8; ++i) {
        order << QApplication::focusWidget()->objectName();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    // Request 31 is of importance 2: its one importance button ("image3") changes it.
    QCOMPARE(order, (QStringList{"CheckListBox1", "image3", "ComboBox1", "ComboBox2", "Memo1", "BitBtn1", "BitBtn3",
                                 "BitBtn2"}));

    // Ctrl+S saves what was typed.
    w->Comment->setFocus();
    QTest::keyClicks(w->Comment, QStringLiteral(" checked"));
    QVERIFY(w->hasUnsavedChanges());
    clearShownDialogs();
    QTest::keyClick(w->Comment, Qt::Key_S, Qt::ControlModifier);
    QVERIFY(m_db->peer()
                .select(QStringLiteral("SELECT CURRENT_INFO FROM SERVER_ALL WHERE ID = 31"))
                .front()
                .at(0)
                .toString()
                .endsWith(QStringLiteral(" checked")));
    QVERIFY(!w->hasUnsavedChanges());

    // Delete in the list asks (answered "Не удалять" here); in a text field it is the text's.
    w->selectRow(w->listModel()->rowOfId(31));
    w->listModel()->setChecked(w->listModel()->rowOfId(31), true);
    clearShownDialogs();
    setDialogAutoAnswer([](const DialogInfo &) { return 2; });
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w));
    w->list()->setFocus();
    QTest::keyClick(w->list(), Qt::Key_Delete);
    QCOMPARE(shownDialogs().size(), 1);
    QCOMPARE(shownDialogs().front().message, consoleText("DeleteAsk").arg(1));
    w->listModel()->setChecked(w->listModel()->rowOfId(31), false);

    // Enter in a field presses nothing, not even with requests checked ("Удалить" is no default button).
    const int row31 = w->listModel()->rowOfId(31);
    w->selectRow(row31);
    w->listModel()->setChecked(row31, true);
    w->Comment->setFocus();
    QTest::keyClicks(w->Comment, QStringLiteral("?"));
    clearShownDialogs();
    QTest::keyClick(w->Comment, Qt::Key_Return);
    QCOMPARE(shownDialogs().size(), 0);
    w->listModel()->setChecked(row31, false);
    // F5, or moving to another request, with typed text asks first; "no" keeps the text and the request.
    setDialogAutoAnswer([](const DialogInfo &) { return 2; });
    w->activateWindow(); // the window's own keys reach it while it is the active one
    QVERIFY(QTest::qWaitForWindowActive(w));
    QTest::keyClick(w->Comment, Qt::Key_F5);
    QCOMPARE(shownDialogs().size(), 1);
    QCOMPARE(shownDialogs().back().message, consoleText("DropAsk"));
    QVERIFY(w->Comment->text().contains(u'?'));
    w->list()->setFocus();
    QTest::keyClick(w->list(), Qt::Key_Down);
    QCOMPARE(shownDialogs().size(), 2);
    QTRY_COMPARE(w->selectedRow(), w->listModel()->rowOfId(31));
    QCOMPARE(w->selectedRow(), w->listModel()->rowOfId(31));
    QCOMPARE(w->LabelNumber->text(), QStringLiteral("N 31"));
    QVERIFY(w->Comment->text().contains(u'?'));
    // "Закрыть без сохранения": F5 drops the text and the request stays on screen.
    setDialogAutoAnswer([](const DialogInfo &) { return 3; });
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w));
    QTest::keyClick(w->list(), Qt::Key_F5);
    QCOMPARE(w->LabelNumber->text(), QStringLiteral("N 31"));
    QVERIFY(!w->Comment->text().contains(u'?'));
    QVERIFY(!w->hasUnsavedChanges());
    setDialogAutoAnswer([](const DialogInfo &) { return 2; });

    // Esc with an unsaved comment asks; "Вернуться к заявке" keeps the window and the text.
    w->selectRow(w->listModel()->rowOfId(31));
    w->Comment->setFocus();
    QTest::keyClicks(w->Comment, QStringLiteral("!"));
    clearShownDialogs();
    QTest::keyClick(w->Comment, Qt::Key_Escape);
    QCOMPARE(shownDialogs().size(), 1);
    QCOMPARE(shownDialogs().front().message, consoleText("DropAsk"));
    QVERIFY(w->isVisible());
    QVERIFY(w->Comment->text().contains(u'!'));
    setDialogAutoAnswer([](const DialogInfo &) { return 3; }); // "Закрыть без сохранения"
    QTest::keyClick(w->Comment, Qt::Key_Escape);
    QVERIFY(!w->isVisible());
    setDialogAutoAnswer([](const DialogInfo &) { return 1; });
}

// The window is on the screen before its list is read, and a closed workspace keeps its list: the next
// opening shows it at once and brings it up to what a full rebuild shows (new, changed and deleted requests).
void TestWorkspace::reopeningKeepsTheList()
{
    TZInfo *w = ZInfo();
    w->close();
    // A cold opening, as after sign-in or on another database: the first lines come after the window shows.
    requestWorkspace().forgetList();
    w->listModel()->clear();
    int exposedAtFill = -1;
    const auto filled = [&] {
        if (exposedAtFill < 0 && w->listModel()->count() > 0)
            exposedAtFill = w->windowHandle() && w->windowHandle()->isExposed() ? 1 : 0;
    };
    const QMetaObject::Connection reset = connect(w->listModel(), &QAbstractItemModel::modelReset, filled);
    w->show();
    QCOMPARE(exposedAtFill, 1);
    const QStringList before = listLines(w);
    QVERIFY(!before.isEmpty());
    w->close();
    QVERIFY(requestWorkspace().holdsList());
    QCOMPARE(listLines(w), before);

    FbConnection &other = m_db->peer();
    other.execute(QStringLiteral("INSERT INTO SERVER_ALL (ID, DATA, TROUBLE, TROUBLE_MORE, \"IMP\", \"CURRENT_STATE\") "
                                 "VALUES (50, CURRENT_TIMESTAMP, 'Почта', 'Не уходят письма', 1, 0)"));
    other.execute(QStringLiteral("UPDATE SERVER_ALL SET TROUBLE = 'Плоттер' WHERE ID = 30"));
    other.execute(QStringLiteral("DELETE FROM SERVER_ALL WHERE ID = 29"));
    exposedAtFill = -1;
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    disconnect(reset);
    QCOMPARE(w->listModel()->entry(0).id, 50); // the new request is read at once
    QTRY_VERIFY(!w->checkRunning());           // the rest follows in steps
    QVERIFY(w->listModel()->rowOfId(30) >= 0);
    QCOMPARE(w->listModel()->rowOfId(29), -1);
    QVERIFY(w->listModel()->data(w->listModel()->index(w->listModel()->rowOfId(30)), Qt::DisplayRole)
                .toString()
                .contains(QStringLiteral("Плоттер")));
    const QStringList afterCheck = listLines(w);
    w->RebuildRequestList();
    QCOMPARE(afterCheck, listLines(w));
    w->close();
}

QTEST_MAIN(TestWorkspace)
#include "tst_workspace.moc"
