/*
 * Shows that the console is waiting on the database server. waitBegins sets a busy override cursor
 * at once and starts a single-shot timer. If waitEnds has not stopped that timer after
 * kWindowAfterMs, showWindow brings up a tool window with a message and a cancel button, centred
 * over the active window. The cancel button calls cancelDatabaseWaits. passesDuringWait decides
 * which input receivers still get events while the call runs.
 */
#include "data/gui/DbWaitWindow.h"

#include "base/Catalogue.h"

#include <QAccessible>
#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace bw {

namespace {

// Name of the dynamic property that answersDuringWait sets and passesDuringWait reads to let a
// window through during a wait.
constexpr char kAnswers[] = "bwAnswersDuringWait";

} // namespace

DbWaitWindow::DbWaitWindow(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("DbWaitWindow"));
    setWindowTitle(QStringLiteral("Brindlewick Help Desk"));
    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("WaitText"));
    m_cancel = new QPushButton(this);
    m_cancel->setObjectName(QStringLiteral("WaitCancel"));
    connect(m_cancel, &QPushButton::clicked, this, &DbWaitWindow::cancelClicked);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_text);
    layout->addLayout(buttons);
    m_later.setSingleShot(true);
    m_later.setProperty("bwRunsDuringWait", true);
    connect(&m_later, &QTimer::timeout, this, &DbWaitWindow::showWindow);
}

DbWaitWindow::~DbWaitWindow()
{
    // A wait that never reached waitEnds still holds the override cursor, so it is popped here to
    // keep the application's cursor stack balanced.
    if (m_cursor)
        QGuiApplication::restoreOverrideCursor();
}

void DbWaitWindow::answersDuringWait(QWidget *window)
{
    window->setProperty(kAnswers, true);
}

void DbWaitWindow::waitBegins()
{
    // m_cursor makes sure the cursor is pushed once per wait, so nested or repeated calls need
    // only one restoreOverrideCursor.
    if (!m_cursor) {
        QGuiApplication::setOverrideCursor(Qt::BusyCursor);
        m_cursor = true;
    }
    // start() restarts a running timer, so each waitBegins pushes the window's appearance 2500 ms
    // further out.
    m_later.start(kWindowAfterMs);
}

void DbWaitWindow::waitEnds()
{
    m_later.stop();
    if (m_cursor) {
        QGuiApplication::restoreOverrideCursor();
        m_cursor = false;
    }
    hide();
}

void DbWaitWindow::showWindow()
{
    // The texts are fetched each time the window appears rather than once in the constructor.
    m_text->setText(consoleText("WaitingForServer"));
    m_cancel->setText(consoleText("WaitCancel"));
    m_cancel->setEnabled(true);
    setAccessibleName(m_text->text());
    m_cancel->setAccessibleName(m_cancel->text());
    adjustSize();
    // The window is centred on the active window's frame, or on the primary screen's free area
    // when no window is active. If neither is available, the area is invalid and the window keeps
    // its position.
    const QWidget *over = QApplication::activeWindow();
    const QScreen *screen = over ? over->screen() : QGuiApplication::primaryScreen();
    const QRect area = over ? over->frameGeometry() : (screen ? screen->availableGeometry() : QRect());
    if (area.isValid())
        move(area.center() - rect().center());
    show();
    raise();
    m_cancel->setFocus();
    // The Alert event lets screen readers announce the window as soon as it appears.
    QAccessibleEvent alert(this, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}

void DbWaitWindow::cancelClicked()
{
    // Disabling the button stops a second click from calling cancelDatabaseWaits again for the
    // same wait. showWindow enables it again the next time the window appears.
    m_cancel->setEnabled(false);
    cancelDatabaseWaits();
}

bool DbWaitWindow::passesDuringWait(QObject *receiver, QEvent *event)
{
    Q_UNUSED(event);
    const QWidget *widget = qobject_cast<const QWidget *>(receiver);
    if (!widget)
        return true; // the platform's windows hand input on to their widgets, which are asked then
    const QWidget *top = widget->window();
    // Input passes to this window, to popup menus, to message boxes, to the tray icon's internal
    // window class and to any window marked by answersDuringWait. Everything else is held back.
    return top == this || qobject_cast<const QMenu *>(top) || qobject_cast<const QMessageBox *>(top) ||
           top->inherits("QSystemTrayIconSys") || top->property(kAnswers).toBool();
}

} // namespace bw
