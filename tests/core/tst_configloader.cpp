/*
 * Drives the configuration loader against ini files in a fresh temporary folder and then inspects
 * the global settings, mail settings and application state it fills. Each test starts from reset
 * globals and a new folder made in init(), writes first.ini, settings.ini or mail.ini as raw CRLF
 * bytes, then calls loadConfiguration and checks the result's problems, window placement and
 * intervals. The cases cover defaults, how the database location is derived, range clamping with
 * write-back, the choice of ED4 from this computer's addresses, first-run handling through hooks,
 * and save/load round trips that pin the key order and value format the writers use.
 */
#include "base/AppState.h"
#include "settings/ConfigLoader.h"
#include "settings/HostAddresses.h"
#include "base/IniFile.h"
#include "settings/Settings.h"
#include "settings/SettingsWriter.h"

#include <QFile>
#include <QHostAddress>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

const QStringList kAddresses{QStringLiteral("127.1.1.5"), QStringLiteral("127.2.0.7"), QStringLiteral("127.0.0.1")};

// A file that cannot be opened reads as an empty array, so a missing file and an empty one compare
// the same.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Keys of the file in file order.
QStringList keysOf(const QString &path)
{
    return bw::IniFile(path).keys(QStringLiteral("Settings"));
}

} // namespace

// Every slot sees freshly reset globals and its own folder, so nothing a load or save leaves
// behind reaches the next test.
class TestConfigLoader final : public QObject
{
    Q_OBJECT

private:
    // Held by pointer so init() can replace the folder before every test; replacing it deletes the
    // previous folder and its files.
    std::unique_ptr<QTemporaryDir> m_dir;

    QString dir() const { return m_dir->path(); }
    QString path(const QString &name) const { return m_dir->filePath(name); }

