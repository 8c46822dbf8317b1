/*
 * Builds the e-mail settings window and binds each control to a member of mailSettings(). The
 * member-pointer tables kEdits and kBoxes pair the seven edits and twelve check boxes with ED1 to
 * ED7 and CB1 to CB12 by index, so the signal handlers and loadFromSettings share one mapping;
 * CB13 to CB16 have controls of their own. Control signals write into the model unless m_loading
 * is set, which loadFromSettings raises while it fills the controls. updateAuthEnabled ties the
 * login fields and the TLS box to the authentication box. saveAndClose writes mail.ini and then
 * closes the window.
 */
#include "settings/gui/EmailProp.h"

#include "base/AppState.h"
#include "base/LanguageKeys.h"
#include "base/gui/Icons.h"
#include "base/gui/MessageDlg.h"
#include "i18n/gui/LanguageBinding.h"
#include "settings/Settings.h"
#include "settings/SettingsWriter.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace bw {

namespace {

template <typename W>
W *named(W *w, const QString &name)
{
    w->setObjectName(name);
    return w;
}

// Builds numbered object names: n("Edit", 3) gives "Edit3".
QString n(const char *base, int i)
{
    return QString::fromLatin1(base) + QString::number(i);
}

// Index i holds CB(i+1). This order must match optionBoxes and kBoxCaptions, because the handlers
// and loadFromSettings index all three alike.
bool MailSettings::*const kBoxes[12] = {
    &MailSettings::CB1, &MailSettings::CB2, &MailSettings::CB3,  &MailSettings::CB4,
    &MailSettings::CB5, &MailSettings::CB6, &MailSettings::CB7,  &MailSettings::CB8,
    &MailSettings::CB9, &MailSettings::CB10, &MailSettings::CB11, &MailSettings::CB12,
};

// Index i holds ED(i+1), in the same order as edit(1) to edit(7): server, port, login, password,
// sender name, sender address, subject.
QString MailSettings::*const kEdits[7] = {
    &MailSettings::ED1, &MailSettings::ED2, &MailSettings::ED3, &MailSettings::ED4,
    &MailSettings::ED5, &MailSettings::ED6, &MailSettings::ED7,
};

const char *const kBoxCaptions[12] = {
    "№ заявки",        "Наименование",      "Уточнение", "Подробности", "Контактное лицо",      "Время начала",
    "Инфо о ПК",       "Время поступления", "Важность",  "Группа",      "Нужна аутентификация", "№ в теме",
};

} // namespace

