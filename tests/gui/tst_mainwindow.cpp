/*
 * Qt Test cases press the main window's buttons, tray icon and menu actions, and check which
 * window each command would open and when a refusal dialog appears instead. Before each test, init
 * resets the shared app state, settings, timers and messages, and makes every dialog answer at
 * once. wire() swaps the window's open callbacks for lambdas that only record a name in m_opened,
 * so a test compares a string and no real window is opened. A running TimerServer is what the data
 * rows call the watch having started; a stopped one is "before start-up".
 */
#include "base/AppState.h"
#include "base/Shell.h"
#include "app/gui/FormMain.h"
#include "base/gui/MessageDlg.h"
#include "base/Catalogue.h"
#include "settings/Settings.h"

#include <QTest>
#include <QTimer>
#include <QToolButton>

class TestMainWindow final : public QObject
{
    Q_OBJECT

private:
    // Holds what the last wired callback opened, such as "directories" or "workspace 2"; empty
    // means nothing was opened.
    QString m_opened;

    // Call this on each new window before any command. Clearing first keeps the previous test's
    // value from passing a check, and the no-op exitProgram keeps a test from ending the program.
    void wire(bw::TFormMain &w)
    {
        m_opened.clear();
        w.ops().openDirectories = [this](QWidget *) { m_opened = QStringLiteral("directories"); };
        w.ops().openSettings = [this](QWidget *) { m_opened = QStringLiteral("settings"); };
        w.ops().openWorkspace = [this](int mode) { m_opened = QStringLiteral("workspace %1").arg(mode); };
        w.ops().workspaceVisible = [] { return false; };
        w.ops().exitProgram = [] {};
    }

private Q_SLOTS:
    // Qt Test runs this before every test function. Message 84 gets a known text so a refusal can
    // be told from other dialogs, and the auto answer of 1 lets each dialog return without a user.
    void init()
    {
        bw::resetAppState();
        bw::resetSettings();
        bw::resetMainTimers();
        bw::applyBuiltinMessages();
        bw::setMessage(84, QStringLiteral("Not allowed"));
        bw::clearShownDialogs();
        bw::setDialogAutoAnswer([](const bw::DialogInfo &) { return 1; });
    }

    // Which command opens what, by role and by whether the watch runs.
    void commandConditions_data()
    {
        // priv becomes CurrentUserPriv (the row names read 0 as administrator, 1 as executor, 2 as
        // observer and -1 as nobody signed in); watch says whether TimerServer runs; refused
        // expects a "Not allowed" dialog.
        QTest::addColumn<int>("priv");
        QTest::addColumn<bool>("watch");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("opened");
        QTest::addColumn<bool>("refused");
        QTest::addRow("executor: directories refused") << 1 << true << "SpeedButton1" << "" << true;
        QTest::addRow("executor: settings open") << 1 << true << "SpeedButton3" << "settings" << false;
        QTest::addRow("observer: directories refused") << 2 << true << "SpeedButton1" << "" << true;
        QTest::addRow("observer: settings refused") << 2 << true << "SpeedButton3" << "" << true;
        QTest::addRow("administrator: directories open") << 0 << true << "SpeedButton1" << "directories" << false;
        QTest::addRow("nobody signed in: directories open") << -1 << true << "SpeedButton1" << "directories"
                                                            << false;
        // With the timer stopped, the buttons and N4 do nothing, yet a tray click still opens the
        // workspace in mode 2.
        QTest::addRow("before start-up: directories nothing") << 0 << false << "SpeedButton1" << "" << false;
        QTest::addRow("before start-up: requests nothing") << 0 << false << "SpeedButton2" << "" << false;
        QTest::addRow("before start-up: settings nothing") << 0 << false << "SpeedButton3" << "" << false;
        QTest::addRow("before start-up: tray N4 nothing") << 0 << false << "N4" << "" << false;
        QTest::addRow("before start-up: tray click opens") << 0 << false << "tray" << "workspace 2" << false;
        QTest::addRow("running: requests button") << 1 << true << "SpeedButton2" << "workspace 1" << false;
        QTest::addRow("running: tray N4") << 2 << true << "N4" << "workspace 2" << false;
        // An observer is refused even before start-up, so the refusal is shown although nothing
        // else would happen yet.
        QTest::addRow("observer before start-up: refusal first") << 2 << false << "SpeedButton3" << "" << true;
    }
    void commandConditions()
    {
        QFETCH(int, priv);
        QFETCH(bool, watch);
        QFETCH(QString, command);
        QFETCH(QString, opened);
        QFETCH(bool, refused);
        bw::TFormMain w;
        wire(w);
        bw::appState().CurrentUserPriv = priv;
        if (watch)
            bw::mainTimers().TimerServer->start();
        // Any command name not listed falls through to a tray click.
        if (command == QLatin1String("SpeedButton1"))
            w.SpeedButton1->click();
        else if (command == QLatin1String("SpeedButton2"))
            w.SpeedButton2->click();
        else if (command == QLatin1String("SpeedButton3"))
            w.SpeedButton3->click();
        else if (command == QLatin1String("N4"))
            w.N4->trigger();
        else
            w.TrayIcon2Click();
        QCOMPARE(m_opened, opened);
        // Any shown dialog counts, so a command that shows an unexpected dialog fails this row.
        const bool dialogShown = !bw::shownDialogs().isEmpty();
        QCOMPARE(dialogShown, refused);
        if (refused)
            QCOMPARE(bw::shownDialogs().last().message, QStringLiteral("Not allowed"));
        // The timers are shared global state, so the next row must find TimerServer stopped again.
        bw::mainTimers().TimerServer->stop();
    }

