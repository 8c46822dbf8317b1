/*
 * Shows three icon buttons, one for each importance level from 1 to 3, with a wrapped label under
 * each, and returns the level the user clicks. A single dialog is made on the first call and
 * reused after that. choose() clears the last answer, centres the dialog over its parent if it has
 * one, and blocks in exec(). A button's pick() stores its level and accepts the dialog. Closing
 * the dialog any other way leaves the answer at 0.
 */
#include "requests/gui/SelectImp.h"

#include "base/gui/AccessibleNames.h"
#include "base/gui/Icons.h"
#include "requests/gui/WindowTexts.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace bw {

TSelectIMP::TSelectIMP(QWidget *parent) : QDialog(parent)
{
    setModal(true);
    GroupBox1 = new QGroupBox(this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    auto *grid = new QGridLayout(GroupBox1);
    grid->setHorizontalSpacing(18);
    Label8 = new QLabel(GroupBox1);
    Label8->setObjectName(QStringLiteral("Label8"));
    Label10 = new QLabel(GroupBox1);
    Label10->setObjectName(QStringLiteral("Label10"));
    Label11 = new QLabel(GroupBox1);
    Label11->setObjectName(QStringLiteral("Label11"));
    QLabel *labels[3] = {Label8, Label10, Label11};
    for (int i = 0; i < 3; ++i) {
        auto *b = new QToolButton(GroupBox1);
        b->setObjectName(QStringLiteral("SpeedButton%1").arg(i + 1));
        b->setIcon(imageList1(requestImportanceImageIndex(i + 1)));
        b->setIconSize(QSize(48, 48));
        b->setAutoRaise(true);
        b->setFixedSize(64, 64);
        // i is captured by value, so each button reports its own level: the first button gives 1,
        // the third gives 3.
        connect(b, &QToolButton::clicked, this, [this, i] { pick(i + 1); });
        const char *const names[3] = {"A11yImportance1", "A11yImportance2", "A11yImportance3"};
        speakAs(b, names[i]);
        m_buttons[i] = b;
        labels[i]->setWordWrap(true);
        labels[i]->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        labels[i]->setFixedWidth(170);
        grid->addWidget(b, 0, i, Qt::AlignHCenter);
        grid->addWidget(labels[i], 1, i, Qt::AlignHCenter | Qt::AlignTop);
    }
    auto *main = new QVBoxLayout(this);
    main->addWidget(GroupBox1);
    setUpWindowTexts(this, QStringLiteral("SelectIMP"));
}

QToolButton *TSelectIMP::button(int importance) const
{
    // A level outside 1 to 3, such as 0 or 4, gives nullptr instead of reading past the array.
    return importance >= 1 && importance <= 3 ? m_buttons[importance - 1] : nullptr;
}

void TSelectIMP::pick(int importance)
{
    m_choice = importance;
    accept();
}

int TSelectIMP::choose()
{
    // This is reset on every call, so a dialog closed without a click returns 0 and not the
    // previous choice.
    m_choice = 0;
    if (QWidget *p = parentWidget())
        move(p->geometry().center() - rect().center());
    exec();
    return m_choice;
}

TSelectIMP *importanceDialog()
{
    // The dialog is made on the first call, and every later call returns the same one.
    static TSelectIMP *dialog = new TSelectIMP;
    return dialog;
}

int ChooseImportance()
{
    return importanceDialog()->choose();
}

} // namespace bw
