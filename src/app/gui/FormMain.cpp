/*
 * Builds the console's main window: four fixed-size command buttons, a hidden pair of labels for
 * waiting on the database, and a tray icon with its menu. The constructor fills the shared shell
 * hooks, so other code can set the tray tip and picture, show or hide this window, report the
 * workspace state, open a request and report database waits. The destructor resets those hooks.
 * Commands go through m_ops callbacks, each tested for being set; most also need watchRunning()
 * and a closed workspace. Tray commands that read the database are deferred with whenDatabaseIdle
 * while another call waits. Closing only hides or minimises the window, unless the exit command
 * set m_exiting first.
 */
#include "app/gui/FormMain.h"

#include "base/AppState.h"
#include "base/Shell.h"
#include "base/gui/Icons.h"
#include "i18n/gui/LanguageBinding.h"
#include "base/gui/MessageDlg.h"
#include "data/DatabaseEvents.h"
#include "data/DbWorker.h"
#include "base/Catalogue.h"
#include "i18n/LanguageFile.h"
#include "settings/Settings.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace bw {

namespace {

// A command button whose caption shrinks its font to fit the fixed button width, so that long
// captions of any language stay readable instead of being cut.
class CommandButton final : public QToolButton
{
public:
    using QToolButton::QToolButton;

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QFont f = font();
        f.setPointSize(10);
        // Starts at 10 pt and drops one point at a time until the caption fits the width less 10
        // px, or 7 pt is reached. On a 169 px button the caption may use 159 px.
        while (f.pointSize() > 7 && QFontMetrics(f).horizontalAdvance(text()) > width() - 10)
            f.setPointSize(f.pointSize() - 1);
        // The font is set only when it differs, so painting does not reset an unchanged font.
        if (f != font())
            setFont(f);
        QToolButton::paintEvent(event);
    }
};

// Each button is 169×74 px with a 32 px icon above its caption, in 10 pt Tahoma with a sans-serif
// fallback hint.
QToolButton *makeButton(QWidget *parent, const char *name, const QString &text, MainButton picture)
{
    auto *b = new CommandButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(text);
    b->setIcon(mainButtonIcon(picture));
    b->setIconSize(QSize(32, 32));
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setAutoRaise(true);
    b->setFixedSize(169, 74);
    QFont f(QStringLiteral("Tahoma"));
    f.setPointSize(10);
    f.setStyleHint(QFont::SansSerif);
    b->setFont(f);
    return b;
}

} // namespace

