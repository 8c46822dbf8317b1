/*
 * Dialog for adding or editing a group record with a name and a manager field. The caller puts it
 * in add or edit mode with prepareAdd or prepareEdit before showing it. The save button and Enter
 * in either field both run BitBtn1Click, which builds a GroupRecord and hands the matching add or
 * edit call to runRecordSave; that closes the dialog or shows a refusal.
 */
#include "directories/gui/AddContact.h"

#include "i18n/gui/LanguageBinding.h"
#include "directories/Directories.h"
#include "directories/gui/DirectoryUi.h"
#include "i18n/LanguageFile.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace bw {

TAddContact::TAddContact(QWidget *parent)
    : QDialog(parent)
{
    GroupBox1 = setUpRecordDialog(this, QStringLiteral("AddContact"), QStringLiteral("Новый отдел/группа"),
                                  QStringLiteral("Информация об отделе/группе"));
    makeField(GroupBox1, Label9, "Label9", QStringLiteral("Наименование отдела/группы:"), Edit1, "Edit1");
    makeField(GroupBox1, Label1, "Label1", QStringLiteral("Начальник отдела/группы:"), Edit2, "Edit2");

    auto *fields = new QVBoxLayout(GroupBox1);
    fields->addWidget(Label9);
    fields->addWidget(Edit1);
    fields->addSpacing(4);
    fields->addWidget(Label1);
    fields->addWidget(Edit2);

    BitBtn1 = finishRecordDialog(this, GroupBox1, 380, {Edit1, Edit2}, [this] { BitBtn1Click(); });

    registerWindowTexts(this, QStringLiteral("AddContact"));
}

TAddContact::~TAddContact()
{
    LanguageRegistry::instance().remove(this);
}

// Back to add mode; m_editId 0 is never read in this mode, because BitBtn1Click uses it only when
// m_edit is set.
void TAddContact::prepareAdd()
{
    m_edit = false;
    m_editId = 0;
    Edit1->clear();
    Edit2->clear();
}

// Returns false and changes nothing when directories() has no group with this id; otherwise
// switches to edit mode and fills both fields from the stored record.
bool TAddContact::prepareEdit(int id)
{
    const std::optional<GroupRecord> group = directories().group(id);
    if (!group)
        return false;
    m_edit = true;
    m_editId = id;
    Edit1->setText(group->name);
    Edit2->setText(group->manager);
    return true;
}

void TAddContact::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    Edit1->setFocus();
}

void TAddContact::BitBtn1Click()
{
    // An empty name is ignored: nothing is saved and the dialog stays open. The manager field may
    // be empty.
    if (Edit1->text().isEmpty())
        return;
    const GroupRecord group{Edit1->text(), Edit2->text()};
    // The mode left by the last prepareAdd or prepareEdit picks editGroup or addGroup.
    runRecordSave(this, [&] {
        return m_edit ? directories().editGroup(m_editId, group) : directories().addGroup(group);
    });
}

} // namespace bw
