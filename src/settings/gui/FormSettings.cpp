/*
 * Builds the main settings window and carries out its save. The window covers the database server
 * choice, the addresses, the switches, the sliders and the language, all bound to settings().
 * Controls write into settings() as they change, unless m_loading is set, which loadFromSettings
 * raises while it fills them. FormShow runs at each non-spontaneous showing: it reloads the model,
 * fills in this computer's address on the first run, and rebuilds the language list. BitBtn1Click
 * tests the chosen database; only when that succeeds does it write settings.ini, autostart, the
 * timer intervals and the language, and then close. Several actions go through std::function hooks
 * returned by reference, which callers can replace.
 */
#include "settings/gui/FormSettings.h"

#include "base/gui/WindowPlacement.h"
#include "base/AppState.h"
#include "base/Shell.h"
#include "base/gui/DesktopOpen.h"
#include "base/gui/Icons.h"
#include "i18n/gui/LanguageBinding.h"
#include "base/gui/MessageDlg.h"
#include "data/DataModule.h"
#include "data/DbError.h"
#include "data/Schema.h"
#include "base/Catalogue.h"
#include "i18n/LanguageFile.h"
#include "settings/Autostart.h"
#include "settings/HostAddresses.h"
#include "settings/Settings.h"
#include "settings/gui/DynFound.h"
#include "settings/gui/EmailProp.h"
#include "settings/gui/ServerTest.h"

#include <QCheckBox>
#include <QShowEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <cstdio>
#include <cstdlib>

