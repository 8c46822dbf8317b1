/*
 * Tests the language layer: the catalogue of numbered DLG messages, the window tables that map
 * section keys to controls, the registry binding those keys to live control texts and list
 * targets, and applyLanguage, which reads a Windows-1251 ini file and pushes its texts out. init
 * resets app state and the catalogue, reloads the built-in texts and empties the registry, so each
 * slot starts from the built-ins with nothing registered. The slots write their own language files
 * into the m_dir temporary folder and register FakeControl accessors that record the text and
 * count the setter calls. The last slots check the shipped russian.ini and english.ini from the
 * source tree.
 */
#include "base/AppState.h"
#include "base/Catalogue.h"
#include "i18n/LanguageFile.h"
#include "base/LanguageKeys.h"
#include "base/IniFile.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

#include <map>

namespace {

// Language files are Windows-1251 with CR LF; tests write them the same way.
void writeLanguageFile(const QString &path, const QStringList &lines)
{
    // Each line is encoded and followed by CR LF, so a list of lines becomes a file in the shipped
    // format. A failed QVERIFY here returns only from this helper.
    QStringEncoder encode("windows-1251");
    QByteArray bytes;
    for (const QString &l : lines)
        bytes += encode(l) + "\r\n";
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Maps every catalogue number to its current text, so an apply can be checked for touching only
// the entries it should.
QHash<int, QString> snapshotCatalogue()
{
    QHash<int, QString> out;
    for (const int n : bw::catalogueNumbers())
        out.insert(n, bw::msg(n));
    return out;
}

QString shippedFile(const QString &name)
{
    return bwtest::sourceDir() + QStringLiteral("/lang/") + name;
}

// 0x0400..0x04FF is the Unicode Cyrillic block. A hit proves that a text still has Russian
// letters.
bool hasCyrillic(const QString &s)
{
    for (const QChar c : s) {
        if (c.unicode() >= 0x0400 && c.unicode() <= 0x04FF)
            return true;
    }
    return false;
}

// A stand-in for one control's text.
struct FakeControl
{
    QString text;
    int sets = 0;
    // The getter and setter capture this, so the FakeControl must stay at one address while
    // registered. sets counts the setter calls.
    bw::TextAccess access()
    {
        return {[this] { return text; }, [this](const QString &t) {
                    text = t;
                    ++sets;
                }};
    }
};

} // namespace

class TestLanguage final : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString path(const QString &name) const { return m_dir.filePath(name); }

private Q_SLOTS:
    // The registry is a singleton. Entries left over from an earlier slot would point into
    // FakeControls that are already destroyed, so it is cleared before each slot.
    void init()
    {
        bw::resetAppState();
        bw::resetMessages();
        bw::applyBuiltinMessages();
        bw::LanguageRegistry::instance().clear();
    }

    void catalogueOrder()
    {
        const auto numbers = bw::catalogueNumbers();
        // 245 numbers from 1 to 530, strictly ascending. Any number between them that is missing
        // is a gap, as the lists below check in both directions.
        QCOMPARE(numbers.size(), size_t(245));
        QCOMPARE(int(numbers.size()), bw::kCatalogueSize);
        QCOMPARE(numbers.front(), 1);
        QCOMPARE(numbers.back(), 530);
        for (size_t i = 1; i < numbers.size(); ++i)
            QVERIFY2(numbers[i] > numbers[i - 1], qPrintable(QString::number(numbers[i])));
        // the gaps
        for (const int n : {0, 103, 105, 107, 114, 170, 179, 182, 199, 202, 299, 354, 359, 365, 369, 372, 499, 521, 529,
                            531})
            QVERIFY2(!bw::isCatalogueNumber(n), qPrintable(QString::number(n)));
        for (const int n : {95, 96, 97, 102, 106, 115, 169, 180, 181, 200, 201, 300, 353, 360, 364, 370, 371, 500, 520})
            QVERIFY2(bw::isCatalogueNumber(n), qPrintable(QString::number(n)));
        // Key spelling is kept per number: 96 is lower case "dlg96" while the others are upper
        // case, as in "DLG82". A gap gives an empty key.
        QCOMPARE(bw::catalogueKey(96), QStringLiteral("dlg96"));
        QCOMPARE(bw::catalogueKey(82), QStringLiteral("DLG82"));
        QCOMPARE(bw::catalogueKey(103), QString());
    }

