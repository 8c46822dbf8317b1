/*
 * Tests how the console hands files to the desktop and how it picks the help page. openWithDesktop
 * must show one dialog with the OpenFailed text naming the file when the opener fails or cannot
 * start, and none when it succeeds. helpPagePath must choose index.en.html only when English is
 * applied and that page exists. desktopOpenerProgram() is a shared setting that each row
 * overwrites.
 */
#include "base/Catalogue.h"
#include "base/gui/DesktopOpen.h"
#include "base/gui/MessageDlg.h"
#include "i18n/LanguageFile.h"
#include "settings/gui/FormSettings.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace bw;

// Files the console hands to the desktop (attachments, the help page): a file nothing opens is said, named.
class TestDesktopOpen final : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // Empties the record before every row, so the size check counts only this row's dialog.
        clearShownDialogs();
        // Answers every dialog at once so no message waits for a click.
        setDialogAutoAnswer([](const DialogInfo &) { return 1; });
    }

    void cleanupTestCase()
    {
        // Puts the real opener back for whatever runs after this test.
        desktopOpenerProgram() = QStringLiteral("xdg-open");
        setDialogAutoAnswer({});
    }

    void openerOutcome_data()
    {
        QTest::addColumn<QString>("opener");
        QTest::addColumn<bool>("told");
        // xdg-open exits with an error at once when no program is set for the type.
        QTest::addRow("no program for the type") << "false" << true;
        // The path does not exist, so the opener cannot start at all.
        QTest::addRow("no opener installed") << "/nonexistent/xdg-open" << true;
        // true exits with success, which counts as a successful hand-off.
        QTest::addRow("handed to a program") << "true" << false;
    }
    void openerOutcome()
    {
        QFETCH(QString, opener);
        QFETCH(bool, told);
        desktopOpenerProgram() = opener;
        // The name has spaces and Cyrillic letters, and the message must carry it exactly as
        // given.
        const QString file = QStringLiteral("/tmp/отчёт за май.xyz");
        openWithDesktop(file);
        if (told) {
            // Polls, because the failure is reported after the opener finishes, which can be after
            // openWithDesktop returns.
            QTRY_COMPARE(shownDialogs().size(), 1);
            QCOMPARE(shownDialogs().front().message, consoleText("OpenFailed").arg(file));
        } else {
            // Leaves time for a late dialog, so the empty record below means something.
            QTest::qWait(300);
            QVERIFY(shownDialogs().isEmpty());
        }
    }

    // The help page follows the interface language where a translated page is installed.
    void helpPageOfTheLanguage_data()
    {
        QTest::addColumn<QString>("languageFile");
        QTest::addColumn<bool>("englishPage");
        QTest::addColumn<QString>("page");
        QTest::addRow("Russian") << "russian.ini" << true << "index.html";
        QTest::addRow("English") << "english.ini" << true << "index.en.html";
        QTest::addRow("English, no page of its own") << "english.ini" << false << "index.html";
    }
    void helpPageOfTheLanguage()
    {
        QFETCH(QString, languageFile);
        QFETCH(bool, englishPage);
        QFETCH(QString, page);
        QTemporaryDir program;
        QVERIFY(QDir(program.path()).mkpath(QStringLiteral("help")));
        for (const QString &name : {QStringLiteral("index.html"), QStringLiteral("index.en.html")}) {
            // The third row leaves the English page out, so English falls back to index.html.
            if (name == QLatin1String("index.en.html") && !englishPage)
                continue;
            QFile f(program.filePath(QStringLiteral("help/") + name));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        // Applies the language file from the source tree, as the interface would.
        applyLanguage(bwtest::sourceDir() + QStringLiteral("/lang/") + languageFile);
        QCOMPARE(helpPagePath(program.path()), program.filePath(QStringLiteral("help/") + page));
    }
};

QTEST_MAIN(TestDesktopOpen)
#include "tst_desktopopen.moc"
