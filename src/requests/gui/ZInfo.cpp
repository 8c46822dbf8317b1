// The workspace window itself: its construction, opening and closing, the rights of the user, and its
// placement on the screen (kept in settings.ini between runs).
#include "requests/gui/ZInfo.h"

#include "base/AppState.h"
#include "base/LanguageKeys.h"
#include "base/Shell.h"
#include "base/gui/Icons.h"
#include "base/gui/MessageDlg.h"
#include "i18n/LanguageFile.h"
#include "requests/RequestPeriod.h"
#include "requests/RequestWorkspace.h"
#include "requests/gui/Mess.h"
#include "requests/gui/LiveWatch.h"
#include "requests/gui/RequestListModel.h"
#include "requests/gui/Statistics.h"
#include "requests/gui/WindowTexts.h"
#include "settings/Settings.h"
#include "settings/SettingsWriter.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QGroupBox>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QToolButton>

#include <utility>

namespace bw {

WorkspaceHooks &workspaceHooks()
{
    static WorkspaceHooks hooks;
    return hooks;
}

TZInfo::TZInfo(QWidget *parent) : QDialog(parent)
{
    // Not modal: the tray icon, its menu, the notices and the timers keep working while the workspace is
    // open; the main window's own commands wait until it closes (shell().workspaceOpened).
    setModal(false);
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    setWindowFlag(Qt::WindowMinimizeButtonHint, true);
    setWindowIcon(appIcon());
    setMinimumSize(kMinOuterWidth - WindowPlacement::kFrameWidth, kMinOuterHeight - WindowPlacement::kFrameHeight);
    resize(Settings::kDesignedWidth, kDesignedOuterHeight - WindowPlacement::kFrameHeight);

    buildListArea();
    buildDetailPane();
    if (!workspaceHooks().openMessage)
        workspaceHooks().openMessage = [] { OpenClientMessage(); };
    if (!workspaceHooks().openStatistics)
        workspaceHooks().openStatistics = [] { OpenStatistics(); };
    // The statistics window exists, its texts registered, before the language is first applied.
    Statistics();
    setUpWindowTexts(this, QStringLiteral("ZInfo"));
    LanguageRegistry::instance().addTarget(this, CatalogueTarget::RequestStatusList, [this](const QStringList &texts) {
        ComboBox1->clear();
        ComboBox1->addItems(texts);
        ComboBox1->setCurrentIndex(-1);
    });
    ComboBox1->addItems(catalogueTarget(CatalogueTarget::RequestStatusList).texts());
    ComboBox1->setCurrentIndex(-1);
    ClearRequestDetail();
    buildKeyboard();
    buildSplit();
    arrange();
}

void TZInfo::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    arrange();
    m_placement.noteNormal();
}

void TZInfo::moveEvent(QMoveEvent *event)
{
    QDialog::moveEvent(event);
    m_placement.noteNormal();
}

void TZInfo::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange)
        m_placement.stateChanged();
}

void TZInfo::applySavedPlacement()
{
    const Settings &s = settings();
    m_placement.place(QRect(s.Left, s.Top, s.Width, s.Height), s.State != 0, QSize(kMinOuterWidth, kMinOuterHeight));
    m_listHeight = s.ListHeight;
    arrange();
}

WorkspaceGeometry TZInfo::currentGeometry() const
{
    WorkspaceGeometry g;
    g.notNormal = m_placement.outOfNormal();
    // A maximised or minimised window stores its normal placement, which the next start restores
    // before maximising again.
    const QRect outer = m_placement.keptOuter();
    g.left = outer.x();
    g.top = outer.y();
    g.width = outer.width();
    g.height = outer.height();
    g.listHeight = GroupBox1->height();
    return g;
}

void TZInfo::applyRights()
{
    const int priv = appState().CurrentUserPriv;
    if (priv == 2)
        BitBtn1->setEnabled(false);
    BitBtn2->setEnabled(priv == 0);
    ComboBox1->setEnabled(priv != 2);
    ComboBox2->setEnabled(priv == 0);
    Comment->setReadOnly(priv == 2);
    for (QToolButton *b : {image2, image3, Image4}) {
        b->setAutoRaise(true);
        b->setCursor(priv == 1 ? Qt::ArrowCursor : Qt::PointingHandCursor);
    }
    const WorkspaceHooks &h = workspaceHooks();
    ToolButton1->setEnabled(bool(h.openReports));
    ToolButton3->setEnabled(bool(h.printCard));
    // What observers may not do shows as disabled, not as a button that does nothing.
    ToolButton2->setEnabled(bool(h.openTasks) && priv != 2);
    ToolButton10->setEnabled(bool(h.openCalendar));
    ToolButton4->setEnabled(bool(h.openMessage) && priv != 2);
    ToolButton11->setEnabled(bool(h.openStatistics) && priv != 2);
}

void TZInfo::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    if (!m_placement.placed())
        applySavedPlacement();
    arrange();
    m_placement.watchFrame();
    syncFilterBoxes();
    SpeedButton9->setChecked(requestWorkspace().clientFilter && !requestWorkspace().filterReset);
    SpeedButton1->setChecked(periodState().PeriodSet);
    applyRights();
    try {
        requestWorkspace().loadStaffList();
    } catch (const DbError &e) {
        ReportError(e.text());
        return;
    }
    fillExecutorList();
    // The list is read once the window is on the screen (setVisible), so that it shows at once: the lines
    // kept from the last opening, or the newest requests as soon as they are read.
    m_listOnShow = true;
}

void TZInfo::setVisible(bool visible)
{
    QDialog::setVisible(visible);
    if (!visible || !std::exchange(m_listOnShow, false))
        return;
    QCoreApplication::processEvents();
    if (!isVisible())
        return;
    // The list of the last opening is brought up to date: what is new or touched is read at once, the rest
    // compared with the database in small steps while the window is usable. A first opening, or another
    // database meanwhile, reads the list whole.
    if (requestWorkspace().holdsList() && m_model->count() > 0)
        refreshList({}, false, {});
    else
        RebuildRequestList();
    startLive();
    CheckListBox1->setFocus(Qt::TabFocusReason);
}

void TZInfo::done(int result)
{
    if (m_busy)
        return; // the list is being rebuilt; closing waits for it
    // The list stays for the next opening, which brings it up to date (what was saved and not read again
    // yet is among what that compares).
    m_checkTimer->stop();
    m_refreshRetry->stop();
    m_live->stop();
    m_pendingRefresh.clear();
    try {
        CountQueuedRequests();
    } catch (const DbError &e) {
        ReportError(e.text());
    }
    if (workspaceOpenMode() == 2 && shell().hideMainWindow)
        shell().hideMainWindow();
    setWorkspaceOpenMode(0);
    QDialog::done(result);
    if (shell().workspaceOpened)
        shell().workspaceOpened(false);
}

void TZInfo::saveViewClick()
{
    saveSettings(appState().ProgramDir, currentGeometry());
}

TZInfo *ZInfo()
{
    static TZInfo *window = new TZInfo;
    return window;
}

void OpenRequestWorkspace(int mode)
{
    TZInfo *w = ZInfo();
    shell().raiseWorkspace = [w] {
        if (w->isMinimized())
            w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
        w->raise();
        w->activateWindow();
    };
    if (w->isVisible()) {
        shell().raiseWorkspace();
        return;
    }
    requestWorkspace().filterReset = true;
    setWorkspaceOpenMode(mode);
    if (shell().workspaceOpened)
        shell().workspaceOpened(true);
    w->show();
    w->raise();
    w->activateWindow();
}

} // namespace bw
