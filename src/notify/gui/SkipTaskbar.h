#pragma once

class QWidget;

namespace bw {

// Asks the window manager to leave a window out of the taskbar and the pager (notices). Call before the
// window is first shown; does nothing where the window system has no such request.
void keepOutOfTaskbar(QWidget *window);

} // namespace bw