    // Enter on a focused button of the main window presses it, as Space does.
    void enterPressesFocusedButton()
    {
        bw::TFormMain w;
        wire(w);
        bw::appState().CurrentUserPriv = 0;
        bw::mainTimers().TimerServer->start();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        w.SpeedButton1->setFocus();
        // Return on the focused button must press it as a click does; priv 0 with the timer
        // running is allowed to open the directories.
        QTest::keyClick(w.SpeedButton1, Qt::Key_Return);
        QCOMPARE(m_opened, QStringLiteral("directories"));
        bw::mainTimers().TimerServer->stop();
    }

    // On the first run neither a tray click nor N1 opens anything or shows the window.
    void firstRunIgnoresTray()
    {
        bw::TFormMain w;
        wire(w);
        bw::appState().FirstRun = true;
        w.TrayIcon2Click();
        w.N1->trigger();
        QVERIFY(m_opened.isEmpty());
        QVERIFY(!w.isVisible());
    }

    // Setting CB6 decides whether a tray click stops the tray icon from blinking.
    void trayClickAndBlinking_data()
    {
        QTest::addColumn<bool>("cb6");
        QTest::addColumn<bool>("blinkingAfter");
        QTest::addRow("CB6 off: the click stops the blinking") << false << false;
        QTest::addRow("CB6 on: the blinking goes on") << true << true;
    }
    void trayClickAndBlinking()
    {
        QFETCH(bool, cb6);
        QFETCH(bool, blinkingAfter);
        bw::TFormMain w;
        wire(w);
        bw::settings().CB6 = cb6;
        // Two new requests and a 1000 ms interval start Timer1; one manual tick switches the tray
        // picture to 1, so a stopped blink can be seen as picture 0.
        bw::appState().NewRequestCount = 2;
        bw::setBlinkInterval(1000);
        bw::startBlinking();
        w.Timer1Timer();
        QCOMPARE(w.trayPicture(), 1);
        w.TrayIcon2Click();
        QCOMPARE(bw::mainTimers().Timer1->isActive(), blinkingAfter);
        if (!blinkingAfter)
            QCOMPARE(w.trayPicture(), 0);
        QVERIFY(w.isVisible());
    }

    // An interval of 0 leaves Timer1 inactive even after startBlinking.
    void zeroIntervalNeverBlinks()
    {
        bw::TFormMain w;
        bw::setBlinkInterval(0);
        bw::startBlinking();
        QVERIFY(!bw::mainTimers().Timer1->isActive());
    }

    void closeBoxHidesAndN1BringsBack()
    {
        bw::TFormMain w;
        wire(w);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Closing hides the window to the tray where one exists, otherwise it only minimises; N1
        // shows it again and leaves workspace open mode 1.
        w.close();
        if (w.trayAvailable())
            QVERIFY(!w.isVisible());
        else
            QVERIFY(w.isMinimized());
        w.N1->trigger();
        QVERIFY(w.isVisible());
        QCOMPARE(bw::workspaceOpenMode(), 1);
    }

    // By keyboard: the focus is on "Информация по заявкам" from the start, and back there when the
    // workspace closes (its commands were disabled meanwhile, which moved the focus on to the exit).
    void focusStaysOffTheExit()
    {
        bw::TFormMain w;
        wire(w);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.focusWidget(), w.SpeedButton2);
        // Opening the workspace disables its commands and the focus moves away; closing it must
        // bring the focus back to SpeedButton2.
        bw::shell().workspaceOpened(true);
        QVERIFY(w.focusWidget() != w.SpeedButton2);
        bw::shell().workspaceOpened(false);
        QCOMPARE(w.focusWidget(), w.SpeedButton2);
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
