/*
 * Drives the task list window, the task calendar and a reminder notice against a temporary
 * database holding one request, 41, with no executor. initTestCase gives messages 115 to 159
 * distinct placeholder texts so shown dialogs can be compared through msg(n), answers every dialog
 * with 1, and points the window's selectedRequest at m_selected, which the window then treats as
 * the workspace's selected request. Before each case init empties TASKS, clears that selection and
 * the dialog record and hides the window. The current user is kMe with privilege 1 unless a case
 * changes it and puts it back.
 */
#include "base/AppState.h"
#include "base/gui/MessageDlg.h"
#include "data/DataModule.h"
#include "base/Catalogue.h"
#include "support/TempDatabase.h"
#include "tasks/gui/CalTasks.h"
#include "tasks/gui/TaskInstall.h"
#include "tasks/gui/Tasks.h"
#include "notify/gui/Balloons.h"
#include "requests/gui/ZInfo.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTimer>
#include <QPushButton>
#include <QTimeEdit>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

using namespace bw;

namespace {

// User id of the tester; tasks added without the common toggle are stored under it.
constexpr int kMe = 3;

// Texts of the recorded dialogs, in the order shown.
QStringList shownMessages()
{
    QStringList out;
    for (const DialogInfo &d : shownDialogs())
        out << d.message;
    return out;
}

// Task names in list model row order, which is newest first, as deleteChecked shows.
QStringList listNames(TTasks *w)
{
    QStringList names;
    for (int row = 0; row < w->listModel()->count(); ++row)
        names << w->listModel()->task(row).name;
    return names;
}

} // namespace

class TestTasksWindow final : public QObject
{
    Q_OBJECT

    std::unique_ptr<bwtest::TempDatabase> m_db;
    // Empty means nothing selected; the window reads it through selectedRequest.
    std::optional<SelectedRequest> m_selected;

    // Chosen columns of the first TASKS row with that name, or an empty list if none; columns are
    // pasted into the SQL, so callers pass fixed text.
    QVariantList taskRow(const QString &name, const QString &columns)
    {
        const auto rows =
            m_db->peer().select(QStringLiteral("SELECT %1 FROM TASKS WHERE TASK_NAME = ?").arg(columns), {name});
        return rows.empty() ? QVariantList() : rows.front();
    }

    // Name into Edit1, then the add button; an empty name adds nothing.
    void addThroughForm(TTasks *w, const QString &name)
    {
        w->Edit1->setText(name);
        w->SpeedButton17->click();
    }

private Q_SLOTS:
    void initTestCase()
    {
        resetAppState();
        resetMessages();
        applyBuiltinMessages();
        // Distinct texts let msg(n) comparisons tell which message was shown.
        for (int n = 115; n <= 159; ++n)
            setMessage(n, QStringLiteral("DLG%1").arg(n));
        m_db = std::make_unique<bwtest::TempDatabase>();
        // Request 41: no executor (ADMIN 0), status 0, arriving now so the calendar lists it
        // today.
        m_db->exec(QStringLiteral("INSERT INTO SERVER_ALL (ID, DATA, TROUBLE, CONTACT, \"IMP\", \"CURRENT_STATE\", "
                                  "\"ADMIN\") VALUES (41, CURRENT_TIMESTAMP, 'Принтер', 'Смирнова', 1, 0, 0)"));
        m_db->connectDataModule();
        appState().CurrentUserId = kMe;
        appState().CurrentUserPriv = 1;
        setDialogAutoAnswer([](const DialogInfo &) { return 1; });
        tasksWindow()->selectedRequest = [this] { return m_selected; };
    }

    // Hides both windows before dropping the database they read.
    void cleanupTestCase()
    {
        tasksWindow()->hide();
        calTasksWindow()->hide();
        m_db.reset();
    }

    void init()
    {
        // Each case starts with no tasks, so list rows and counts start from zero.
        m_db->exec(QStringLiteral("DELETE FROM TASKS"));
        m_selected.reset();
        tasksWindow()->hide(); // every case shows it afresh
        clearShownDialogs();
    }