    // Creates or truncates the file and writes exactly these bytes; a failed open or a short write
    // fails the current test.
    void put(const QString &name, const QByteArray &bytes)
    {
        QFile f(path(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(bytes), bytes.size());
    }

    // A normal start with the given settings.ini lines.
    bw::ConfigLoadResult loadWith(const QByteArray &settingsLines, const QStringList &addresses = kAddresses)
    {
        // A first.ini of 0 makes the load take the normal path that reads settings.ini.
        put(QStringLiteral("first.ini"), "0\r\n");
        // Callers pass complete CRLF-terminated key lines; the section header is added here.
        put(QStringLiteral("settings.ini"), "[Settings]\r\n" + settingsLines);
        return bw::loadConfiguration(dir(), addresses);
    }

private Q_SLOTS:
    // The loader writes into global state, so it is cleared before each test rather than carrying
    // values from the previous one.
    void init()
    {
        bw::resetSettings();
        bw::resetAppState();
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }

    void defaultsWithoutFiles()
    {
        put(QStringLiteral("first.ini"), "0");
        // The folder is given with a trailing slash, and ProgramDir is then expected without it,
        // so the loader must drop the separator.
        const bw::ConfigLoadResult r = bw::loadConfiguration(dir() + u'/', kAddresses);
        QVERIFY(r.problems.isEmpty());
        QVERIFY(!r.firstRun);
        QCOMPARE(bw::appState().ProgramDir, dir());
        QCOMPARE(bw::appState().DatabaseLocation, QStringLiteral(":C:\\Brindlewick\\server"));
        const bw::Settings &s = bw::settings();
        // With no settings.ini the defaults are a fixed mix of flags on and off, checked here in
        // one expression.
        QVERIFY(s.RB1 && !s.RB2 && s.CB3 && s.CB6 && !s.CB9 && s.CHB3 && s.CBB1 && !s.CBB10);
        QCOMPARE(s.ED4List, kAddresses);
        QCOMPARE(bw::mailSettings().ED2, QStringLiteral("25"));
        QCOMPARE(bw::mailSettings().ED5, QStringLiteral("Уведомление от TOVEX"));
        // The watch interval is INT2 seconds times 1000, so the default INT2 of 60 gives 60000 ms.
        QCOMPARE(r.blinkIntervalMs, 1000);
        QCOMPARE(r.watchIntervalMs, 60000);
        // The intervals are written back, so settings.ini exists after the first normal start.
        QCOMPARE(readAll(path(QStringLiteral("settings.ini"))), QByteArray("[Settings]\r\nINT=1000\r\nINT2=60\r\n"));
    }

    // The database location is ED1, a colon and ED2 (ED2 defaulting to the fixed server path);
    // when ED1 is absent it takes the value of ED3; when RB2 is set the location is the program
    // folder instead.
    void serverAddress_data()
    {
        QTest::addColumn<QByteArray>("lines");
        QTest::addColumn<QString>("ed1");
        QTest::addColumn<QString>("location");   // "<dir>" stands for the program folder

        QTest::addRow("only ED3") << QByteArray("ED3=127.0.0.5\r\n") << "127.0.0.5"
                                  << "127.0.0.5:C:\\Brindlewick\\server";
        QTest::addRow("stored ED1 wins") << QByteArray("ED1=127.0.0.9\r\nED3=127.0.0.5\r\n") << "127.0.0.9"
                                         << "127.0.0.9:C:\\Brindlewick\\server";
        QTest::addRow("own path") << QByteArray("ED1=srv\r\nED2=/var/db\r\n") << "srv" << "srv:/var/db";
        // With RB2 on, ED1 is still loaded but no longer used for the location.
        QTest::addRow("server on this computer") << QByteArray("RB1=0\r\nRB2=-1\r\nED1=srv\r\n") << "srv" << "<dir>";
        // RB1 and RB2 are exclusive once loaded; the key read later, RB2, clears RB1, so the
        // program folder is used.
        QTest::addRow("both radio buttons set: the later wins")
            << QByteArray("RB1=-1\r\nRB2=-1\r\nED1=srv\r\n") << "srv" << "<dir>";
    }

    void serverAddress()
    {
        QFETCH(QByteArray, lines);
        QFETCH(QString, ed1);
        QFETCH(QString, location);
        const bw::ConfigLoadResult r = loadWith(lines);
        QVERIFY(r.problems.isEmpty());
        QCOMPARE(bw::settings().ED1, ed1);
        // The row cannot know the temporary folder, so its placeholder is replaced with the real
        // path before comparing.
        QCOMPARE(bw::appState().DatabaseLocation, location.replace(QStringLiteral("<dir>"), dir()));
    }

    // INT is clamped to 0..5000 and INT2 to 20..120; a value that is not a number is reported as a
    // problem and replaced by the default instead.
    void intervalsClampedAndWrittenBack_data()
    {
        QTest::addColumn<QByteArray>("lines");
        QTest::addColumn<int>("interval");
        QTest::addColumn<int>("interval2");
        QTest::addColumn<bool>("problem");

        // 9000 is cut to 5000 and 5 is raised to 20; the clamped values, not the file's, are what
        // get written back.
        QTest::addRow("above range") << QByteArray("INT=9000\r\nINT2=5\r\n") << 5000 << 20 << false;
        QTest::addRow("below range") << QByteArray("INT=-3\r\nINT2=500\r\n") << 0 << 120 << false;
        QTest::addRow("in range") << QByteArray("INT=300\r\nINT2=30\r\n") << 300 << 30 << false;
        // Only INT is bad here, so INT falls back to 1000 while INT2 keeps its valid 30.
        QTest::addRow("not a number") << QByteArray("INT=fast\r\nINT2=30\r\n") << 1000 << 30 << true;
    }

    void intervalsClampedAndWrittenBack()
    {
        QFETCH(QByteArray, lines);
        QFETCH(int, interval);
        QFETCH(int, interval2);
        QFETCH(bool, problem);
        // CB1 is added to every case to show that writing the intervals back keeps the file's
        // other keys.
        const bw::ConfigLoadResult r = loadWith("CB1=-1\r\n" + lines);
        QCOMPARE(!r.problems.isEmpty(), problem);
        QCOMPARE(bw::settings().INT, interval);
        QCOMPARE(bw::settings().INT2, interval2);
        QCOMPARE(r.blinkIntervalMs, interval);
        // For example INT2=30 gives a watch interval of 30000 ms.
        QCOMPARE(r.watchIntervalMs, interval2 * 1000);
        const bw::IniFile file(path(QStringLiteral("settings.ini")));
        QCOMPARE(file.readString(QStringLiteral("Settings"), QStringLiteral("INT")), QString::number(interval));
        QCOMPARE(file.readString(QStringLiteral("Settings"), QStringLiteral("INT2")), QString::number(interval2));
        QCOMPARE(file.readString(QStringLiteral("Settings"), QStringLiteral("CB1")), QStringLiteral("-1"));
    }

    void dynamicAddress_data()
    {
        QTest::addColumn<QByteArray>("lines");
        QTest::addColumn<QStringList>("addresses");
        QTest::addColumn<QString>("ed4");

        const QByteArray stored("ED4=127.4.3.2\r\nCB9=-1\r\n");
        QTest::addRow("not localhost: the last one") << QByteArray(stored + "CHB3=-1\r\n") << kAddresses << "127.2.0.7";
        QTest::addRow("mask matches") << QByteArray(stored + "CHB4=-1\r\nEDD=127.1\r\n") << kAddresses
                                      << "127.1.1.5";
        QTest::addRow("mask matches nothing") << QByteArray(stored + "CHB4=-1\r\nEDD=127.3\r\n") << kAddresses
                                              << "127.2.0.7";
        QTest::addRow("empty mask matches nothing") << QByteArray(stored + "CHB4=-1\r\nEDD=\r\n") << kAddresses
                                                    << "127.2.0.7";
        // Both 127.10 addresses match, and the later of them wins.
        QTest::addRow("mask: the last match") << QByteArray(stored + "CHB4=-1\r\nEDD=127.10.\r\n")
                                              << QStringList{"127.10.1.1", "127.10.2.2", "127.0.0.1"} << "127.10.2.2";
        // Host does not match myhost because case counts, so the fallback picks myhost as the last
        // address that is not loopback.
        QTest::addRow("mask is case-sensitive") << QByteArray(stored + "CHB4=-1\r\nEDD=Host\r\n")
                                                << QStringList{"myhost", "localhost"} << "myhost";
        QTest::addRow("only loopback: file value kept") << QByteArray(stored + "CHB3=-1\r\n")
                                                        << QStringList{"127.0.0.1", "localhost"} << "127.4.3.2";
        QTest::addRow("no addresses: file value kept") << QByteArray(stored) << QStringList() << "127.4.3.2";
        QTest::addRow("neither rule: file value kept") << QByteArray(stored + "CHB3=0\r\nCHB4=0\r\n") << kAddresses
                                                       << "127.4.3.2";
        QTest::addRow("not dynamic") << QByteArray("ED4=127.4.3.2\r\nCB9=0\r\n") << kAddresses << "127.4.3.2";
    }

    void dynamicAddress()
    {
        QFETCH(QByteArray, lines);
        QFETCH(QStringList, addresses);
        QFETCH(QString, ed4);
        loadWith(lines, addresses);
        QCOMPARE(bw::settings().ED4, ed4);
        // The address list is stored unchanged whether or not it was used for ED4.
        QCOMPARE(bw::settings().ED4List, addresses);
    }

    // first.ini holding -1 on its first line starts a first run, and the later lines are ignored.
    // On that path settings.ini is not read, the language stays english.ini, the location is the
    // program folder, and because the settings hook returns true, FirstRun is cleared and
    // first.ini is rewritten to 0.
    void firstRun()
    {
        put(QStringLiteral("first.ini"), "-1\r\nignored\r\n");
        put(QStringLiteral("settings.ini"), "[Settings]\r\nCB1=-1\r\nCOM=russian.ini\r\n");
        put(QStringLiteral("mail.ini"), "[Settings]\r\nED1=smtp.local\r\n");

        QStringList calls;
        bw::ConfigHooks hooks;
        hooks.firstRunPrepare = [&] {
            // Records the language and the mail server as seen at this moment; an empty server
            // shows that mail.ini has not been read yet.
            calls << QStringLiteral("prepare:") + bw::appState().LanguageFile + u':' + bw::mailSettings().ED1;
        };
        hooks.firstRunSettings = [&] {
            calls << QStringLiteral("settings:") + bw::mailSettings().ED1;
            return true;
        };
        // Absent from the expected calls, so the first-run path never calls applyLanguage.
        hooks.applyLanguage = [&] { calls << QStringLiteral("language"); };

        const bw::ConfigLoadResult r = bw::loadConfiguration(dir(), kAddresses, hooks);
        QVERIFY(r.problems.isEmpty());
        QVERIFY(r.firstRun);
        // Language before mail.ini, settings window after it; settings.ini is not read on the first run.
        QCOMPARE(calls, QStringList({"prepare:english.ini:", "settings:smtp.local"}));
        // settings.ini sets CB1, but it stays off because the file is skipped on a first run.
        QVERIFY(!bw::settings().CB1);
        QCOMPARE(bw::appState().LanguageFile, QStringLiteral("english.ini"));
        QCOMPARE(bw::appState().DatabaseLocation, dir());
        QVERIFY(!bw::appState().FirstRun);
        QCOMPARE(readAll(path(QStringLiteral("first.ini"))), QByteArray("0\r\n"));
    }

    // Without hooks the loader only reports the first run: FirstRun stays set and first.ini stays
    // untouched until the caller calls rewriteFirstIni, which also clears the flag. True counts as
    // a true value here.
    void firstRunLeftToCaller()
    {
        put(QStringLiteral("first.ini"), "True");
        const bw::ConfigLoadResult r = bw::loadConfiguration(dir(), kAddresses);
        QVERIFY(r.firstRun);
        QVERIFY(bw::appState().FirstRun);
        QCOMPARE(readAll(path(QStringLiteral("first.ini"))), QByteArray("True"));
        QVERIFY(bw::rewriteFirstIni(dir()));
        QVERIFY(!bw::appState().FirstRun);
        QCOMPARE(readAll(path(QStringLiteral("first.ini"))), QByteArray("0\r\n"));
        // And the next start is a normal one.
        QVERIFY(!bw::loadConfiguration(dir(), kAddresses).firstRun);
    }

    // A missing, empty or non-boolean first.ini each yield exactly one problem that names the
    // file, and the start is treated as a normal one.
    void badFirstIni_data()
    {
        QTest::addColumn<QByteArray>("content");   // "<none>": no file
        QTest::addRow("missing") << QByteArray("<none>");
        QTest::addRow("empty") << QByteArray();
        QTest::addRow("not a boolean") << QByteArray("maybe\r\n");
    }

    void badFirstIni()
    {
        QFETCH(QByteArray, content);
        // The sentinel row writes no file at all.
        if (content != "<none>")
            put(QStringLiteral("first.ini"), content);
        put(QStringLiteral("settings.ini"), "[Settings]\r\nCB2=-1\r\nED1=srv\r\n");
        const bw::ConfigLoadResult r = bw::loadConfiguration(dir(), kAddresses);
        QCOMPARE(r.problems.size(), 1);
        QVERIFY(r.problems.first().contains(QStringLiteral("first.ini")));
        // Not a first run, and the rest of the configuration still loaded.
        QVERIFY(!r.firstRun);
        QVERIFY(bw::settings().CB2);
        QCOMPARE(bw::appState().DatabaseLocation, QStringLiteral("srv:C:\\Brindlewick\\server"));
    }

    // Problems are listed mail.ini first, then settings.ini keys in file order. True is accepted
    // as a boolean and so raises no problem; each bad value keeps its default (CB11 off, CB3 on,
    // Left 0).
    void badValuesReportedAndDefaulted()
    {
        put(QStringLiteral("mail.ini"), "[Settings]\r\nCB11=yes\r\n");
        const bw::ConfigLoadResult r = loadWith("CB3=maybe\r\nCB2=True\r\nLeft=abc\r\n");
        QCOMPARE(r.problems.size(), 3);
        QVERIFY(r.problems.at(0).contains(QStringLiteral("CB11")));
        QVERIFY(r.problems.at(1).contains(QStringLiteral("CB3")));
        QVERIFY(r.problems.at(2).contains(QStringLiteral("Left")));
        QVERIFY(!bw::mailSettings().CB11);
        QVERIFY(bw::settings().CB3);
        QVERIFY(bw::settings().CB2);
        QCOMPARE(r.placement.left, 0);
    }

    // State values 1 and 2 both mean maximized; 0 or a missing key means a normal window.
    void placement_data()
    {
        QTest::addColumn<QByteArray>("state");
        QTest::addColumn<bool>("maximized");
        QTest::addRow("State=2") << QByteArray("State=2\r\n") << true;
        QTest::addRow("State=1") << QByteArray("State=1\r\n") << true;
        QTest::addRow("State=0") << QByteArray("State=0\r\n") << false;
        QTest::addRow("no State") << QByteArray() << false;
    }

    void placement()
    {
        QFETCH(QByteArray, state);
        QFETCH(bool, maximized);
        // A negative Top is kept as read, not clamped.
        const bw::ConfigLoadResult r = loadWith("Left=10\r\nTop=-20\r\nWidth=800\r\nHeight=600\r\n" + state);
        QCOMPARE(r.placement.left, 10);
        QCOMPARE(r.placement.top, -20);
        QCOMPARE(r.placement.width, 800);
        QCOMPARE(r.placement.height, 600);
        QCOMPARE(r.placement.maximized, maximized);
    }

    // The first load, without hooks, shows COM reaching LanguageFile. After the state is reset,
    // the second load reads the same files and shows applyLanguage is called only after
    // LanguageFile holds the new value.
    void languageAppliedLast()
    {
        QString seen;
        bw::ConfigHooks hooks;
        hooks.applyLanguage = [&] { seen = bw::appState().LanguageFile; };
        loadWith("COM=english.ini\r\n");
        QCOMPARE(bw::appState().LanguageFile, QStringLiteral("english.ini"));
        bw::resetAppState();
        bw::loadConfiguration(dir(), kAddresses, hooks);
        QCOMPARE(seen, QStringLiteral("english.ini"));
    }

    // saveSettings writes every key, including ones never touched, in one fixed order, with
    // booleans as -1 or 0 and the placement's maximized flag as State=1. The saved file is then
    // loaded again to check that the values survive.
    void saveWritesEveryKeyInOrder()
    {
        bw::Settings &s = bw::settings();
        // The setter is used because it also clears RB1, which the file then shows as RB1=0.
        s.setRB2(true);
        s.ED1 = QStringLiteral("db");
        s.ED4 = QStringLiteral("127.2.0.7");
        s.CB1 = true;
        s.CB3 = false;
        s.setCHB4(true);
        s.EDD = QStringLiteral("127.1");
        s.INT = 250;
        s.CBB10 = true;
        s.COM = QStringLiteral("русский.ini");
        // Placement fields in order: left, top, width, height, maximized, list height.
        QVERIFY(bw::saveSettings(dir(), {5, 6, 700, 500, true, 310}));

        const QStringList expectedKeys{"RB1",  "RB2",  "ED1",  "ED2",  "ED3",  "ED4",  "CB1",  "CB2",   "CB3",
                                       "CB4",  "CB5",  "CB6",  "CB7",  "CB8",  "CB9",  "AUTOSTART", "CHB3", "CHB4",  "EDD",
                                       "INT",  "INT2", "CBB1", "CBB2", "CBB3", "CBB4", "CBB5", "CBB6",  "CBB7",
                                       "CBB8", "CBB9", "CBB10", "COM", "Left", "Top",  "Width", "Height", "State",
                                       "ListHeight"};
        const QString file = path(QStringLiteral("settings.ini"));
        QCOMPARE(keysOf(file), expectedKeys);
        const QByteArray bytes = readAll(file);
        // ED2 was never set, so its default path is written out.
        QVERIFY(bytes.startsWith("[Settings]\r\nRB1=0\r\nRB2=-1\r\nED1=db\r\nED2=C:\\Brindlewick\\server\r\n"));
        QVERIFY(bytes.endsWith("Left=5\r\nTop=6\r\nWidth=700\r\nHeight=500\r\nState=1\r\nListHeight=310\r\n"));
        // The non-ASCII COM value is checked at the byte level, which fixes the encoding the
        // writer uses for it.
        QVERIFY(bytes.contains("\r\nCOM=\xF0\xF3\xF1\xF1\xEA\xE8\xE9.ini\r\n"));

        // What was saved loads back as it was.
        const bw::Settings saved = s;
        // Only the settings are reset, so the values compared below can come only from the file
        // just written.
        bw::resetSettings();
        put(QStringLiteral("first.ini"), "0");
        // An empty address list leaves ED4 as stored.
        const bw::ConfigLoadResult r = bw::loadConfiguration(dir(), {});
        QVERIFY(r.problems.isEmpty());
        const bw::Settings &l = bw::settings();
        QCOMPARE(l.RB1, saved.RB1);
        QCOMPARE(l.RB2, saved.RB2);
        QCOMPARE(l.ED1, saved.ED1);
        QCOMPARE(l.ED4, saved.ED4);
        QCOMPARE(l.CB1, saved.CB1);
        QCOMPARE(l.CB3, saved.CB3);
        QCOMPARE(l.CHB3, saved.CHB3);
        QCOMPARE(l.CHB4, saved.CHB4);
        QCOMPARE(l.EDD, saved.EDD);
        QCOMPARE(l.INT, saved.INT);
        QCOMPARE(l.CBB10, saved.CBB10);
        QCOMPARE(l.COM, saved.COM);
        QCOMPARE(l.ListHeight, 310);
        QVERIFY(r.placement.maximized);

        // A normal window is stored as "0".
        QVERIFY(bw::saveSettings(dir(), {1, 2, 3, 4, false}));
        QVERIFY(readAll(file).endsWith("State=0\r\nListHeight=0\r\n"));
    }

    // A plain file given as the folder makes every writer fail, and each must return false.
    void saveFailureReported()
    {
        put(QStringLiteral("blocker"), "x");
        QVERIFY(!bw::saveSettings(path(QStringLiteral("blocker")), {}));
        QVERIFY(!bw::saveMailSettings(path(QStringLiteral("blocker"))));
        QVERIFY(!bw::rewriteFirstIni(path(QStringLiteral("blocker"))));
    }

    // Writes mail.ini in fixed key order and reads it back. ED4 keeps its spaces and the equals
    // sign, and CB16 is saved off and loads as off even though a login is set.
    void mailRoundTrip()
    {
        bw::MailSettings &m = bw::mailSettings();
        m.ED1 = QStringLiteral("smtp.example.test");
        m.ED2 = QStringLiteral("port");
        m.ED3 = QStringLiteral("user");
        m.ED4 = QStringLiteral(" p=ss ");
        m.ED5 = QStringLiteral("Служба поддержки");
        m.ED6 = QStringLiteral("desk@example.test");
        m.ED7 = QStringLiteral("Тема");
        m.CB2 = false;
        m.CB10 = false;
        m.CB11 = true;
        m.setCB14(true);
        m.CB15 = true;
        QVERIFY(bw::saveMailSettings(dir()));
        QCOMPARE(keysOf(path(QStringLiteral("mail.ini"))),
                 QStringList({"ED1", "ED2", "ED3", "ED4", "ED5",  "ED6",  "ED7",  "CB1",  "CB2",  "CB3",  "CB4", "CB5",
                              "CB6", "CB7", "CB8", "CB9", "CB10", "CB11", "CB12", "CB13", "CB14", "CB15", "CB16"}));
        QVERIFY(readAll(path(QStringLiteral("mail.ini")))
                    .endsWith("CB11=-1\r\nCB12=-1\r\nCB13=0\r\nCB14=-1\r\nCB15=-1\r\nCB16=0\r\n"));

        const bw::MailSettings saved = m;
        bw::resetSettings();
        QStringList problems;
        // Problems are appended to the list passed in; m refers to the global mail settings, so
        // the checks below read what was loaded.
        bw::loadMailSettings(dir(), &problems);
        QVERIFY(problems.isEmpty());
        QCOMPARE(m.ED1, saved.ED1);
        QCOMPARE(m.ED2, saved.ED2);
        QVERIFY(m.CB15);
        QCOMPARE(m.ED3, saved.ED3);
        QCOMPARE(m.ED4, saved.ED4);
        QCOMPARE(m.ED5, saved.ED5);
        QCOMPARE(m.ED6, saved.ED6);
        QCOMPARE(m.ED7, saved.ED7);
        QVERIFY(m.CB1 && !m.CB2 && !m.CB10 && m.CB11 && m.CB12 && !m.CB13 && m.CB14);
        QVERIFY(!m.CB16); // as saved, though a login is set
    }

    // A mail.ini written before "TLS required" existed: on wherever a login is set.
    void mailRequireTlsDefault_data()
    {
        QTest::addColumn<QByteArray>("login");
        QTest::addColumn<bool>("required");
        QTest::addRow("login set") << QByteArray("user") << true;
        QTest::addRow("no login") << QByteArray() << false;
    }
    // The file has no CB16 key, so CB16 is derived from ED3: on when the login is non-empty, off
    // when it is empty.
    void mailRequireTlsDefault()
    {
        QFETCH(QByteArray, login);
        QFETCH(bool, required);
        put(QStringLiteral("mail.ini"),
            "[Settings]\r\nED1=smtp.example.test\r\nED3=" + login + "\r\nCB11=-1\r\nCB15=0\r\n");
        QStringList problems;
        bw::loadMailSettings(dir(), &problems);
        QVERIFY(problems.isEmpty());
        QCOMPARE(bw::mailSettings().CB16, required);
    }

    // setED3 copies the address into ED1 only when ED3 actually changes; the setters clamp INT and
    // INT2 to the load ranges (9000 to 5000, 5 to 20); setting RB2 clears RB1, while clearing RB2
    // leaves RB1 as it was.
    void modelRules()
    {
        bw::Settings &s = bw::settings();
        s.setED3(QStringLiteral("127.0.0.5"));
        QCOMPARE(s.ED1, QStringLiteral("127.0.0.5"));
        s.ED1 = QStringLiteral("db");
        s.setED3(QStringLiteral("127.0.0.5"));   // unchanged: no copy
        QCOMPARE(s.ED1, QStringLiteral("db"));
        s.setINT(9000);
        s.setINT2(5);
        QCOMPARE(s.INT, 5000);
        QCOMPARE(s.INT2, 20);
        s.setRB2(false);                        // clearing one radio button leaves the other alone
        QVERIFY(s.RB1);
        s.setRB2(true);
        QVERIFY(!s.RB1);
    }

    // Runs against the real network setup, so it checks only that loopback is listed and that
    // every entry parses as IPv4.
    void thisComputerHasLoopback()
    {
        const QStringList list = bw::thisComputerAddresses();
        QVERIFY(list.contains(QStringLiteral("127.0.0.1")));
        for (const QString &a : list)
            QVERIFY(QHostAddress(a).protocol() == QAbstractSocket::IPv4Protocol);
    }
};

QTEST_GUILESS_MAIN(TestConfigLoader)
#include "tst_configloader.moc"