namespace bw {

namespace {

template <typename W>
W *named(W *w, const char *name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// The tick also serves as the arrow and page step. For example, TrackBar1 runs from 0 to 5000 in
// steps of 100.
QSlider *makeSlider(QWidget *parent, const char *name, int min, int max, int tick)
{
    auto *s = named(new QSlider(Qt::Horizontal, parent), name);
    s->setRange(min, max);
    s->setTickInterval(tick);
    s->setTickPosition(QSlider::TicksBelow);
    s->setSingleStep(tick);
    s->setPageStep(tick);
    return s;
}

} // namespace

std::function<void()> &settingsTerminate()
{
    // The static is returned by reference, so assigning through it changes what every later call
    // runs.
    static std::function<void()> f = [] {
        // The console cannot run without its first settings: leave at once, as the first run always did.
        std::fflush(nullptr);
        std::_Exit(0);
    };
    return f;
}

std::function<WorkspaceGeometry()> &settingsWorkspaceGeometry()
{
    static std::function<WorkspaceGeometry()> f = [] {
        const Settings &s = settings();
        // listHeight is not given and stays 0, which the writer stores as "as designed".
        return WorkspaceGeometry{s.Left, s.Top, s.Width, s.Height, s.State != 0};
    };
    return f;
}

QString helpPagePath(const QString &programDir)
{
    // The page in the interface's language where there is one (help/index.en.html), else the Russian one.
    const QDir dir(QDir(programDir).filePath(QStringLiteral("help")));
    // Only the language part of the locale name is used: "en_GB" gives "en".
    const QString language = currentLanguageLocale().name().section(u'_', 0, 0);
    const QString translated = dir.filePath(QStringLiteral("index.%1.html").arg(language));
    // Russian always gets index.html, even if an index.ru.html exists.
    if (language != QLatin1String("ru") && QFileInfo::exists(translated))
        return translated;
    return dir.filePath(QStringLiteral("index.html"));
}

std::function<void()> &settingsOpenHelp()
{
    static std::function<void()> f = [] { openWithDesktop(helpPagePath(appState().ProgramDir)); };
    return f;
}

std::function<void(const QString &)> &settingsReportLanguage()
{
    // Empty by default; every caller checks it before calling.
    static std::function<void(const QString &)> f;
    return f;
}

TFormSettings::TFormSettings(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormSettings"));
    setWindowTitle(QStringLiteral("Настройки"));
    setWindowIcon(appIcon());
    setModal(true);

    GroupBox1 = named(new QGroupBox(QStringLiteral("Основные настройки"), this), "GroupBox1");
    GroupBox4 = named(new QGroupBox(QStringLiteral("О программе"), this), "GroupBox4");
    QWidget *g = GroupBox1;
    // The lambda captures the group box, so every check box it makes is a child of "Основные
    // настройки".
    auto box = [g](const char *name, const char *text) { return named(new QCheckBox(QString::fromUtf8(text), g), name); };
    auto label = [](QWidget *p, const char *name, const char *text) {
        return named(new QLabel(QString::fromUtf8(text), p), name);
    };
    CheckBox1 = box("CheckBox1", "Отключить звуки");
    CheckBox2 = box("CheckBox2", "Выделять важные заявки");
    CheckBox3 = box("CheckBox3", "Мигающая иконка при получении новой заявки");
    CheckBox6 = box("CheckBox6", "Иконка мигает, пока есть заявки, ожидающие очереди");
    CheckBox5 = box("CheckBox5", "Показывать время в списке заявок");
    CheckBox4 = box("CheckBox4", "Звук при получении новой заявки");
    CheckBox7 = box("CheckBox7", "Уведомление по e-mail");
    CheckBox8 = box("CheckBox8", "Уведомление о заявке в окне");
    CheckBox9 = box("CheckBox9", "Динамический");
    CheckBox12 = box("CheckBox12", "Запускать при входе в систему");
    SpeedButton2 = named(new QToolButton(g), "SpeedButton2");
    SpeedButton2->setText(QStringLiteral("…"));
    SpeedButton2->setIcon(imageList1(ImageIndex::EnvelopeGrey));
    SpeedButton2->setToolTip(QStringLiteral("Параметры e-mail"));
    Label3 = label(g, "Label3", "Скорость мигания иконки, мсек.:");
    TrackBar1 = makeSlider(g, "TrackBar1", Settings::kIntMin, Settings::kIntMax, 100);
    TrackValue1 = named(new QLabel(g), "TrackValue1");
    Label13 = label(g, "Label13", "Интервал времени проверки заявок, сек.:");
    TrackBar2 = makeSlider(g, "TrackBar2", Settings::kInt2Min, Settings::kInt2Max, 10);
    TrackValue2 = named(new QLabel(g), "TrackValue2");
    RadioButton1 = named(new QRadioButton(QStringLiteral("Сервер на другом компьютере"), g), "RadioButton1");
    RadioButton2 = named(new QRadioButton(QStringLiteral("Сервер на этом компьютере"), g), "RadioButton2");
    // A database file on this computer, opened by the engine inside the console: the usual single-desk set-up.
    Label12 = label(g, "Label12", "Имя этого компьютера (IP-адрес):");
    ComboBox2 = named(new QComboBox(g), "ComboBox2");
    // Editable, so an address that is not in the list can be typed. NoInsert keeps typed text out
    // of the list's items.
    ComboBox2->setEditable(true);
    ComboBox2->setInsertPolicy(QComboBox::NoInsert);
    Label11 = label(g, "Label11", "Место расположения программы-сервера (IP-адрес):");
    Edit3 = named(new QLineEdit(g), "Edit3");
    Label1 = label(g, "Label1", "Место расположения SQL-сервера (IP-адрес):");
    Edit1 = named(new QLineEdit(g), "Edit1");
    Label2 = label(g, "Label2", "Путь к базе данных:");
    Edit2 = named(new QLineEdit(g), "Edit2");
    Label4 = label(g, "Label4", "Язык:");
    // Where settings.ini and the other files of this user live: the program's folder, or the user's own
    // when the program is installed read-only.
    Label14 = label(g, "Label14", "Папка программы:");
    LabelFolder = named(new QLabel(g), "LabelFolder");
    LabelFolder->setTextInteractionFlags(Qt::TextSelectableByMouse);
    LabelFolder->setWordWrap(true);
    ComboBox1 = named(new QComboBox(g), "ComboBox1");

    SpeedButton1 = named(new QToolButton(this), "SpeedButton1");
    SpeedButton1->setText(QStringLiteral("?"));
    SpeedButton1->setToolTip(QStringLiteral("Справка"));
    BitBtn1 = named(new QPushButton(QStringLiteral("Сохранить"), this), "BitBtn1");
    BitBtn1->setDefault(true);

    Image1 = named(new QLabel(GroupBox4), "Image1");
    Image1->setPixmap(appIcon().pixmap(48, 48));
    Label6 = label(GroupBox4, "Label6",
                   "Программа предназначена для регистрации и отслеживания заявок от пользователей в локальной сети");
    Label6->setWordWrap(true);
    Label7 = label(GroupBox4, "Label7", "Версия программы:");
    Label8 = label(GroupBox4, "Label8", "Дата разработки:");

    // Layout of "Основные настройки": switches on top, then sliders, then the addresses and the language.
    auto *grid = new QGridLayout(GroupBox1);
    int row = 0;
    grid->addWidget(CheckBox1, row, 0, 1, 2);
    grid->addWidget(CheckBox2, row++, 2, 1, 2);
    grid->addWidget(CheckBox3, row, 0, 1, 2);
    grid->addWidget(CheckBox6, row++, 2, 1, 2);
    grid->addWidget(CheckBox5, row, 0, 1, 2);
    grid->addWidget(CheckBox4, row++, 2, 1, 2);
    auto *mailRow = new QHBoxLayout;
    mailRow->addWidget(CheckBox7);
    mailRow->addWidget(SpeedButton2);
    mailRow->addStretch();
    grid->addLayout(mailRow, row, 0, 1, 2);
    grid->addWidget(CheckBox8, row++, 2, 1, 2);
    grid->addWidget(CheckBox12, row++, 0, 1, 2);
    grid->addWidget(Label3, row, 0, 1, 2);
    grid->addWidget(Label13, row++, 2, 1, 2);
    grid->addWidget(TrackBar1, row, 0, 1, 2);
    grid->addWidget(TrackBar2, row++, 2, 1, 2);
    grid->addWidget(TrackValue1, row, 0, 1, 2, Qt::AlignHCenter);
    grid->addWidget(TrackValue2, row++, 2, 1, 2, Qt::AlignHCenter);
    grid->addWidget(RadioButton1, row, 0, 1, 2);
    grid->addWidget(RadioButton2, row++, 2, 1, 2);
    grid->addWidget(Label12, row, 0, 1, 2);
    grid->addWidget(ComboBox2, row, 2);
    grid->addWidget(CheckBox9, row++, 3);
    grid->addWidget(Label11, row, 0, 1, 2);
    grid->addWidget(Edit3, row++, 2, 1, 2);
    grid->addWidget(Label1, row, 0, 1, 2);
    grid->addWidget(Edit1, row++, 2, 1, 2);
    grid->addWidget(Label2, row, 0, 1, 2);
    grid->addWidget(Edit2, row++, 2, 1, 2);
    grid->addWidget(Label4, row, 0, 1, 2);
    grid->addWidget(ComboBox1, row++, 2, 1, 2);
    grid->addWidget(Label14, row, 0, 1, 2);
    grid->addWidget(LabelFolder, row++, 2, 1, 2);
    grid->setColumnStretch(2, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(SpeedButton1);
    buttons->addStretch();
    buttons->addWidget(BitBtn1);

    auto *about = new QGridLayout(GroupBox4);
    about->addWidget(Image1, 0, 0, 3, 1, Qt::AlignTop);
    about->addWidget(Label6, 0, 1);
    about->addWidget(Label7, 1, 1);
    about->addWidget(Label8, 2, 1);
    about->setColumnStretch(1, 1);

    auto *layout = new QVBoxLayout(scrollingPage(this));
    layout->addWidget(GroupBox1);
    layout->addLayout(buttons);
    layout->addWidget(GroupBox4);

    // Tab reads the switches down the left column, then down the right one, then the fields below them.
    const QList<QWidget *> tabOrder = {
        CheckBox1, CheckBox3, CheckBox5, CheckBox7, SpeedButton2, CheckBox12, TrackBar1, RadioButton1, // left
        CheckBox2, CheckBox6, CheckBox4, CheckBox8, TrackBar2, RadioButton2,                            // right
        ComboBox2, CheckBox9, Edit3, Edit1, Edit2, ComboBox1, SpeedButton1, BitBtn1};
    // Each neighbouring pair is chained, so Tab moves from tabOrder[i-1] to tabOrder[i] through
    // the whole list.
    for (qsizetype i = 1; i < tabOrder.size(); ++i)
        setTabOrder(tabOrder.at(i - 1), tabOrder.at(i));

    // Each control edits its live value at once.
    const std::pair<QCheckBox *, bool Settings::*> boxes[] = {
        {CheckBox1, &Settings::CB1}, {CheckBox2, &Settings::CB2}, {CheckBox3, &Settings::CB3},
        {CheckBox4, &Settings::CB4}, {CheckBox5, &Settings::CB5}, {CheckBox6, &Settings::CB6},
        {CheckBox7, &Settings::CB7}, {CheckBox8, &Settings::CB8}, {CheckBox9, &Settings::CB9},
        {CheckBox12, &Settings::AUTOSTART},
    };
    // Each handler captures its own member pointer; for example, CheckBox12 writes AUTOSTART.
    for (const auto &[checkBox, member] : boxes) {
        connect(checkBox, &QCheckBox::toggled, this, [this, member](bool on) {
            if (!m_loading)
                settings().*member = on;
        });
    }
    // Only the user's check opens the dynamic-address window; loading the value does not.
    connect(CheckBox9, &QCheckBox::clicked, this, [this](bool checked) {
        // Clearing the box opens nothing. The dynamic-address settings stay as they were.
        if (checked) {
            TDYNFound &dyn = dynFoundWindow();
            // The dynamic-address window is a shared single instance, so it is reparented to this
            // window before each exec.
            dyn.setParent(this, Qt::Dialog);
            dyn.exec();
        }
    });
    connect(SpeedButton2, &QToolButton::clicked, this, [this] { showEmailSettingsWindow(this); });
    connect(SpeedButton1, &QToolButton::clicked, this, [] {
        // A hook that has been emptied leaves the help button doing nothing.
        if (settingsOpenHelp())
            settingsOpenHelp()();
    });
    connect(TrackBar1, &QSlider::valueChanged, this, [this](int v) {
        // The number label follows the slider during loading too. Only the user's moves reach
        // settings(), through setINT, which keeps the value in range.
        TrackValue1->setText(QString::number(v));
        if (!m_loading)
            settings().setINT(v);
    });
    connect(TrackBar2, &QSlider::valueChanged, this, [this](int v) {
        TrackValue2->setText(QString::number(v));
        if (!m_loading)
            settings().setINT2(v);
    });
    connect(RadioButton1, &QRadioButton::toggled, this, [this](bool on) {
        if (!m_loading && on)
            settings().setRB1(true);
        // This runs while loading as well, so the address fields are enabled or disabled to match
        // the loaded choice.
        updateServerFields();
    });
    connect(RadioButton2, &QRadioButton::toggled, this, [this](bool on) {
        if (!m_loading && on)
            settings().setRB2(true);
        updateServerFields();
    });
    connect(ComboBox2, &QComboBox::currentTextChanged, this, [this](const QString &text) {
        if (!m_loading)
            settings().ED4 = text;
    });
    connect(Edit3, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (m_loading)
            return;
        // The server program usually runs beside the database server: its address is copied over.
        settings().setED3(text);
        // m_loading is raised so that Edit1's handler does not write ED1 again, since setED3 has
        // already set it. The earlier value is restored rather than cleared.
        const bool was = m_loading;
        m_loading = true;
        Edit1->setText(settings().ED1);
        m_loading = was;
    });
    connect(Edit1, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (!m_loading)
            settings().ED1 = text;
    });
    connect(Edit2, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (!m_loading)
            settings().ED2 = text;
    });
    // This handler has no m_loading check. Instead, fillLanguages blocks the combo's signals and
    // sets COM itself.
    connect(ComboBox1, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0 && index < m_languageFiles.size())
            settings().COM = m_languageFiles.at(index);
    });
    // Enter in a text field saves, the window's main command: "Сохранить" is the default button, which
    // takes the Enter that the field passes on (a returnPressed connection as well would save twice).
    connect(BitBtn1, &QPushButton::clicked, this, &TFormSettings::BitBtn1Click);

    loadFromSettings();
    registerWindowTexts(this, QStringLiteral("FormSettings"));
    // The version and date lines name what is installed: the language file gives their captions, the
    // values are the program's own (a language file carries a version of its own time).
    LanguageRegistry &reg = LanguageRegistry::instance();
    // Keeps the caption up to its first colon and appends the value: a caption "Caption: old" with
    // value V becomes "Caption: V".
    const auto withValue = [](QLabel *l, const QString &caption, const QString &value) {
        l->setText(caption.section(u':', 0, 0).trimmed() + QStringLiteral(": ") + value);
    };
    // The date is the program file's modification date, written as dd.MM.yyyy.
    const QString programDate =
        QFileInfo(QCoreApplication::applicationFilePath()).lastModified().date().toString(QStringLiteral("dd.MM.yyyy"));
    withValue(Label7, Label7->text(), QStringLiteral(BW_VERSION));
    withValue(Label8, Label8->text(), programDate);
    // These registrations let a language change re-apply the captions while keeping the program's
    // own values. The getters return the full label text.
    reg.add(this, QStringLiteral("FormSettings"), QStringLiteral("Lab6"), [this] { return Label7->text(); },
            [this, withValue](const QString &t) { withValue(Label7, t, QStringLiteral(BW_VERSION)); });
    reg.add(this, QStringLiteral("FormSettings"), QStringLiteral("Lab8"), [this] { return Label8->text(); },
            [this, withValue, programDate](const QString &t) { withValue(Label8, t, programDate); });
}

