/*
 * Single-field dialog, shared by several directory kinds, for adding or renaming one named entry.
 * setKind picks the kind and swaps the window, frame and label captions for catalogue texts.
 * prepareAdd or prepareEdit then sets the mode and the field. The save button and Enter in the
 * field both run BitBtn1Click, which passes the add or edit for m_kind to runRecordSave.
 */
#include "directories/gui/AddOther.h"

#include "i18n/gui/LanguageBinding.h"
#include "directories/gui/DirectoryUi.h"
#include "i18n/LanguageFile.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace bw {

TAddOther::TAddOther(QWidget *parent)
    : QDialog(parent)
{
    GroupBox1 = setUpRecordDialog(this, QStringLiteral("AddOther"), QStringLiteral("Новая запись"),
                                  QStringLiteral("Информация об отделе/группе"));
    makeField(GroupBox1, Label9, "Label9", QStringLiteral("Наименование отдела/группы:"), Edit1, "Edit1");

    auto *fields = new QVBoxLayout(GroupBox1);
    fields->addWidget(Label9);
    fields->addWidget(Edit1);

    BitBtn1 = finishRecordDialog(this, GroupBox1, 380, {Edit1}, [this] { BitBtn1Click(); });

    registerWindowTexts(this, QStringLiteral("AddOther"));
}

TAddOther::~TAddOther()
{
    LanguageRegistry::instance().remove(this);
}

void TAddOther::setKind(DirectoryKind kind, bool edit)
{
    m_kind = kind;
    // The title depends only on the edit flag, so the same kind can be opened for adding or for
    // renaming.
    setWindowTitle(edit ? catalogueTextOr("DLG25") : catalogueTextOr("DLG35"));
    switch (kind) {
    case DirectoryKind::Topics:
        GroupBox1->setTitle(catalogueTextOr("DLG26"));
        Label9->setText(catalogueTextOr("DLG30"));
        break;
    case DirectoryKind::Refinements:
        GroupBox1->setTitle(catalogueTextOr("DLG27"));
        Label9->setText(catalogueTextOr("DLG31"));
        break;
    case DirectoryKind::TimeOptions:
        GroupBox1->setTitle(catalogueTextOr("DLG28"));
        Label9->setText(catalogueTextOr("DLG32"));
        break;
    // Any other kind keeps the captions the box and label already have, for example the design
    // texts set in the constructor.
    default:
        break;
    }
}

void TAddOther::prepareAdd()
{
    m_edit = false;
    m_editId = 0;
    Edit1->clear();
}

// Looks the name up under m_kind, so setKind must be called first. Returns false and changes
// nothing when no entry of that kind has this id.
bool TAddOther::prepareEdit(int id)
{
    const std::optional<QString> name = directories().entryName(m_kind, id);
    if (!name)
        return false;
    m_edit = true;
    m_editId = id;
    Edit1->setText(*name);
    return true;
}

void TAddOther::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    Edit1->setFocus();
}

void TAddOther::BitBtn1Click()
{
    // The name is read once, so the value that is saved is the one that passed the empty check.
    const QString name = Edit1->text();
    // An empty name is ignored and the dialog stays open.
    if (name.isEmpty())
        return;
    runRecordSave(this, [&] {
        return m_edit ? directories().editEntry(m_kind, m_editId, name) : directories().addEntry(m_kind, name);
    });
}

} // namespace bw
