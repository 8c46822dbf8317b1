/*
 * Tests the console's first start from an empty temporary directory: the settings form finds no
 * database file, a callback answers each message dialog, and the test then checks the created
 * file, the first-administrator window and the USERS table. init resets the shared state
 * (settings, app state, messages, the dialog log) and points ProgramDir and XDG_CONFIG_HOME into a
 * fresh temporary directory, so each test starts with no file and no stored configuration. cleanup
 * hides the form, disconnects the data module and deletes the directory. FirstAdminDriver fills in
 * the modal first-administrator window from a timer, because that window blocks the test's own
 * code while it is open. accountChecks tests the validation function on its own, with no window.
 */
#include "base/AppState.h"
#include "base/Catalogue.h"
#include "base/gui/MessageDlg.h"
#include "data/DataModule.h"
#include "data/DbError.h"
#include "data/FbConnection.h"
#include "data/Schema.h"
#include "directories/Directories.h"
#include "directories/FirstAdministrator.h"
#include "directories/gui/Auth.h"
#include "directories/gui/FirstAdmin.h"
#include "settings/Settings.h"
#include "settings/gui/FormSettings.h"
#include "support/TempDatabase.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>

using namespace bw;

namespace {

// Answers the first-administrator window (modal) with what `fill` does, as a user would.
class FirstAdminDriver final : public QObject
{
public:
    // The timer keeps firing inside a modal window's event loop, so this callback runs while
    // PrepareSignIn is blocked waiting on the window.
    explicit FirstAdminDriver(std::function<void(TFirstAdmin *)> fill)
        : m_fill(std::move(fill))
    {
        connect(&m_poll, &QTimer::timeout, this, [this] {
            // m_seen stops `fill` from running again on the same window: after a refused click the
            // window stays active for many more ticks. Each distinct window is counted once in
            // `shown`.
            if (auto *w = qobject_cast<TFirstAdmin *>(QApplication::activeModalWidget()); w && w != m_seen) {
                m_seen = w;
                ++shown;
                m_fill(w);
            }
        });
        m_poll.start(10);
    }
    // The number of distinct windows that were filled; the sign-in test expects exactly 1.
    int shown = 0;

private:
    std::function<void(TFirstAdmin *)> m_fill;
    QTimer m_poll;
    // Only compared by pointer and never dereferenced, so it is harmless if it still holds a
    // closed window.
    TFirstAdmin *m_seen = nullptr;
};

// All four fields are overwritten, so a second call replaces a wrong entry completely.
void type(TFirstAdmin *w, const QString &name, const QString &login, const QString &password, const QString &again)
{
    w->EditName->setText(name);
    w->EditLogin->setText(login);
    w->EditPassword->setText(password);
    w->EditPasswordAgain->setText(again);
}

} // namespace

// A help desk that starts from nothing: no database file, then no staff account.
class TestFirstRun final : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;

