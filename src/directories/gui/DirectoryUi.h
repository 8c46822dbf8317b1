#pragma once

#include "directories/Directories.h"

#include <QString>

#include <functional>
#include <initializer_list>

class QDialog;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace bw {

// A catalogue text for a caption the directories editor sets on its dialogs. An entry without a text
// (catalogue not filled yet, or no language file for the keys above DLG59) falls back to its built-in
// text and then to the control's design text, instead of blanking the caption.
QString catalogueTextOr(const QString &key, const QString &designText = QString());

// Runs one save of a record dialog and finishes it: a database error is shown with its own text and the
// dialog stays open (the editor's lists were reloaded); nothing to do keeps it open; a refusal is reported
// and keeps it open; a stored record closes the dialog and then reports the catalogue message; a record that
// vanished meanwhile closes the dialog silently (the editor shows the reloaded lists).
void runRecordSave(QDialog *dialog, const std::function<DirectoryOutcome()> &save);

// Enter in the field runs the dialog's save and does not reach the dialog's default-button handling.
void saveOnEnter(QLineEdit *field, const std::function<void()> &save);
// A dialog button that Enter must not press on its own.
void noDefault(QPushButton *button);

// The editor's "Сохранить" button BitBtn1, which Enter does not press on its own.
QPushButton *makeSaveButton(QWidget *parent);
// A row with `button` at its right end.
QHBoxLayout *rightAligned(QPushButton *button);

// The start of a record dialog: modal, without the help button; returns its box of fields, GroupBox1.
QGroupBox *setUpRecordDialog(QDialog *dialog, const QString &name, const QString &title, const QString &fieldsTitle);
// A caption and the edit field it names, both in `box`.
void makeField(QWidget *box, QLabel *&label, const char *labelName, const QString &text, QLineEdit *&edit,
               const char *editName);
// The end of a record dialog: `fields` above the save button (returned), which runs `save` as Enter in each
// of `edits` does.
QPushButton *finishRecordDialog(QDialog *dialog, QGroupBox *fields, int minimumWidth,
                                std::initializer_list<QLineEdit *> edits, const std::function<void()> &save);

} // namespace bw
