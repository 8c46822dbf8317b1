/*
 * Drives the settings, e-mail and dynamic-address windows through their widgets with Qt Test, then
 * checks what reached settings(), appState(), the ini files, the main timers and the recorded
 * dialogs. Message boxes never block: init installs an automatic answer, and shownDialogs()
 * records each box, so tests assert on message text and picture kind. Each test works in its own
 * temporary program folder, where it writes ini and lang files before showing a window. cleanup
 * hides the window and disconnects the data module, so every test starts disconnected with a
 * hidden window.
 */
#include "base/AppState.h"
#include "base/Shell.h"
#include "base/gui/MessageDlg.h"
#include "data/DataModule.h"
#include "base/Catalogue.h"
#include "i18n/LanguageFile.h"
#include "settings/Autostart.h"
#include "settings/Settings.h"
#include "settings/gui/DynFound.h"
#include "settings/gui/EmailProp.h"
#include "settings/gui/FormSettings.h"
#include "settings/gui/ServerTest.h"
#include "support/SmtpSink.h"
#include "support/TestSupport.h"
#include "support/TempDatabase.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

using namespace bw;

using bwtest::readFile;
using bwtest::writeFile;

namespace {

// Encodes the text as windows-1251 bytes, so russian.ini holds its name in that encoding;
// languageList still expects "Русский" in the combo box, so the window must decode the Lang value
// from windows-1251.
QByteArray cp1251(const QString &s)
{
    return QByteArray(QStringEncoder("windows-1251").encode(s));
}

} // namespace

class TestSettingsWindow final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void saveWithUnreachableServerWritesNothing_data();
    void saveWithUnreachableServerWritesNothing();
    void saveOnThisComputerWritesAndApplies();
    void serviceManagerAttach();
    void languageList_data();
    void languageList();
    void serverProgramAddressCopiesIntoSqlServer();
    void radioButtonsEnableServerFields();
    void dynamicOpensAddressWindowOnlyWhenChecked();
    void firstRunCloseWithoutSaveEndsProgram();
    void emailWindowAuthenticationAndSave();
    void languageFileTranslatesTheWindows();

private:
    // A fresh folder per test; resetting it in cleanup deletes everything the test wrote there.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Counts calls to the terminate hook that init installs; firstRunCloseWithoutSaveEndsProgram
    // reads it.
    int m_terminated = 0;
};

void TestSettingsWindow::init()
{
    resetSettings();
    resetAppState();
    resetMessages();
    applyBuiltinMessages();
    clearShownDialogs();
    // Every dialog is answered with the centre button unless a test installs its own answer;
    // cleanup removes the answer again.
    setDialogAutoAnswer([](const DialogInfo &) { return int(CentreButtonCode); });
    m_dir = std::make_unique<QTemporaryDir>();
    // ProgramDir is assigned only after resetAppState, so each test starts from the reset state
    // but with its own folder.
    appState().ProgramDir = m_dir->path();
    // The autostart launcher goes to this test's own folder, never to the user's.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir->filePath(QStringLiteral("config"))));
    m_terminated = 0;
    // Closing on first run now only counts instead of ending the test process; help opening
    // becomes a no-op.
    settingsTerminate() = [this] { ++m_terminated; };
    settingsOpenHelp() = [] {};
}

void TestSettingsWindow::cleanup()
{
    // formSettings() returns a reference used by every test, so it is hidden here and the next
    // test's show() starts from a closed window.
    formSettings().hide();
    dm().disconnect();
    setDialogAutoAnswer({});
    m_dir.reset();
}

void TestSettingsWindow::saveWithUnreachableServerWritesNothing_data()
{
    // However the save is asked for, the server is tried once and the warning shown once.
    QTest::addColumn<QString>("how");
    // The row value is the objectName of the line edit that findChild looks up; "button" alone
    // clicks BitBtn1 instead.
    QTest::addRow("button") << "button";
    QTest::addRow("Enter in the SQL-server field") << "Edit1";
    QTest::addRow("Enter in the database path") << "Edit2";
    QTest::addRow("Enter in the server program field") << "Edit3";
}

