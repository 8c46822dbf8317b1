// The workspace by keyboard: the tab order of reading, the shortcuts of its main commands, and a question
// before Esc or the close button drop what was typed.
#include "requests/gui/ZInfo.h"

#include "base/AppState.h"
#include "base/Catalogue.h"
#include "base/gui/MessageDlg.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QShortcut>
#include <QToolButton>

namespace bw {

void TZInfo::buildKeyboard()
{
    // Reading order: the list, what can be changed in the request, "Сохранить"; then the list's commands,
    // the search and the filters.
    QList<QWidget *> chain{CheckListBox1, image2, image3, Image4, ComboBox1, ComboBox2, Comment, BitBtn1,
                           BitBtn3,       BitBtn2, EditFind, CheckBoxFindLong};
    for (QCheckBox *b : filterBox)
        chain << b;
    for (int i = 1; i < chain.size(); ++i)
        setTabOrder(chain.at(i - 1), chain.at(i));
    // The fields that only show the request are read by a screen reader and by a click, not stopped at on
    // the way to the fields that change it.
    for (QLineEdit *e : {Edit1, EditGroup, Edit2, Edit3, Edit4, Edit5, Edit6, Edit7, EditCtime})
        e->setFocusPolicy(Qt::ClickFocus);

    auto *save = new QShortcut(QKeySequence::Save, this);
    connect(save, &QShortcut::activated, this, [this] {
        if (BitBtn1->isEnabled())
            BitBtn1->click();
    });
    auto *refresh = new QShortcut(QKeySequence(Qt::Key_F5), this);
    connect(refresh, &QShortcut::activated, this, [this] { BitBtn3->click(); });
    // Enter presses the focused button and nothing else: in a field it must not reach a button the user
    // does not see ("Удалить" would otherwise be the dialog's default).
    for (QPushButton *b : findChildren<QPushButton *>()) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    // Delete in the list only: in a text field the key deletes text.
    auto *remove = new QShortcut(QKeySequence::Delete, CheckListBox1, nullptr, nullptr, Qt::WidgetShortcut);
    connect(remove, &QShortcut::activated, this, [this] {
        if (BitBtn2->isEnabled())
            BitBtn2->click();
    });

    for (QComboBox *c : {ComboBox1, ComboBox2})
        connect(c, &QComboBox::activated, this, [this] { m_choiceEdited = true; });
}

bool TZInfo::hasUnsavedChanges() const
{
    return m_haveSelection && (m_commentEdited || m_choiceEdited) && appState().CurrentUserPriv != 2;
}

bool TZInfo::mayDropChanges()
{
    if (!hasUnsavedChanges())
        return true;
    return ShowQuestion(consoleText("DropAsk"), consoleText("DropYes"), consoleText("DropNo"), QString(), 3, 1);
}

void TZInfo::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
        if (auto *b = qobject_cast<QAbstractButton *>(focusWidget()); b && b->isEnabled() && b->isVisible())
            b->animateClick();
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && !mayDropChanges()) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TZInfo::closeEvent(QCloseEvent *event)
{
    // Only the user's close asks; the program's own (the end of the program) does not wait for an answer.
    if (event->spontaneous() && !mayDropChanges()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

} // namespace bw