TFormMain::TFormMain(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint)
{
    setObjectName(QStringLiteral("TFormMain"));
    setWindowTitle(QStringLiteral("Задачи"));
    setWindowIcon(appIcon());
    setFixedSize(218, 377);

    SpeedButton1 = makeButton(this, "SpeedButton1", QStringLiteral("Справочники"), MainButton::Directories);
    SpeedButton2 = makeButton(this, "SpeedButton2", QStringLiteral("Информация по заявкам"), MainButton::Requests);
    SpeedButton3 = makeButton(this, "SpeedButton3", QStringLiteral("Настройки сервера"), MainButton::Settings);
    SpeedButton4 = makeButton(this, "SpeedButton4", QStringLiteral("Выход из программы"), MainButton::Exit);
    LabelWait = new QLabel(QStringLiteral("Ожидание базы данных:"), this);
    LabelWait->setObjectName(QStringLiteral("LabelWait"));
    LabelWaitPath = new QLabel(this);
    LabelWaitPath->setObjectName(QStringLiteral("LabelWaitPath"));
    for (QLabel *l : {LabelWait, LabelWaitPath}) {
        QFont f = l->font();
        // The wait labels use 85% of the default font size and stay hidden until
        // setWaitingForDatabase reports a database.
        f.setPointSizeF(f.pointSizeF() * 0.85);
        l->setFont(f);
        l->setAlignment(Qt::AlignHCenter);
        l->hide();
    }
    LabelWait->setStyleSheet(QStringLiteral("color: #800000"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 10, 24, 4);
    layout->setSpacing(8);
    for (QToolButton *b : {SpeedButton1, SpeedButton2, SpeedButton3, SpeedButton4})
        layout->addWidget(b, 0, Qt::AlignHCenter);
    layout->addStretch();
    auto *wait = new QVBoxLayout;
    wait->setSpacing(0);
    wait->addWidget(LabelWait);
    wait->addWidget(LabelWaitPath);
    layout->addLayout(wait);

    connect(SpeedButton1, &QToolButton::clicked, this, &TFormMain::SpeedButton1Click);
    connect(SpeedButton2, &QToolButton::clicked, this, &TFormMain::SpeedButton2Click);
    connect(SpeedButton3, &QToolButton::clicked, this, &TFormMain::SpeedButton3Click);
    connect(SpeedButton4, &QToolButton::clicked, this, &TFormMain::SpeedButton4Click);

    m_trayMenu = new QMenu(this);
    N1 = m_trayMenu->addAction(QStringLiteral("Список задач"));
    N1->setObjectName(QStringLiteral("N1"));
    N4 = m_trayMenu->addAction(QStringLiteral("Информация по заявкам"));
    N4->setObjectName(QStringLiteral("N4"));
    m_trayMenu->addSeparator()->setObjectName(QStringLiteral("N2"));
    N3 = m_trayMenu->addAction(QStringLiteral("Выход"));
    N3->setObjectName(QStringLiteral("N3"));
    connect(N1, &QAction::triggered, this, &TFormMain::N1Click);
    connect(N4, &QAction::triggered, this, &TFormMain::N4Click);
    connect(N3, &QAction::triggered, this, &TFormMain::N3Click);

    // The tray starts with picture 0 of imageList1; Timer1Timer and setTrayPicture change it
    // later.
    TrayIcon2 = new QSystemTrayIcon(imageList1(0), this);
    TrayIcon2->setObjectName(QStringLiteral("TrayIcon2"));
    TrayIcon2->setContextMenu(m_trayMenu);
    TrayIcon2->setToolTip(QApplication::applicationName());
    connect(TrayIcon2, &QSystemTrayIcon::activated, this, &TFormMain::trayActivated);
    // Tray availability is read once, here; closeEvent and the hideMainWindow hook use it to
    // choose between hiding and minimising.
    m_trayAvailable = QSystemTrayIcon::isSystemTrayAvailable();
    TrayIcon2->show();

    m_events = new DatabaseEvents(this);

    connect(mainTimers().Timer1, &QTimer::timeout, this, &TFormMain::Timer1Timer);
    // The tray icon blinks on while the console waits for the database server.
    runsDuringWait(mainTimers().Timer1);

    // These hooks capture this window, which is why the destructor resets them.
    ShellHooks &s = shell();
    s.setTrayHint = [this](const QString &hint) { TrayIcon2->setToolTip(hint); };
    s.trayHint = [this] { return TrayIcon2->toolTip(); };
    s.setTrayPicture = [this](int picture) { setTrayPicture(picture); };
    s.showTrayBalloon = [this](const QString &title, const QString &text) {
        // On platforms without balloon messages the notice is dropped silently.
        if (QSystemTrayIcon::supportsMessages())
            TrayIcon2->showMessage(title, text, QSystemTrayIcon::Information);
    };
    s.showMainWindow = [this] { showMainWindow(); };
    s.hideMainWindow = [this] {
        if (m_trayAvailable)
            hide();
        else
            showMinimized();
    };
    s.mainWindowVisible = [this] { return isVisible() && !isMinimized(); };
    s.workspaceOpened = [this](bool open) { setWorkspaceOpen(open); };
    s.openRequest = [this](int requestId) { openRequest(requestId); };
    s.waitingForDatabase = [this](const QString &database, const QString &reason) {
        setWaitingForDatabase(database, reason);
    };

    // The default exit ends the event loop with code 0.
    m_ops.exitProgram = [] { QCoreApplication::exit(0); };

    registerWindowTexts(this, QStringLiteral("MainWindow"));
    LanguageRegistry &reg = LanguageRegistry::instance();
    // Each catalogue target uses only the first string; an empty list leaves the menu text as it
    // was.
    reg.addTarget(this, CatalogueTarget::TrayTaskListItem, [this](const QStringList &t) {
        if (!t.isEmpty())
            N1->setText(t.first());
    });
    reg.addTarget(this, CatalogueTarget::TrayRequestsItem, [this](const QStringList &t) {
        if (!t.isEmpty())
            N4->setText(t.first());
    });
    reg.addTarget(this, CatalogueTarget::TrayExitItem, [this](const QStringList &t) {
        if (!t.isEmpty())
            N3->setText(t.first());
    });
}

TFormMain::~TFormMain()
{
    // Unregistering and resetting the hooks leaves no stored lambda pointing at the destroyed
    // window.
    LanguageRegistry::instance().remove(this);
    ShellHooks &s = shell();
    s = ShellHooks();
}

void TFormMain::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The window is centred on its screen only before the first show completes; later shows keep
    // the position the user chose.
    if (const QScreen *screen = this->screen(); screen && !m_firstShowDone)
        move(screen->availableGeometry().center() - rect().center());
    // The focus shown from the start, on the command used most, for those who work by keyboard.
    if (!focusWidget() || !focusWidget()->isEnabled())
        SpeedButton2->setFocus(Qt::TabFocusReason);
    if (!m_firstShowDone) {
        m_firstShowDone = true;
        // The start-up continues from the message loop, with the window already on screen.
        if (onFirstShow)
            QTimer::singleShot(0, this, [this] { onFirstShow(); });
    }
}

