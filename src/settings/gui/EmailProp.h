#pragma once

#include <QDialog>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace bw {

// The e-mail settings window: SMTP server and authentication, sender, subject, the content of executor
// notices and the header encoding. Edits go straight into mailSettings(), which the senders read;
// "Сохранить" also writes mail.ini.
class Temail_prop final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Temail_prop)

public:
    explicit Temail_prop(QWidget *parent = nullptr);

    QGroupBox *mailGroup;
    QLabel *senderNameLabel;         // "От кого (имя):"
    QLabel *senderAddressLabel;      // "От кого (e-mail):"
    QLabel *subjectLabel;            // "Тема:"
    QLabel *contentLabel;            // "Текст сообщения содержит:"
    QLabel *portLabel;               // "Порт для подключения:"
    QLabel *serverLabel;             // "Адрес почтового сервера:"
    QLabel *loginLabel;              // "Логин:"
    QLabel *passwordLabel;           // "Пароль:"
    QLabel *headerEncodingLabel;     // "Кодировка для заголовка письма:" (hidden)
    QLabel *envelopeImage;           // picture in the corner
    QLineEdit *serverEdit;           // ED1 server
    QLineEdit *portEdit;             // ED2 port
    QLineEdit *loginEdit;            // ED3 login
    QLineEdit *passwordEdit;         // ED4 password
    QLineEdit *senderNameEdit;       // ED5 sender name
    QLineEdit *senderAddressEdit;    // ED6 sender address
    QLineEdit *subjectEdit;          // ED7 subject
    QCheckBox *optionBoxes[12];      // CheckBox1..CheckBox12 at [0..11]: CB1..CB12
    QCheckBox *verifyCertificateBox; // CB15 verify the mail server's certificate
    QCheckBox *requireTlsBox;        // CB16 send nothing over a connection STARTTLS did not encrypt
    QLabel *failureTitleLabel;       // hidden: title and text of the tray message about failed sends
    QLabel *failureTextLabel;
    QRadioButton *ansiHeaderButton; // CB13 "ANSI" (hidden)
    QRadioButton *koiHeaderButton;  // CB14 "KOI-8R" (hidden)
    QPushButton *saveButton;        // "Сохранить"

    QCheckBox *checkBox(int n) const { return optionBoxes[n - 1]; }
    QLineEdit *edit(int n) const;

    // Puts mailSettings() into the controls (also done at each showing).
    void loadFromSettings();
    void saveAndClose();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void updateAuthEnabled();
    bool m_loading = false;
};

Temail_prop &emailPropWindow();
// Shows the e-mail settings window modally.
void showEmailSettingsWindow(QWidget *parent);

} // namespace bw