void TestSettingsWindow::saveWithUnreachableServerWritesNothing()
{
    QFETCH(QString, how);
    const QString ini = QDir(appState().ProgramDir).filePath(QStringLiteral("settings.ini"));
    // Exact CRLF bytes written first, so the byte comparison later proves the file was not
    // rewritten, not even for the changed sound switch.
    const QByteArray before = "[Settings]\r\nCB1=0\r\nINT2=60\r\n";
    writeFile(ini, before);

    TFormSettings &w = formSettings();
    w.show();
    w.RadioButton1->setChecked(true);
    // "host/port" with a port nothing listens on, so the server test on save must fail.
    w.Edit1->setText(QStringLiteral("127.0.0.1/%1").arg(bwtest::SmtpSink::closedPort()));
    w.CheckBox1->setChecked(true); // only a sound switch changed
    // Ticking the box already changes settings() in memory; only the file must stay untouched.
    QVERIFY(settings().CB1);
    if (how == u"button") {
        w.BitBtn1->click();
    } else {
        auto *field = w.findChild<QLineEdit *>(how);
        QVERIFY(field);
        if (how == u"Edit3")
            field->setText(w.Edit1->text()); // copies itself into the SQL-server field
        field->setFocus();
        // Whichever field gets Enter, exactly one dialog must appear, so the key must not trigger
        // both the field's own save and the default button.
        QTest::keyClick(field, Qt::Key_Return);
    }

    const auto dialogs = shownDialogs();
    QCOMPARE(dialogs.size(), 1);
    QCOMPARE(dialogs.at(0).message, QStringLiteral("Сервер на указанном компьютере не обнаружен!"));
    QCOMPARE(dialogs.at(0).pictureKind, 0); // warning
    QCOMPARE(readFile(ini), before);
    QVERIFY(!w.saved());
    QVERIFY(w.isVisible()); // stays open for corrections
    QVERIFY(!dm().isConnected());
}

void TestSettingsWindow::saveOnThisComputerWritesAndApplies()
{
    // A real database in its own folder; ProgramDir points there so LabelFolder shows it and
    // settings.ini is written beside it.
    bwtest::TempDatabase db;
    appState().ProgramDir = db.dir();
    appState().LanguageFile = QStringLiteral("old.ini");
    // The only file in lang, so the combo box offers just test.ini and the save replaces old.ini.
    writeFile(QDir(db.dir()).filePath(QStringLiteral("lang/test.ini")), "[Lang]\r\nLang=Test\r\n");
    settings().setRB2(true);
    // With zero new requests the tray hint checked below reads "Новых заявок нет".
    appState().NewRequestCount = 0;
    QString hint;
    shell().setTrayHint = [&hint](const QString &h) { hint = h; };

    TFormSettings &w = formSettings();
    w.show();
    QVERIFY(w.RadioButton2->isChecked());
    // TrackBar2 counts seconds: 30 becomes a TimerServer interval of 30000 ms and INT2=30.
    // TrackBar1 is taken as milliseconds: 700 stays 700.
    w.TrackBar2->setValue(30);
    w.TrackBar1->setValue(700);
    QCOMPARE(w.LabelFolder->text(), QDir::toNativeSeparators(db.dir()));
    w.CheckBox12->setChecked(true);
    w.BitBtn1Click();
    // Drops the tray-hint hook that captures the local hint before the test goes on.
    resetShell();
    QVERIFY(autostartEnabled());

    QCOMPARE(shownDialogs().size(), 1);
    QCOMPARE(shownDialogs().at(0).message, QStringLiteral("Сервер обнаружен!"));
    QVERIFY(w.saved());
    QVERIFY(!w.isVisible());
    QVERIFY(dm().isConnected());
    QCOMPARE(appState().DatabaseLocation, db.dir());
    QCOMPARE(appState().LanguageFile, QStringLiteral("test.ini"));
    QCOMPARE(mainTimers().TimerServer->interval(), 30000);
    QCOMPARE(mainTimers().Timer1->interval(), 700);
    QCOMPARE(hint, QStringLiteral("Новых заявок нет"));
    const QByteArray ini = readFile(QDir(db.dir()).filePath(QStringLiteral("settings.ini")));
    QVERIFY(ini.contains("INT2=30"));
    // Booleans are stored as -1 for true and 0 for false, as CB16=-1 and CB11=0 show in the e-mail
    // test.
    QVERIFY(ini.contains("RB2=-1"));
    QVERIFY(ini.contains("COM=test.ini"));
    QVERIFY(ini.contains("AUTOSTART=-1"));
    // The applied intervals must not carry into later tests.
    resetMainTimers();
}

