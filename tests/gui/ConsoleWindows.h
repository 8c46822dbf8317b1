/*
 * Gives GUI tests one list of console windows to walk, each with a factory and a flag saying who
 * owns the result. Some factories create a new window that the test must delete; the rest return
 * the program's own window from its accessor, which lives for the whole run. `signInOnDatabase` is
 * meant to be called first, so that the windows made from the list find a connected database with
 * a signed-in administrator and one request.
 */
#pragma once

// Every window of the console a member can reach, for the tests that walk them all.

#include "app/gui/FormMain.h"
#include "directories/gui/AddContact.h"
#include "directories/gui/AddOther.h"
#include "directories/gui/AddUser.h"
#include "directories/gui/Auth.h"
#include "directories/gui/FirstAdmin.h"
#include "directories/gui/FormServer.h"
#include "reports/gui/CheckAdvPrint.h"
#include "reports/gui/CheckPrint.h"
#include "reports/gui/ReportPreview.h"
#include "reports/gui/SQLPrint.h"
#include "requests/gui/MemoShow.h"
#include "requests/gui/Mess.h"
#include "requests/gui/PeriodDialog.h"
#include "requests/gui/SelectImp.h"
#include "requests/gui/Statistics.h"
#include "requests/gui/ZInfo.h"
#include "settings/gui/DynFound.h"
#include "settings/gui/EmailProp.h"
#include "settings/gui/FormSettings.h"
#include "tasks/gui/CalTasks.h"
#include "tasks/gui/Tasks.h"

#include "base/AppState.h"
#include "support/TempDatabase.h"

#include <QList>
#include <QWidget>

#include <functional>

namespace consolewindows {

using namespace bw;

// One entry of the walk: a label, how to get the window, and whether the test must delete it.
struct WindowCase
{
    const char *name;
    // For entries without `ownedByTest`, this returns the program's existing window rather than a
    // new one.
    std::function<QWidget *()> make; // shown by the test
    // When true, the test deletes the window after showing it; the other windows must not be
    // deleted.
    bool ownedByTest = false;        // made for the test alone (the program's own windows live for the run)
};

// Every window of the console a member can reach.
inline const QList<WindowCase> &windows()
{
    // Built once, on the first call. The lambdas only create windows when a test calls `make`, so
    // building the list creates none.
    static const QList<WindowCase> all = {
        {"main window", [] { return static_cast<QWidget *>(new TFormMain); }, true},
        {"sign-in", [] { return static_cast<QWidget *>(createAuthWindow()); }},
        {"requests workspace", [] { return static_cast<QWidget *>(ZInfo()); }},
        {"directories", [] { return static_cast<QWidget *>(new TFormServer); }, true},
        {"staff member", [] { return static_cast<QWidget *>(new TAddUser); }, true},
        {"contact", [] { return static_cast<QWidget *>(new TAddContact); }, true},
        {"directory entry", [] { return static_cast<QWidget *>(new TAddOther); }, true},
        {"settings", [] { return static_cast<QWidget *>(&formSettings()); }},
        {"e-mail settings", [] { return static_cast<QWidget *>(&emailPropWindow()); }},
        {"addresses found", [] { return static_cast<QWidget *>(&dynFoundWindow()); }},
        {"tasks", [] { return static_cast<QWidget *>(tasksWindow()); }},
        {"calendar", [] { return static_cast<QWidget *>(calTasksWindow()); }},
        {"statistics", [] { return static_cast<QWidget *>(Statistics()); }},
        {"reports", [] { return static_cast<QWidget *>(CheckPrint()); }},
        {"report builder", [] { return static_cast<QWidget *>(CheckAdvPrint()); }},
        {"SQL reports", [] { return static_cast<QWidget *>(SQLPrint()); }},
        {"report preview", [] { return static_cast<QWidget *>(new TReportPreview); }, true},
        {"message to clients", [] { return static_cast<QWidget *>(Mess()); }},
        {"period", [] { return static_cast<QWidget *>(periodDialog()); }},
        {"importance", [] { return static_cast<QWidget *>(importanceDialog()); }},
        {"text window", [] { return static_cast<QWidget *>(memoShow()); }},
        {"first administrator", [] { return static_cast<QWidget *>(new TFirstAdmin); }, true},
    };
    return all;
}

// A database with one administrator and one request, connected and signed in: what the windows read.
inline void signInOnDatabase(bwtest::TempDatabase &db)
{
    // USER_ID 1 with PRIV 0 matches the id and privilege signed in below, so the windows see an
    // administrator.
    db.exec(QStringLiteral("INSERT INTO USERS (USER_ID, USER_NAME, PRIV, \"ord\") VALUES (1, 'Администратор', 0, 1)"));
    // One open request (state 0) with a fixed intake time, so request lists and reports have a row
    // to show.
    db.exec(QStringLiteral("INSERT INTO SERVER_ALL (ID, DATA, INTIME, TROUBLE, \"IMP\", \"CURRENT_STATE\", "
                           "\"ADMIN\") VALUES (1, CURRENT_TIMESTAMP, '01.12.2026 10:00:00', 'Принтер', 1, 0, 0)"));
    db.connectDataModule();
    // The program directory points at the temporary database's directory, so files looked up under
    // it resolve there.
    appState().ProgramDir = db.dir();
    appState().CurrentUserPriv = 0;
    appState().CurrentUserId = 1;
}

} // namespace consolewindows
