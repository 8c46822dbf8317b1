/*
 * Drives the console's windows with keyboard events on the offscreen platform, using one 1366 x
 * 768 screen that main describes in a config file. Windows are taken by name from the
 * consolewindows::windows() catalogue, and makeWindow gives ownership to the test only when the
 * catalogue entry says so. Helpers make a window active, record the Tab chain, and catch a modal
 * window that a key opens by polling activeModalWidget and closing it, so the blocked key handler
 * can return. The tests cover screen placement, Tab leaving tables and text fields, Enter acting
 * as a double click, the settings' Tab order, the preview's shortcuts and the layout of message
 * boxes. The database and sign-in are set up once, and every dialog is answered with 1 unless a
 * test installs its own callback.
 */
#include "ConsoleWindows.h"
#include "base/Catalogue.h"
#include "base/gui/MessageDlg.h"
#include "base/gui/WindowPlacement.h"
#include "print/ReportEngine.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyleOptionButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

#include <functional>
#include <memory>

using namespace bw;
using consolewindows::windows;

namespace {

// A linear search by name. An unknown name gives nullptr. When ownedByTest is false, `owned` stays
// empty and the test does not delete the window.
QWidget *makeWindow(const char *name, std::unique_ptr<QWidget> &owned)
{
    for (const consolewindows::WindowCase &c : windows()) {
        if (qstrcmp(c.name, name) == 0) {
            QWidget *w = c.make();
            if (c.ownedByTest)
                owned.reset(w);
            return w;
        }
    }
    return nullptr;
}

// Makes a shown window the active one (the offscreen platform does not activate a window shown again).
bool activate(QWidget *window)
{
    window->activateWindow();
    // Waits up to 200 ms for the window manager, then forces activation. The result says whether
    // the window really is active afterwards.
    if (!QTest::qWaitFor([window] { return QApplication::activeWindow() == window; }, 200))
        QApplication::setActiveWindow(window);
    return QApplication::activeWindow() == window;
}

bool showActive(QWidget *window)
{
    window->show();
    return activate(window);
}

// Runs `act`; a window that opens modally over `base` meanwhile is closed at once and returned.
QPointer<QWidget> modalOpenedBy(QWidget *base, const std::function<void()> &act)
{
    // QPointer turns null if the closed window deletes itself, so the caller never holds a
    // dangling pointer.
    QPointer<QWidget> opened;
    QTimer poll;
    poll.setInterval(10);
    // `act` may block inside the modal window's own event loop. The timer still fires there, and
    // closing the window lets `act` return. If no modal window opens, `opened` stays null.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        // The check against `base` keeps a base window that is itself modal from being closed.
        if (modal && modal != base && modal->isVisible()) {
            opened = modal;
            modal->close();
        }
    });
    poll.start();
    act();
    poll.stop();
    return opened;
}

// Where the focus goes at each Tab, from `start` until it comes back there (at most `most` presses).
QWidgetList tabWalk(QWidget *start, int most = 80)
{
    QWidgetList seen;
    // The focus is recorded before each press, so `start` is the first entry. The walk stops when
    // focus returns to `start`, so `start` appears only once. A chain that never comes back gives
    // `most` entries.
    start->setFocus(Qt::TabFocusReason);
    for (int i = 0; i < most; ++i) {
        QWidget *now = QApplication::focusWidget();
        seen.append(now);
        QTest::keyClick(now, Qt::Key_Tab);
        if (QApplication::focusWidget() == start)
            break;
    }
    return seen;
}

// Each page is 794 x 1123, which is A4 at 96 dpi. The only text on a page is its own number, so a
// search for "Страница 3" can only land on page index 2.
PreparedReport pagesOfText(int pages)
{
    PreparedReport r;
    for (int p = 0; p < pages; ++p) {
        PreparedPage page;
        page.width = 794;
        page.height = 1123;
        DrawItem item;
        item.type = DrawItem::Text;
        item.rect = QRectF(40, 40, 300, 20);
        item.text = QStringLiteral("Страница %1").arg(p + 1);
        page.items.push_back(item);
        r.pages.push_back(page);
    }
    r.fonts.push_back(PreparedFont{QStringLiteral("DejaVu Sans"), 13, false});
    return r;
}

} // namespace

