#include "app/ConsoleEnd.h"
#include "app/gui/Application.h"
#include "app/gui/FormMain.h"
#include "app/gui/Startup.h"
#include "base/AppState.h"
#include "base/Catalogue.h"
#include "base/Shell.h"
#include "base/gui/Icons.h"
#include "base/gui/MessageDlg.h"
#include "data/DataModule.h"
#include "data/DatabaseEvents.h"
#include "data/EngineSetup.h"
#include "data/gui/DbWaitWindow.h"
#include "directories/Directories.h"
#include "directories/gui/Auth.h"
#include "directories/gui/FormServer.h"
#include "notify/MailSender.h"
#include "notify/gui/WatchInstall.h"
#include "requests/RequestWorkspace.h"
#include "requests/gui/MemoShow.h"
#include "requests/gui/PeriodDialog.h"
#include "requests/gui/SelectImp.h"
#include "requests/gui/ZInfo.h"
#include "settings/Settings.h"
#include "settings/gui/DynFound.h"
#include "settings/gui/EmailProp.h"
#include "settings/gui/FormSettings.h"

#include <QFileInfo>
#include <QLabel>
#include <QScreen>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>

namespace {

constexpr char kHelp[] = "Usage: brindlewick [--version | --help]\n"
                         "\n"
                         "Brindlewick Help Desk administrator console. Started without arguments it runs in the\n"
                         "notification area, one instance per user and program file name, and keeps its settings\n"
                         "in its program folder (or, where that is read-only, in ~/.local/share/brindlewick).\n"
                         "\n"
                         "  --version   print the version and exit\n"
                         "  --help      print this text and exit\n";

// The command line asks only for the version or the help text: printed, and the console does not start.
std::optional<int> answerCommandLine(int argc, char *argv[])
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg(argv[i]);
        if (arg == "--version" || arg == "-v") {
            std::printf("Brindlewick Help Desk %s\n", BW_VERSION);
            return 0;
        }
        if (arg == "--help" || arg == "-h") {
            std::printf("%s", kHelp);
            return 0;
        }
    }
    return std::nullopt;
}

// Windows cannot place themselves on a Wayland desktop, and the new-request notices must slide in at the
// bottom right: the console runs on XWayland when the session offers it and the user chose no platform.
void preferXWayland()
{
    if (qEnvironmentVariableIsSet("QT_QPA_PLATFORM") || !qEnvironmentVariableIsSet("DISPLAY"))
        return;
    if (qEnvironmentVariableIsSet("WAYLAND_DISPLAY") || qgetenv("XDG_SESSION_TYPE") == "wayland")
        qputenv("QT_QPA_PLATFORM", "xcb");
}

} // namespace