void TestSettingsWindow::serviceManagerAttach()
{
    QString error;
    QVERIFY2(attachServiceManager(QStringLiteral("service_mgr"), &error), qPrintable(error));
    const QString closed = QStringLiteral("127.0.0.1/%1").arg(bwtest::SmtpSink::closedPort());
    QVERIFY(!testDatabaseServerAsync(closed, &error));
    QVERIFY(!error.isEmpty());
    // An empty address reports no server.
    QVERIFY(!testDatabaseServer(QString()));
}

void TestSettingsWindow::languageList_data()
{
    QTest::addColumn<QString>("languageFile");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<int>("selected");

    const QStringList names{QStringLiteral("English"), QStringLiteral("Русский")};
    // Only english.ini and russian.ini are listed: nameless.ini has no Lang key, emptyname.ini an
    // empty one, and readme.txt is not an .ini file. A file name that is not listed, or no name at
    // all, selects index 0.
    QTest::addRow("active file selected") << "russian.ini" << names << 1;
    QTest::addRow("unknown file: first entry") << "missing.ini" << names << 0;
    QTest::addRow("no language file: first entry") << "" << names << 0;
}

void TestSettingsWindow::languageList()
{
    QFETCH(QString, languageFile);
    QFETCH(QStringList, names);
    QFETCH(int, selected);

    const QDir lang(QDir(appState().ProgramDir).filePath(QStringLiteral("lang")));
    writeFile(lang.filePath(QStringLiteral("english.ini")), "[Lang]\r\nLang=English\r\n");
    writeFile(lang.filePath(QStringLiteral("russian.ini")), "[Lang]\r\nLang=" + cp1251(QStringLiteral("Русский")) + "\r\n");
    writeFile(lang.filePath(QStringLiteral("nameless.ini")), "[Lang]\r\nOther=1\r\n[FormSettings]\r\nCaption=X\r\n");
    writeFile(lang.filePath(QStringLiteral("emptyname.ini")), "[Lang]\r\nLang=\r\n");
    writeFile(lang.filePath(QStringLiteral("readme.txt")), "[Lang]\r\nLang=Text\r\n");
    appState().LanguageFile = languageFile;

    TFormSettings &w = formSettings();
    w.show();
    QStringList shown;
    for (int i = 0; i < w.ComboBox1->count(); ++i)
        shown << w.ComboBox1->itemText(i);
    QCOMPARE(shown, names);
    QCOMPARE(w.languageFiles(), (QStringList{"english.ini", "russian.ini"}));
    QCOMPARE(w.ComboBox1->currentIndex(), selected);
    // settings().COM follows the selected entry: with russian.ini selected, index 1 gives
    // "russian.ini".
    QCOMPARE(settings().COM, w.languageFiles().at(selected));

    // Choosing another language moves the file name with it.
    w.ComboBox1->setCurrentIndex(1 - selected);
    QCOMPARE(settings().COM, w.languageFiles().at(1 - selected));
}