// What a member who works with the keyboard alone meets in the console's windows (the request workspace has
// tests of its own).
class TestKeyboardWindows final : public QObject
{
    Q_OBJECT

    std::unique_ptr<bwtest::TempDatabase> m_db;

private Q_SLOTS:
    // Runs once for the whole class. The group inserted here is the single entry that
    // enterActsAsDoubleClick expects in the directories list.
    void initTestCase()
    {
        resetAppState();
        applyBuiltinMessages();
        setDialogAutoAnswer([](const DialogInfo &) { return 1; });
        m_db = std::make_unique<bwtest::TempDatabase>();
        consolewindows::signInOnDatabase(*m_db);
        m_db->exec(QStringLiteral("INSERT INTO GROUPS (GROUP_ID, GROUP_NAME, \"ord\") VALUES (1, 'Бухгалтерия', 1)"));
        keepWindowsOnScreen();
    }
    void cleanupTestCase() { setDialogAutoAnswer({}); }

    // On a 1366 x 768 screen every window opens wholly on it, its title bar (a normal window's frame) included.
    void windowOpensOnTheScreen_data()
    {
        QTest::addColumn<QByteArray>("window");
        for (const char *name :
             {"statistics", "settings", "report preview", "tasks", "directories", "message to clients"})
            QTest::newRow(name) << QByteArray(name);
    }
    void windowOpensOnTheScreen()
    {
        QFETCH(QByteArray, window);
        std::unique_ptr<QWidget> owned;
        QWidget *w = makeWindow(window.constData(), owned);
        QVERIFY(w);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QTest::qWait(20); // the window places itself, then the keeper looks again
        // geometry() leaves out the window frame, so an estimated frame is added back. The sides
        // and bottom get half the frame width, and the top gets the title height less that half.
        const QRect outer = w->geometry().marginsAdded(
            QMargins(WindowPlacement::kFrameWidth / 2, WindowPlacement::kFrameHeight - WindowPlacement::kFrameWidth / 2,
                     WindowPlacement::kFrameWidth / 2, WindowPlacement::kFrameWidth / 2));
        const QRect area = w->screen()->availableGeometry();
        // The window is hidden before the check so that a failing row does not leave it shown for
        // the next one.
        w->hide();
        QVERIFY2(area.contains(outer), qPrintable(QStringLiteral("%1,%2 %3x%4 with its frame")
                                                      .arg(outer.x())
                                                      .arg(outer.y())
                                                      .arg(outer.width())
                                                      .arg(outer.height())));
    }