void TFormSettings::showEvent(QShowEvent *event)
{
    // Spontaneous show events, such as those sent by the window system, neither reload the form
    // nor resize it; only show() or exec() does.
    if (!event->spontaneous()) {
        FormShow();
        // Whole, without scroll bars, wherever the screen has room for it (with the texts just shown; the window
        // then centres itself at that size).
        resize(pageFittingSize(this));
    }
    QDialog::showEvent(event);
}

void TFormSettings::FormShow()
{
    // m_saved is reset at each showing, so saved() and endIfFirstRunUnsaved judge this showing
    // only.
    m_saved = false;
    loadFromSettings();
    if (appState().FirstRun) {
        // On the first run, the detected address replaces the loaded ED4, both in the box and in
        // settings().
        const QString host = hostAddress();
        ComboBox2->setEditText(host);
        settings().ED4 = host;
    }
    // The language list is filled after loadFromSettings, and it sets COM from the active language
    // file.
    fillLanguages();
}

void TFormSettings::loadFromSettings()
{
    m_loading = true;
    const Settings &s = settings();
    const std::pair<QCheckBox *, bool> boxes[] = {
        {CheckBox1, s.CB1}, {CheckBox2, s.CB2}, {CheckBox3, s.CB3}, {CheckBox4, s.CB4}, {CheckBox5, s.CB5},
        {CheckBox6, s.CB6}, {CheckBox7, s.CB7}, {CheckBox8, s.CB8}, {CheckBox9, s.CB9},
        {CheckBox12, s.AUTOSTART},
    };
    for (const auto &[checkBox, on] : boxes)
        checkBox->setChecked(on);
    LabelFolder->setText(QDir::toNativeSeparators(appState().ProgramDir));
    TrackBar1->setValue(s.INT);
    // The label shows the slider's value rather than s.INT, so it shows the slider's clamped
    // figure: an INT of 7000 shows as 5000.
    TrackValue1->setText(QString::number(TrackBar1->value()));
    TrackBar2->setValue(s.INT2);
    TrackValue2->setText(QString::number(TrackBar2->value()));
    RadioButton1->setAutoExclusive(false);
    RadioButton2->setAutoExclusive(false);
    RadioButton1->setChecked(s.RB1);
    // RB1 wins when both are set, and a file with both false leaves both buttons clear.
    RadioButton2->setChecked(s.RB2 && !s.RB1);
    RadioButton1->setAutoExclusive(true);
    RadioButton2->setAutoExclusive(true);
    // The list is rebuilt at every load. The edit text is set after addItems, because adding items
    // to an empty combo selects the first one.
    ComboBox2->clear();
    ComboBox2->addItems(s.ED4List);
    ComboBox2->setEditText(s.ED4);
    Edit3->setText(s.ED3);
    Edit1->setText(s.ED1);
    Edit2->setText(s.ED2);
    m_loading = false;
    updateServerFields();
}