void TestSettingsWindow::serverProgramAddressCopiesIntoSqlServer()
{
    TFormSettings &w = formSettings();
    w.show();
    w.Edit1->setText(QStringLiteral("127.0.1.1"));
    w.Edit3->clear();
    QTest::keyClicks(w.Edit3, QStringLiteral("127.0.0.5"));
    QCOMPARE(w.Edit1->text(), QStringLiteral("127.0.0.5"));
    QCOMPARE(settings().ED3, QStringLiteral("127.0.0.5"));
    QCOMPARE(settings().ED1, QStringLiteral("127.0.0.5"));
    // The SQL-server field edited afterwards keeps its own value.
    w.Edit1->setText(QStringLiteral("127.0.0.9"));
    QCOMPARE(settings().ED1, QStringLiteral("127.0.0.9"));
    QCOMPARE(settings().ED3, QStringLiteral("127.0.0.5"));
}

void TestSettingsWindow::radioButtonsEnableServerFields()
{
    TFormSettings &w = formSettings();
    w.show();
    // RadioButton1 is the state on show, with the server fields enabled.
    QVERIFY(w.Edit1->isEnabled() && w.Edit2->isEnabled() && w.Label1->isEnabled() && w.Label2->isEnabled());
    w.RadioButton2->setChecked(true);
    QVERIFY(!w.Edit1->isEnabled() && !w.Edit2->isEnabled() && !w.Label1->isEnabled() && !w.Label2->isEnabled());
    // Checking one radio button clears the other flag in settings(), so RB1 and RB2 never both
    // stay true.
    QVERIFY(settings().RB2 && !settings().RB1);
    w.RadioButton1->setChecked(true);
    QVERIFY(w.Edit1->isEnabled() && w.Edit2->isEnabled());
    QVERIFY(settings().RB1 && !settings().RB2);
}

void TestSettingsWindow::dynamicOpensAddressWindowOnlyWhenChecked()
{
    TFormSettings &w = formSettings();
    w.show();
    int opened = 0;
    bool maskBefore = true;
    bool maskAfter = false;
    // The dynamic-address window holds click() until it closes, so a zero-delay timer queued
    // beforehand runs inside its event loop, inspects the window and closes it. It counts only
    // when the window is visible.
    auto closeWhenShown = [&] {
        QTimer::singleShot(0, [&] {
            TDYNFound &dyn = dynFoundWindow();
            if (dyn.isVisible()) {
                ++opened;
                maskBefore = dyn.Edit1->isEnabled() || dyn.Label1->isEnabled();
                dyn.RadioButton2->setChecked(true);
                maskAfter = dyn.Edit1->isEnabled() && dyn.Label1->isEnabled();
                dyn.BitBtn1->click();
            }
        });
    };
    closeWhenShown();
    w.CheckBox9->click(); // checked by the user
    QCOMPARE(opened, 1);
    QVERIFY(!maskBefore); // the mask is editable only under "Поиск адреса по маске:"
    QVERIFY(maskAfter);
    QVERIFY(settings().CB9);
    // Choosing RadioButton2 in the dynamic window sets CHB4 and clears CHB3.
    QVERIFY(settings().CHB4 && !settings().CHB3);
    closeWhenShown();
    w.CheckBox9->click(); // cleared: nothing opens
    // Clearing the box shows nothing, so opened stays at 1.
    QCOMPARE(opened, 1);
    QVERIFY(!settings().CB9);
}

void TestSettingsWindow::firstRunCloseWithoutSaveEndsProgram()
{
    appState().FirstRun = true;
    TFormSettings &w = formSettings();
    w.show();
    // On first run, closing without saving calls the terminate hook once; afterwards a close
    // leaves the count at 1.
    w.reject();
    QCOMPARE(m_terminated, 1);

    appState().FirstRun = false;
    w.show();
    w.reject();
    QCOMPARE(m_terminated, 1);
}

