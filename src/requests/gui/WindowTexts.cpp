/*
 * Applies the design texts of one named section to a window and its named children, then registers
 * the window with the language binding. For each key, a window caption sets the title. Otherwise
 * the child widget named by the key gets a tooltip for a hint, or text or a title for a text key,
 * depending on the widget type. A name that matches no widget may match a QAction, which takes
 * only text keys. A section that is not found sets nothing but is still registered.
 */
#include "requests/gui/WindowTexts.h"

#include "i18n/gui/LanguageBinding.h"
#include "base/LanguageKeys.h"

#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QWidget>

namespace bw {

void setUpWindowTexts(QWidget *window, const QString &section)
{
    if (const WindowSection *s = findWindowSection(section)) {
        for (const WindowKey &key : s->keys) {
            // A key with no design text leaves the control as it is.
            if (!key.designText || !*key.designText)
                continue;
            const QString text = key.design();
            if (key.role == TextRole::WindowCaption) {
                window->setWindowTitle(text);
                continue;
            }
            QWidget *w = window->findChild<QWidget *>(key.controlName());
            if (!w) {
                if (auto *a = window->findChild<QAction *>(key.controlName()); a && key.role == TextRole::Text)
                    a->setText(text);
                continue;
            }
            if (key.role == TextRole::Hint)
                w->setToolTip(text);
            else if (key.role != TextRole::Text)
                continue;
            else if (auto *b = qobject_cast<QAbstractButton *>(w))
                b->setText(text);
            else if (auto *l = qobject_cast<QLabel *>(w))
                l->setText(text);
            else if (auto *g = qobject_cast<QGroupBox *>(w))
                g->setTitle(text);
        }
    }
    // This runs even when the section was not found.
    registerWindowTexts(window, section);
}

} // namespace bw