void TFormSettings::fillLanguages()
{
    // Signals are blocked so that clear() and addItem() do not write COM through
    // currentIndexChanged. COM is set explicitly below.
    const QSignalBlocker block(ComboBox1);
    ComboBox1->clear();
    m_languageFiles.clear();
    for (const auto &[file, name] : availableLanguages(appState().ProgramDir)) {
        ComboBox1->addItem(name);
        m_languageFiles << file;
    }
    // The first language is chosen by default and replaced by the active file when the list has
    // it. An empty list gives -1 and leaves COM unchanged.
    int index = m_languageFiles.isEmpty() ? -1 : 0;
    const int active = m_languageFiles.indexOf(appState().LanguageFile);
    if (active >= 0)
        index = active;
    ComboBox1->setCurrentIndex(index);
    if (index >= 0)
        settings().COM = m_languageFiles.at(index);
}

void TFormSettings::updateServerFields()
{
    // The database server address and path are used only for a server on another computer.
    const bool remote = RadioButton1->isChecked();
    for (QWidget *w : {static_cast<QWidget *>(Label1), static_cast<QWidget *>(Edit1), static_cast<QWidget *>(Label2),
                       static_cast<QWidget *>(Edit2)})
        w->setEnabled(remote);
}

bool TFormSettings::testAndConnect()
{
    AppState &app = appState();
    if (RadioButton1->isChecked()) {
        // The test uses the typed address. On failure, DLG41 is shown and the window stays open.
        if (!testDatabaseServerAsync(Edit1->text())) {
            ShowWarning(msg("DLG41"));
            return false;
        }
        // Example: "srv" and "D:\\base" give the location "srv:D:\\base".
        app.DatabaseLocation = Edit1->text() + QLatin1Char(':') + Edit2->text();
    } else {
        // The server on this computer is the engine inside the console: the test is opening the database.
        dm().disconnect();
        app.DatabaseLocation = app.ProgramDir;
        // A help desk that starts from nothing has no database file yet: say so, and offer to make one.
        const QString file = databaseString(app.ProgramDir);
        if (!QFileInfo::exists(file)) {
            if (!ShowQuestion(consoleText("DbMissingAsk").arg(QDir::toNativeSeparators(file)), consoleText("DbCreate"),
                              consoleText("DbCreateNo"), QString(), 3, 0))
                return false;
            try {
                // The wait cursor is restored on both the success path and the error path.
                QGuiApplication::setOverrideCursor(Qt::WaitCursor);
                createDatabaseFile(file);
                QGuiApplication::restoreOverrideCursor();
            } catch (const DbError &e) {
                QGuiApplication::restoreOverrideCursor();
                // Made meanwhile by another console: opened below like any other.
                if (e.kind() != DbError::Kind::KeyViolation) {
                    ShowWarning(consoleText("DbCreateFailed").arg(e.text()));
                    return false;
                }
            }
        }
    }
    try {
        // Any std::exception counts as failure and gets the same message as a failed server test.
        dm().connectDatabase();
    } catch (const std::exception &) {
        ShowWarning(msg("DLG41"));
        return false;
    }
    ShowInfo(msg("DLG40"));
    return true;
}

