#include "tasks/gui/TaskInstall.h"

#include "data/DataModule.h"
#include "notify/gui/Balloons.h"
#include "requests/RequestWorkspace.h"
#include "requests/gui/RequestListModel.h"
#include "requests/gui/ZInfo.h"
#include "tasks/TaskReminders.h"
#include "tasks/gui/CalTasks.h"
#include "tasks/gui/Tasks.h"

namespace bw {

namespace {

// The request selected in the workspace's list: the workspace's current request.
std::optional<SelectedRequest> workspaceSelection()
{
    const int row = ZInfo()->selectedRow();
    if (row < 0)
        return std::nullopt;
    const int id = ZInfo()->listModel()->entry(row).id;
    if (id == 0 || requestWorkspace().currentRequestId() != id)
        return std::nullopt;
    return SelectedRequest{id, dm().maindata.asString(QStringLiteral("TROUBLE"))};
}

// Opens a window above the workspace, modal to the workspace alone: no nested event loop, so a reminder's
// notice can be dismissed and the console closed from the tray while the window is open.
void openAboveWorkspace(QDialog *window)
{
    if (window->parentWidget() != ZInfo())
        window->setParent(ZInfo(), window->windowFlags());
    window->setWindowModality(Qt::WindowModal);
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace

void installTaskModule()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    TTasks *tasks = tasksWindow();
    tasks->selectedRequest = &workspaceSelection;
    calTasksWindow();
    WorkspaceHooks &hooks = workspaceHooks();
    hooks.openTasks = [] { openAboveWorkspace(tasksWindow()); };
    hooks.openCalendar = [] { openAboveWorkspace(calTasksWindow()); };

    connectTaskReminders();
    reminderHooks().showNotice = [](const TaskNotice &n) {
        ShowTaskNotice(n.text, QString(), n.title, n.subtitle, true, 3, n.kind);
    };
}

} // namespace bw