    // With no request selected in the workspace the task is stored without a link; with one, linked to it.
    void addLinksToTheSelectedRequest()
    {
        TTasks *w = tasksWindow();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QVERIFY(!w->CheckBox1->isChecked());
        w->SpeedButton17->click(); // empty name: nothing
        QVERIFY(shownDialogs().isEmpty());

        addThroughForm(w, QStringLiteral("без заявки"));
        QCOMPARE(shownMessages(), QStringList{msg(133)});
        QVariantList row = taskRow(QStringLiteral("без заявки"), QStringLiteral("REF, REF_ID, USER_ID, TAL"));
        // REF and TAL are stored as the strings False or True; without a link REF_ID stays null
        // and the owner is the current user.
        QCOMPARE(row.at(0).toString(), QStringLiteral("False"));
        QVERIFY(row.at(1).isNull());
        QCOMPARE(row.at(2).toInt(), kMe);
        QCOMPARE(row.at(3).toString(), QStringLiteral("False"));

        m_selected = SelectedRequest{41, QStringLiteral("Принтер")};
        w->CheckBox1->click(); // checking the box fetches the workspace's request
        QCOMPARE(w->Edit2->text(), QStringLiteral("Принтер"));
        w->SpeedButton6->click(); // common
        w->SpeedButton8->click(); // reminder on
        w->SpeedButton1->click();
        w->SpeedButton1->click(); // importance 2
        addThroughForm(w, QStringLiteral("с заявкой"));
        row = taskRow(QStringLiteral("с заявкой"), QStringLiteral("REF, REF_ID, REF_NAME, USER_ID, TAL, \"IMP\""));
        // Common stores USER_ID 0, the reminder TAL True, two importance clicks IMP 2; the link
        // takes request 41 and its topic.
        QCOMPARE(row,
                 (QVariantList{QStringLiteral("True"), 41, QStringLiteral("Принтер"), 0, QStringLiteral("True"), 2}));
        // The form is blank again, still linked to the selected request.
        QVERIFY(w->Edit1->text().isEmpty());
        QCOMPARE(w->importanceState(), 0);
        QVERIFY(!w->commonState());
        QVERIFY(w->CheckBox1->isChecked());
        // Newest first.
        QCOMPARE(listNames(w), (QStringList{QStringLiteral("с заявкой"), QStringLiteral("без заявки")}));
    }

    // Setting the start date drags the end date to it, a later end leaves the start alone, and the
    // start time sets the end time.
    void startMovesEnd()
    {
        TTasks *w = tasksWindow();
        w->show();
        w->DateTimePicker1->setDate(QDate(2027, 1, 15));
        QCOMPARE(w->DateTimePicker3->date(), QDate(2027, 1, 15));
        w->DateTimePicker3->setDate(QDate(2027, 1, 20));
        QCOMPARE(w->DateTimePicker1->date(), QDate(2027, 1, 15));
        w->DateTimePicker2->setTime(QTime(9, 30));
        QCOMPARE(w->DateTimePicker4->time(), QTime(9, 30));
    }

    // Two checked lines and a third merely selected: exactly the two checked are deleted.
    void deleteChecked()
    {
        TTasks *w = tasksWindow();
        w->show();
        // Added one, two, three; the list shows them reversed, so rows 0 and 2 are three and one.
        for (const char *name : {"one", "two", "three"})
            addThroughForm(w, QString::fromLatin1(name));
        clearShownDialogs();
        QCOMPARE(listNames(w), (QStringList{"three", "two", "one"}));
        w->listModel()->setChecked(0, true);
        w->listModel()->setChecked(2, true);
        // Row 1 is only selected, not checked, so it must survive.
        w->selectRow(1);
        w->SpeedButton2->click();
        // One message for the whole batch.
        QCOMPARE(shownMessages(), QStringList{msg(134)});
        QCOMPARE(listNames(w), QStringList{"two"});
        QCOMPARE(m_db->peer().select(QStringLiteral("SELECT COUNT(*) FROM TASKS")).front().at(0).toInt(), 1);
    }

