/*
 * Shared helpers that build and drive the small record dialogs: a group box of labelled fields, a
 * right-aligned save button, and one save function run both by the button and by Enter in each
 * field. Callers use setUpRecordDialog, fill the box, then call finishRecordDialog. runRecordSave
 * turns the outcome of a directory change into closing the dialog or showing a message, and
 * catalogueTextOr picks the text shown for a catalogue key.
 */
#include "directories/gui/DirectoryUi.h"

#include "base/gui/MessageDlg.h"
#include "data/DbError.h"
#include "base/Catalogue.h"
#include "base/LanguageKeys.h"

#include <QDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace bw {

// Tries the loaded language first, then the built-in text for the key's number, then the design
// text, so a result is blank only when all three are.
QString catalogueTextOr(const QString &key, const QString &designText)
{
    QString text = msg(key);
    if (text.isEmpty())
        text = builtinText(catalogueNumber(key));
    return text.isEmpty() ? designText : text;
}

void runRecordSave(QDialog *dialog, const std::function<DirectoryOutcome()> &save)
{
    DirectoryOutcome o;
    try {
        o = save();
    } catch (const DbError &e) {
        ShowWarning(e.text());
        return;
    }
    switch (o.code) {
    case DirectoryOutcome::Nothing:
        return;
    // A refusal keeps the dialog open and shows its message. A record that disappeared meanwhile
    // closes the dialog without any message.
    case DirectoryOutcome::Refused:
        ShowInfo(catalogueTextOr(o.messageKey));
        return;
    case DirectoryOutcome::Missing:
        dialog->accept();
        return;
    case DirectoryOutcome::Done:
        // accept() comes first, so the dialog is already hidden when the optional message appears.
        dialog->accept();
        if (!o.messageKey.isEmpty())
            ShowInfo(catalogueTextOr(o.messageKey));
        return;
    }
}

void saveOnEnter(QLineEdit *field, const std::function<void()> &save)
{
    QObject::connect(field, &QLineEdit::returnPressed, field, save);
}

// With both flags off, Enter in a field is handled only by its returnPressed connection, and the
// dialog does not also press this button and save a second time.
void noDefault(QPushButton *button)
{
    button->setAutoDefault(false);
    button->setDefault(false);
}

QPushButton *makeSaveButton(QWidget *parent)
{
    auto *button = new QPushButton(QStringLiteral("Сохранить"), parent);
    button->setObjectName(QStringLiteral("BitBtn1"));
    button->setMinimumWidth(110);
    noDefault(button);
    return button;
}

QHBoxLayout *rightAligned(QPushButton *button)
{
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(button);
    return row;
}

// Returns the group box without a layout; the caller fills it and then passes it to
// finishRecordDialog.
QGroupBox *setUpRecordDialog(QDialog *dialog, const QString &name, const QString &title, const QString &fieldsTitle)
{
    dialog->setObjectName(name);
    dialog->setWindowTitle(title);
    dialog->setModal(true);
    dialog->setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    auto *fields = new QGroupBox(fieldsTitle, dialog);
    fields->setObjectName(QStringLiteral("GroupBox1"));
    return fields;
}

// Both pointers are written through the references, so the caller's members hold the new widgets.
// The buddy passes the label's mnemonic focus to the field.
void makeField(QWidget *box, QLabel *&label, const char *labelName, const QString &text, QLineEdit *&edit,
               const char *editName)
{
    label = new QLabel(text, box);
    label->setObjectName(QString::fromLatin1(labelName));
    edit = new QLineEdit(box);
    edit->setObjectName(QString::fromLatin1(editName));
    label->setBuddy(edit);
}

// Call this after the box has its fields: it puts the box and the save button into a new dialog
// layout and connects the same save to the button and to Enter in each listed field.
QPushButton *finishRecordDialog(QDialog *dialog, QGroupBox *fields, int minimumWidth,
                                std::initializer_list<QLineEdit *> edits, const std::function<void()> &save)
{
    QPushButton *button = makeSaveButton(dialog);
    auto *layout = new QVBoxLayout(dialog);
    layout->addWidget(fields);
    layout->addLayout(rightAligned(button));
    dialog->setMinimumWidth(minimumWidth);
    QObject::connect(button, &QPushButton::clicked, dialog, save);
    for (QLineEdit *edit : edits)
        saveOnEnter(edit, save);
    return button;
}

} // namespace bw