    // Tab leaves a table and a text field, as it leaves every other control.
    void tabLeavesTheControl_data()
    {
        QTest::addColumn<QByteArray>("window");
        QTest::addColumn<QByteArray>("control");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("statistics table, Tab")
            << QByteArray("statistics") << QByteArray("TableStatus") << int(Qt::Key_Tab) << int(Qt::NoModifier);
        QTest::newRow("statistics table, Shift+Tab")
            << QByteArray("statistics") << QByteArray("TableStatus") << int(Qt::Key_Backtab) << int(Qt::ShiftModifier);
        QTest::newRow("message text, Tab")
            << QByteArray("message to clients") << QByteArray("Memo1") << int(Qt::Key_Tab) << int(Qt::NoModifier);
        QTest::newRow("message text, Shift+Tab") << QByteArray("message to clients") << QByteArray("Memo1")
                                                 << int(Qt::Key_Backtab) << int(Qt::ShiftModifier);
        QTest::newRow("message text, Ctrl+Tab")
            << QByteArray("message to clients") << QByteArray("Memo1") << int(Qt::Key_Tab) << int(Qt::ControlModifier);
    }
    void tabLeavesTheControl()
    {
        QFETCH(QByteArray, window);
        QFETCH(QByteArray, control);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        std::unique_ptr<QWidget> owned;
        QWidget *w = makeWindow(window.constData(), owned);
        QVERIFY(showActive(w));
        // Fills the table, which is otherwise empty, so the check below on rowCount can pass.
        if (auto *stats = qobject_cast<TStatistics *>(w))
            stats->refresh(); // rows to move among
        auto *target = w->findChild<QWidget *>(QString::fromLatin1(control));
        QVERIFY(target);
        if (auto *table = qobject_cast<QTableWidget *>(target)) {
            QVERIFY(table->rowCount() > 0);
            // Gives the table a current cell, as it would have after a user had moved around in
            // it.
            table->setCurrentCell(0, 0);
        }
        target->setFocus(Qt::TabFocusReason);
        QCOMPARE(QApplication::focusWidget(), target);
        // The Shift+Tab rows send Key_Backtab together with Shift, as a real keyboard does.
        QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QWidget *now = QApplication::focusWidget();
        // The text is read before hiding. A tab character in it would mean the key was typed into
        // the field instead of moving the focus.
        const QString text =
            qobject_cast<QPlainTextEdit *>(target) ? qobject_cast<QPlainTextEdit *>(target)->toPlainText() : QString();
        w->hide();
        // Focus must leave both the control and its children, such as a table's viewport or cell
        // editor.
        QVERIFY2(now != target && !target->isAncestorOf(now), qPrintable(now ? now->objectName() : QString()));
        QVERIFY(!text.contains(u'\t'));
    }

    // Enter on the entry in focus does what a double click does: the directories edit the entry, the tasks show
    // the request the task links to.
    void enterActsAsDoubleClick_data()
    {
        QTest::addColumn<QByteArray>("window");
        QTest::newRow("directories") << QByteArray("directories");
        QTest::newRow("tasks") << QByteArray("tasks");
    }
    void enterActsAsDoubleClick()
    {
        QFETCH(QByteArray, window);
        std::unique_ptr<QWidget> owned;
        QWidget *w = makeWindow(window.constData(), owned);
        QVERIFY(showActive(w));
        QAbstractItemView *list = nullptr;
        QWidget *expected = nullptr;
        // The directories list holds only the group inserted in initTestCase, and Enter on it must
        // open the group dialog. For the tasks window, the stubbed selectedRequest links a new
        // task to request 1, and Enter must open memoShow with that request's text.
        if (auto *directories = qobject_cast<TFormServer *>(w)) {
            QCOMPARE(directories->ListBox1->count(), 1);
            directories->ListBox1->setCurrentRow(0);
            list = directories->ListBox1;
            expected = directories->groupDialog();
        } else {
            auto *tasks = qobject_cast<TTasks *>(w);
            tasks->selectedRequest = [] { return SelectedRequest{1, QStringLiteral("Принтер")}; };
            tasks->CheckBox1->click();
            tasks->Edit1->setText(QStringLiteral("Позвонить"));
            tasks->SpeedButton17->click();
            QCOMPARE(tasks->listModel()->count(), 1);
            tasks->selectRow(0);
            list = tasks->CheckListBox1;
            expected = memoShow();
        }
        list->setFocus(Qt::TabFocusReason);
        const QPointer<QWidget> byEnter = modalOpenedBy(w, [list] { QTest::keyClick(list, Qt::Key_Return); });
        // The text is read after the modal window was closed. It still holds what the window
        // showed.
        const QString shownText = memoShow()->memo()->toPlainText();
        w->hide();
        QCOMPARE(byEnter.data(), expected);
        if (expected == memoShow())
            QVERIFY2(shownText.contains(QStringLiteral("Принтер")), qPrintable(shownText));
    }

