#pragma once

#include <array>

class QToolButton;
class QWidget;

namespace bw {

// The task filter toggles that the task window and the calendar share, held in the window's own members:
// reminders only, the three importances (IMP 0, 1, 2), the two kinds (TYPE 0, 1), own and common tasks.
struct TaskFilterToggles
{
    QToolButton *&reminder;
    QToolButton *(&importance)[3];
    QToolButton *(&kind)[2];
    QToolButton *&own;
    QToolButton *&common;

    // Makes them in `parent` (none: a layout places them later), named SpeedButton<n> with `numbers` in the
    // order above; all raised but the reminder toggle.
    void make(QWidget *parent, const std::array<int, 8> &numbers) const;
    // The hints from the catalogue.
    void setHints() const;
};

} // namespace bw
