/*
 * Modal sign-in window: the member picks an account from a combo box filled from the users table,
 * types a login and password, and may ask to be remembered. createAuthWindow keeps one window per
 * program. PrepareSignIn loads the accounts with prepare and runs the first-administrator step
 * when there are none; otherwise it shows the window until one of its two buttons ends it.
 * BitBtn1Click calls signIn and closes with Accepted only on success, while BitBtn2Click closes
 * with Rejected and then runs the exit handler or ends the event loop. Captions can be replaced
 * from the auth section of a language file.
 */
#include "directories/gui/Auth.h"

#include "base/AppState.h"
#include "base/gui/Icons.h"
#include "directories/gui/FirstAdmin.h"
#include "base/gui/MessageDlg.h"
#include "data/DbError.h"
#include "base/Catalogue.h"
#include "i18n/LanguageFile.h"
#include "base/IniFile.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace bw {

namespace {

const QString kSection = QStringLiteral("auth");

// A function-local static, so it exists before any window does. While it is empty, BitBtn2Click
// calls QCoreApplication::exit(0) instead.
std::function<void()> &exitHandler()
{
    static std::function<void()> handler;
    return handler;
}

// The QPointer becomes null once the window is destroyed, so createAuthWindow then builds a new
// window instead of returning a dangling pointer.
QPointer<Tauth> &theWindow()
{
    static QPointer<Tauth> window;
    return window;
}

// The refusal message. Its key has no built-in text, so without a language file the message would be
// blank; say what happened in the design language instead.
QString refusalText()
{
    const QString text = msg("DLG82");
    return text.isEmpty() ? QStringLiteral("Неверный логин или пароль!") : text;
}

} // namespace