    // The edit toggle: the first click fills the form and locks the list, the second writes and unlocks.
    // A task deleted by another console meanwhile is not written back; a linked task keeps its own request.
    void editPhases()
    {
        TTasks *w = tasksWindow();
        w->show();
        // Task 5 links request 99, which SERVER_ALL does not hold, and has a reminder and type 1.
        m_db->exec(
            QStringLiteral("INSERT INTO TASKS (ID, USER_ID, TASK_NAME, ALLINFO, \"IMP\", \"TYPE\", TDATE, TTIME, "
                           "TDATE2, TTIME2, TAL, REF, REF_ID, REF_NAME) VALUES (5, ?, 'linked', 'text', 1, 1, "
                           "'2026-03-10', '09:05', '2026-03-11', '10:00', 'True', 'True', 99, 'gone request')"),
            {kMe});
        // FillList reloads so the row written straight to the table shows.
        w->ComboBox1->setCurrentIndex(0);
        w->FillList();
        m_selected = SelectedRequest{41, QStringLiteral("Принтер")}; // the workspace has another one selected
        w->selectRow(0);
        // First click fills the form from row 0 and disables the list and the add and delete
        // buttons.
        w->SpeedButton4->click();
        QVERIFY(w->isEditing());
        QVERIFY(w->SpeedButton4->isChecked());
        QVERIFY(!w->CheckListBox1->isEnabled() && !w->SpeedButton17->isEnabled() && !w->SpeedButton2->isEnabled());
        QCOMPARE(w->Edit1->text(), QStringLiteral("linked"));
        QCOMPARE(w->Edit2->text(), QStringLiteral("gone request"));
        QCOMPARE(w->DateTimePicker1->date(), QDate(2026, 3, 10));
        // The end time comes from TTIME2.
        QCOMPARE(w->DateTimePicker4->time(), QTime(10, 0));
        QCOMPARE(w->Memo1->toPlainText(), QStringLiteral("text"));
        QCOMPARE(w->importanceState(), 1);
        QCOMPARE(w->kindState(), 1);
        QVERIFY(w->SpeedButton8->isChecked());
        w->Edit1->setText(QStringLiteral("renamed"));
        // Second click writes; REF_ID, REF_NAME and TYPE stay the task's own rather than request
        // 41's.
        w->SpeedButton4->click();
        QVERIFY(!w->isEditing());
        QVERIFY(w->CheckListBox1->isEnabled() && w->SpeedButton17->isEnabled());
        QCOMPARE(shownMessages(), QStringList{msg(135)});
        QCOMPARE(taskRow(QStringLiteral("renamed"), QStringLiteral("REF_ID, REF_NAME, \"TYPE\"")),
                 (QVariantList{99, QStringLiteral("gone request"), 1}));

        clearShownDialogs();
        w->selectRow(0);
        w->SpeedButton4->click();
        QVERIFY(w->isEditing());
        m_db->exec(QStringLiteral("DELETE FROM TASKS WHERE ID = 5")); // another console
        w->Edit1->setText(QStringLiteral("lost"));
        // Writing back a vanished row must not recreate it or raise a dialog; the list reloads
        // empty.
        w->SpeedButton4->click();
        QVERIFY(!w->isEditing());
        QVERIFY(shownDialogs().isEmpty());
        QCOMPARE(m_db->peer().select(QStringLiteral("SELECT COUNT(*) FROM TASKS")).front().at(0).toInt(), 0);
        QCOMPARE(w->listModel()->count(), 0);
    }

    // A year field holding letters: with a month chosen nothing is listed and the window says why.
    void yearWithLetters()
    {
        TTasks *w = tasksWindow();
        w->show();
        addThroughForm(w, QStringLiteral("this month"));
        QCOMPARE(w->listModel()->count(), 1);
        QVERIFY(w->Label8->isHidden());
        // 20x6 cannot be a year; with a month chosen the list empties and Label8 appears.
        w->Edit3->setText(QStringLiteral("20x6"));
        w->SpeedButton20->click();
        QCOMPARE(w->listModel()->count(), 0);
        QVERIFY(!w->Label8->isHidden());
        // With ComboBox1 at index 0 the same year text no longer empties the list, and Label8
        // hides again.
        w->ComboBox1->setCurrentIndex(0);
        w->SpeedButton20->click();
        QCOMPARE(w->listModel()->count(), 1);
        QVERIFY(w->Label8->isHidden());
        w->hide();
    }

