#include "base/gui/WindowPlacement.h"

#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace bw {

QRect fitPlacement(const QRect &outer, const QRect &available, const QSize &minimum)
{
    if (!available.isValid())
        return outer;
    QRect r = outer;
    // Not larger than the screen's free area (but not below the window's smallest size).
    r.setWidth(std::max(minimum.width(), std::min(r.width(), available.width())));
    r.setHeight(std::max(minimum.height(), std::min(r.height(), available.height())));
    // Wholly on it where it fits, the title bar always.
    const int x = std::clamp(r.left(), available.left(), std::max(available.left(), available.right() - r.width() + 1));
    const int y = std::clamp(r.top(), available.top(), std::max(available.top(), available.bottom() - r.height() + 1));
    r.moveTo(x, y);
    return r;
}

namespace {

// The frame a normal window has, before the window manager tells the real one.
QMargins normalFrame()
{
    return {WindowPlacement::kFrameWidth / 2, WindowPlacement::kFrameHeight - WindowPlacement::kFrameWidth / 2,
            WindowPlacement::kFrameWidth / 2, WindowPlacement::kFrameWidth / 2};
}

void fitWindow(QWidget *window, bool settled)
{
    if (!window || !window->isWindow() || (window->windowFlags() & Qt::FramelessWindowHint)
        || window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized))
        return;
    const QScreen *screen = window->screen();
    if (!screen)
        return;
    // The frame: the window system's once it is known and no thinner than a normal window's (before the window
    // manager has framed the window, the platform may report a thin one or none).
    QMargins frame = normalFrame();
    const QRect inside = window->geometry();
    if (const QRect f = window->frameGeometry(); f.size() != inside.size())
        frame = QMargins(std::max(frame.left(), inside.left() - f.left()), std::max(frame.top(), inside.top() - f.top()),
                         std::max(frame.right(), f.right() - inside.right()),
                         std::max(frame.bottom(), f.bottom() - inside.bottom()));
    const QRect outer = window->geometry().marginsAdded(frame);
    const QSize minimum = window->minimumSize().grownBy(frame);
    const QRect fitted = fitPlacement(outer, screen->availableGeometry(), minimum);
    if (fitted == outer)
        return;
    const QRect inner = fitted.marginsRemoved(frame);
    window->resize(inner.size());
    // A window nobody placed is placed by the window manager, now that it fits.
    if (window->testAttribute(Qt::WA_Moved)) {
        window->move(fitted.topLeft());
    } else if (settled && qobject_cast<QDialog *>(window)) {
        // A dialog centres itself when it is shown, before the window manager has framed it: its client area may
        // start at the top of the screen and its title bar above it. It goes where the fitted frame puts it; the
        // place stays its own choice (it centres itself again at its next showing).
        window->move(fitted.topLeft() + QPoint(window->x() - window->geometry().x() + frame.left(),
                                               window->y() - window->geometry().y() + frame.top()));
        window->setAttribute(Qt::WA_Moved, false);
    }
}

} // namespace

void fitOnScreen(QWidget *window)
{
    fitWindow(window, true);
}

QSize pageFittingSize(QWidget *window)
{
    auto *scroll = window ? window->findChild<QScrollArea *>(QStringLiteral("PageScroll"), Qt::FindDirectChildrenOnly)
                          : nullptr;
    if (!scroll || !scroll->widget())
        return window ? window->size() : QSize();
    const QWidget *page = scroll->widget();
    QSize want = page->sizeHint().expandedTo(page->minimumSizeHint());
    if (const QLayout *layout = page->layout(); layout && layout->hasHeightForWidth())
        want.setHeight(std::max(want.height(), layout->totalHeightForWidth(want.width())));
    const QScreen *screen = window->screen();
    if (!screen)
        return want;
    const QSize room = screen->availableGeometry().size().shrunkBy(normalFrame());
    // A side that does not fit scrolls: room for the scroll bar across it.
    const int bar = scroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scroll);
    if (want.height() > room.height())
        want.rwidth() += bar;
    if (want.width() > room.width())
        want.rheight() += bar;
    return want.boundedTo(room).expandedTo(window->minimumSize());
}