    // catalogueNumber trims the key and ignores letter case. It accepts only plain decimal digits,
    // with no leading zero, sign or overflow, and only numbers that are in the catalogue; anything
    // else gives -1.
    void catalogueKeyParsing_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("number");
        QTest::addRow("upper") << "DLG82" << 82;
        QTest::addRow("lower") << "dlg96" << 96;
        QTest::addRow("upper 96") << "DLG96" << 96;
        QTest::addRow("mixed, blanks") << " Dlg1 " << 1;
        QTest::addRow("gap") << "DLG103" << -1;
        QTest::addRow("leading zero") << "DLG082" << -1;
        QTest::addRow("no number") << "DLG" << -1;
        QTest::addRow("prefix") << "XDLG1" << -1;
        QTest::addRow("suffix") << "DLG1a" << -1;
        QTest::addRow("sign") << "DLG+1" << -1;
        QTest::addRow("huge") << "DLG99999999999999999999" << -1;
    }

    void catalogueKeyParsing()
    {
        QFETCH(QString, key);
        QFETCH(int, number);
        QCOMPARE(bw::catalogueNumber(key), number);
    }

    void builtinTexts_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("text");
        // Blanks at either end are part of a built-in text. Numbers without a built-in text, such
        // as 60, 96 and 530, give an empty string.
        QTest::addRow("DLG1") << 1 << QStringLiteral("Закрыть окно");
        QTest::addRow("DLG14 trailing blank") << 14 << QStringLiteral("Отчет по поступившим заявкам в период: с ");
        QTest::addRow("DLG15 both blanks") << 15 << QStringLiteral(" по ");
        QTest::addRow("DLG43 trailing blank") << 43 << QStringLiteral("Новые заявки: ");
        QTest::addRow("DLG51 as DLG1") << 51 << QStringLiteral("Закрыть окно");
        QTest::addRow("DLG54") << 54 << QStringLiteral("В очереди");
        QTest::addRow("DLG59") << 59 << QStringLiteral("Еще не рассмотрена");
        QTest::addRow("DLG60 none") << 60 << QString();
        QTest::addRow("dlg96 none") << 96 << QString();
        QTest::addRow("DLG530 none") << 530 << QString();
    }

    void builtinTexts()
    {
        QFETCH(int, number);
        QFETCH(QString, text);
        QCOMPARE(bw::builtinText(number), text);
        // Lookup by number and lookup by key must agree with builtinText right after init.
        QCOMPARE(bw::msg(number), text);
        QCOMPARE(bw::msg(bw::catalogueKey(number)), text);
    }

    void catalogueAccess()
    {
        // Once reset, every message is empty until the built-ins are applied again.
        bw::resetMessages();
        QCOMPARE(bw::msg(1), QString());
        bw::applyBuiltinMessages();
        // Every number from 1 to 59 has a built-in text.
        for (int n = 1; n <= 59; ++n)
            QVERIFY2(!bw::msg(n).isEmpty(), qPrintable(QString::number(n)));
        QVERIFY(bw::setMessage(96, QStringLiteral("again?")));
        QCOMPARE(bw::msg("DLG96"), QStringLiteral("again?"));
        QCOMPARE(bw::msg("dlg96"), QStringLiteral("again?"));
        QCOMPARE(bw::msg(u"Dlg96"), QStringLiteral("again?"));
        // setMessage refuses gaps and names that are not catalogue keys, and the refused number
        // stays empty.
        QVERIFY(!bw::setMessage(103, QStringLiteral("x")));
        QVERIFY(!bw::setMessage(u"Messages", QStringLiteral("x")));
        QCOMPARE(bw::msg(103), QString());
        QCOMPARE(bw::msg("nonsense"), QString());
        // the built-ins do not wipe texts of a language already applied
        QVERIFY(bw::setMessage(60, QStringLiteral("Task list")));
        bw::applyBuiltinMessages();
        QCOMPARE(bw::msg(60), QStringLiteral("Task list"));
    }

    void windowTables()
    {
        // There are 20 sections with names unique in any letter case. Each one starts with a
        // Caption key that has the WindowCaption role and a design text.
        const auto sections = bw::windowSections();
        QCOMPARE(sections.size(), size_t(20));
        QSet<QString> names;
        int keyCount = 0;
        for (const bw::WindowSection &s : sections) {
            QVERIFY2(!names.contains(s.sectionName().toLower()), s.name);
            names.insert(s.sectionName().toLower());
            QVERIFY(!s.keys.empty());
            QCOMPARE(QLatin1StringView(s.keys.front().key), QLatin1StringView("Caption"));
            QCOMPARE(s.keys.front().role, bw::TextRole::WindowCaption);
            QVERIFY(!s.keys.front().design().isEmpty());
            QHash<QString, int> seen;
            for (const bw::WindowKey &k : s.keys) {
                ++keyCount;
                ++seen[k.keyName().toLower()];
                // A key has no control name exactly when it is a window caption.
                QCOMPARE(k.controlName().isEmpty(), k.role == bw::TextRole::WindowCaption);
                // only hints may lack a design text
                QVERIFY2(k.role == bw::TextRole::Hint || !k.design().isEmpty(), k.key);
            }
            // Duplicate keys inside a section are allowed only for ZInfo/hbut25 and CALTASKS/sb1,
            // where one key drives two controls.
            for (auto it = seen.cbegin(); it != seen.cend(); ++it) {
                if (it.value() > 1) {
                    const QString pair = s.sectionName() + u'/' + it.key();
                    QVERIFY2(pair == QStringLiteral("ZInfo/hbut25") || pair == QStringLiteral("CALTASKS/sb1"),
                             qPrintable(pair));
                }
            }
        }
        // 334 keys across all sections, the same count that applyShippedEnglish expects as
        // registered controls.
        QCOMPARE(keyCount, 334);
        QVERIFY(bw::findWindowSection(u"zinfo"));
        QVERIFY(!bw::findWindowSection(u"Messages"));
        const bw::WindowSection *settings = bw::findWindowSection(u"FormSettings");
        QVERIFY(settings);
        // The last FormSettings key is the hint of SpeedButton2, which has a design text even
        // though hints may lack one.
        const bw::WindowKey &hint = settings->keys.back();
        QCOMPARE(QLatin1StringView(hint.key), QLatin1StringView("Hint"));
        QCOMPARE(QLatin1StringView(hint.control), QLatin1StringView("SpeedButton2"));
        QCOMPARE(hint.role, bw::TextRole::Hint);
        QCOMPARE(hint.design(), QStringLiteral("Параметры e-mail"));
    }

    void catalogueTargetTable()
    {
        // A target ties a list receiver to a range of catalogue numbers. The status list holds
        // five built-in texts in this order.
        const bw::CatalogueTargetInfo &status = bw::catalogueTarget(bw::CatalogueTarget::RequestStatusList);
        QCOMPARE(status.texts(), (QStringList{QStringLiteral("В очереди"), QStringLiteral("Принята к рассмотрению"),
                                              QStringLiteral("Успешно решено"), QStringLiteral("Заявка отклонена"),
                                              QStringLiteral("Другой статус")}));
        QCOMPARE(bw::catalogueTarget(bw::CatalogueTarget::TaskPeriodList).texts().size(), 13);
        // Every target names an existing window section and covers only catalogue numbers from
        // firstKey to lastKey.
        for (const bw::CatalogueTargetInfo &t : bw::catalogueTargets()) {
            QVERIFY(bw::findWindowSection(QLatin1StringView(t.section)));
            for (int n = t.firstKey; n <= t.lastKey; ++n)
                QVERIFY(bw::isCatalogueNumber(n));
        }
    }

    // A file holding only DLG43 changes that message and nothing else: no window text, no other entry.
    void onlyOneMessage()
    {
        // Both controls register under MainWindow, but the file has no such section, so their
        // texts must stay as they are.
        FakeControl caption{QStringLiteral("Задачи")};
        FakeControl button{QStringLiteral("Справочники")};
        auto &reg = bw::LanguageRegistry::instance();
        reg.add(this, QStringLiteral("MainWindow"), QStringLiteral("Caption"), caption.access());
        reg.add(this, QStringLiteral("MainWindow"), QStringLiteral("Button1"), button.access());
        // 300 is set beforehand to prove that the apply keeps texts left by an earlier language.
        bw::setMessage(300, QStringLiteral("from an earlier language"));
        const QHash<int, QString> before = snapshotCatalogue();

        writeLanguageFile(path("only43.ini"), {QStringLiteral("[Messages]"), QStringLiteral("DLG43=New requests: ")});
        bw::applyLanguage(path("only43.ini"));

        QCOMPARE(bw::msg(43), QStringLiteral("New requests: "));
        const QHash<int, QString> after = snapshotCatalogue();
        for (auto it = before.cbegin(); it != before.cend(); ++it) {
            if (it.key() != 43)
                QVERIFY2(after.value(it.key()) == it.value(), qPrintable(bw::catalogueKey(it.key())));
        }
        QCOMPARE(caption.text, QStringLiteral("Задачи"));
        QCOMPARE(button.text, QStringLiteral("Справочники"));
        // The file has no Lang entry, so the reported name is Русский.
        QCOMPARE(bw::currentLanguageName(), QStringLiteral("Русский"));
    }

    // After a switch, keys missing from the second file keep the first file's texts.
    void missingKeyKeepsCurrentText()
    {
        FakeControl button{QStringLiteral("Справочники")};
        FakeControl other{QStringLiteral("Информация по заявкам")};
        auto &reg = bw::LanguageRegistry::instance();
        reg.add(this, QStringLiteral("MainWindow"), QStringLiteral("Button1"), button.access());
        reg.add(this, QStringLiteral("MainWindow"), QStringLiteral("Button2"), other.access());

        writeLanguageFile(path("first.ini"), {QStringLiteral("[Lang]"), QStringLiteral("Lang=First"),
                                              QStringLiteral("[MainWindow]"), QStringLiteral("Button1=Directories"),
                                              QStringLiteral("[Messages]"), QStringLiteral("DLG60=Task list")});
        writeLanguageFile(path("second.ini"), {QStringLiteral("[MainWindow]"), QStringLiteral("Button2=Anfragen"),
                                               QStringLiteral("[Messages]"), QStringLiteral("DLG61=Anfragen")});
        bw::applyLanguage(path("first.ini"));
        QCOMPARE(button.text, QStringLiteral("Directories"));
        QCOMPARE(bw::currentLanguageName(), QStringLiteral("First"));
        // second.ini has neither Button1 nor DLG60, so those keep the first file's texts. It has
        // no Lang name, so the name returns to Русский.
        bw::applyLanguage(path("second.ini"));
        QCOMPARE(button.text, QStringLiteral("Directories"));
        QCOMPARE(other.text, QStringLiteral("Anfragen"));
        QCOMPARE(bw::msg(60), QStringLiteral("Task list"));
        QCOMPARE(bw::msg(61), QStringLiteral("Anfragen"));
        QCOMPARE(bw::currentLanguageName(), QStringLiteral("Русский"));

        // an empty value is a value: it empties the text
        writeLanguageFile(path("empty.ini"), {QStringLiteral("[mainwindow]"), QStringLiteral("BUTTON1=")});
        bw::applyLanguage(path("empty.ini"));
        QCOMPARE(button.text, QString());
    }

    void missingFile_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addRow("no such file") << QStringLiteral("nonexistent.ini");
        QTest::addRow("empty name") << QString();
    }

    void missingFile()
    {
        QFETCH(QString, file);
        FakeControl button{QStringLiteral("Справочники")};
        QStringList tray;
        auto &reg = bw::LanguageRegistry::instance();
        reg.add(this, QStringLiteral("MainWindow"), QStringLiteral("Button1"), button.access());
        reg.addTarget(this, bw::CatalogueTarget::TrayTaskListItem, [&](const QStringList &t) { tray = t; });
        const QHash<int, QString> before = snapshotCatalogue();

        // applyLanguage with no argument builds the path from ProgramDir and LanguageFile. Here
        // that path either does not exist or has no file name.
        bw::appState().ProgramDir = m_dir.path();
        bw::appState().LanguageFile = file;
        bw::applyLanguage();

        QCOMPARE(snapshotCatalogue(), before);
        QCOMPARE(button.text, QStringLiteral("Справочники"));
        // sets is 1: even without a file, the control's setter is called once, with its current
        // text.
        QCOMPARE(button.sets, 1);
        // The tray target still receives a list with a single empty string.
        QCOMPARE(tray, QStringList{QString()}); // without a language the tray items stay empty
        QCOMPARE(bw::currentLanguageName(), QStringLiteral("Русский"));
    }

    // The status list is emptied and refilled from DLG54..DLG58 at every apply, even without those keys.
    void statusListRefilled()
    {
        // Starting from "stale" shows that the list is replaced, not added to.
        QStringList status{QStringLiteral("stale")};
        QStringList period;
        int fills = 0;
        auto &reg = bw::LanguageRegistry::instance();
        reg.addTarget(this, bw::CatalogueTarget::RequestStatusList, [&](const QStringList &t) {
            status = t;
            ++fills;
        });
        reg.addTarget(this, bw::CatalogueTarget::TaskPeriodList, [&](const QStringList &t) { period = t; });

        writeLanguageFile(path("none.ini"), {QStringLiteral("[Messages]"), QStringLiteral("DLG147=whole period"),
                                             QStringLiteral("DLG159=December")});
        bw::applyLanguage(path("none.ini"));
        QCOMPARE(fills, 1);
        // The file has none of DLG54..DLG58, so the status list takes the built-in texts. The
        // period target takes DLG147 and DLG159 as its first and last of 13 entries.
        QCOMPARE(status, bw::catalogueTarget(bw::CatalogueTarget::RequestStatusList).texts());
        QCOMPARE(status.size(), 5);
        QCOMPARE(status.first(), QStringLiteral("В очереди"));
        QCOMPARE(period.size(), 13);
        QCOMPARE(period.first(), QStringLiteral("whole period"));
        QCOMPARE(period.last(), QStringLiteral("December"));

        writeLanguageFile(path("some.ini"), {QStringLiteral("[Messages]"), QStringLiteral("DLG55=Accepted"),
                                             QStringLiteral("DLG58=Other")});
        // Only DLG55 and DLG58 change; the other three status entries keep their built-in texts.
        bw::applyLanguage(path("some.ini"));
        QCOMPARE(fills, 2);
        QCOMPARE(status, (QStringList{QStringLiteral("В очереди"), QStringLiteral("Accepted"),
                                      QStringLiteral("Успешно решено"), QStringLiteral("Заявка отклонена"),
                                      QStringLiteral("Other")}));
    }

    // One key listed for two controls sets both, each falling back to its own text.
    void sharedKeySetsBothControls()
    {
        std::map<QString, FakeControl> controls; // nodes stay put: the accessors point into them
        // addSection asks the factory for an accessor for every CALTASKS key and returns how many
        // it registered, 11 here. Keys without a control name share the "window" entry.
        const int added = bw::LanguageRegistry::instance().addSection(
            this, QStringLiteral("CALTASKS"), [&](const bw::WindowKey &k) -> std::optional<bw::TextAccess> {
                FakeControl &c = controls[k.controlName().isEmpty() ? QStringLiteral("window") : k.controlName()];
                c.text = k.design();
                return c.access();
            });
        QCOMPARE(added, 11);
        writeLanguageFile(path("cal.ini"), {QStringLiteral("[CALTASKS]"), QStringLiteral("SB1=View")});
        bw::applyLanguage(path("cal.ini"));
        // SB1 is listed twice in CALTASKS, once for each speed button, so one line sets both.
        // TabSheet2 is missing from the file and keeps the design text the factory gave it.
        QCOMPARE(controls.at(QStringLiteral("SpeedButton17")).text, QStringLiteral("View"));
        QCOMPARE(controls.at(QStringLiteral("SpeedButton6")).text, QStringLiteral("View"));
        QCOMPARE(controls.at(QStringLiteral("TabSheet2")).text, QStringLiteral("Заявки дня"));
    }

    void dlg96AnyCase_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addRow("as shipped") << QStringLiteral("dlg96=Fetch again?");
        QTest::addRow("upper") << QStringLiteral("DLG96=Fetch again?");
        QTest::addRow("mixed") << QStringLiteral("Dlg96=Fetch again?");
        // The header in this test is "[MESSAGES]", so the section name also matches in any letter
        // case.
        QTest::addRow("blanks round the key") << QStringLiteral("  dLG96 =Fetch again?");
    }

    void dlg96AnyCase()
    {
        QFETCH(QString, line);
        writeLanguageFile(path("96.ini"), {QStringLiteral("[MESSAGES]"), line});
        bw::applyLanguage(path("96.ini"));
        QCOMPARE(bw::msg(96), QStringLiteral("Fetch again?"));
        QCOMPARE(bw::msg("DLG96"), QStringLiteral("Fetch again?"));
        QCOMPARE(bw::msg("dlg96"), QStringLiteral("Fetch again?"));
    }

    // Texts are concatenated by their users, so the blanks at either end survive.
    void valuesKeepBlanks()
    {
        writeLanguageFile(path("blanks.ini"), {QStringLiteral("[Messages]"), QStringLiteral("DLG15= to "),
                                               QStringLiteral("DLG14=Requests from "), QStringLiteral("DLG60= =x= ")});
        bw::applyLanguage(path("blanks.ini"));
        QCOMPARE(bw::msg(15), QStringLiteral(" to "));
        QCOMPARE(bw::msg(14), QStringLiteral("Requests from "));
        QCOMPARE(bw::msg(60), QStringLiteral(" =x= "));
    }

    // Texts go out in table order whatever order the windows registered in; removed owners are left alone.
    void registryOrderAndRemoval()
    {
        QStringList applied;
        auto &reg = bw::LanguageRegistry::instance();
        const auto rec = [&](const QString &tag) {
            return bw::TextAccess{[] { return QString(); }, [&applied, tag](const QString &) { applied << tag; }};
        };
        int other = 0;
        // Registration order is Message, Custom, ZInfo, the other owner, then MainWindow in lower
        // case.
        reg.add(this, QStringLiteral("Message"), QStringLiteral("But"), rec(QStringLiteral("Message/But")));
        reg.add(this, QStringLiteral("Custom"), QStringLiteral("Key"), rec(QStringLiteral("Custom/Key")));
        reg.add(this, QStringLiteral("ZInfo"), QStringLiteral("Caption"), rec(QStringLiteral("ZInfo/Caption")));
        reg.add(&other, QStringLiteral("MainWindow"), QStringLiteral("Button4"), rec(QStringLiteral("gone")));
        reg.add(this, QStringLiteral("mainwindow"), QStringLiteral("button1"), rec(QStringLiteral("MainWindow/Button1")));
        reg.addTarget(&other, bw::CatalogueTarget::TrayExitItem, [&](const QStringList &) { applied << "gone"; });
        // remove drops every entry and target owned by &other, leaving four entries and no
        // targets.
        reg.remove(&other);
        QCOMPARE(reg.entryCount(), 4);
        QCOMPARE(reg.targetCount(), 0);

        // nothing.ini does not exist, yet every setter still runs. The order follows the tables
        // (MainWindow, ZInfo, Message), with Custom last, not the order of registration.
        bw::applyLanguage(path("nothing.ini"));
        QCOMPARE(applied, (QStringList{QStringLiteral("MainWindow/Button1"), QStringLiteral("ZInfo/Caption"),
                                       QStringLiteral("Message/But"), QStringLiteral("Custom/Key")}));
    }

    void languageNames()
    {
        QTemporaryDir program;
        QVERIFY(QDir(program.path()).mkdir(QStringLiteral("lang")));
        const QString lang = program.filePath(QStringLiteral("lang/"));
        writeLanguageFile(lang + "b.ini", {QStringLiteral("[Lang]"), QStringLiteral("Lang=Беларуская")});
        // Both the section and the key are spelt differently from "[Lang]"/"Lang", and both still
        // match.
        writeLanguageFile(lang + "a.ini", {QStringLiteral("[lang]"), QStringLiteral("LANG=Alpha")});
        // An empty name, a Lang key under another section and a .txt file are all left out, so
        // only a.ini and b.ini are listed, sorted by file name.
        writeLanguageFile(lang + "c.ini", {QStringLiteral("[Lang]"), QStringLiteral("Lang=")});
        writeLanguageFile(lang + "d.ini", {QStringLiteral("[Messages]"), QStringLiteral("Lang=Nope")});
        writeLanguageFile(lang + "e.txt", {QStringLiteral("[Lang]"), QStringLiteral("Lang=Text")});

        QCOMPARE(bw::languageName(lang + "b.ini"), QStringLiteral("Беларуская"));
        QCOMPARE(bw::languageName(lang + "c.ini"), QString());
        QCOMPARE(bw::languageName(lang + "d.ini"), QString());
        QCOMPARE(bw::languageName(lang + "missing.ini"), QString());
        const auto found = bw::availableLanguages(program.path());
        QCOMPARE(found.size(), 2);
        QCOMPARE(found.at(0), std::make_pair(QStringLiteral("a.ini"), QStringLiteral("Alpha")));
        QCOMPARE(found.at(1), std::make_pair(QStringLiteral("b.ini"), QStringLiteral("Беларуская")));
        // languageFilePath joins ProgramDir, lang/ and the name; an empty name gives an empty
        // path.
        QCOMPARE(bw::languageFilePath(program.path(), QStringLiteral("a.ini")), lang + "a.ini");
        QCOMPARE(bw::languageFilePath(program.path(), QString()), QString());
    }

    void reportEngineFileName_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("xml");
        // The last three characters are replaced by "xml": "english.ini" gives "english.xml", and
        // "ab", being shorter, gives just "xml".
        QTest::addRow("english") << "english.ini" << "english.xml";
        QTest::addRow("upper case") << "RUSSIAN.INI" << "RUSSIAN.xml";
        QTest::addRow("short") << "ab" << "xml";
    }

    void reportEngineFileName()
    {
        QFETCH(QString, language);
        QFETCH(QString, xml);
        QCOMPARE(bw::reportEngineFile(language), xml);
    }

    void qtFileFilters_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("qt");
        // Pipe-separated name|patterns pairs become "name (patterns)" joined by ";;", with ';'
        // between patterns turned into blanks. A bare name gets "(*)".
        QTest::addRow("two") << "All files|*.*|Image files|*.jpg;*.bmp;*.gif"
                             << "All files (*.*);;Image files (*.jpg *.bmp *.gif)";
        QTest::addRow("one") << "TOVEX report files|*.tovex" << "TOVEX report files (*.tovex)";
        QTest::addRow("name only") << "Anything" << "Anything (*)";
        QTest::addRow("empty") << "" << "";
    }

    void qtFileFilters()
    {
        QFETCH(QString, filter);
        QFETCH(QString, qt);
        QCOMPARE(bw::toQtFileFilter(filter), qt);
    }

    // Both shipped languages are complete: every window key, every catalogue key, nothing unknown.
    void shippedFiles_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("name");
        QTest::addRow("russian") << "russian.ini" << QStringLiteral("Русский");
        QTest::addRow("english") << "english.ini" << QStringLiteral("English");
    }

    void shippedFiles()
    {
        QFETCH(QString, file);
        QFETCH(QString, name);
        const bool english = file == QLatin1StringView("english.ini");
        QFile raw(shippedFile(file));
        QVERIFY(raw.open(QIODevice::ReadOnly));
        const QByteArray bytes = raw.readAll();
        QVERIFY(!bytes.isEmpty());
        // Every LF belongs to a CR LF and so does every CR, so the file uses only CR LF endings.
        QCOMPARE(bytes.count('\n'), bytes.count("\r\n"));
        QCOMPARE(bytes.count('\r'), bytes.count("\r\n"));
        QStringEncoder encode("windows-1251");
        // The Lang line is looked for in the raw bytes, so it must be encoded the same way the
        // file is.
        QVERIFY(bytes.contains(QByteArray(encode(QStringLiteral("Lang=") + name)) + "\r\n"));
        if (english)
            QVERIFY(std::all_of(bytes.cbegin(), bytes.cend(), [](char c) { return uchar(c) < 0x80; }));

        const bw::IniFile ini(shippedFile(file));
        QVERIFY(ini.exists());
        QCOMPARE(bw::languageName(shippedFile(file)), name);

        // Besides the window sections, only Lang, Messages and Console may appear in a shipped
        // file.
        QSet<QString> knownSections{QStringLiteral("lang"), QStringLiteral("messages"), QStringLiteral("console")};
        for (const QString &name : bw::consoleTextNames()) {
            const QString value = ini.readString(QStringLiteral("Console"), name);
            QVERIFY2(!value.trimmed().isEmpty(), qPrintable(QStringLiteral("Console/") + name));
            if (english)
                QVERIFY2(!hasCyrillic(value), qPrintable(QStringLiteral("Console/") + name));
        }
        for (const bw::WindowSection &s : bw::windowSections()) {
            knownSections.insert(s.sectionName().toLower());
            QVERIFY2(ini.hasSection(s.sectionName()), s.name);
            QSet<QString> tableKeys;
            for (const bw::WindowKey &k : s.keys) {
                tableKeys.insert(k.keyName().toLower());
                const QString where = s.sectionName() + u'/' + k.keyName();
                QVERIFY2(ini.hasKey(s.sectionName(), k.keyName()), qPrintable(where));
                const QString value = ini.readString(s.sectionName(), k.keyName());
                QVERIFY2(!value.trimmed().isEmpty(), qPrintable(where));
                // In the Russian file, every key that has a design text must hold exactly that
                // text.
                if (!english && !k.design().isEmpty())
                    QVERIFY2(value == k.design(), qPrintable(where));
                if (english)
                    QVERIFY2(!hasCyrillic(value), qPrintable(where));
            }
            QStringList fileKeys = ini.keys(s.sectionName());
            for (const QString &k : fileKeys)
                QVERIFY2(tableKeys.contains(k.toLower()), qPrintable(s.sectionName() + u'/' + k));
            // tableKeys is a set, so a key listed for two controls counts once. Equal sizes, with
            // every file key known, mean the file holds each key once.
            QCOMPARE(fileKeys.size(), tableKeys.size()); // each key once
        }
        for (const QString &sec : ini.sections())
            QVERIFY2(knownSections.contains(sec.toLower()), qPrintable(sec));

        const QStringList messageKeys = ini.keys(QStringLiteral("Messages"));
        QCOMPARE(messageKeys.size(), bw::kCatalogueSize);
        int i = 0;
        for (const int n : bw::catalogueNumbers()) {
            const QString key = bw::catalogueKey(n);
            // Messages keys appear in catalogue order, spelt exactly as catalogueKey gives them.
            QCOMPARE(messageKeys.at(i++), key); // catalogue order, dlg96 in lower case
            const QString value = ini.readString(QStringLiteral("Messages"), key);
            QVERIFY2(!value.trimmed().isEmpty(), qPrintable(key));
            if (english)
                QVERIFY2(!hasCyrillic(value), qPrintable(key));
            const QString builtin = bw::builtinText(n);
            if (builtin.isEmpty())
                continue;
            if (!english)
                QVERIFY2(value == builtin, qPrintable(key));
            // concatenated texts keep their blanks in every language
            QVERIFY2(value.startsWith(u' ') == builtin.startsWith(u' '), qPrintable(key));
            QVERIFY2(value.endsWith(u' ') == builtin.endsWith(u' '), qPrintable(key));
        }
    }

    // The start-up path: ProgramDir/lang/LanguageFile, applied to live texts and the tray targets.
    void applyShippedEnglish()
    {
        std::map<QString, FakeControl> controls; // nodes stay put: the accessors point into them
        auto &reg = bw::LanguageRegistry::instance();
        for (const bw::WindowSection &s : bw::windowSections()) {
            // The map key joins section, control and key name, so a key shared by two controls
            // still gets two FakeControls, 334 in all.
            reg.addSection(this, s.sectionName(), [&](const bw::WindowKey &k) -> std::optional<bw::TextAccess> {
                FakeControl &c = controls[s.sectionName() + u'/' + k.controlName() + u'/' + k.keyName()];
                c.text = k.design();
                return c.access();
            });
        }
        QStringList tray, status;
        reg.addTarget(this, bw::CatalogueTarget::TrayTaskListItem, [&](const QStringList &t) { tray = t; });
        reg.addTarget(this, bw::CatalogueTarget::RequestStatusList, [&](const QStringList &t) { status = t; });

        // With ProgramDir at the source tree, lang/english.ini resolves to the shipped file.
        bw::appState().ProgramDir = bwtest::sourceDir();
        bw::appState().LanguageFile = QStringLiteral("english.ini");
        bw::applyLanguage();

        QCOMPARE(bw::currentLanguageName(), QStringLiteral("English"));
        QCOMPARE(controls.size(), size_t(334));
        for (const auto &[name, control] : controls)
            QVERIFY2(!hasCyrillic(control.text) && !control.text.isEmpty(), qPrintable(name));
        QCOMPARE(controls.at(QStringLiteral("MainWindow/SpeedButton1/Button1")).text, QStringLiteral("Directories"));
        QCOMPARE(tray, QStringList{QStringLiteral("Task list")});
        QCOMPARE(status.size(), 5);
        QCOMPARE(status.at(0), QStringLiteral("Queued"));
        QCOMPARE(bw::msg(43), QStringLiteral("New requests: "));
        // Qt's own dialogs speak the file's language too.
        const auto qtText = [] { return QCoreApplication::translate("QFileDialog", "Look in:"); };
        QCOMPARE(qtText(), QStringLiteral("Look in:"));
        for (const int n : bw::catalogueNumbers())
            QVERIFY2(!bw::msg(n).isEmpty() && !hasCyrillic(bw::msg(n)), qPrintable(bw::catalogueKey(n)));

        // back to Russian: every text returns to the design
        bw::appState().LanguageFile = QStringLiteral("russian.ini");
        bw::applyLanguage();
        QCOMPARE(bw::currentLanguageName(), QStringLiteral("Русский"));
        QCOMPARE(controls.at(QStringLiteral("MainWindow/SpeedButton1/Button1")).text, QStringLiteral("Справочники"));
        // After russian.ini, every message up to kLastBuiltinMessage equals its built-in text
        // again.
        for (int n = 1; n <= bw::kLastBuiltinMessage; ++n)
            QCOMPARE(bw::msg(n), bw::builtinText(n));
        QCOMPARE(tray, QStringList{QStringLiteral("Список задач")});
        QVERIFY2(hasCyrillic(qtText()), qPrintable(qtText()));
    }
};

QTEST_GUILESS_MAIN(TestLanguage)
#include "tst_language.moc"