    // The calendar lists the day at show; a toggle changes nothing until "Просмотр".
    void calendarTogglesWaitForView()
    {
        // A common task (USER_ID 0) for today, 08:00 to 09:00, without reminder or link.
        m_db->exec(
            QStringLiteral("INSERT INTO TASKS (ID, USER_ID, TASK_NAME, \"IMP\", \"TYPE\", TDATE, TTIME, TDATE2, "
                           "TTIME2, TAL, REF) VALUES (1, 0, 'common', 0, 0, CURRENT_DATE, '08:00', CURRENT_DATE, "
                           "'09:00', 'False', 'False')"));
        appState().CurrentUserId = 7; // request 41 is nobody's: an executor does not see it
        TCalTasks *c = calTasksWindow();
        c->show();
        QVERIFY(QTest::qWaitForWindowExposed(c));
        // TreeView1 lists requests and TreeView2 tasks; each label shows its message and the
        // count.
        QCOMPARE(c->TreeView1->topLevelItem(0)->childCount(), 0);
        QCOMPARE(c->Label1->text(), msg(137) + QStringLiteral(" 0"));
        QCOMPARE(c->TreeView2->topLevelItem(0)->childCount(), 1);
        QCOMPARE(c->TreeView2->topLevelItem(0)->child(0)->text(0), QStringLiteral("(08:00-09:00) common"));
        QCOMPARE(c->Label2->text(), msg(136) + QStringLiteral(" 1"));

        // The toggle alone leaves the list as it was; SpeedButton17 applies it and the common task
        // goes; the second toggle restores the setting.
        c->commonToggle->click();
        QCOMPARE(c->TreeView2->topLevelItem(0)->childCount(), 1);
        c->SpeedButton17->click();
        QCOMPARE(c->TreeView2->topLevelItem(0)->childCount(), 0);
        QCOMPARE(c->Label2->text(), msg(136) + QStringLiteral(" 0"));
        c->commonToggle->click();

        appState().CurrentUserPriv = 0; // an administrator sees every request of the day
        // SpeedButton6 rereads under the new privilege; request 41 is shown with topic and
        // contact.
        c->SpeedButton6->click();
        QCOMPARE(c->TreeView1->topLevelItem(0)->childCount(), 1);
        QCOMPARE(c->TreeView1->topLevelItem(0)->child(0)->text(0), QStringLiteral("Принтер (Смирнова)"));
        // Restores the user state initTestCase set, which the other cases rely on.
        appState().CurrentUserPriv = 1;
        appState().CurrentUserId = kMe;
        c->hide();
    }

    // The task list and the calendar open above the workspace without a nested event loop and block the
    // workspace alone: a reminder's notice stays clickable and is dismissed while either of them is open.
    void noticeDismissedWhileTasksOpen_data()
    {
        QTest::addColumn<bool>("calendar");
        QTest::addRow("task list") << false;
        QTest::addRow("calendar") << true;
    }
    void noticeDismissedWhileTasksOpen()
    {
        QFETCH(bool, calendar);
        installTaskModule();
        TZInfo *workspace = ZInfo();
        workspace->show();
        QVERIFY(QTest::qWaitForWindowExposed(workspace));
        QDialog *window = calendar ? static_cast<QDialog *>(calTasksWindow()) : tasksWindow();

        bool returned = false; // a window opened with exec() would hold the click until it is closed
        // Fallback: if the click ran a nested loop, rejecting after 5 s lets it return and the
        // isVisible check then fails instead of hanging; with window as context, Qt drops the call
        // once window is destroyed.
        QTimer::singleShot(5000, window, [&returned, window] {
            if (!returned)
                window->reject();
        });
        (calendar ? workspace->ToolButton10 : workspace->ToolButton2)->click();
        returned = true;
        QVERIFY(window->isVisible());
        // Window modality blocks only the parent chain, here the workspace, and leaves other
        // top-level windows usable.
        QCOMPARE(window->windowModality(), Qt::WindowModal);
        QVERIFY(QTest::qWaitForWindowExposed(window));

        // The QPointer turns null once the notice is deleted.
        QPointer<NoticeWindow> notice = ShowTaskNotice(QStringLiteral("Позвонить в бухгалтерию"), QString(),
                                                       QStringLiteral("Напоминание"), QStringLiteral("10:00"), true, 1, 3);
        QVERIFY(QTest::qWaitForWindowExposed(notice));
        // No other modal widget may block the notice.
        QVERIFY(!QApplication::activeModalWidget() || QApplication::activeModalWidget() == window);
        QTest::mouseClick(notice->closeButton(), Qt::LeftButton);
        // Runs pending deferred deletions so the notice's deletion after the click is visible now.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(notice.isNull());

        window->hide();
        workspace->hide();
    }
};

QTEST_MAIN(TestTasksWindow)
#include "tst_taskswindow.moc"
