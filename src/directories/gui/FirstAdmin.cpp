/*
 * Runs the dialog that creates the first administrator account on a database that has no staff
 * accounts yet. The constructor builds four edit fields, a problem label that stays hidden until
 * it has text, and Create and Later buttons. createClick builds a StaffAccount with the
 * administrator role and checks it with firstAdministratorProblem before calling
 * createFirstAdministrator. Any problem or database error is shown in the label and the dialog
 * stays open; editing any field clears it. runFirstAdministrator runs the dialog modally, and only
 * after a created account does it reload the directory lists and return true.
 */
#include "directories/gui/FirstAdmin.h"

#include "base/Catalogue.h"
#include "base/gui/MessageDlg.h"
#include "data/DbError.h"
#include "directories/Directories.h"
#include "directories/FirstAdministrator.h"

#include <QAccessible>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace bw {

TFirstAdmin::TFirstAdmin(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("FirstAdmin"));
    setWindowTitle(consoleText("FirstAdminTitle"));
    auto *intro = new QLabel(consoleText("FirstAdminIntro"), this);
    intro->setWordWrap(true);

    // Each field gets its object name and a length limit: EditName takes 250 characters and the
    // other three take kMaxLoginLength. Editing any field clears the shown problem, so an old
    // message never sits beside changed input.
    auto field = [this](const char *name, bool secret) {
        auto *edit = new QLineEdit(this);
        edit->setObjectName(QLatin1String(name));
        edit->setMaxLength(name == QLatin1String("EditName") ? 250 : kMaxLoginLength);
        if (secret)
            edit->setEchoMode(QLineEdit::Password);
        connect(edit, &QLineEdit::textEdited, this, [this] { showProblem(QString()); });
        return edit;
    };
    EditName = field("EditName", false);
    EditLogin = field("EditLogin", false);
    EditPassword = field("EditPassword", true);
    EditPasswordAgain = field("EditPasswordAgain", true);

    auto *form = new QFormLayout;
    form->addRow(consoleText("FirstAdminName"), EditName);
    form->addRow(consoleText("FirstAdminLogin"), EditLogin);
    form->addRow(consoleText("FirstAdminPassword"), EditPassword);
    form->addRow(consoleText("FirstAdminPasswordAgain"), EditPasswordAgain);

    LabelProblem = new QLabel(this);
    LabelProblem->setObjectName(QStringLiteral("LabelProblem"));
    LabelProblem->setWordWrap(true);
    LabelProblem->setStyleSheet(QStringLiteral("color: #B00020"));
    // Stays hidden until showProblem gets non-empty text, so an empty label leaves no gap in the
    // layout.
    LabelProblem->hide();

    auto *buttons = new QDialogButtonBox(this);
    ButtonCreate = buttons->addButton(consoleText("FirstAdminCreate"), QDialogButtonBox::AcceptRole);
    ButtonCreate->setObjectName(QStringLiteral("ButtonCreate"));
    // As the default button, Create is pressed by Enter in any of the fields.
    ButtonCreate->setDefault(true);
    ButtonCancel = buttons->addButton(consoleText("FirstAdminLater"), QDialogButtonBox::RejectRole);
    ButtonCancel->setObjectName(QStringLiteral("ButtonCancel"));
    connect(ButtonCreate, &QPushButton::clicked, this, &TFirstAdmin::createClick);
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addLayout(form);
    layout->addWidget(LabelProblem);
    layout->addWidget(buttons);
    setMinimumWidth(420);
    EditName->setFocus();
}

void TFirstAdmin::showProblem(const QString &text)
{
    LabelProblem->setText(text);
    // Empty text hides the label and raises no alert; only a real problem is announced.
    LabelProblem->setVisible(!text.isEmpty());
    if (!text.isEmpty()) {
        // Heard at once by a screen reader, as a message box would be.
        QAccessibleEvent alert(LabelProblem, QAccessible::Alert);
        QAccessible::updateAccessibility(&alert);
    }
}

void TFirstAdmin::createClick()
{
    StaffAccount account;
    // Only the name is trimmed. The login and password are taken exactly as typed, so any spaces
    // in them are kept.
    account.name = EditName->text().trimmed();
    account.login = EditLogin->text();
    account.password = EditPassword->text();
    account.role = RoleAdministrator;
    // The result is a key, and an empty key means the account may be created. Key DLG83 is looked
    // up in the message catalogue, and every other key is looked up among the console texts.
    const QString problem = firstAdministratorProblem(account, EditPasswordAgain->text());
    if (!problem.isEmpty()) {
        showProblem(problem == QLatin1String("DLG83") ? msg("DLG83") : consoleText(problem.toLatin1().constData()));
        return;
    }
    // Disabling the whole dialog during the database call stops a second click from starting
    // another creation. Every way out of the try block turns it back on.
    setEnabled(false);
    try {
        const FirstAdministratorOutcome outcome = createFirstAdministrator(account);
        setEnabled(true);
        // Another console created an account in the meantime. Rejecting leaves m_created false, so
        // runFirstAdministrator returns false.
        if (outcome == FirstAdministratorOutcome::AccountsExist) {
            ShowInfo(consoleText("FirstAdminExists"));
            reject();
            return;
        }
    } catch (const DbError &e) {
        setEnabled(true);
        // The database error's own text is put into the FirstAdminFailed text. The dialog stays
        // open so the member can try again.
        showProblem(consoleText("FirstAdminFailed").arg(e.text()));
        return;
    }
    // This must be set before accept(), because runFirstAdministrator reads created() after exec
    // returns and ignores exec's result code.
    m_created = true;
    accept();
}

bool runFirstAdministrator(QWidget *parent)
{
    TFirstAdmin window(parent);
    window.exec();
    if (!window.created())
        return false;
    // A failed reload is reported, but the function still returns true because the account now
    // exists.
    try {
        loadDirectoryLists(); // the new member is in the staff lists from now on
    } catch (const DbError &e) {
        ReportError(e.text());
    }
    return true;
}

} // namespace bw