void TestSettingsWindow::emailWindowAuthenticationAndSave()
{
    mailSettings().CB11 = true;
    mailSettings().ED3 = QStringLiteral("login");
    mailSettings().ED4 = QStringLiteral("pass");
    Temail_prop &m = emailPropWindow();
    m.show();
    // CB11 drives authentication: with it on, the login and password fields are enabled and the
    // password is masked.
    QVERIFY(m.loginEdit->isEnabled() && m.passwordEdit->isEnabled() && m.loginLabel->isEnabled());
    QCOMPARE(m.passwordEdit->echoMode(), QLineEdit::Password);
    // With a login the connection is always encrypted: the box says so and cannot be cleared.
    QVERIFY(m.requireTlsBox->isChecked() && !m.requireTlsBox->isEnabled());
    m.checkBox(11)->setChecked(false);
    QVERIFY(!m.loginEdit->isEnabled() && !m.passwordEdit->isEnabled() && !m.loginLabel->isEnabled() &&
            !m.passwordLabel->isEnabled());
    // Without a login the TLS box is free again and starts unchecked.
    QVERIFY(m.requireTlsBox->isEnabled() && !m.requireTlsBox->isChecked());
    m.requireTlsBox->setChecked(true);
    QVERIFY(mailSettings().CB16);
    m.portEdit->setText(QStringLiteral("25a")); // stored as typed
    m.checkBox(10)->setChecked(false);
    QVERIFY(!mailSettings().CB10);
    // Saving writes mail.ini in ProgramDir and closes the window. Login and password stay in the
    // file although authentication is off.
    m.saveButton->click();
    QVERIFY(!m.isVisible());
    const QByteArray ini = readFile(QDir(appState().ProgramDir).filePath(QStringLiteral("mail.ini")));
    QVERIFY(ini.contains("CB11=0"));
    QVERIFY(ini.contains("ED3=login"));
    QVERIFY(ini.contains("ED4=pass"));
    QVERIFY(ini.contains("ED2=25a"));
    QVERIFY(ini.contains("CB10=0"));
    QVERIFY(ini.contains("CB16=-1"));
}

void TestSettingsWindow::languageFileTranslatesTheWindows()
{
    TFormSettings &w = formSettings();
    Temail_prop &m = emailPropWindow();
    TDYNFound &d = dynFoundWindow();
    // applyLanguage retranslates windows that already exist, using the language files from the
    // source tree.
    applyLanguage(bwtest::sourceDir() + QStringLiteral("/lang/english.ini"));
    QCOMPARE(w.windowTitle(), QStringLiteral("Settings"));
    QCOMPARE(w.SpeedButton2->toolTip(), QStringLiteral("E-mail settings"));
    QCOMPARE(m.windowTitle(), QStringLiteral("E-mail notification settings"));
    QCOMPARE(d.windowTitle(), QStringLiteral("Dynamic IP address"));
    // The tray message about failed sends takes its texts from the e-mail window's section.
    QCOMPARE(m.failureTitleLabel->text(), QStringLiteral("E-mail notification"));
    QVERIFY(!w.CheckBox4->text().contains(QStringLiteral("Звук")));
    // The about box names the installed version under the file's caption, whatever version the file was
    // written for.
    QCOMPARE(w.Label7->text(), QStringLiteral("Program version: " BW_VERSION));
    applyLanguage(bwtest::sourceDir() + QStringLiteral("/lang/russian.ini"));
    // Switching files replaces the caption, while the version part stays BW_VERSION.
    QCOMPARE(w.Label7->text(), QStringLiteral("Версия программы: " BW_VERSION));
    QVERIFY(!w.Label8->text().contains(QStringLiteral("2009")));
}

// QTEST_MAIN creates the QApplication that the widgets need and runs every private slot as a test.
QTEST_MAIN(TestSettingsWindow)
#include "tst_settingswindow.moc"
