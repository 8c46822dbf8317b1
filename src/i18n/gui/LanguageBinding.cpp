/*
 * Turns each key of a window section into an accessor that reads and sets one text of one control,
 * then registers it with the language registry under the window's address as owner. accessFor()
 * picks the control and the property from the key's role. registerWindowTexts() hands accessFor()
 * to LanguageRegistry::addSection(), which calls it once per key and leaves out any key it answers
 * with nothing.
 */
#include "i18n/gui/LanguageBinding.h"

#include "i18n/LanguageFile.h"

#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QWidget>

namespace bw {

namespace {

std::optional<TextAccess> accessFor(QWidget *window, const WindowKey &key)
{
    // The control is held as a QPointer and copied into each accessor. Once the control is
    // destroyed, the accessor reads an empty string and sets nothing.
    QPointer<QWidget> w;
    const QString control = QString::fromUtf8(key.control);
    // An empty control name or a caption key addresses the window itself. Every other key is
    // looked up by objectName among all of the window's descendants.
    if (control.isEmpty() || key.role == TextRole::WindowCaption)
        w = window;
    else
        w = window->findChild<QWidget *>(control);
    if (!w) {
        // A name that no widget carries may belong to a QAction. The action's text is then used,
        // whatever the key's role.
        if (auto *action = window->findChild<QAction *>(control)) {
            QPointer<QAction> a(action);
            return TextAccess{[a] { return a ? a->text() : QString(); }, [a](const QString &t) {
                                  if (a)
                                      a->setText(t);
                              }};
        }
        return std::nullopt;
    }
    switch (key.role) {
    case TextRole::WindowCaption:
        return TextAccess{[w] { return w ? w->windowTitle() : QString(); }, [w](const QString &t) {
                              if (w)
                                  w->setWindowTitle(t);
                          }};
    case TextRole::Hint:
        return TextAccess{[w] { return w ? w->toolTip() : QString(); }, [w](const QString &t) {
                              if (w)
                                  w->setToolTip(t);
                          }};
    case TextRole::Text:
        // Only these four widget kinds get a Text accessor. QAbstractButton covers push buttons,
        // check boxes and radio buttons alike. Any other widget gives nothing, so its key is left
        // out.
        if (qobject_cast<QAbstractButton *>(w.data())) {
            return TextAccess{[w] { return w ? static_cast<QAbstractButton *>(w.data())->text() : QString(); },
                              [w](const QString &t) {
                                  if (w)
                                      static_cast<QAbstractButton *>(w.data())->setText(t);
                              }};
        }
        if (qobject_cast<QLabel *>(w.data())) {
            return TextAccess{[w] { return w ? static_cast<QLabel *>(w.data())->text() : QString(); },
                              [w](const QString &t) {
                                  if (w)
                                      static_cast<QLabel *>(w.data())->setText(t);
                              }};
        }
        if (qobject_cast<QGroupBox *>(w.data())) {
            return TextAccess{[w] { return w ? static_cast<QGroupBox *>(w.data())->title() : QString(); },
                              [w](const QString &t) {
                                  if (w)
                                      static_cast<QGroupBox *>(w.data())->setTitle(t);
                              }};
        }
        if (qobject_cast<QLineEdit *>(w.data())) {
            return TextAccess{[w] { return w ? static_cast<QLineEdit *>(w.data())->text() : QString(); },
                              [w](const QString &t) {
                                  if (w)
                                      static_cast<QLineEdit *>(w.data())->setText(t);
                              }};
        }
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

} // namespace

int registerWindowTexts(QWidget *window, const QString &section)
{
    // The window's address is the owner token, so LanguageRegistry::remove(window) drops exactly
    // these entries. The return value is addSection's count of registered keys.
    return LanguageRegistry::instance().addSection(window, section,
                                                   [window](const WindowKey &key) { return accessFor(window, key); });
}

} // namespace bw
