#include "base/AppState.h"
#include "base/Shell.h"
#include "app/gui/FormMain.h"
#include "base/gui/MessageDlg.h"
#include "notify/gui/Balloons.h"
#include "data/DataModule.h"
#include "base/Catalogue.h"
#include "requests/RequestWorkspace.h"
#include "i18n/LanguageFile.h"
#include "requests/gui/PeriodDialog.h"
#include "requests/gui/RequestListModel.h"
#include "requests/gui/ZInfo.h"
#include "settings/Settings.h"
#include "settings/SettingsWriter.h"
#include "support/TempDatabase.h"

#include <QAction>
#include <QCalendarWidget>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLayout>
#include <QScreen>
#include <QTemporaryDir>
#include <QGroupBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

using namespace bw;

// The console as a user meets it: the workspace next to the tray, its commands at the smallest size, and
// its placement across starts.
class TestConsoleUse final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        resetAppState();
        resetSettings();
        applyBuiltinMessages();
        setDialogAutoAnswer([](const DialogInfo &) { return 1; });
        m_db = std::make_unique<bwtest::TempDatabase>();
        m_db->exec(QStringLiteral("INSERT INTO USERS (USER_ID, USER_NAME, PRIV, \"ord\") VALUES (1, 'Администратор', 0, 1)"));
        for (int id = 1; id <= 3; ++id)
            m_db->exec(QStringLiteral("INSERT INTO SERVER_ALL (ID, DATA, INTIME, TROUBLE, \"IMP\", \"CURRENT_STATE\", "
                                      "\"ADMIN\") VALUES (?, CURRENT_TIMESTAMP, '01.12.2026 10:00:00', 'Принтер', 1, 0, 0)"),
                       {id});
        m_db->connectDataModule();
        appState().ProgramDir = m_db->dir();
        appState().CurrentUserPriv = 0;
        appState().CurrentUserId = 1;
        // The main window lives as long as the workspace does (it is the program's for the whole run).
        m_main = new TFormMain;
        m_main->ops().openWorkspace = [](int mode) { OpenRequestWorkspace(mode); };
        m_main->ops().workspaceVisible = [] { return ZInfo()->isVisible(); };
        m_main->ops().selectRequest = [](int id) { ZInfo()->selectRequest(id); };
        m_main->ops().exitProgram = [this] { ++m_exits; };
    }

    void cleanupTestCase() { setDialogAutoAnswer({}); }

    // The workspace is open and the tray goes on: its commands, its hint and the timers work, no modal loop
    // holds the program, and the main window's own commands wait until the workspace closes.
    void trayWorksWhileWorkspaceIsOpen()
    {
        mainTimers().TimerServer->start();
        m_main->show();
        m_main->SpeedButton2->click(); // returns at once: the workspace is not run in a loop of its own
        TZInfo *w = ZInfo();
        QVERIFY(w->isVisible());
        QCOMPARE(workspaceOpenMode(), 1);
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
        QCOMPARE(w->listModel()->count(), 3);
        for (QToolButton *b : {m_main->SpeedButton1, m_main->SpeedButton2, m_main->SpeedButton3})
            QVERIFY(!b->isEnabled());
        QVERIFY(m_main->SpeedButton4->isEnabled());

        // The watch's tray hint reaches the tray while the workspace is open.
        bool ticked = false;
        QTimer::singleShot(0, [&ticked] { ticked = true; });
        QTRY_VERIFY(ticked);
        shell().setTrayHint(msg(43) + QStringLiteral(" 4"));
        QCOMPARE(m_main->trayIcon()->toolTip(), msg(43) + QStringLiteral(" 4"));

        // Tray menu "Информация по заявкам" and a tray click bring the open workspace forward, no second one.
        m_main->N4->trigger();
        m_main->TrayIcon2Click();
        QVERIFY(w->isVisible());
        QCOMPARE(workspaceOpenMode(), 1);
        // "Выход" of the tray menu is reachable.
        m_main->N3->trigger();
        QCOMPARE(m_exits, 1);

        w->close();
        QVERIFY(!w->isVisible());
        QCOMPARE(workspaceOpenMode(), 0);
        for (QToolButton *b : {m_main->SpeedButton1, m_main->SpeedButton2, m_main->SpeedButton3})
            QVERIFY(b->isEnabled());

        // Opened from the tray, closing hides the main window again.
        m_main->hide();
        m_main->TrayIcon2Click();
        QVERIFY(w->isVisible());
        QCOMPARE(workspaceOpenMode(), 2);
        w->close();
        QVERIFY(!shell().mainWindowVisible());
        mainTimers().TimerServer->stop();
    }

    // At the smallest size every toolbar command is on screen, inside the toolbar, and names itself (as a
    // caption or, where only the pictures fit, as a tooltip); at a roomy size the captions are back.
    // A click on a new-request notice opens the workspace with that request selected, also when the workspace
    // is open already on another request.
    void noticeClickSelectsItsRequest()
    {
        mainTimers().TimerServer->start();
        for (int id : {2, 3}) {
            QPointer<TBalloonZ> notice = ShowRequestNotice(id, QStringLiteral("Принтер"));
            QVERIFY(notice->detail().contains(QString::number(id)));
            QTest::mouseClick(notice, Qt::LeftButton, {}, QPoint(40, 60));
            QTRY_VERIFY(!notice);
            TZInfo *w = ZInfo();
            QVERIFY(w->isVisible());
            QVERIFY(w->selectedRow() >= 0);
            QCOMPARE(w->listModel()->entry(w->selectedRow()).id, id);
        }
        // Dragged aside, a notice opens nothing.
        QPointer<TBalloonZ> notice = ShowRequestNotice(1, QStringLiteral("Принтер"));
        QTest::mousePress(notice, Qt::LeftButton, {}, QPoint(40, 60));
        QTest::mouseMove(notice, QPoint(90, 60));
        QTest::mouseRelease(notice, Qt::LeftButton, {}, QPoint(90, 60));
        QVERIFY(notice);
        QCOMPARE(ZInfo()->listModel()->entry(ZInfo()->selectedRow()).id, 3);
        notice->close();
        ZInfo()->close();
        QTRY_VERIFY(!ZInfo()->isVisible());
        mainTimers().TimerServer->stop();
    }

    void everyToolbarCommandReachable_data()
    {
        QTest::addColumn<QSize>("outer");
        QTest::addColumn<bool>("captions");
        QTest::addRow("smallest") << QSize(TZInfo::kMinOuterWidth, TZInfo::kMinOuterHeight) << false;
        QTest::addRow("roomy") << QSize(1200, 1000) << true;
    }
    void everyToolbarCommandReachable()
    {
        QFETCH(QSize, outer);
        QFETCH(bool, captions);
        TZInfo *w = ZInfo();
        w->show();
        w->resize(outer - QSize(16, 34));
        QCoreApplication::processEvents();
        const QRect bar = w->ToolBar1->rect();
        const QList<QToolButton *> buttons = w->toolButtons();
        QCOMPARE(buttons.size(), 7);
        for (QToolButton *b : buttons) {
            QVERIFY2(b->isVisible(), qPrintable(b->objectName()));
            const QRect r(b->mapTo(w->ToolBar1, QPoint(0, 0)), b->size());
            QVERIFY2(bar.contains(r), qPrintable(b->objectName()));
            QVERIFY(!b->text().isEmpty());
            if (b->toolButtonStyle() == Qt::ToolButtonIconOnly)
                QCOMPARE(b->toolTip(), b->text());
        }
        if (captions)
            QCOMPARE(buttons.last()->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
        // The last one saves the view.
        const QString ini = QDir(appState().ProgramDir).filePath(QStringLiteral("settings.ini"));
        QFile::remove(ini);
        w->ToolButton8->click();
        QVERIFY(QFile::exists(ini));
        w->close();
    }

    // A placement saved by the workspace comes back as it was; one that does not fit the screen is fitted.
    void placementRoundTrip_data()
    {
        QTest::addColumn<QRect>("saved");
        QTest::addColumn<int>("state");
        QTest::addColumn<QRect>("expected"); // empty: as saved
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        QTest::addRow("as saved") << QRect(40, 60, 1004, 760) << 0 << QRect();
        QTest::addRow("slightly off the left") << QRect(-5, 6, 1004, 760) << 0 << QRect(0, 6, 1004, 760);
        QTest::addRow("far off screen") << QRect(5000, 4000, 1004, 760) << 0
                                        << QRect(screen.right() - 1003, screen.bottom() - 759, 1004, 760);
        QTest::addRow("larger than the screen")
            << QRect(-20, -20, screen.width() + 300, screen.height() + 200) << 0 << screen;
        QTest::addRow("saved maximised") << QRect(40, 60, 1004, 760) << 1 << QRect();
    }
    void placementRoundTrip()
    {
        QFETCH(QRect, saved);
        QFETCH(int, state);
        QFETCH(QRect, expected);
        if (expected.isNull())
            expected = saved;
        Settings &s = settings();
        s.Left = saved.x();
        s.Top = saved.y();
        s.Width = saved.width();
        s.Height = saved.height();
        s.State = state;
        // Windows live for the whole run (their texts stay registered): kept, not destroyed.
        TZInfo &w = *new TZInfo;
        w.applySavedPlacement();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTRY_VERIFY(w.frameGeometry() != w.geometry());
        const WorkspaceGeometry g = w.currentGeometry();
        QCOMPARE(QRect(g.left, g.top, g.width, g.height), expected);
        // Saved again and placed again, it stays where it is.
        settings().Left = g.left;
        settings().Top = g.top;
        settings().Width = g.width;
        settings().Height = g.height;
        settings().State = 0;
        TZInfo &again = *new TZInfo;
        again.applySavedPlacement();
        again.show();
        QVERIFY(QTest::qWaitForWindowExposed(&again));
        QTRY_VERIFY(again.frameGeometry() != again.geometry());
        QCoreApplication::processEvents();
        const WorkspaceGeometry g2 = again.currentGeometry();
        QCOMPARE(QRect(g2.left, g2.top, g2.width, g2.height), QRect(g.left, g.top, g.width, g.height));
        again.hide();
        QCOMPARE(g.notNormal, state != 0);
        w.close();
    }

    // The line between list and detail pane stays where the user left it, also at the next start; a window
    // lower than the detail pane scrolls the pane instead of cutting it off.
    void listHeightKeptAcrossStarts()
    {
        Settings &s = settings();
        s.Left = 60;
        s.Top = 40;
        s.Width = 1000;
        s.Height = 740;
        s.State = 0;
        s.ListHeight = 0;
        TZInfo &w = *new TZInfo;
        w.applySavedPlacement();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const int designed = w.GroupBox1->height();
        QVERIFY(w.DetailScroll->height() <= TZInfo::kDesignedDetailHeight);
        QCOMPARE(w.DetailScroll->verticalScrollBar()->maximum(), 0); // the whole pane shows
        QSplitterHandle *handle = w.SplitterList->handle(1);
        const QPoint grip(handle->width() / 2, handle->height() / 2);
        QTest::mousePress(handle, Qt::LeftButton, {}, grip);
        QTest::mouseMove(handle, grip + QPoint(0, 100));
        QTest::mouseRelease(handle, Qt::LeftButton, {}, grip + QPoint(0, 100));
        QTRY_COMPARE(w.GroupBox1->height(), designed + 100);
        QVERIFY(w.DetailScroll->verticalScrollBar()->maximum() > 0); // the pane scrolls, nothing is cut off
        const WorkspaceGeometry g = w.currentGeometry();
        QCOMPARE(g.listHeight, designed + 100);
        w.close();

        s.ListHeight = g.listHeight;
        TZInfo &again = *new TZInfo;
        again.applySavedPlacement();
        again.show();
        QVERIFY(QTest::qWaitForWindowExposed(&again));
        QCOMPARE(again.GroupBox1->height(), designed + 100);
        again.close();
        s.ListHeight = 0;
    }

    // The period calendars name months and days in the language of the interface, not of the system.
    void periodCalendarsSpeakTheInterfaceLanguage_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("january");
        QTest::addRow("russian") << "russian.ini" << QStringLiteral("январь");
        QTest::addRow("english") << "english.ini" << QStringLiteral("January");
        QTest::addRow("a file without Locale: by its language name") << "nolocale.ini" << QStringLiteral("January");
    }
    void periodCalendarsSpeakTheInterfaceLanguage()
    {
        QFETCH(QString, file);
        QFETCH(QString, january);
        QTemporaryDir dir;
        QString path = QStringLiteral(BW_SOURCE_DIR "/lang/") + file;
        if (file == u"nolocale.ini") {
            path = dir.filePath(file);
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("[Lang]\r\nLang=English\r\n");
        }
        applyLanguage(path);
        Tcalendar *d = periodDialog();
        d->show();
        QCOMPARE(d->startCalendar()->locale().standaloneMonthName(1).toLower(), january.toLower());
        QCOMPARE(d->endCalendar()->locale(), d->startCalendar()->locale());
        d->hide();
        applyBuiltinMessages();
    }

private:
    std::unique_ptr<bwtest::TempDatabase> m_db;
    TFormMain *m_main = nullptr;
    int m_exits = 0;
};

// A screen the size of an office monitor, so that the workspace's smallest size fits on it.
int main(int argc, char **argv)
{
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("screen.json"));
    QFile f(config);
    if (f.open(QIODevice::WriteOnly))
        f.write(R"({"screens": [{"name": "office", "x": 0, "y": 0, "width": 1280, "height": 1024,
                    "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    f.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.toUtf8());
    QApplication app(argc, argv);
    TestConsoleUse test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_consoleuse.moc"
