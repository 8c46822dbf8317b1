/*
 * Builds the eight shared filter toggles into the members a TaskFilterToggles refers to, gives
 * each one a spoken name, and later sets their hints from the catalogue. make must run before
 * setHints, because setHints dereferences every pointer that make fills.
 */
#include "tasks/gui/TaskFilterToggles.h"

#include "base/gui/AccessibleNames.h"
#include "base/Catalogue.h"
#include "base/gui/Icons.h"

#include <QToolButton>

namespace bw {

void TaskFilterToggles::make(QWidget *parent, const std::array<int, 8> &numbers) const
{
    // Maps a slot to its object name: with numbers {10, 11, 12, 13, 14, 15, 16, 18}, slot 0
    // becomes SpeedButton10 and slot 7 becomes SpeedButton18.
    const auto name = [&numbers](int i) { return QStringLiteral("SpeedButton%1").arg(numbers[size_t(i)]); };
    reminder = pictureToggle(parent, name(0), ImageIndex::Reminder, false);
    for (int i = 0; i < 3; ++i)
        importance[i] = pictureToggle(parent, name(1 + i), taskImportanceImageIndex(i));
    for (int k = 0; k < 2; ++k)
        kind[k] = pictureToggle(parent, name(4 + k), taskKindImageIndex(k));
    own = pictureToggle(parent, name(6), taskOwnerImageIndex(false));
    common = pictureToggle(parent, name(7), taskOwnerImageIndex(true));
    // Where the language file gives no hints, a screen reader still says what each toggle keeps in the list.
    speakAs(reminder, "A11yFilterReminder");
    const char *const importanceNames[3] = {"A11yFilterTaskImp0", "A11yFilterTaskImp1", "A11yFilterTaskImp2"};
    for (int i = 0; i < 3; ++i)
        speakAs(importance[i], importanceNames[i]);
    speakAs(kind[0], "A11yFilterTaskKind0");
    speakAs(kind[1], "A11yFilterTaskKind1");
    speakAs(own, "A11yFilterOwn");
    speakAs(common, "A11yFilterCommon");
}

// The hint numbers are the ones the task window's form buttons use for the same states, so each
// toggle reads like the matching form button.
void TaskFilterToggles::setHints() const
{
    reminder->setToolTip(msg(146));
    for (int i = 0; i < 3; ++i)
        importance[i]->setToolTip(msg(138 + i));
    for (int k = 0; k < 2; ++k)
        kind[k]->setToolTip(msg(141 + k));
    own->setToolTip(msg(143));
    common->setToolTip(msg(144));
}

} // namespace bw
