#include "base/AppState.h"
#include "base/Shell.h"
#include "app/gui/Application.h"
#include "app/gui/FormMain.h"
#include "base/gui/MessageDlg.h"
#include "app/gui/Startup.h"
#include "data/DataModule.h"
#include "data/DbError.h"
#include "data/DatabaseEvents.h"
#include "data/Schema.h"
#include "base/Catalogue.h"
#include "settings/Settings.h"
#include "support/TempDatabase.h"

#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QToolButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <thread>

class TestStartup final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A second start knocks at the running console's door and the console comes to the front; with no
    // console running, the knock finds nobody and says so at once.
    void secondStartBringsTheConsoleForward()
    {
        const QString program = QStringLiteral("tst-startup-door-%1").arg(QCoreApplication::applicationPid());
        QVERIFY(!bw::knockOnRunningInstance(program, 500));
        int knocks = 0;
        bw::InstanceDoor door(program);
        door.onKnock = [&knocks] { ++knocks; };
        QVERIFY(door.open());
        std::atomic<int> answered{-1};
        std::thread second([&] { answered = bw::knockOnRunningInstance(program) ? 1 : 0; });
        QTRY_COMPARE(knocks, 1);
        QTRY_COMPARE(answered.load(), 1);
        second.join();
        // A door left by a console that died is replaced by the next one.
        bw::InstanceDoor next(program);
        QVERIFY(next.open());
    }
    void init()
    {
        bw::resetAppState();
        bw::resetSettings();
        bw::resetMainTimers();
        bw::applyBuiltinMessages();
        bw::clearShownDialogs();
        bw::setDialogAutoAnswer([](const bw::DialogInfo &) { return 1; });
        bw::dm().closeCaches();
        bw::dm().disconnect();
    }

    // The database is not there yet: the console keeps trying, says on the main window and in the tray
    // hint which database it waits for, lets the settings window be opened meanwhile, and goes on once the
    // database appears.
    void retriesUntilTheDatabaseAppears()
    {
        QTemporaryDir dir;
        bw::appState().DatabaseLocation = dir.path();
        bw::appState().StartupPending = false;
        bw::TFormMain w;
        int steps = 0;
        bw::StartupSteps s;
        s.loadDirectoryLists = [&steps] { ++steps; };
        s.prepareSignIn = [&steps] {
            ++steps;
            return true;
        };
        s.countQueuedRequests = [&steps] { ++steps; };
        bw::Startup startup(&w, s);
        QSignalSpy running(&startup, &bw::Startup::running);
        bw::mainTimers().Timer2->start();
        QTest::qWait(1300); // two or three failed attempts
        QVERIFY(bw::mainTimers().Timer2->isActive());
        QVERIFY(!bw::dm().isConnected());
        QVERIFY(bw::shownDialogs().isEmpty()); // no message box while the attempts fail
        const QString database = bw::databaseString(dir.path());
        QCOMPARE(w.waitingFor(), database);
        QVERIFY(w.LabelWait->isVisibleTo(&w));
        QVERIFY(w.trayIcon()->toolTip().contains(database));

        // "Настройки сервера" opens the settings window although the start-up has not finished; the
        // attempts pause while it is open and go on afterwards.
        bool attemptsWhileOpen = true;
        w.ops().openSettings = [&attemptsWhileOpen](QWidget *) {
            attemptsWhileOpen = bw::mainTimers().Timer2->isActive();
        };
        w.SpeedButton3->click();
        QVERIFY(!attemptsWhileOpen);
        QVERIFY(bw::mainTimers().Timer2->isActive());

        bw::createSchemaDatabase(dir.filePath(QStringLiteral("mainbase.fdb")));
        QTRY_COMPARE_WITH_TIMEOUT(running.count(), 1, 5000);
        QVERIFY(!bw::mainTimers().Timer2->isActive());
        QVERIFY(bw::dm().isConnected());
        QCOMPARE(steps, 3);
        QVERIFY(bw::watchRunning());
        QVERIFY(w.waitingFor().isEmpty());
        QVERIFY(!w.LabelWait->isVisibleTo(&w));
        QVERIFY(w.events()->isAttached());
        w.events()->detach();
        bw::resetMainTimers();
        bw::dm().disconnect();
    }

    void maintenanceFlagEndsTheStart()
    {
        bwtest::TempDatabase db;
        db.exec(QStringLiteral("INSERT INTO UPD (STR) VALUES ('UPDATE')"));
        bw::appState().DatabaseLocation = db.dir();
        bw::setMessage(200, QStringLiteral("Database under maintenance"));
        bw::TFormMain w;
        bool ended = false;
        bw::StartupSteps s;
        s.terminate = [&ended] { ended = true; };
        bw::Startup startup(&w, s);
        startup.LoadOnStartTimer();
        QVERIFY(ended);
        QVERIFY(!bw::dm().isConnected());
        QVERIFY(!bw::watchRunning());
        QCOMPARE(bw::shownDialogs().last().message, QStringLiteral("Database under maintenance"));
        QCOMPARE(bw::shownDialogs().last().pictureKind, 0); // warning
    }

    void maintenanceEventsPauseAndResume()
    {
        bwtest::TempDatabase db;
        bw::appState().DatabaseLocation = db.dir();
        bw::TFormMain w;
        bw::Startup startup(&w, {});
        startup.LoadOnStartTimer();
        QVERIFY(bw::watchRunning());
        QTRY_VERIFY(w.events()->isReady());
        db.exec(QStringLiteral("EXECUTE BLOCK AS BEGIN POST_EVENT 'UPDATE'; END"));
        QTRY_VERIFY(!bw::watchRunning());
        QVERIFY(!bw::dm().isConnected());
        db.exec(QStringLiteral("EXECUTE BLOCK AS BEGIN POST_EVENT 'UPDATE_CLOSE'; END"));
        QTRY_VERIFY(bw::watchRunning());
        QVERIFY(bw::dm().isConnected());
        QVERIFY(bw::mainTimers().TimerTASKS->isActive());
        w.events()->detach();
        bw::resetMainTimers();
    }

    // "UPDATE" while a question waits for its answer: the timers stop at once and the maintenance
    // message is shown over the question.
    void maintenanceWhileAQuestionIsOpen()
    {
        bwtest::TempDatabase db;
        bw::appState().DatabaseLocation = db.dir();
        bw::setMessage(200, QStringLiteral("Database under maintenance"));
        bw::TFormMain w;
        bw::Startup startup(&w, {});
        startup.LoadOnStartTimer();
        QVERIFY(bw::watchRunning());
        bw::mainTimers().UPDATECHECK->stop(); // this test asks its own question
        QTRY_VERIFY(w.events()->isReady());
        bw::clearShownDialogs();

        bool stoppedWhileAsking = false;
        int questionSlot = 0;
        bw::setDialogAutoAnswer([&](const bw::DialogInfo &d) {
            if (d.message == QLatin1String("Question?")) {
                questionSlot = d.slot;
                // The maintenance begins while the member thinks.
                QTimer::singleShot(0, [&db] { db.exec(QStringLiteral("EXECUTE BLOCK AS BEGIN POST_EVENT 'UPDATE'; END")); });
                return 0;
            }
            // The maintenance message, shown over the open question.
            stoppedWhileAsking = !bw::watchRunning() && !bw::mainTimers().TimerTASKS->isActive() &&
                                 !bw::dm().isConnected() && bw::dialogInSlot(questionSlot) != nullptr;
            QTimer::singleShot(0, [&questionSlot] {
                if (bw::TmessagedlgU *q = bw::dialogInSlot(questionSlot))
                    q->button(bw::RightButtonCode)->click();
            });
            return int(bw::CentreButtonCode);
        });
        const int answer = bw::ShowDlg(QStringLiteral("Question?"), QStringLiteral("Yes"), QStringLiteral("No"),
                                       QString(), QStringLiteral("Q"), true, true, false, 3, 0);
        QCOMPARE(answer, int(bw::RightButtonCode));
        QVERIFY(stoppedWhileAsking);
        QCOMPARE(bw::shownDialogs().size(), 2);
        QCOMPARE(bw::shownDialogs().last().message, QStringLiteral("Database under maintenance"));
        QVERIFY(startup.serviced());
        w.events()->detach();
        bw::resetMainTimers();
    }

    // "UPDATE_CLOSE" while the database is still unreachable: the client's error is reported and
    // the watch, the reminders and the version check stay stopped until the next "UPDATE_CLOSE",
    // after whose message the version check runs again.
    void maintenanceEndWhileUnreachable()
    {
        bwtest::TempDatabase db;
        bw::appState().DatabaseLocation = db.dir();
        bw::setMessage(201, QStringLiteral("Maintenance over"));
        bw::TFormMain w;
        bw::Startup startup(&w, {});
        startup.LoadOnStartTimer();
        w.events()->detach();
        startup.DatabaseEvent(QStringLiteral("UPDATE"));
        QVERIFY(!bw::watchRunning());
        // A command meanwhile ("Сохранить", "Обновить") reads the maintenance text, not an internal one.
        try {
            bw::dm().SQLConnection1.select(QStringLiteral("SELECT 1 FROM RDB$DATABASE"));
            QFAIL("the database answered during maintenance");
        } catch (const bw::DbError &e) {
            QCOMPARE(e.text(), bw::msg(200));
        }

        const QString moved = db.dir() + QStringLiteral("/elsewhere.fdb");
        QVERIFY(QFile::rename(db.path(), moved));
        bw::clearShownDialogs();
        startup.DatabaseEvent(QStringLiteral("UPDATE_CLOSE"));
        QCOMPARE(bw::shownDialogs().size(), 1);
        QVERIFY(bw::shownDialogs().first().message != QStringLiteral("Maintenance over"));
        QVERIFY(!bw::shownDialogs().first().message.isEmpty());
        QVERIFY(!bw::dm().isConnected());
        QVERIFY(!bw::watchRunning());
        QVERIFY(!bw::mainTimers().TimerTASKS->isActive());
        QVERIFY(!bw::mainTimers().UPDATECHECK->isActive());
        QVERIFY(startup.serviced());

        QVERIFY(QFile::rename(moved, db.path()));
        bw::clearShownDialogs();
        bool checkWaitedForTheMessage = false;
        bw::setDialogAutoAnswer([&checkWaitedForTheMessage](const bw::DialogInfo &) {
            checkWaitedForTheMessage = bw::watchRunning() && !bw::mainTimers().UPDATECHECK->isActive();
            return 1;
        });
        startup.DatabaseEvent(QStringLiteral("UPDATE_CLOSE"));
        QCOMPARE(bw::shownDialogs().last().message, QStringLiteral("Maintenance over"));
        QVERIFY(checkWaitedForTheMessage);
        QVERIFY(bw::dm().isConnected());
        QVERIFY(bw::watchRunning());
        QVERIFY(bw::mainTimers().TimerTASKS->isActive());
        QVERIFY(bw::mainTimers().UPDATECHECK->isActive());
        QVERIFY(!startup.serviced());
        bw::resetMainTimers();
    }

    // Maintenance that begins during the sign-in keeps the periodic timers stopped until it ends.
    void maintenanceDuringSignIn()
    {
        bwtest::TempDatabase db;
        bw::appState().DatabaseLocation = db.dir();
        bw::TFormMain w;
        bw::Startup *self = nullptr;
        bw::StartupSteps s;
        s.prepareSignIn = [&self] {
            self->DatabaseEvent(QStringLiteral("UPDATE"));
            return true;
        };
        bw::Startup startup(&w, s);
        self = &startup;
        QSignalSpy running(&startup, &bw::Startup::running);
        startup.LoadOnStartTimer();
        QCOMPARE(running.count(), 1);
        QVERIFY(!bw::watchRunning());
        QVERIFY(!bw::mainTimers().TimerTASKS->isActive());
        QVERIFY(!bw::mainTimers().UPDATECHECK->isActive());
        w.events()->detach();
        startup.DatabaseEvent(QStringLiteral("UPDATE_CLOSE"));
        QVERIFY(bw::watchRunning());
        QVERIFY(bw::mainTimers().TimerTASKS->isActive());
        QVERIFY(bw::mainTimers().UPDATECHECK->isActive());
        bw::resetMainTimers();
    }

    void firstShowRunsOnce()
    {
        QTemporaryDir dir;
        bw::TFormMain w;
        bw::Startup startup(&w, {});
        startup.FormShow();
        QVERIFY(!bw::appState().StartupPending);
        QVERIFY(bw::appState().SoundSettingsReady);
        QVERIFY(bw::mainTimers().Timer2->isActive());
        bw::mainTimers().Timer2->stop();
        bw::appState().NewRequestCount = 4;
        startup.FormShow(); // a later showing repeats nothing
        QVERIFY(!bw::mainTimers().Timer2->isActive());
        QCOMPARE(bw::appState().NewRequestCount, 4);
    }

    // A second start of the same program file ends without a window; after the first has ended, a
    // new start succeeds.
    void secondInstanceEnds()
    {
        QTemporaryDir runtime;
        QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        const QString program = QStringLiteral(BW_PROGRAM_DIR "/brindlewick");
        QVERIFY(QFile::exists(program));

        QProcess first;
        first.setProcessEnvironment(env);
        first.start(program, {});
        QVERIFY(first.waitForStarted());
        QTest::qWait(1500);
        QCOMPARE(first.state(), QProcess::Running);

        QProcess second;
        second.setProcessEnvironment(env);
        second.start(program, {});
        QVERIFY(second.waitForFinished(10000));
        QCOMPARE(second.exitCode(), 0);
        QCOMPARE(first.state(), QProcess::Running);

        first.kill(); // even a killed instance leaves no lock behind
        first.waitForFinished();
        QProcess third;
        third.setProcessEnvironment(env);
        third.start(program, {});
        QVERIFY(third.waitForStarted());
        QVERIFY(!third.waitForFinished(1500));
        third.kill();
        third.waitForFinished();
    }
};

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