Tauth::Tauth(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("auth"));
    setWindowTitle(QStringLiteral("Авторизация"));
    setWindowIcon(appIcon());
    setModal(true);

    Picture = new QLabel(this);
    Picture->setPixmap(appIcon().pixmap(48, 48));
    Picture->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    Picture->setContentsMargins(0, 10, 4, 0);

    GroupBox1 = new QGroupBox(QStringLiteral("Выберите учетную запись и введите пароль"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));

    ComboBox1 = new QComboBox(GroupBox1);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // The box is at least 26 characters wide. Longer names are cut in the closed box, and prepare
    // widens the drop-down list to show them.
    ComboBox1->setMinimumContentsLength(26);
    Edit1 = new QLineEdit(GroupBox1);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit2 = new QLineEdit(GroupBox1);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    Edit2->setEchoMode(QLineEdit::Password);
    CheckBox1 = new QCheckBox(QStringLiteral("Запомнить при следующем входе"), GroupBox1);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));

    Label1 = new QLabel(QStringLiteral("Ф.И.О.:"), GroupBox1);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setBuddy(ComboBox1);
    Label3 = new QLabel(QStringLiteral("Логин (короткое имя):"), GroupBox1);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->setBuddy(Edit1);
    Label2 = new QLabel(QStringLiteral("Пароль:"), GroupBox1);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setBuddy(Edit2);

    auto *form = new QFormLayout(GroupBox1);
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->setHorizontalSpacing(10);
    form->setVerticalSpacing(8);
    form->addRow(Label1, ComboBox1);
    form->addRow(Label3, Edit1);
    form->addRow(Label2, Edit2);
    form->addRow(QString(), CheckBox1);

    BitBtn1 = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), QStringLiteral("Войти"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setDefault(true);
    BitBtn2 = new QPushButton(style()->standardIcon(QStyle::SP_DialogCloseButton), QStringLiteral("Выход"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn2->setAutoDefault(false);
    for (QPushButton *b : {BitBtn1, BitBtn2})
        b->setMinimumWidth(100);

    auto *top = new QHBoxLayout;
    top->addWidget(Picture, 0, Qt::AlignTop);
    top->addWidget(GroupBox1, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);

    auto *main = new QVBoxLayout(this);
    main->setContentsMargins(12, 12, 12, 12);
    main->setSpacing(12);
    main->addLayout(top);
    main->addLayout(buttons);
    // SetFixedSize locks the window to its layout's size hint, so the member cannot resize it and
    // it changes size only when its contents do.
    main->setSizeConstraint(QLayout::SetFixedSize);

    setTabOrder(ComboBox1, Edit1);
    setTabOrder(Edit1, Edit2);
    setTabOrder(Edit2, CheckBox1);
    setTabOrder(CheckBox1, BitBtn1);
    setTabOrder(BitBtn1, BitBtn2);

    // Enter in these three widgets is caught by eventFilter and signs in directly, without relying
    // on the default button.
    for (QWidget *w : {static_cast<QWidget *>(ComboBox1), static_cast<QWidget *>(Edit1), static_cast<QWidget *>(Edit2)})
        w->installEventFilter(this);

    connect(ComboBox1, &QComboBox::currentIndexChanged, this, &Tauth::ComboBox1Change);
    connect(BitBtn1, &QPushButton::clicked, this, &Tauth::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &Tauth::BitBtn2Click);

    // Registers the window's texts with the language registry; the destructor removes the window
    // from it again.
    registerTexts();
    // A window made after the language was applied picks up the active file's texts itself.
    if (!appState().LanguageFile.isEmpty())
        applyTexts(IniFile(languageFilePath(appState().ProgramDir, appState().LanguageFile)));
}

Tauth::~Tauth()
{
    LanguageRegistry::instance().remove(this);
}

namespace {

// Maps a control name from a language key to a getter and setter for that text. An empty name
// means the window title, and names not listed give nullopt, so their keys are skipped. Labels and
// buttons are matched by objectName, which means the names set in the constructor must match the
// file's keys.
std::optional<TextAccess> accessFor(Tauth *w, const QString &control)
{
    if (control.isEmpty())
        return TextAccess{[w] { return w->windowTitle(); }, [w](const QString &t) { w->setWindowTitle(t); }};
    if (control == QLatin1String("GroupBox1"))
        return TextAccess{[w] { return w->GroupBox1->title(); }, [w](const QString &t) { w->GroupBox1->setTitle(t); }};
    if (control == QLatin1String("CheckBox1"))
        return TextAccess{[w] { return w->CheckBox1->text(); }, [w](const QString &t) { w->CheckBox1->setText(t); }};
    for (QLabel *l : {w->Label1, w->Label2, w->Label3}) {
        if (l->objectName() == control)
            return TextAccess{[l] { return l->text(); }, [l](const QString &t) { l->setText(t); }};
    }
    for (QPushButton *b : {w->BitBtn1, w->BitBtn2}) {
        if (b->objectName() == control)
            return TextAccess{[b] { return b->text(); }, [b](const QString &t) { b->setText(t); }};
    }
    return std::nullopt;
}

} // namespace

void Tauth::registerTexts()
{
    // The registry receives the same lookup that applyTexts uses, so both reach the controls
    // through accessFor.
    LanguageRegistry::instance().addSection(this, kSection,
                                            [this](const WindowKey &k) { return accessFor(this, k.controlName()); });
}

// Does nothing when no auth section is known. The current text is the default for readString, so a
// key missing from the file leaves that caption unchanged.
void Tauth::applyTexts(const IniFile &ini)
{
    const WindowSection *section = findWindowSection(kSection);
    if (!section)
        return;
    for (const WindowKey &k : section->keys) {
        if (std::optional<TextAccess> a = accessFor(this, k.controlName()))
            a->set(ini.readString(section->sectionName(), k.keyName(), a->get()));
    }
}

// Each call clears the signed-in and left flags, reloads the accounts and refills the combo box.
// Returns the number of accounts; 0 means no staff account exists yet.
int Tauth::prepare()
{
    m_signedIn = false;
    m_left = false;
    m_accounts.load();
    {
        // The blocker stops clearing and refilling from firing ComboBox1Change at each step. The
        // handler is called once below for the final index, which is -1 when there are no
        // accounts.
        const QSignalBlocker block(ComboBox1);
        ComboBox1->clear();
        ComboBox1->addItems(m_accounts.names());
        ComboBox1->setCurrentIndex(m_accounts.isEmpty() ? -1 : 0);
    }
    // Long full names are cut in the closed box; the open list shows them whole.
    int widest = 0;
    for (const QString &name : m_accounts.names())
        widest = std::max(widest, ComboBox1->view()->fontMetrics().horizontalAdvance(name));
    // The list becomes as wide as the widest name plus both frame edges and 24 pixels of room: a
    // 300-pixel name with a 1-pixel frame gives 326.
    ComboBox1->view()->setMinimumWidth(widest + 2 * ComboBox1->view()->frameWidth() + 24);
    ComboBox1Change(ComboBox1->currentIndex());
    return m_accounts.count();
}

void Tauth::ComboBox1Change(int index)
{
    // An index of -1, or an account without the remember flag, gives an empty Remembered. That
    // unchecks the box and clears both fields.
    const SignInAccounts::Remembered r = m_accounts.remembered(index);
    CheckBox1->setChecked(r.checked);
    Edit1->setText(r.login);
    Edit2->setText(r.password);
}

void Tauth::BitBtn1Click()
{
    const int index = ComboBox1->currentIndex();
    // Ignored during a running attempt, after a successful sign-in, and when no account is
    // selected.
    if (m_busy || m_signedIn || index < 0 || index >= m_accounts.count())
        return;
    // A refusal message runs its own event loop; a second Enter meanwhile must not start another attempt.
    m_busy = true;
    SignInResult result;
    try {
        result = signIn(m_accounts.userId(index), Edit1->text(), Edit2->text(), CheckBox1->isChecked());
    } catch (const DbError &e) {
        m_busy = false;
        ReportError(e.text());
        return;
    }
    // Any message key means a refusal. Wrong login and wrong password show the same text, so the
    // message does not tell which of the two was wrong.
    if (!result.messageKey.isEmpty()) {
        ShowInfo(refusalText());
        m_busy = false;
        return;
    }
    // m_busy is cleared on every path, because prepare does not reset it and a stuck flag would
    // block all later attempts.
    m_busy = false;
    if (!result.signedIn())
        return; // the account is gone; the window stays as it is
    m_signedIn = true;
    // The tidy-up error is reported after m_signedIn is set, so the window still closes as
    // Accepted.
    if (!result.tidyError.isEmpty())
        ReportError(result.tidyError);
    done(QDialog::Accepted);
}

void Tauth::BitBtn2Click()
{
    // done() comes first, so the window's exec loop is told to end before the exit handler or
    // QCoreApplication::exit(0) runs.
    m_left = true;
    done(QDialog::Rejected);
    if (exitHandler())
        exitHandler()();
    else
        QCoreApplication::exit(0);
}

// The empty body is what makes Escape and a close request leave the window open.
void Tauth::reject()
{
    // No close box and no Escape: only the two buttons end the window.
}

bool Tauth::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) &&
            (watched == ComboBox1 || watched == Edit1 || watched == Edit2)) {
            // BitBtn1Click makes its own checks, so Enter with no account selected or during an
            // attempt does nothing.
            BitBtn1Click();
            return true; // not passed on to the field
        }
    }
    return QDialog::eventFilter(watched, event);
}