Temail_prop::Temail_prop(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("email_prop"));
    setWindowTitle(QStringLiteral("Настройка уведомлений по e-mail"));
    setModal(true);

    mailGroup = named(new QGroupBox(QStringLiteral("Параметры e-mail"), this), QStringLiteral("GroupBox1"));
    auto label = [this](const char *name, const char *text) {
        return named(new QLabel(QString::fromUtf8(text), mailGroup), QString::fromLatin1(name));
    };
    senderNameLabel = label("Label1", "От кого (имя):");
    senderAddressLabel = label("Label2", "От кого (e-mail):");
    subjectLabel = label("Label3", "Тема:");
    contentLabel = label("Label4", "Текст сообщения содержит:");
    portLabel = label("Label6", "Порт для подключения:");
    serverLabel = label("Label7", "Адрес почтового сервера:");
    loginLabel = label("Label8", "Логин:");
    passwordLabel = label("Label9", "Пароль:");
    headerEncodingLabel = label("Label10", "Кодировка для заголовка письма:");
    envelopeImage = named(new QLabel(this), QStringLiteral("Image1"));
    envelopeImage->setPixmap(noticeEnvelope());

    // The edits are created in ED order, so the object names Edit1 to Edit7 line up with the keys
    // ED1 to ED7.
    QLineEdit *edits[7];
    for (int i = 0; i < 7; ++i)
        edits[i] = named(new QLineEdit(mailGroup), n("Edit", i + 1));
    serverEdit = edits[0];
    portEdit = edits[1];
    loginEdit = edits[2];
    passwordEdit = edits[3];
    senderNameEdit = edits[4];
    senderAddressEdit = edits[5];
    subjectEdit = edits[6];
    // Only the display is masked; the model still receives the text as typed.
    passwordEdit->setEchoMode(QLineEdit::Password);
    for (int i = 0; i < 12; ++i)
        optionBoxes[i] = named(new QCheckBox(QString::fromUtf8(kBoxCaptions[i]), mailGroup), n("CheckBox", i + 1));
    ansiHeaderButton = named(new QRadioButton(QStringLiteral("ANSI"), mailGroup), QStringLiteral("RadioButton1"));
    koiHeaderButton = named(new QRadioButton(QStringLiteral("KOI-8R"), mailGroup), QStringLiteral("RadioButton2"));
    // The header encoding is changed only in the file.
    headerEncodingLabel->setVisible(false);
    ansiHeaderButton->setVisible(false);
    koiHeaderButton->setVisible(false);
    requireTlsBox = named(new QCheckBox(designTextOf(u"Email", "CB16"), mailGroup), QStringLiteral("CheckBox16"));
    verifyCertificateBox = named(new QCheckBox(QStringLiteral("Проверять сертификат почтового сервера"), mailGroup),
                                 QStringLiteral("CheckBox15"));
    saveButton = named(new QPushButton(QStringLiteral("Сохранить"), this), QStringLiteral("BitBtn1"));
    saveButton->setDefault(true);
    // Never shown: the texts of the tray message about failed sends, translated with the window; the program
    // hands them to the mail senders.
    failureTitleLabel = named(new QLabel(designTextOf(u"Email", "ErrTitle"), this), QStringLiteral("LabelErrTitle"));
    failureTextLabel = named(new QLabel(designTextOf(u"Email", "ErrText"), this), QStringLiteral("LabelErrText"));
    failureTitleLabel->hide();
    failureTextLabel->hide();

    auto *grid = new QGridLayout(mailGroup);
    int row = 0;
    grid->addWidget(senderNameLabel, row, 0);
    grid->addWidget(senderNameEdit, row++, 1, 1, 3);
    grid->addWidget(senderAddressLabel, row, 0);
    grid->addWidget(senderAddressEdit, row++, 1, 1, 3);
    grid->addWidget(subjectLabel, row, 0);
    grid->addWidget(subjectEdit, row, 1, 1, 2);
    // checkBox(12) is CB12, the request-number-in-subject box, placed next to the subject field.
    grid->addWidget(checkBox(12), row++, 3);
    grid->addWidget(contentLabel, row++, 0, 1, 4);
    // Two columns of content boxes, in the order of the design.
    const int left[5] = {1, 2, 3, 4, 5};
    const int right[5] = {10, 6, 8, 9, 7};
    for (int i = 0; i < 5; ++i) {
        grid->addWidget(checkBox(left[i]), row, 1);
        grid->addWidget(checkBox(right[i]), row++, 2, 1, 2);
    }
    grid->addWidget(serverLabel, row, 0);
    grid->addWidget(serverEdit, row++, 1, 1, 3);
    grid->addWidget(portLabel, row, 0);
    grid->addWidget(portEdit, row, 1);
    grid->addWidget(requireTlsBox, row++, 2, 1, 2);
    // checkBox(11) is the authentication box. It sits above the login and password rows it
    // enables.
    grid->addWidget(checkBox(11), row, 1);
    grid->addWidget(verifyCertificateBox, row++, 2, 1, 2);
    grid->addWidget(loginLabel, row, 0);
    grid->addWidget(loginEdit, row++, 1, 1, 3);
    grid->addWidget(passwordLabel, row, 0);
    grid->addWidget(passwordEdit, row++, 1, 1, 3);
    grid->addWidget(headerEncodingLabel, row, 0);
    grid->addWidget(ansiHeaderButton, row, 1);
    grid->addWidget(koiHeaderButton, row++, 2);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(2, 1);

    auto *bottom = new QHBoxLayout;
    bottom->addWidget(envelopeImage);
    bottom->addStretch();
    bottom->addWidget(saveButton);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(mailGroup);
    layout->addLayout(bottom);

    for (int i = 0; i < 7; ++i) {
        // i is captured by value, so each handler writes its own field: Edit3 writes ED3.
        connect(edits[i], &QLineEdit::textChanged, this, [this, i](const QString &text) {
            if (!m_loading)
                mailSettings().*kEdits[i] = text;
        });
        // Enter in a field saves, like the main command of the window: "Сохранить" is the default button.
    }
    for (int i = 0; i < 12; ++i) {
        connect(optionBoxes[i], &QCheckBox::toggled, this, [this, i](bool on) {
            if (!m_loading)
                mailSettings().*kBoxes[i] = on;
            // Index 10 is CheckBox11, which is CB11, authentication. The update also runs while
            // loading, so the dependent controls follow a loaded value.
            if (i == 10)
                updateAuthEnabled();
        });
    }
    connect(requireTlsBox, &QCheckBox::toggled, this, [this](bool on) {
        // While the box is disabled, authentication forces its state, and CB16 is left as it is;
        // updateAuthEnabled also blocks this signal while it sets the box.
        if (!m_loading && requireTlsBox->isEnabled())
            mailSettings().CB16 = on;
    });
    connect(verifyCertificateBox, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_loading)
            mailSettings().CB15 = on;
    });
    connect(ansiHeaderButton, &QRadioButton::toggled, this, [this](bool on) {
        // Only the newly checked button writes, and setCB13/setCB14 keep the pair as a radio group
        // in the model.
        if (!m_loading && on)
            mailSettings().setCB13(true);
    });
    connect(koiHeaderButton, &QRadioButton::toggled, this, [this](bool on) {
        if (!m_loading && on)
            mailSettings().setCB14(true);
    });
    connect(saveButton, &QPushButton::clicked, this, &Temail_prop::saveAndClose);

    loadFromSettings();
    registerWindowTexts(this, QStringLiteral("Email"));
}