private Q_SLOTS:
    // QtTest runs init before every test function, so each test gets a new, empty directory.
    void init()
    {
        resetSettings();
        resetAppState();
        resetMessages();
        applyBuiltinMessages();
        clearShownDialogs();
        m_dir = std::make_unique<QTemporaryDir>();
        // The database file is expected here: the tests look for mainbase.fdb under m_dir.
        appState().ProgramDir = m_dir->path();
        // Settings that Qt stores on Linux follow XDG_CONFIG_HOME, so anything the form saves
        // stays inside the temporary directory.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir->filePath(QStringLiteral("config"))));
        // Replaces the callables stored under these names with ones that do nothing, for the
        // length of the test.
        settingsTerminate() = [] {};
        settingsOpenHelp() = [] {};
    }
    // After each test. Disconnecting matters because refusedCreationLeavesNothing asserts that no
    // connection exists, and deleting the directory also deletes the database file.
    void cleanup()
    {
        formSettings().hide();
        dm().disconnect();
        setDialogAutoAnswer({});
        m_dir.reset();
    }

    // The whole path: the missing file is said and made, then the first administrator is asked for and signed in.
    void missingFileCreatedThenFirstAdministratorSignsIn()
    {
        const QString file = QDir(m_dir->path()).filePath(QStringLiteral("mainbase.fdb"));
        // The offer to create the database is the only dialog with a left button, so it is
        // accepted. Every later dialog is closed with its centre button.
        setDialogAutoAnswer([](const DialogInfo &d) {
            return d.showLeft ? int(LeftButtonCode) : int(CentreButtonCode); // "Создать базу данных"
        });
        TFormSettings &w = formSettings();
        w.show();
        w.RadioButton2->setChecked(true);
        // With RadioButton2 checked, the save finds no file. Two dialogs must follow: the offer,
        // which names the native path, and then the DLG40 message.
        w.BitBtn1Click();
        const QList<DialogInfo> dialogs = shownDialogs();
        QCOMPARE(dialogs.size(), 2);
        QVERIFY2(dialogs.at(0).message.contains(QDir::toNativeSeparators(file)), qPrintable(dialogs.at(0).message));
        QCOMPARE(dialogs.at(0).leftCaption, consoleText("DbCreate"));
        QCOMPARE(dialogs.at(1).message, msg("DLG40")); // "Сервер обнаружен!"
        QVERIFY(w.saved());
        QVERIFY(dm().isConnected());
        QVERIFY(QFile::exists(file));
        // Nothing is left under a temporary name.
        QCOMPARE(QDir(m_dir->path()).entryList({QStringLiteral(".*creating")}, QDir::Files | QDir::Hidden).size(), 0);

        loadDirectoryLists();
        // The driver must exist before PrepareSignIn so that its timer is already running when the
        // modal window opens.
        FirstAdminDriver driver([](TFirstAdmin *first) {
            // A mistake is said in the window, and nothing is written.
            type(first, QStringLiteral("Иванова Мария"), QStringLiteral("maria"), QStringLiteral("s3cret"),
                 QStringLiteral("s3cre"));
            // The two passwords differ here, so the window must stay open and show the
            // FirstAdminMismatch text. The second `type` then corrects them.
            first->ButtonCreate->click();
            QVERIFY(first->isVisible());
            QCOMPARE(first->LabelProblem->text(), consoleText("FirstAdminMismatch"));
            type(first, QStringLiteral("Иванова Мария"), QStringLiteral("maria"), QStringLiteral("s3cret"),
                 QStringLiteral("s3cret"));
            first->ButtonCreate->click();
        });
        // Returns only after the driver's second click closes the window. The new account is then
        // signed in as user 1 with the administrator role, and the sign-in window stays hidden.
        QVERIFY(PrepareSignIn());
        QCOMPARE(driver.shown, 1);
        QVERIFY(!authWindow()->isVisible());
        QCOMPARE(appState().CurrentUserId, 1);
        QCOMPARE(appState().CurrentUserPriv, int(RoleAdministrator));
        // A second, separate connection reads the file, so the checks see what was stored rather
        // than what the data module holds.
        FbConnection peer;
        peer.open(file);
        const auto users = peer.select(QStringLiteral("SELECT USER_ID, USER_NAME, LOGIN, PASS, PRIV FROM USERS"));
        QCOMPARE(users.size(), size_t(1));
        // The row holds the values exactly as typed, with PRIV 0 for the administrator.
        QCOMPARE(users.front(), (QVariantList{1, QStringLiteral("Иванова Мария"), QStringLiteral("maria"),
                                              QStringLiteral("s3cret"), 0}));
        // A table named after the new user's id, 1, must exist and be empty.
        QCOMPARE(peer.select(QStringLiteral("SELECT COUNT(*) FROM \"1\"")).front().front().toInt(), 0); // inbox table
        QVERIFY(staffList().indexOfId(1) >= 0);
    }

    // The right button refuses the creation. Only that one dialog appears, the form stays open and
    // unsaved, no connection is made, and no file whose name contains "fdb" exists.
    void refusedCreationLeavesNothing()
    {
        setDialogAutoAnswer([](const DialogInfo &d) { return d.showRight ? int(RightButtonCode) : int(CentreButtonCode); });
        TFormSettings &w = formSettings();
        w.show();
        w.RadioButton2->setChecked(true);
        w.BitBtn1Click();
        QCOMPARE(shownDialogs().size(), 1);
        QVERIFY(!w.saved());
        QVERIFY(w.isVisible());
        QVERIFY(!dm().isConnected());
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral("fdb")).size(), 0);
    }

    // Two consoles starting on one new database: one file, one first administrator.
    void secondCreatorMeetsTheFirst()
    {
        const QString file = QDir(m_dir->path()).filePath(QStringLiteral("mainbase.fdb"));
        createDatabaseFile(file);
        // The first 4096 bytes are kept to show that the refused second creation leaves the file's
        // start byte for byte unchanged.
        const QByteArray first = [&file] {
            QFile f(file);
            return f.open(QIODevice::ReadOnly) ? f.read(4096) : QByteArray();
        }();
        try {
            // A second creation on an existing file must throw a DbError of kind KeyViolation
            // instead of writing over the file.
            createDatabaseFile(file);
            QFAIL("a second file was made over the first");
        } catch (const DbError &e) {
            QCOMPARE(e.kind(), DbError::Kind::KeyViolation);
        }
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.read(4096), first);

        // connectDatabase looks for the file in DatabaseLocation.
        appState().DatabaseLocation = m_dir->path();
        dm().connectDatabase();
        StaffAccount account{QStringLiteral("Первый"), QStringLiteral("one"), QStringLiteral("1"), QString(), RoleAdministrator};
        QCOMPARE(createFirstAdministrator(account), FirstAdministratorOutcome::Created);
        account.name = QStringLiteral("Второй");
        // Reset to 0 so the test can show that the refused second call signs no one in.
        appState().CurrentUserId = 0;
        QCOMPARE(createFirstAdministrator(account), FirstAdministratorOutcome::AccountsExist);
        QCOMPARE(appState().CurrentUserId, 0);
        const auto users = dm().SQLConnection1.select(QStringLiteral("SELECT USER_NAME FROM USERS"));
        QCOMPARE(users.size(), size_t(1));
        QCOMPARE(users.front().front().toString(), QStringLiteral("Первый"));
    }

    // One row per account, with the message key expected from the check. An empty key means the
    // account is accepted.
    void accountChecks_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("again");
        QTest::addColumn<QString>("problem");
        QTest::addRow("fine") << "Петров" << "petrov" << "pw" << "pw" << "";
        QTest::addRow("no name") << "  " << "petrov" << "pw" << "pw" << "FirstAdminNoName";
        QTest::addRow("reserved name") << "Administrator" << "a" << "pw" << "pw" << "DLG83";
        QTest::addRow("no login") << "Петров" << "" << "pw" << "pw" << "FirstAdminNoLogin";
        QTest::addRow("no password") << "Петров" << "petrov" << "" << "" << "FirstAdminNoPassword";
        // A login of 41 characters must be reported as FirstAdminTooLong.
        QTest::addRow("too long") << "Петров" << QString(41, u'a') << "pw" << "pw" << "FirstAdminTooLong";
        QTest::addRow("passwords differ") << "Петров" << "petrov" << "pw" << "Pw" << "FirstAdminMismatch";
    }
    void accountChecks()
    {
        QFETCH(QString, name);
        QFETCH(QString, login);
        QFETCH(QString, password);
        QFETCH(QString, again);
        QFETCH(QString, problem);
        const StaffAccount account{name, login, password, QString(), RoleAdministrator};
        // The function returns the problem key, or an empty string when the account is acceptable.
        QCOMPARE(firstAdministratorProblem(account, again), problem);
    }
};

// QTEST_MAIN creates the QApplication that the form and the modal windows need.
QTEST_MAIN(TestFirstRun)
#include "tst_firstrun.moc"