void Tauth::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Start where typing is needed: the login, then the password, else the sign-in button.
    if (Edit1->text().isEmpty())
        Edit1->setFocus();
    else if (Edit2->text().isEmpty())
        Edit2->setFocus();
    else
        BitBtn1->setFocus();
}

// Replaces any earlier handler. An empty function brings back the default
// QCoreApplication::exit(0).
void setSignInExitHandler(std::function<void()> handler)
{
    exitHandler() = std::move(handler);
}

// Null until createAuthWindow has built the window, and null again after the window is destroyed.
Tauth *authWindow()
{
    return theWindow();
}

Tauth *createAuthWindow(QWidget *parent)
{
    // The window is built only once. Later calls return the same window and ignore their parent
    // argument.
    if (!theWindow())
        theWindow() = new Tauth(parent);
    return theWindow();
}

// Returns true when the console may go on: after a successful sign-in, after the
// first-administrator step, or when that step was put off and there are still no accounts. Returns
// false when the window ends without a sign-in.
bool PrepareSignIn(QWidget *parent)
{
    Tauth *window = createAuthWindow(parent);
    if (window->prepare() == 0) {
        // A new help desk: its first administrator before anything else.
        if (runFirstAdministrator(parent))
            return true;
        // Put off: the console runs without a member. Added by another console meanwhile: the usual sign-in.
        if (window->prepare() == 0)
            return true;
    }
    // Only the two buttons end the window, so one showing is enough.
    window->exec();
    return window->signedIn();
}

} // namespace bw
