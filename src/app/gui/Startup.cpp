#include "app/gui/Startup.h"

#include "base/AppState.h"
#include "base/Shell.h"
#include "app/gui/FormMain.h"
#include "base/gui/MessageDlg.h"
#include "app/gui/SelfUpdate.h"
#include "data/DataModule.h"
#include "data/DatabaseEvents.h"
#include "data/DbWorker.h"
#include "base/Catalogue.h"
#include "i18n/LanguageFile.h"
#include "reports/gui/CheckPrint.h"
#include "settings/ConfigLoader.h"
#include "settings/Settings.h"
#include "tasks/gui/TaskInstall.h"

#include <QCoreApplication>
#include <QTimer>

namespace bw {

Startup::Startup(TFormMain *mainWindow, StartupSteps steps, QObject *parent)
    : QObject(parent), m_main(mainWindow), m_steps(std::move(steps))
{
    MainTimers &t = mainTimers();
    connect(t.Timer2, &QTimer::timeout, this, &Startup::Timer2Timer);
    connect(t.LoadOnStart, &QTimer::timeout, this, &Startup::LoadOnStartTimer);
    connect(t.SQLout, &QTimer::timeout, this, &Startup::SQLoutTimer);
    connect(m_main->events(), &DatabaseEvents::eventReceived, this, &Startup::DatabaseEvent);
    if (!m_steps.terminate)
        m_steps.terminate = [] { QCoreApplication::exit(0); };
    m_update = new SelfUpdate(m_main, [this] { m_steps.terminate(); }, this);
    // The periodic reconnect runs for the whole run.
    t.SQLout->start();
    // The task windows and reminders (TimerTASKS, started below after sign-in).
    installTaskModule();
    // The reports window, the report preview and the request card, reached from the workspace.
    installReportWindows();
}

void Startup::FormShow()
{
    AppState &s = appState();
    if (!s.StartupPending)
        return;
    // 1. Built-in message texts, before any language file is read.
    applyBuiltinMessages();
    // 2.
    s.StartupPending = false;
    s.NewRequestCount = 0;
    s.SoundSettingsReady = true;
    // 3. Configuration: first-run branch, or mail.ini and settings.ini with the language.
    ConfigHooks hooks;
    hooks.firstRunPrepare = [this] {
        applyLanguage();
        if (m_steps.firstRunPrepare)
            m_steps.firstRunPrepare();
    };
    hooks.firstRunSettings = [this] { return m_steps.firstRunSettings ? m_steps.firstRunSettings() : true; };
    hooks.applyLanguage = [] { applyLanguage(); };
    const ConfigLoadResult config = loadConfiguration(hooks);
    setBlinkInterval(config.blinkIntervalMs);
    mainTimers().TimerServer->setInterval(config.watchIntervalMs);
    if (!config.problems.isEmpty())
        ShowWarning(config.problems.join(QLatin1Char('\n')));
    // 4. A received update waiting to be run: offered, and the process ends either way.
    if (m_update->PendingUpdateCheck())
        return;
    // 5. The connection loop.
    mainTimers().Timer2->start();
}

void Startup::Timer2Timer()
{
    // A failure is retried at the next tick, for as long as it takes. The attempt runs in the background:
    // a server that does not answer never holds up the windows (the settings window above all).
    // The main window and the tray hint say which database the console waits for.
    if (m_connecting)
        return;
    m_connecting = true;
    // An attempt that takes longer than a moment (a server that does not answer keeps it up to the connect
    // time-out) already counts as waiting, so that "Настройки сервера" opens at once.
    if (!m_waitShown) {
        QTimer::singleShot(1000, this, [this] {
            if (m_connecting && !m_waitShown && shell().waitingForDatabase) {
                m_waitShown = true;
                shell().waitingForDatabase(databaseString(appState().DatabaseLocation), QString());
            }
        });
    }
    dm().connectInBackground(this, [this](const QString &error) {
        m_connecting = false;
        if (!error.isEmpty()) {
            m_waitShown = true;
            if (shell().waitingForDatabase)
                shell().waitingForDatabase(databaseString(appState().DatabaseLocation), error);
            return;
        }
        if (shell().waitingForDatabase)
            shell().waitingForDatabase(QString(), QString());
        mainTimers().Timer2->stop();
        mainTimers().LoadOnStart->start();
    });
}

void Startup::LoadOnStartTimer()
{
    MainTimers &t = mainTimers();
    // 1.
    t.LoadOnStart->stop();
    // 2. Connect again; a failure here reaches the default error report.
    dm().connectDatabase();
    // 3. Maintenance check: the database is being serviced.
    TableCache &upd = dm().mainUPD;
    upd.openTable(QStringLiteral("UPD"));
    upd.first();
    if (!upd.isEmpty() && upd.asString(QStringLiteral("STR")) == QLatin1String("UPDATE")) {
        dm().disconnect();
        ShowWarning(msg(200));
        m_steps.terminate();
        return;
    }
    // 4. Database events.
    m_main->events()->attach(dm().currentDatabaseString());
    // 5. Directory lists.
    if (m_steps.loadDirectoryLists)
        m_steps.loadDirectoryLists();
    // 6. Sign-in (none while USERS is empty).
    if (m_steps.prepareSignIn && !m_steps.prepareSignIn()) {
        m_steps.terminate();
        return;
    }
    // 7. Requests waiting in the queue for the member.
    if (m_steps.countQueuedRequests)
        m_steps.countQueuedRequests();
    // 8. The periodic timers: the new-request watch, the version check and the task reminders.
    //    Maintenance that began during the sign-in keeps them stopped until it ends.
    if (!m_serviced) {
        t.TimerServer->start();
        t.UPDATECHECK->start();
        t.TimerTASKS->start();
    }
    Q_EMIT running();
}

void Startup::DatabaseEvent(const QString &name)
{
    // An event that arrives while the console waits for another call acts once that call has ended.
    if (databaseWaitDepth() > 0) {
        whenDatabaseIdle(this, [this, name] { DatabaseEvent(name); });
        return;
    }
    // Each event acts at once, also while a dialog (a question, the message of an earlier event)
    // waits for its answer: the dialogs serve the message loop, and this message is shown over them.
    MainTimers &t = mainTimers();
    if (name == QLatin1String("UPDATE")) {
        m_serviced = true;
        t.TimerServer->stop();
        t.UPDATECHECK->stop();
        t.TimerTASKS->stop();
        // "Сохранить" or "Обновить" meanwhile say what is going on, not that the connection is closed.
        dm().disconnectFor(msg(200));
        ShowWarning(msg(200));
    } else if (name == QLatin1String("UPDATE_CLOSE")) {
        // Still unreachable: the client's error is reported and everything stays paused until the
        // next "UPDATE_CLOSE".
        try {
            dm().reconnect();
        } catch (const DbError &e) {
            ReportError(e.text());
            return;
        }
        m_serviced = false;
        t.TimerServer->start();
        t.TimerTASKS->start();
        ShowWarning(msg(201));
        // The version check runs again once the message is closed (unless maintenance began anew).
        if (!m_serviced)
            m_update->restartVersionCheck();
    }
}

void Startup::SQLoutTimer()
{
    dm().reconnect();
}

} // namespace bw