    // The settings open whole where the screen has room (no scroll bars, so Tab never scrolls the view), and Tab
    // reads them: down the left column of switches, then down the right one, then the fields below row by row.
    void settingsOpenWholeAndTabReads()
    {
        std::unique_ptr<QWidget> owned;
        // The cast relies on the "settings" entry of the catalogue making a TFormSettings.
        auto *w = static_cast<TFormSettings *>(makeWindow("settings", owned));
        QVERIFY(showActive(w));
        // Gives the window time to place and size itself before the scroll bars are checked.
        QTest::qWait(20);
        auto *scroll = w->findChild<QScrollArea *>(QStringLiteral("PageScroll"));
        QVERIFY(scroll);
        QVERIFY2(!scroll->verticalScrollBar()->isVisible() && !scroll->horizontalScrollBar()->isVisible(),
                 qPrintable(QStringLiteral("%1x%2").arg(w->width()).arg(w->height())));

        const QWidgetList walk = tabWalk(w->CheckBox1);
        QWidget *page = scroll->widget();
        const auto at = [page](const QWidget *c) { return c->mapTo(page, c->rect().center()); };
        // Dividing lines with a 2-pixel margin. Controls whose centre is right of CheckBox2's left
        // edge count as the right column, and those below ComboBox2's top edge count as the lower
        // part.
        const int rightColumn = w->CheckBox2->mapTo(page, QPoint()).x() - 2;
        const int lowerPart = w->ComboBox2->mapTo(page, QPoint()).y() - 2;
        // Every control that takes the focus, once.
        QWidgetList controls;
        // Only controls the user can reach by Tab count, each taken as its focus proxy if it has
        // one.
        for (QWidget *c : page->findChildren<QWidget *>())
            if (c->isVisibleTo(w) && c->isEnabled() && (c->focusPolicy() & Qt::TabFocus) &&
                !qobject_cast<QComboBox *>(c->parentWidget())) // a combo box's own field speaks for it
                controls.append(c->focusProxy() ? c->focusProxy() : c);
        w->hide();
        // Each control must be reached exactly once. A radio button may be missed, since Tab
        // enters a group of exclusive radio buttons at one member only.
        for (QWidget *c : controls)
            QVERIFY2(walk.count(c) == 1 || (qobject_cast<QRadioButton *>(c) && walk.count(c) <= 1),
                     qPrintable(c->objectName()));
        // Order: the two columns above, each downwards, the left one first; below them row by row.
        for (qsizetype i = 1; i < walk.size(); ++i) {
            const QPoint a = at(walk.at(i - 1)), b = at(walk.at(i));
            const QString step = walk.at(i - 1)->objectName() + QStringLiteral(" -> ") + walk.at(i)->objectName();
            // Focus must never go from the lower part back up. In the upper part, the column
            // number (0 left, 1 right) may only grow. Within a column, the next control must be
            // more than 3 px lower, or on the same row within 3 px and further right.
            const bool aUpper = a.y() < lowerPart, bUpper = b.y() < lowerPart;
            QVERIFY2(aUpper || !bUpper, qPrintable(step));
            if (aUpper && bUpper) {
                const int ca = a.x() >= rightColumn, cb = b.x() >= rightColumn;
                QVERIFY2(ca < cb || (ca == cb && (b.y() > a.y() + 3 || (qAbs(b.y() - a.y()) <= 3 && b.x() > a.x()))),
                         qPrintable(step));
            } else if (!aUpper) {
                // The lower part reads like text: the next control is further down, or on the same
                // row within 3 px and to the right. For example, from (100, 400) a step to (250,
                // 402) passes.
                QVERIFY2(b.y() > a.y() + 3 || (qAbs(b.y() - a.y()) <= 3 && b.x() > a.x()), qPrintable(step));
            }
        }
    }

