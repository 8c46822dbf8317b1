/*
 * Dialog for adding or editing a staff account: full name, login, password, e-mail and one of
 * three roles chosen with radio buttons. Captions start as design texts, and applyCaptions
 * replaces each one with its catalogue text, keeping the design text when the catalogue has none.
 * prepareAdd or prepareEdit sets the mode and fills the fields. The save button and Enter in any
 * of the four fields run BitBtn1Click, which gathers a StaffAccount and passes addStaff or
 * editStaff to runRecordSave.
 */
#include "directories/gui/AddUser.h"

#include "directories/Directories.h"
#include "directories/gui/DirectoryUi.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace bw {

namespace {

// Design texts of the four labels, shared by the constructor and applyCaptions so that both fall
// back to the same words.
const char *const kDesignName = "Ф.И.О.:";
const char *const kDesignLogin = "Логин (короткое имя):";
const char *const kDesignPassword = "Пароль:";
const char *const kDesignEmail = "E-mail:";

} // namespace

TAddUser::TAddUser(QWidget *parent)
    : QDialog(parent)
{
    GroupBox1 = setUpRecordDialog(this, QStringLiteral("AddUser"), QStringLiteral("Новый администратор/исполнитель"),
                                  QStringLiteral("Информация об администрации"));

    RadioButton1 = new QRadioButton(QStringLiteral("Администратор/Диспетчер"), GroupBox1);
    RadioButton1->setObjectName(QStringLiteral("RadioButton1"));
    RadioButton2 = new QRadioButton(QStringLiteral("Исполнитель"), GroupBox1);
    RadioButton2->setObjectName(QStringLiteral("RadioButton2"));
    RadioButton3 = new QRadioButton(QStringLiteral("Наблюдатель"), GroupBox1);
    RadioButton3->setObjectName(QStringLiteral("RadioButton3"));
    // The group makes the three buttons exclusive, and its ids tie each button to its role
    // constant. role() and setRole still read and set the buttons directly.
    auto *roles = new QButtonGroup(this);
    roles->addButton(RadioButton1, RoleAdministrator);
    roles->addButton(RadioButton2, RoleExecutor);
    roles->addButton(RadioButton3, RoleObserver);
    RadioButton1->setChecked(true);

    makeField(GroupBox1, Label1, "Label1", QString::fromUtf8(kDesignName), Edit1, "Edit1");
    makeField(GroupBox1, Label2, "Label2", QString::fromUtf8(kDesignLogin), Edit2, "Edit2");
    makeField(GroupBox1, Label3, "Label3", QString::fromUtf8(kDesignPassword), Edit3, "Edit3");
    makeField(GroupBox1, Label4, "Label4", QString::fromUtf8(kDesignEmail), Edit4, "Edit4");
    // The password shares the login's length limit and is masked. Edit4 only hints at an e-mail
    // keyboard and checks nothing.
    Edit2->setMaxLength(kMaxLoginLength);
    Edit3->setMaxLength(kMaxLoginLength);
    Edit3->setEchoMode(QLineEdit::Password);
    Edit4->setInputMethodHints(Qt::ImhEmailCharactersOnly);

    auto *roleRow = new QHBoxLayout;
    roleRow->addWidget(RadioButton1);
    roleRow->addWidget(RadioButton2);
    roleRow->addWidget(RadioButton3);
    roleRow->addStretch(1);

    auto *grid = new QGridLayout(GroupBox1);
    grid->addLayout(roleRow, 0, 0, 1, 2);
    // Row 0 holds the role buttons across both columns, row 1 is an empty gap at least 6 pixels
    // high, and the four label and field pairs fill rows 2 to 5.
    grid->setRowMinimumHeight(1, 6);
    int row = 2;
    for (auto [label, edit] : {std::pair{Label1, Edit1}, {Label2, Edit2}, {Label3, Edit3}, {Label4, Edit4}}) {
        grid->addWidget(label, row, 0, Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(edit, row, 1);
        ++row;
    }
    // Only the field column widens when the dialog grows.
    grid->setColumnStretch(1, 1);

    BitBtn1 = finishRecordDialog(this, GroupBox1, 460, {Edit1, Edit2, Edit3, Edit4}, [this] { BitBtn1Click(); });
}

TAddUser::~TAddUser() = default;

void TAddUser::applyCaptions(bool edit)
{
    // Each current text is passed as the fallback, so a key with no catalogue or built-in text
    // leaves that caption as it already is.
    setWindowTitle(catalogueTextOr(edit ? "DLG25" : "DLG35", windowTitle()));
    GroupBox1->setTitle(catalogueTextOr("DLG29", GroupBox1->title()));
    Label1->setText(catalogueTextOr("DLG33", QString::fromUtf8(kDesignName)));
    Label2->setText(catalogueTextOr("DLG77", QString::fromUtf8(kDesignLogin)));
    Label3->setText(catalogueTextOr("DLG78", QString::fromUtf8(kDesignPassword)));
    Label4->setText(catalogueTextOr("DLG85", QString::fromUtf8(kDesignEmail)));
    RadioButton1->setText(catalogueTextOr("DLG79", RadioButton1->text()));
    RadioButton2->setText(catalogueTextOr("DLG80", RadioButton2->text()));
    RadioButton3->setText(catalogueTextOr("DLG81", RadioButton3->text()));
    BitBtn1->setText(catalogueTextOr("DLG106", BitBtn1->text()));
}

// Anything that is neither executor nor observer counts as administrator.
int TAddUser::role() const
{
    if (RadioButton2->isChecked())
        return RoleExecutor;
    if (RadioButton3->isChecked())
        return RoleObserver;
    return RoleAdministrator;
}

void TAddUser::setRole(int role)
{
    switch (role) {
    case RoleExecutor:
        RadioButton2->setChecked(true);
        break;
    case RoleObserver:
        RadioButton3->setChecked(true);
        break;
    // Any unknown role value selects Administrator. An account holding an unexpected role is
    // therefore shown as an administrator, and saving the dialog stores it as one.
    default:
        RadioButton1->setChecked(true);
        break;
    }
}

void TAddUser::prepareAdd()
{
    m_edit = false;
    m_editId = 0;
    for (QLineEdit *edit : {Edit1, Edit2, Edit3, Edit4})
        edit->clear();
    // This gives the same state as a freshly built dialog: empty fields with Administrator
    // selected.
    setRole(RoleAdministrator);
}

bool TAddUser::prepareEdit(int id)
{
    const std::optional<StaffAccount> account = directories().staffAccount(id);
    if (!account)
        return false;
    m_edit = true;
    m_editId = id;
    Edit1->setText(account->name);
    Edit2->setText(account->login);
    // The stored password goes into the masked field, so saving an edit without touching it writes
    // the same password back.
    Edit3->setText(account->password);
    Edit4->setText(account->email);
    setRole(account->role);
    return true;
}

void TAddUser::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    Edit1->setFocus();
}

void TAddUser::BitBtn1Click()
{
    // Only the full name is required here. The login, password and e-mail are passed on as they
    // are, even when empty.
    if (Edit1->text().isEmpty())
        return;
    StaffAccount account;
    account.name = Edit1->text();
    account.login = Edit2->text();
    account.password = Edit3->text();
    account.email = Edit4->text();
    account.role = role();
    // m_edit, set by the last prepare call, picks editStaff for m_editId or addStaff.
    // runRecordSave decides whether the dialog closes.
    runRecordSave(this, [&] {
        return m_edit ? directories().editStaff(m_editId, account) : directories().addStaff(account);
    });
}

} // namespace bw