int main(int argc, char *argv[])
{
    if (const std::optional<int> answered = answerCommandLine(argc, argv))
        return *answered;
    preferXWayland();
    bw::prepareEmbeddedEngineLocks();
    bw::Application app(argc, argv);
    // 1. Single instance, before any window exists.
    const QString programFile = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    const std::unique_ptr<QLockFile> instanceLock = bw::acquireInstanceLock(programFile);
    if (!instanceLock) {
        // Started again while it runs: the running console comes to the front.
        bw::knockOnRunningInstance(programFile);
        return 0;
    }
    bw::InstanceDoor door(programFile);
    door.onKnock = [] {
        if (const auto &show = bw::shell().showMainWindow)
            show();
    };
    door.open();

    // 2. The title; the windows show their own captions without the program's name added to them
    // (the main window's 218-pixel caption has no room for it).
    QApplication::setApplicationName(QStringLiteral("Brindlewick Help Desk"));
    QApplication::setQuitOnLastWindowClosed(false);
    bw::ensureResources();
    QApplication::setWindowIcon(bw::appIcon());
    bw::setDialogTextProvider([](const QString &key) { return bw::msg(key); });
    bw::setDialogSoundsDisabledQuery([] { return bw::settings().CB1; });

    // Database calls run on each connection's own thread: a server that stalls never freezes the windows.
    bw::DbWaitWindow waitWindow;
    bw::setDbWaitView(&waitWindow);
    bw::setDatabaseCallsOffUiThread(true);

    // 3. The windows, in their order: the data module first, then the main window, then the rest.
    bw::DataModule::instance();
    bw::TFormMain formMain;
    bw::StartupSteps steps;
    steps.terminate = [] { QCoreApplication::exit(0); };
    // Every window exists, with its texts registered, before the language is first applied.
    // (The record dialogs belong to the directories window; notices are made per use.)
    steps.createWindows = [&formMain] {
        bw::TFormServer::instance();
        bw::formSettings();
        bw::ZInfo();
        bw::periodDialog();
        bw::importanceDialog();
        bw::createAuthWindow(&formMain);
        // The tray message about failed sends speaks the e-mail window's language.
        bw::mailFailureTexts() = [&mail = bw::emailPropWindow()] {
            return bw::MailFailureTexts{mail.failureTitleLabel->text(), mail.failureTextLabel->text()};
        };
        bw::memoShow();
        bw::dynFoundWindow();
    };
    steps.loadDirectoryLists = [] { bw::loadDirectoryLists(); };
    steps.prepareSignIn = [&formMain] { return bw::PrepareSignIn(&formMain); };
    bw::setSignInExitHandler(steps.terminate);
    steps.firstRunPrepare = [] {
        // The workspace window opens centred on the first run.
        bw::TZInfo *w = bw::ZInfo();
        if (const QScreen *screen = w->screen())
            w->move(screen->geometry().width() / 2 - w->width() / 2, screen->geometry().height() / 2 - w->height() / 2);
        bw::settingsOpenHelp()();
    };
    steps.countQueuedRequests = [] { bw::CountQueuedRequests(); };
    bw::settingsTerminate() = steps.terminate;
    bw::settingsWorkspaceGeometry() = [] { return bw::ZInfo()->currentGeometry(); };
    steps.firstRunSettings = [&formMain] { return bw::showSettingsWindow(&formMain); };
    formMain.ops().openDirectories = [](QWidget *parent) { bw::showDirectories(parent); };
    formMain.ops().openSettings = [](QWidget *parent) { bw::showSettingsWindow(parent); };
    formMain.ops().openWorkspace = [](int mode) { bw::OpenRequestWorkspace(mode); };
    formMain.ops().workspaceVisible = [] { return bw::ZInfo()->isVisible(); };
    formMain.ops().selectRequest = [](int requestId) { bw::ZInfo()->selectRequest(requestId); };
    bw::installNewRequestWatch();
    bw::installMailSenders();
    // A logout or a service stop ends the console the way its exit command does.
    app.endOnTerminationSignals([] { QCoreApplication::exit(0); });
    bw::setAttachedHook([] { bw::installTerminationHandlers(); });
    // The database came back after a loss: the maintenance events need their own attachment again,
    // and the user hears that work can go on.
    // Every new attachment that replaced a lost one renews the event connection (the same loss ended it).
    bw::dm().onReconnected = [&formMain] {
        if (!formMain.events()->isAttached())
            return;
        try {
            formMain.events()->attach(bw::dm().currentDatabaseString());
        } catch (const bw::DbError &) {
            // the next loss and return tries again
        }
    };
    bw::dm().onRestored = [] {
        if (const auto &balloon = bw::shell().showTrayBalloon)
            balloon(QStringLiteral("Brindlewick Help Desk"), bw::consoleText("ConnectionRestored"));
    };
    bw::Startup startup(&formMain, steps);
    formMain.onFirstShow = [&startup] { startup.FormShow(); };
    steps.createWindows();

    bw::DbWaitWindow::answersDuringWait(&bw::formSettings());

    // 4.
    bw::prepareConsoleEnd(instanceLock.get(), bw::instanceDoorPath(programFile));
    formMain.show();
    const int code = QApplication::exec();
    // The attachments end here, once, with a deadline (a call still under way, or a server that does not
    // answer, holds nobody up); the program's static data is never destroyed beneath them.
    bw::endConsole(code);
}