void TFormSettings::BitBtn1Click()
{
    // Guards against re-entry while the test runs. The window is also disabled for that time.
    if (m_saving)
        return;
    m_saving = true;
    setEnabled(false);
    const bool ok = testAndConnect();
    setEnabled(true);
    m_saving = false;
    if (!ok)
        return;

    AppState &app = appState();
    // An empty hook gives an all-zero geometry.
    const WorkspaceGeometry geometry = settingsWorkspaceGeometry() ? settingsWorkspaceGeometry()() : WorkspaceGeometry{};
    // A failed write is only reported; the rest of the save still goes on.
    if (!saveSettings(app.ProgramDir, geometry))
        ReportError(QStringLiteral("Не удалось записать файл %1")
                        .arg(QDir::toNativeSeparators(QDir(app.ProgramDir).filePath(QStringLiteral("settings.ini")))));
    // The autostart file is touched only when the wished state differs from the current one.
    if (settings().AUTOSTART != autostartEnabled() && !setAutostart(settings().AUTOSTART))
        ReportError(QStringLiteral("Не удалось записать файл %1")
                        .arg(QDir::toNativeSeparators(autostartFile(
                            QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)))));
    setBlinkInterval(settings().INT);
    // INT2 is in seconds: 60 gives a timer interval of 60000 ms.
    mainTimers().TimerServer->setInterval(settings().INT2 * 1000);

    const int index = ComboBox1->currentIndex();
    // An index outside the list gives an empty language file.
    app.LanguageFile = index >= 0 && index < m_languageFiles.size() ? m_languageFiles.at(index) : QString();
    applyLanguage();
    if (settingsReportLanguage())
        settingsReportLanguage()(app.LanguageFile);

    // Set before accept, so saved() reports this save to showSettingsWindow.
    m_saved = true;
    refreshTray();
    accept();
}