void TFormMain::closeEvent(QCloseEvent *event)
{
    if (m_exiting) {
        event->accept();
        return;
    }
    // The close box only hides the window; without a tray to come back from, it is minimised.
    event->ignore();
    if (m_trayAvailable)
        hide();
    else
        showMinimized();
}

void TFormMain::showMainWindow()
{
    if (isMinimized())
        showNormal();
    show();
    raise();
    activateWindow();
}

void TFormMain::setWorkspaceOpen(bool open)
{
    // The workspace is not modal (the tray and the notices go on); the main window's own commands wait
    // for it to close, the exit command does not.
    m_workspaceOpen = open;
    // The exit button is left out, so the program can still be ended while the workspace is open.
    for (QToolButton *b : {SpeedButton1, SpeedButton2, SpeedButton3})
        b->setEnabled(!open);
    // Disabling the focused command moved the focus on to "Выход из программы", where Enter would end the
    // program: back to the workspace command once it closes.
    if (!open && (!focusWidget() || focusWidget() == SpeedButton4))
        SpeedButton2->setFocus(Qt::TabFocusReason);
}

void TFormMain::setWaitingForDatabase(const QString &database, const QString &reason)
{
    m_waitingFor = database;
    // An empty database name means the wait is over: the labels hide and the tray tip returns to
    // the application name.
    const bool waiting = !database.isEmpty();
    LabelWait->setVisible(waiting);
    LabelWaitPath->setVisible(waiting);
    if (!waiting) {
        LabelWaitPath->clear();
        TrayIcon2->setToolTip(QApplication::applicationName());
        return;
    }
    // The tooltip is the label text, a newline, the database, and then the reason after a blank
    // line when one is given.
    const QString tip = LabelWait->text() + QLatin1Char('\n') + database +
                        (reason.isEmpty() ? QString() : QStringLiteral("\n\n") + reason);
    // The path is elided in the middle to the window width less 52 px; the fixed 218 px window
    // leaves 166 px.
    LabelWaitPath->setText(LabelWaitPath->fontMetrics().elidedText(database, Qt::ElideMiddle, width() - 52));
    LabelWaitPath->setToolTip(tip);
    LabelWait->setToolTip(tip);
    // The tray tip stays on one line: the label text, a space and the database.
    TrayIcon2->setToolTip(LabelWait->text() + QLatin1Char(' ') + database);
}

void TFormMain::SpeedButton1Click()
{
    // Any privilege above 0 is refused here, while settings refuse only privilege 2. A user with
    // privilege 1 may open settings but not directories.
    if (appState().CurrentUserPriv > 0) {
        ShowInfo(msg(84));
        return;
    }
    if (m_workspaceOpen)
        return;
    // While the watch is not running, the click does nothing and shows no message.
    if (watchRunning() && m_ops.openDirectories)
        m_ops.openDirectories(this);
}

void TFormMain::SpeedButton2Click()
{
    if (m_workspaceOpen)
        return;
    if (watchRunning() && m_ops.openWorkspace)
        m_ops.openWorkspace(1);
}