QWidget *scrollingPage(QWidget *window)
{
    auto *outer = new QVBoxLayout(window);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(window);
    scroll->setObjectName(QStringLiteral("PageScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setFocusPolicy(Qt::NoFocus);
    auto *page = new QWidget(scroll);
    page->setObjectName(QStringLiteral("Page"));
    scroll->setWidget(page);
    outer->addWidget(scroll);
    return page;
}

namespace {

class ScreenKeeper final : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto *w = static_cast<QWidget *>(watched);
            if (w->isWindow()) {
                fitWindow(w, false);
                // Again once the window has placed itself (some do so in their own show handler).
                QTimer::singleShot(0, w, [w] { fitOnScreen(w); });
            }
        }
        return false;
    }
};

} // namespace

void keepWindowsOnScreen()
{
    static ScreenKeeper *keeper = nullptr;
    if (keeper || !qApp)
        return;
    keeper = new ScreenKeeper(qApp);
    qApp->installEventFilter(keeper);
}

void WindowPlacement::place(const QRect &outer, bool maximized, const QSize &minimumOuter)
{
    m_placed = true;
    if (outer.width() <= 0 || outer.height() <= 0)
        return;
    QRect fitted = outer;
    const QScreen *screen = QGuiApplication::screenAt(fitted.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen)
        fitted = fitPlacement(fitted, screen->availableGeometry(), minimumOuter);
    // The stored rectangle is the frame's; the client area inside it is placed. Until the window manager
    // has framed the window its frame is a guess, corrected once known (noteNormal).
    m_window->winId();
    m_window->setGeometry(fitted.marginsRemoved(frameMargins()));
    m_pendingPlacement = frameKnown() ? QRect() : fitted;
    m_normalPlacement = fitted;
    m_recentNormal.fill(QRect());
    m_recentNormal.front() = fitted;
    if (maximized)
        m_window->setWindowState(m_window->windowState() | Qt::WindowMaximized);
}

void WindowPlacement::watchFrame()
{
    for (int ms : {0, 100, 400, 1000})
        QTimer::singleShot(ms, m_window, [this] { noteNormal(); });
}

bool WindowPlacement::outOfNormal() const
{
    return m_window->windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen);
}

void WindowPlacement::noteNormal()
{
    if (!m_window->isVisible() || outOfNormal())
        return;
    if (m_pendingPlacement.isValid() && frameKnown()) {
        const QRect outer = m_pendingPlacement;
        m_pendingPlacement = QRect();
        m_window->setGeometry(outer.marginsRemoved(frameMargins()));
        return; // the move and resize events note it
    }
    const QRect now = m_window->geometry().marginsAdded(frameMargins());
    if (now == m_recentNormal.front())
        return;
    std::rotate(m_recentNormal.rbegin(), m_recentNormal.rbegin() + 1, m_recentNormal.rend());
    m_recentNormal.front() = now;
    m_normalPlacement = now;
}

void WindowPlacement::stateChanged()
{
    if (!outOfNormal()) {
        noteNormal();
        return;
    }
    // The window system may move and resize the window before it reports the new state: the normal
    // placement is the newest one seen that has neither the new size nor the new position.
    const QRect now = m_window->geometry().marginsAdded(frameMargins());
    for (const QRect &r : m_recentNormal) {
        if (r.isValid() && r.size() != now.size() && r.topLeft() != now.topLeft()) {
            m_normalPlacement = r;
            break;
        }
    }
}

QRect WindowPlacement::keptOuter() const
{
    return outOfNormal() ? m_normalPlacement : m_window->geometry().marginsAdded(frameMargins());
}

bool WindowPlacement::frameKnown() const
{
    // Asked of the window system each time: the widget's own copy is refreshed only by later moves.
    return m_window->windowHandle() && !m_window->windowHandle()->frameMargins().isNull();
}

QMargins WindowPlacement::frameMargins() const
{
    if (frameKnown())
        return m_window->windowHandle()->frameMargins();
    // Not framed yet: the frame a normal window has.
    return {kFrameWidth / 2, kFrameHeight - kFrameWidth / 2, kFrameWidth / 2, kFrameWidth / 2};
}

} // namespace bw
