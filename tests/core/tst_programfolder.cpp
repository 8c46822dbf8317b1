/*
 * Checks where the program keeps its files, and its autostart entry. A folder the user can write
 * is used as it stands. A folder the user cannot write is mirrored into a folder under the given
 * home, and a second call keeps the user's own files while picking up newer installed ones. The
 * autostart test turns the entry on and off inside a temporary config folder and reads back the
 * desktop file it writes.
 */
#include "settings/Autostart.h"
#include "settings/ProgramFolder.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

using namespace bw;

using bwtest::readFile;
using bwtest::writeFile;

class TestProgramFolder final : public QObject
{
    Q_OBJECT

private slots:
    void writableProgramFolderIsUsedAsItIs();
    void readOnlyInstallGetsAFolderPerUser();
    void autostartLauncher();
};

void TestProgramFolder::writableProgramFolderIsUsedAsItIs()
{
    QTemporaryDir installed, home;
    // The second argument says whether the installed folder is writable; with true the same path
    // comes back unchanged.
    QCOMPARE(programFolder(installed.path(), true, home.path()), installed.path());
    // Nothing may be created in the home folder when the installed folder is used directly.
    QVERIFY(QDir(home.path()).isEmpty());
}

// An installed folder the user cannot write: his own folder, with first.ini, the language files,
// sounds and help from the installation; his settings survive a later start, and newer installed
// texts (a package update) reach him.
void TestProgramFolder::readOnlyInstallGetsAFolderPerUser()
{
    QTemporaryDir installed, home;
    writeFile(installed.filePath(QStringLiteral("first.ini")), "-1\r\n");
    writeFile(installed.filePath(QStringLiteral("lang/russian.ini")), "[Lang]\r\nLang=Русский\r\n");
    writeFile(installed.filePath(QStringLiteral("sounds/1.wav")), "RIFF");
    writeFile(installed.filePath(QStringLiteral("help/index.html")), "<html/>");

    // With false, the per-user folder is a fixed subfolder of the home given here, and the four
    // installed files must be copied into it.
    const QString user = programFolder(installed.path(), false, home.path());
    QCOMPARE(user, home.filePath(QStringLiteral("brindlewick")));
    for (const char *f : {"first.ini", "lang/russian.ini", "sounds/1.wav", "help/index.html"})
        QVERIFY2(QFileInfo::exists(user + u'/' + QLatin1String(f)), f);

    // The user's own files stay his: first.ini rewritten by the first run, settings.ini written.
    writeFile(user + QStringLiteral("/first.ini"), "0\r\n");
    // settings.ini exists only in the user's folder, so the next call must leave a file alone even
    // when the installation has no counterpart.
    writeFile(user + QStringLiteral("/settings.ini"), "[Settings]\r\nINT2=20\r\n");
    // A newer installed language file.
    {
        QFile old(user + QStringLiteral("/lang/russian.ini"));
        QVERIFY(old.open(QIODevice::ReadWrite));
        // Backdating the user's copy by a day makes the installed rewrite that follows certainly
        // newer, even where file times are coarse.
        QVERIFY(old.setFileTime(QDateTime::currentDateTime().addDays(-1), QFileDevice::FileModificationTime));
    }
    writeFile(installed.filePath(QStringLiteral("lang/russian.ini")), "[Lang]\r\nLang=Русский 2\r\n");

    // The second call returns the same folder. first.ini stays "0" although the installed one says
    // "-1", while the language file takes the newer installed text.
    QCOMPARE(programFolder(installed.path(), false, home.path()), user);
    QCOMPARE(readFile(user + QStringLiteral("/first.ini")), QByteArray("0\r\n"));
    QCOMPARE(readFile(user + QStringLiteral("/settings.ini")), QByteArray("[Settings]\r\nINT2=20\r\n"));
    QVERIFY(readFile(user + QStringLiteral("/lang/russian.ini")).contains("2"));
}

void TestProgramFolder::autostartLauncher()
{
    QTemporaryDir config;
    // The space in the path checks that the Exec line quotes the program.
    const QString program = QStringLiteral("/opt/brindle wick/brindlewick");
    QVERIFY(!autostartEnabled(config.path()));
    QVERIFY(setAutostart(config.path(), true, program));
    QVERIFY(autostartEnabled(config.path()));
    const QString file = autostartFile(config.path());
    QCOMPARE(file, config.filePath(QStringLiteral("autostart/brindlewick.desktop")));
    QSettings entry(file, QSettings::IniFormat);
    entry.beginGroup(QStringLiteral("Desktop Entry"));
    QCOMPARE(entry.value(QStringLiteral("Type")).toString(), QStringLiteral("Application"));
    // The Exec value is checked as raw text, because QSettings would strip the quotes.
    QVERIFY(readFile(file).contains("Exec=\"/opt/brindle wick/brindlewick\"\n"));
    QVERIFY(setAutostart(config.path(), false, program));
    QVERIFY(!autostartEnabled(config.path()));
    // Switching off an entry that is already off still counts as success.
    QVERIFY(setAutostart(config.path(), false, program)); // already off
}

QTEST_GUILESS_MAIN(TestProgramFolder)
#include "tst_programfolder.moc"
