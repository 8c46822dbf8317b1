#include "base/gui/AccessibleNames.h"

#include "base/Catalogue.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSet>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>
#include <QWidget>

#include <climits>

namespace bw {

namespace {

// Set on a name this code gave, so that the next pass may renew it (the language may have changed).
constexpr const char *kOurName = "bwOurAccessibleName";
constexpr const char *kSpeakAs = "bwSpeakAs";

// Every control a screen reader lists, read-only fields included (they are read, not typed into).
bool takesFocus(const QWidget *w)
{
    return w->focusPolicy() != Qt::NoFocus && !w->isHidden();
}

// Parts of a composite control (the line edit of a spin box, the list of a combo box): the control speaks
// for them.
bool isInnerPart(const QWidget *w)
{
    if (auto *area = qobject_cast<const QAbstractScrollArea *>(w->parentWidget()); area && area->viewport() == w)
        return true;
    for (const QWidget *p = w->parentWidget(); p && !p->isWindow(); p = p->parentWidget())
        if (qobject_cast<const QAbstractSpinBox *>(p) || qobject_cast<const QComboBox *>(p))
            return true;
    return false;
}

// A large control whose content is the user's: named by its tab page or group when nothing else names it.
bool isArea(const QWidget *w)
{
    return qobject_cast<const QAbstractScrollArea *>(w) || qobject_cast<const QCalendarWidget *>(w);
}

// A control that says nothing by itself: a field (its text is the user's, not its name) or a button with a
// picture and no caption.
bool needsOutsideName(const QWidget *w)
{
    if (auto *b = qobject_cast<const QAbstractButton *>(w))
        return b->text().trimmed().isEmpty();
    return qobject_cast<const QLineEdit *>(w) || qobject_cast<const QComboBox *>(w)
        || qobject_cast<const QAbstractSpinBox *>(w) || qobject_cast<const QAbstractSlider *>(w) || isArea(w);
}

// The label that belongs to a field: on the same line ending before the field, or just above it and lined up
// with it, in the same parent. The nearest wins; none when nothing is close enough.
QLabel *labelFor(QWidget *field, const QList<QLabel *> &labels)
{
    const QRect f = field->geometry();
    QLabel *best = nullptr;
    int bestDistance = INT_MAX;
    for (QLabel *label : labels) {
        if (label->parentWidget() != field->parentWidget() || label->buddy() || label->isHidden())
            continue;
        const QRect l = label->geometry();
        int distance = INT_MAX;
        const bool sameLine = qAbs(l.center().y() - f.center().y()) <= qMax(l.height(), f.height()) / 2 + 2;
        if (sameLine && l.right() <= f.left() + 4 && f.left() - l.right() <= 160)
            distance = f.left() - l.right();
        const bool above = l.bottom() <= f.top() + 4 && f.top() - l.bottom() <= 24;
        const bool linedUp = l.left() < f.right() && l.right() > f.left();
        if (above && linedUp)
            distance = qMin(distance, f.top() - l.bottom() + 8); // a label on the line comes first
        if (distance < bestDistance) {
            bestDistance = distance;
            best = label;
        }
    }
    return best;
}

QString labelWords(const QLabel *label)
{
    QString text = label->text().remove(u'&').trimmed();
    if (text.endsWith(u':'))
        text.chop(1);
    return text;
}

// The title of the tab page or group a control sits in.
QString placeTitle(const QWidget *w)
{
    for (const QWidget *p = w; p && !p->isWindow(); p = p->parentWidget()) {
        if (auto *g = qobject_cast<const QGroupBox *>(p); g && p != w && !g->title().isEmpty())
            return g->title();
        if (auto *stack = qobject_cast<const QStackedWidget *>(p->parentWidget()))
            if (auto *tabs = qobject_cast<const QTabWidget *>(stack->parentWidget())) {
                const int index = tabs->indexOf(const_cast<QWidget *>(p));
                if (index >= 0 && !tabs->tabText(index).isEmpty())
                    return tabs->tabText(index).remove(u'&');
            }
    }
    return {};
}

void giveName(QWidget *w, const QString &name)
{
    w->setAccessibleName(name);
    w->setProperty(kOurName, true);
    // What takes the focus for the control (the table of a calendar) says the same.
    if (QWidget *proxy = w->focusProxy(); proxy && (proxy->accessibleName().isEmpty() || proxy->property(kOurName).toBool())) {
        proxy->setAccessibleName(name);
        proxy->setProperty(kOurName, true);
    }
}

bool mayRename(const QWidget *w)
{
    return w->accessibleName().isEmpty() || w->property(kOurName).toBool();
}

// A name for a control without a label, from its tool tip or its console text.
QString ownName(const QWidget *w)
{
    QString name = w->toolTip().trimmed();
    if (name.isEmpty())
        if (const QByteArray key = w->property(kSpeakAs).toByteArray(); !key.isEmpty())
            name = consoleText(key.constData());
    if (name.isEmpty())
        if (auto *edit = qobject_cast<const QLineEdit *>(w))
            name = edit->placeholderText();
    return name;
}

class NameWatcher final : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!watched->isWidgetType())
            return false;
        auto *w = static_cast<QWidget *>(watched);
        if (event->type() == QEvent::Show && w->isWindow()) {
            // After the window has put its controls in place (some do so in their own show handler).
            QTimer::singleShot(0, w, [w] { nameControls(w); });
        } else if (event->type() == QEvent::ToolTipChange
                   && (w->property(kOurName).toBool()
                       || (qobject_cast<QAbstractButton *>(w) && needsOutsideName(w) && mayRename(w)))) {
            if (const QString name = ownName(w); !name.isEmpty())
                giveName(w, name);
        }
        return false;
    }
};

} // namespace

void speakAs(QWidget *control, const char *consoleTextName)
{
    control->setProperty(kSpeakAs, QByteArray(consoleTextName));
    if (mayRename(control))
        giveName(control, ownName(control));
}

void nameControls(QWidget *window)
{
    if (!window)
        return;
    const QList<QWidget *> all = window->findChildren<QWidget *>();
    QList<QLabel *> labels;
    QHash<const QWidget *, QLabel *> buddies;
    for (QWidget *w : all) {
        if (auto *label = qobject_cast<QLabel *>(w); label && !label->text().trimmed().isEmpty()) {
            if (label->buddy())
                buddies.insert(label->buddy(), label);
            else
                labels << label;
        }
    }
    for (QWidget *w : all) {
        if (!takesFocus(w) || isInnerPart(w) || !needsOutsideName(w) || !mayRename(w))
            continue;
        QLabel *buddy = buddies.value(w);
        if (buddy && !isArea(w))
            continue;
        if (!qobject_cast<QAbstractButton *>(w)) {
            if (QLabel *label = buddy ? buddy : labelFor(w, labels)) {
                labels.removeOne(label);
                if (isArea(w)) {
                    // Lists and tables do not read their buddy: the label's words become their name.
                    giveName(w, labelWords(label));
                    continue;
                }
                label->setBuddy(w);
                w->setAccessibleName(QString());
                w->setProperty(kOurName, false);
                continue;
            }
        }
        QString name = ownName(w);
        if (name.isEmpty() && isArea(w))
            name = placeTitle(w);
        if (!name.isEmpty())
            giveName(w, name);
    }
}

void nameControlsOfEveryWindow()
{
    static NameWatcher *watcher = nullptr;
    if (watcher || !qApp)
        return;
    watcher = new NameWatcher(qApp);
    qApp->installEventFilter(watcher);
}

} // namespace bw