    // The preview's commands: every button of its bar in the Tab order, in the bar's order; the usual keys work
    // and their tool tips name them.
    void previewCommandsByKeyboard()
    {
        TReportPreview preview;
        preview.setReport(pagesOfText(3));
        QVERIFY(showActive(&preview));
        auto *bar = preview.findChild<QToolBar *>();
        QVERIFY(bar);
        QWidgetList buttons;
        // Separators and disabled actions are left out. Whatever remains must number at least 15,
        // and each button must come later in the Tab walk than the one before it.
        for (QAction *a : bar->actions())
            if (QWidget *b = bar->widgetForAction(a); b && !a->isSeparator() && a->isEnabled())
                buttons.append(b);
        QVERIFY(buttons.size() >= 15);
        const QWidgetList walk = tabWalk(buttons.first());
        int last = -1;
        for (QWidget *b : buttons) {
            QVERIFY2(b->isVisible(), qPrintable(b->toolTip()));
            const int at = int(walk.indexOf(b));
            // indexOf gives -1 for a button missing from the walk. That can never be greater than
            // `last`, so a missing button fails too.
            QVERIFY2(at > last, qPrintable(b->toolTip()));
            last = at;
        }

        // The keys and what they do, pressed in the page.
        QWidget *pageView = preview.findChild<QScrollArea *>();
        // Each press activates the preview again, focuses the page view and sends the key, closing
        // any dialog the command opens.
        const auto press = [&](const QKeySequence &key) {
            activate(&preview); // again after a dialog of the last command
            pageView->setFocus(Qt::TabFocusReason);
            return modalOpenedBy(&preview, [&] { QTest::keySequence(pageView, key); });
        };
        const auto actionFor = [bar](const QKeySequence &key) -> QAction * {
            for (QAction *a : bar->actions())
                if (a->shortcut() == key)
                    return a;
            return nullptr;
        };
        const auto tipNames = [](const QAction *a, const QKeySequence &key) {
            // The tool tip must end with the key in the platform's text, for example " (Ctrl+P)".
            return a && a->toolTip().endsWith(QStringLiteral(" (") + key.toString(QKeySequence::NativeText) + u')');
        };
        for (const QKeySequence &key :
             {QKeySequence(QKeySequence::Print), QKeySequence(QKeySequence::Save), QKeySequence(QKeySequence::Open)}) {
            QAction *a = actionFor(key);
            QVERIFY2(tipNames(a, key), qPrintable(key.toString()));
            // Each key must trigger its action exactly once.
            QSignalSpy triggered(a, &QAction::triggered);
            press(key); // the dialog it opens, if any, is closed
            QCOMPARE(triggered.size(), 1);
        }
        const double zoom = preview.zoom();
        QVERIFY(tipNames(actionFor(QKeySequence::ZoomIn), QKeySequence::ZoomIn));
        press(QKeySequence::ZoomIn);
        QVERIFY(preview.zoom() > zoom);
        QVERIFY(tipNames(actionFor(QKeySequence::ZoomOut), QKeySequence::ZoomOut));
        press(QKeySequence::ZoomOut);
        // Two presses are needed so that the zoom ends below the value it had before the one
        // zoom-in.
        press(QKeySequence::ZoomOut);
        QVERIFY(preview.zoom() < zoom);
        preview.setZoom(0.5); // the whole page in view: Page Down turns the page at once
        // Lets the new zoom take effect in the layout before Page Down is sent.
        QCoreApplication::processEvents();
        press(QKeySequence(Qt::Key_PageDown));
        QCOMPARE(preview.currentPage(), 1);
        press(QKeySequence(Qt::Key_PageUp));
        QCOMPARE(preview.currentPage(), 0);

        // Find must move the focus into the search field, and that field's tool tip must name the
        // key as well.
        press(QKeySequence::Find);
        QCOMPARE(QApplication::focusWidget(), preview.findField());
        QVERIFY(preview.findField()->toolTip().endsWith(
            QStringLiteral(" (") + QKeySequence(QKeySequence::Find).toString(QKeySequence::NativeText) + u')'));
        preview.findField()->setText(QStringLiteral("Страница 3"));
        QVERIFY(tipNames(actionFor(QKeySequence(Qt::Key_F3)), QKeySequence(Qt::Key_F3)));
        // F3 must go to the next match. Only page index 2 contains the text, so the current page
        // becomes 2.
        press(QKeySequence(Qt::Key_F3));
        QCOMPARE(preview.currentPage(), 2);
    }