void TFormSettings::refreshTray()
{
    const int count = appState().NewRequestCount;
    ShellHooks &sh = shell();
    // With no new requests, the hint becomes DLG44, blinking stops only when blink-while-waiting
    // is on, and the tray picture is set to 0.
    if (count < 1) {
        if (sh.setTrayHint)
            sh.setTrayHint(msg("DLG44"));
        if (CheckBox6->isChecked())
            stopBlinking();
        if (sh.setTrayPicture)
            sh.setTrayPicture(0);
    } else {
        if (sh.setTrayHint)
            sh.setTrayHint(msg("DLG43") + QLatin1Char(' ') + QString::number(count));
        // Blinking resumes only when both the waiting-requests box and the new-request blink box
        // are checked.
        if (CheckBox6->isChecked() && CheckBox3->isChecked())
            startBlinking();
    }
}

bool TFormSettings::endIfFirstRunUnsaved()
{
    // Returns true on an unsaved first run even when the terminate hook is empty.
    if (appState().FirstRun && !m_saved) {
        if (settingsTerminate())
            settingsTerminate()();
        return true;
    }
    return false;
}

void TFormSettings::reject()
{
    // The base reject runs first, so the dialog is closed before the program may end.
    QDialog::reject();
    endIfFirstRunUnsaved();
}

TFormSettings &formSettings()
{
    // Made once, without a parent, and never deleted; showSettingsWindow reparents it.
    static auto *window = new TFormSettings;
    return *window;
}

bool showSettingsWindow(QWidget *parent)
{
    TFormSettings &w = formSettings();
    if (parent && w.parentWidget() != parent)
        w.setParent(parent, Qt::Dialog);
    w.exec();
    // True only when this showing ended in a successful save.
    return w.saved();
}

} // namespace bw
