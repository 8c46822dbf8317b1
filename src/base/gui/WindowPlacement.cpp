#include "base/gui/WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>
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