    // Every caption of a message or question fits its button, the buttons side by side; the button with the focus
    // shows it from the start, before any Tab.
    void messageBoxButtons_data()
    {
        QTest::addColumn<bool>("showLeft");
        QTest::addColumn<bool>("showRight");
        QTest::addColumn<bool>("showCentre");
        QTest::addColumn<int>("focusMode");
        QTest::addColumn<QString>("leftCaption");

        const QString yes = QStringLiteral("Изменить");
        QTest::newRow("information") << false << false << true << 0 << yes;
        QTest::newRow("question") << true << true << false << 0 << yes;
        QTest::newRow("question, no preferred") << true << true << false << 1 << yes;
        QTest::newRow("long caption") << true << true << false << 0 << QStringLiteral("Закрыть без сохранения");
        QTest::newRow("three buttons") << true << true << true << 0 << yes;
        QTest::newRow("three buttons, long caption")
            << true << true << true << 1 << QStringLiteral("Закрыть без сохранения");
    }
    void messageBoxButtons()
    {
        QFETCH(bool, showLeft);
        QFETCH(bool, showRight);
        QFETCH(bool, showCentre);
        QFETCH(int, focusMode);
        QFETCH(QString, leftCaption);

        QStringList cut;
        bool focusShown = false;
        bool overlap = false;
        // This runs while the dialog is shown. A caption counts as cut if its button is narrower
        // than its size hint or sticks out of the dialog. Overlap means any two shown buttons
        // intersect. The focus counts as shown only if the focused button's style state has both
        // HasFocus and KeyboardFocusChange, that is, before any Tab. The return value answers the
        // dialog with the focused button.
        setDialogAutoAnswer([&](const DialogInfo &info) {
            TmessagedlgU *dlg = dialogInSlot(info.slot);
            QList<QPushButton *> shown;
            for (int code : {int(LeftButtonCode), int(CentreButtonCode), int(RightButtonCode)})
                if (!dlg->button(code)->isHidden())
                    shown.append(dlg->button(code));
            for (QPushButton *b : shown) {
                if (b->width() < b->sizeHint().width() || !dlg->rect().contains(b->geometry()))
                    cut << b->text();
                for (QPushButton *other : shown)
                    overlap = overlap || (other != b && other->geometry().intersects(b->geometry()));
            }
            activate(dlg);
            QStyleOptionButton option;
            option.initFrom(dlg->button(info.focusedButton));
            focusShown = (option.state & QStyle::State_HasFocus) && (option.state & QStyle::State_KeyboardFocusChange);
            return info.focusedButton;
        });
        const int result = ShowDlg(QStringLiteral("Изменения в заявке не сохранены."), leftCaption,
                                   QStringLiteral("Вернуться к заявке"), QStringLiteral("Закрыть окно"), QString(),
                                   showLeft, showRight, showCentre, 2, focusMode);
        // Puts back the default answer before any check can end the test early.
        setDialogAutoAnswer([](const DialogInfo &) { return 1; });
        // DialogClosed would mean the dialog ended without any button being chosen.
        QVERIFY(result != DialogClosed);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(u'|')));
        QVERIFY(!overlap);
        QVERIFY(focusShown);
    }
};

// Writes the screen description, then selects the offscreen platform with that config. The
// variable must be set before QApplication is constructed, because the platform is chosen then.
// `dir` lives until main returns, so the file exists for the whole run. The program returns 2 if
// the file cannot be written.
int main(int argc, char *argv[])
{
    // A screen of 1366 x 768, the smallest the console is used on.
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("screens.json"));
    QFile f(config);
    if (!f.open(QIODevice::WriteOnly))
        return 2;
    f.write("{\"screens\":[{\"name\":\"Test\",\"x\":0,\"y\":0,\"width\":1366,\"height\":768,"
            "\"logicalDpi\":96,\"logicalBaseDpi\":96,\"dpr\":1}]}");
    f.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(config));
    QApplication app(argc, argv);
    TestKeyboardWindows test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_keyboardwindows.moc"
