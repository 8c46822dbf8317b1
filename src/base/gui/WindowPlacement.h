#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

#include <array>

class QWidget;

namespace bw {

// A window's outer rectangle moved and shrunk into a screen's free area: no larger than it (but not below
// the smallest size) and on it, title bar included.
QRect fitPlacement(const QRect &outer, const QRect &available, const QSize &minimum);

// A shown top-level window made to fit the free area of its screen: no larger than it (as far as its smallest
// size allows) and on it, title bar included. Windows that fit and stay where they are keep their place; a dialog
// that centred itself is moved too (see keepWindowsOnScreen).
void fitOnScreen(QWidget *window);

// The size at which a window laid out on a scrollingPage() shows its whole page without scroll bars, as far as
// the free area of its screen (less a normal frame) allows; a side that does not fit scrolls.
QSize pageFittingSize(QWidget *window);

// The page of a window whose content scrolls when the window is smaller than the content: a frameless scroll
// area fills the window, and the caller lays its controls out on the page returned.
QWidget *scrollingPage(QWidget *window);

// Fits every top-level window on its screen when it is shown (an application-wide watcher, installed once): its
// size as it is shown, its place once it has placed itself (a dialog centres itself as it is shown, before the
// window manager has told its frame, and its title bar may lie above the top of the screen).
void keepWindowsOnScreen();

// Where a top-level window goes on the screen and which rectangle of it is kept between runs. Rectangles are
// outer ones (the frame included), as the settings store them. The window owns it and hands it its move,
// resize and state-change events; it follows the normal placement through maximising and minimising, so the
// rectangle kept is the one the window had before.
class WindowPlacement
{
public:
    // The frame of a normal window, assumed until the window system tells the real one.
    static constexpr int kFrameWidth = 16;
    static constexpr int kFrameHeight = 34;

    explicit WindowPlacement(QWidget *window) : m_window(window) {}

    // True once place() ran.
    bool placed() const { return m_placed; }
    // Puts the window at outer, fitted into the free area of the screen that holds its centre (no smaller
    // than minimumOuter), and maximises it when asked. An empty outer leaves the window where it is.
    void place(const QRect &outer, bool maximized, const QSize &minimumOuter);
    // After the window is shown: the window manager tells the frame some time after the window is mapped.
    void watchFrame();
    // From the window's move and resize events.
    void noteNormal();
    // From the window's state-change event.
    void stateChanged();

    // Maximised, minimised or full screen.
    bool outOfNormal() const;
    // The rectangle to keep: the normal placement while out of it, otherwise where the window is now.
    QRect keptOuter() const;
    // The frame around the client area: the window system's, or the normal guess before it is known.
    QMargins frameMargins() const;

private:
    bool frameKnown() const;

    QWidget *m_window;
    bool m_placed = false;
    QRect m_normalPlacement; // outer rectangle of the normal state, as last placed
    std::array<QRect, 4> m_recentNormal; // outer rectangles last seen in the normal state, newest first
    QRect m_pendingPlacement; // placed before the frame was known
};

} // namespace bw