void TFormMain::SpeedButton3Click()
{
    if (appState().CurrentUserPriv == 2) {
        ShowInfo(msg(84));
        return;
    }
    if (m_workspaceOpen || !m_ops.openSettings)
        return;
    if (watchRunning()) {
        m_ops.openSettings(this);
        return;
    }
    // While the start-up waits for its database, the settings window is the way to point it elsewhere.
    // The attempts pause meanwhile and then go on with whatever was saved.
    if (!m_waitingFor.isEmpty()) {
        // Timer2 is started again only if it was running before, the watch still has not started
        // and LoadOnStart is not pending, so the attempts do not run twice.
        QTimer *attempts = mainTimers().Timer2;
        const bool trying = attempts->isActive();
        attempts->stop();
        m_ops.openSettings(this);
        if (trying && !watchRunning() && !mainTimers().LoadOnStart->isActive())
            attempts->start();
    }
}

void TFormMain::SpeedButton4Click()
{
    // m_exiting must be set before close(), or closeEvent would ignore the close and only hide the
    // window.
    m_exiting = true;
    close();
    if (m_ops.exitProgram)
        m_ops.exitProgram();
}

void TFormMain::N3Click()
{
    SpeedButton4Click();
}

// Enter presses the focused button, as Space does (tool buttons take only Space by themselves).
void TFormMain::keyPressEvent(QKeyEvent *event)
{
    // Only Enter without modifiers counts, so shortcuts that combine Enter with a modifier pass
    // through.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
        if (auto *b = qobject_cast<QAbstractButton *>(focusWidget()); b && b->isEnabled()) {
            b->click();
            event->accept();
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

void TFormMain::N1Click()
{
    // During the first run the tray commands are ignored.
    if (appState().FirstRun)
        return;
    setWorkspaceOpenMode(1);
    showMainWindow();
}

void TFormMain::N4Click()
{
    if (!watchRunning() || appState().FirstRun)
        return;
    // The workspace reads the database: while another call waits for the server it opens afterwards.
    if (databaseWaitDepth() > 0) {
        // The call is retried once the database is idle, and the retry checks every condition
        // again.
        whenDatabaseIdle(this, [this] { N4Click(); });
        return;
    }
    showMainWindow();
    if (!(m_ops.workspaceVisible && m_ops.workspaceVisible()) && m_ops.openWorkspace)
        m_ops.openWorkspace(2);
}

void TFormMain::TrayIcon2Click()
{
    if (appState().FirstRun)
        return;
    showMainWindow();
    // Blinking stops on a tray click only when there are new requests, the workspace mode is not 2
    // and settings().CB6 is off.
    if (appState().NewRequestCount > 0 && workspaceOpenMode() != 2 && !settings().CB6)
        stopBlinking();
    // A hidden workspace is opened in mode 2; a visible one is only raised.
    if (!(m_ops.workspaceVisible && m_ops.workspaceVisible())) {
        if (m_ops.openWorkspace)
            m_ops.openWorkspace(2);
    } else if (shell().raiseWorkspace) {
        shell().raiseWorkspace();
    }
}

void TFormMain::openRequest(int requestId)
{
    if (appState().FirstRun || !watchRunning())
        return;
    if (databaseWaitDepth() > 0) {
        whenDatabaseIdle(this, [this, requestId] { openRequest(requestId); });
        return;
    }
    // TrayIcon2Click shows the window and opens or raises the workspace; the request is selected
    // only if the workspace is visible afterwards.
    TrayIcon2Click();
    if (m_ops.selectRequest && m_ops.workspaceVisible && m_ops.workspaceVisible())
        m_ops.selectRequest(requestId);
}

void TFormMain::trayActivated(QSystemTrayIcon::ActivationReason reason)
{
    // Single and double clicks open the workspace; a context click only shows the menu.
    if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
        TrayIcon2Click();
}

void TFormMain::Timer1Timer()
{
    // Each Timer1 tick switches between pictures 0 and 1.
    m_blinkMarker = m_blinkMarker == 0 ? 1 : 0;
    setTrayPicture(m_blinkMarker);
}

void TFormMain::setTrayPicture(int picture)
{
    m_trayPicture = picture;
    // Setting picture 0 resets the marker, so the next blink tick shows picture 1.
    if (picture == 0)
        m_blinkMarker = 0;
    TrayIcon2->setIcon(imageList1(picture));
}

} // namespace bw