QLineEdit *Temail_prop::edit(int i) const
{
    QLineEdit *const edits[7] = {serverEdit,     portEdit,          loginEdit,  passwordEdit,
                                 senderNameEdit, senderAddressEdit, subjectEdit};
    // The index is 1-based: 1 gives the server field, 7 the subject field, and anything else gives
    // nullptr.
    return i >= 1 && i <= 7 ? edits[i - 1] : nullptr;
}

void Temail_prop::loadFromSettings()
{
    m_loading = true;
    const MailSettings &m = mailSettings();
    // edit(i + 1) and kEdits[i] point at the same ED key for every i.
    for (int i = 0; i < 7; ++i)
        edit(i + 1)->setText(m.*kEdits[i]);
    for (int i = 0; i < 12; ++i)
        optionBoxes[i]->setChecked(m.*kBoxes[i]);
    // The TLS box is not set here: updateAuthEnabled below works it out from CB11 and CB16.
    verifyCertificateBox->setChecked(m.CB15);
    // Exclusivity is lifted for a moment so that a file with both CB13 and CB14 false shows both
    // buttons clear.
    ansiHeaderButton->setAutoExclusive(false);
    koiHeaderButton->setAutoExclusive(false);
    ansiHeaderButton->setChecked(m.CB13);
    koiHeaderButton->setChecked(m.CB14);
    ansiHeaderButton->setAutoExclusive(true);
    koiHeaderButton->setAutoExclusive(true);
    m_loading = false;
    // Called after m_loading is lowered, so it sees the loaded authentication box.
    updateAuthEnabled();
}

void Temail_prop::updateAuthEnabled()
{
    const bool on = checkBox(11)->isChecked();
    for (QWidget *w : {static_cast<QWidget *>(loginEdit), static_cast<QWidget *>(passwordEdit),
                       static_cast<QWidget *>(loginLabel), static_cast<QWidget *>(passwordLabel)})
        w->setEnabled(on);
    // A login is sent only over an encrypted connection: the box shows so and cannot be cleared then.
    const QSignalBlocker quiet(requireTlsBox);
    requireTlsBox->setChecked(on || mailSettings().CB16);
    requireTlsBox->setEnabled(!on);
}

void Temail_prop::saveAndClose()
{
    // A failed write is reported, but the window still closes. The edits stay in mailSettings()
    // for the senders either way.
    if (!saveMailSettings(appState().ProgramDir))
        ReportError(QStringLiteral("Не удалось записать файл mail.ini"));
    accept();
}

void Temail_prop::showEvent(QShowEvent *event)
{
    loadFromSettings();
    QDialog::showEvent(event);
    // Focus is set after the base showEvent, once the window is actually being shown.
    senderNameEdit->setFocus();
}

Temail_prop &emailPropWindow()
{
    static auto *window = new Temail_prop;
    return *window;
}

void showEmailSettingsWindow(QWidget *parent)
{
    Temail_prop &w = emailPropWindow();
    // The shared window is reparented to the caller only when the parent differs. The Qt::Dialog
    // flag keeps it a separate dialog window rather than a child widget.
    if (parent && w.parentWidget() != parent)
        w.setParent(parent, Qt::Dialog);
    // exec blocks until the window is closed by the save button or by a cancel.
    w.exec();
}

} // namespace bw
