/*
 * Checks bw::IniFile against fixed cases using Qt Test's data-driven slots. Each *_data slot
 * builds rows, and the matching slot fetches one row and compares what IniFile returns or writes.
 * Reads run in memory through IniFile::fromBytes. Writes and write failures go through real files
 * in a QTemporaryDir, and the readAll and writeAll helpers set up and inspect the raw bytes.
 * Together the rows pin down the format: section and key names match in any letter case, text is
 * Windows-1251, input may mix CR, LF and CR LF, output is always CR LF, and values are kept
 * exactly except that line breaks become blanks.
 */
#include "base/IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using bw::IniFile;

namespace {

// "Русский" in Windows-1251
const QByteArray kRussianCp1251("\xD0\xF3\xF1\xF1\xEA\xE8\xE9");

// Returns an empty array when the file cannot be opened, so a file that was never created compares
// equal to an expected empty content.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Succeeds only when the open works and every byte was written; a short write counts as a failure.
bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace

class TestIniFile final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Every row reads one key with "DEF" as the default. A row expecting "DEF" therefore asserts
    // that the key was not found, which differs from a key found with an empty value, such as ED2.
    void readString_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");

        // The first five rows share this file. ED2 has an empty value, which must come back as ""
        // rather than the default.
        const QByteArray base("[Settings]\r\nED1=abc\r\nED2=\r\n");
        QTest::addRow("exact") << base << "Settings" << "ED1" << "abc";
        QTest::addRow("letter case of section and key") << base << "SETTINGS" << "ed1" << "abc";
        QTest::addRow("empty value is a value") << base << "Settings" << "ED2" << "";
        QTest::addRow("missing key") << base << "Settings" << "ED3" << "DEF";
        QTest::addRow("missing section") << base << "Other" << "ED1" << "DEF";
        // A key belongs only to the section above it. K sits under [A], so asking [B] for K yields
        // the default.
        QTest::addRow("key of another section")
            << QByteArray("[A]\r\nK=1\r\n[B]\r\nJ=2\r\n") << "B" << "K" << "DEF";
        // A key that comes before the first header belongs to no section, so [A] cannot reach it.
        QTest::addRow("key before any section") << QByteArray("K=1\r\n[A]\r\n") << "A" << "K" << "DEF";
        QTest::addRow("Windows-1251 text")
            << QByteArray("[Lang]\r\nLang=" + kRussianCp1251 + "\r\n") << "Lang" << "Lang" << QStringLiteral("Русский");
        // Section and key names are decoded from Windows-1251 just like values, so a lookup with
        // Unicode names must match the raw header and key bytes.
        QTest::addRow("Windows-1251 key and section")
            << QByteArray("[\xCF\xF0\xE8]\r\n\xCA\xEB\xFE\xF7=1\r\n") << QStringLiteral("при")
            << QStringLiteral("ключ") << "1";
        QTest::addRow("LF lines") << QByteArray("[S]\nA=1\nB=2\n") << "S" << "B" << "2";
        // A last line with no terminator is still read, as the final B=2 shows.
        QTest::addRow("lone CR lines") << QByteArray("[S]\rA=1\rB=2") << "S" << "B" << "2";
        QTest::addRow("mixed line ends") << QByteArray("[S]\r\nA=1\rB=2\nC=3") << "S" << "C" << "3";
        // Only the key side of a line is trimmed; the value keeps its leading and trailing blanks.
        QTest::addRow("blanks around the value kept") << QByteArray("[S]\r\nA=  x y  \r\n") << "S" << "A" << "  x y  ";
        QTest::addRow("blanks around the key ignored") << QByteArray("[S]\r\n  A  =v\r\n") << "S" << "A" << "v";
        // A line is split at its first '=', so any later '=' signs belong to the value.
        QTest::addRow("equals inside the value") << QByteArray("[S]\r\nA=b=c\r\n") << "S" << "A" << "b=c";
        QTest::addRow("comment line is no key") << QByteArray("[S]\r\n;A=1\r\n") << "S" << "A" << "DEF";
        // Keys compare without regard to letter case, so "a" duplicates "A", and the first
        // occurrence wins.
        QTest::addRow("first of two equal keys") << QByteArray("[S]\r\nA=1\r\na=2\r\n") << "S" << "A" << "1";
        // Headers are trimmed both outside and inside the brackets, so "  [ S ]  " names section
        // S.
        QTest::addRow("blanks around the header") << QByteArray("  [ S ]  \r\nA=1\r\n") << "S" << "A" << "1";
        QTest::addRow("empty file") << QByteArray() << "S" << "A" << "DEF";
    }

    void readString()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        QCOMPARE(IniFile::fromBytes(file).readString(section, key, QStringLiteral("DEF")), expected);
    }

    // One file holds the value under K, which is read both as a boolean and as an integer,
    // checking the returned value and the ok flag for each.
    void readBoolAndInt_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("boolOk");
        QTest::addColumn<bool>("boolValue");
        QTest::addColumn<bool>("intOk");
        QTest::addColumn<int>("intValue");

        // Failed conversions give the defaults: true for booleans, 77 for integers.
        QTest::addRow("-1") << "-1" << true << true << true << -1;
        QTest::addRow("0") << "0" << true << false << true << 0;
        QTest::addRow("1") << "1" << true << true << true << 1;
        QTest::addRow("00") << "00" << true << false << true << 0;
        // Boolean words match in any letter case. The integer reader rejects them, so it returns
        // the default 77 with ok false.
        QTest::addRow("True") << "True" << true << true << false << 77;
        QTest::addRow("false") << "false" << true << false << false << 77;
        QTest::addRow("TRUE") << "TRUE" << true << true << false << 77;
        QTest::addRow("FaLsE") << "FaLsE" << true << false << false << 77;
        // "yes" is not an accepted boolean word, so readBool falls back to true and reports
        // failure.
        QTest::addRow("yes") << "yes" << false << true << false << 77;
        QTest::addRow("empty") << "" << false << true << false << 77;
        // Both readers trim the text first: " 9000 " gives 9000, and as a boolean it is nonzero,
        // so true.
        QTest::addRow("blanks around") << " 9000 " << true << true << true << 9000;
        QTest::addRow("plus sign") << "+20" << true << true << true << 20;
        // The number overflows int, so readInt fails. readBool still accepts the digits and gives
        // true, so it does not need the text to fit an int.
        QTest::addRow("number too long for int") << "99999999999999999999" << true << true << false << 77;
        // Twenty-one zeros still convert to 0 within int range, so both readers succeed and the
        // boolean is false.
        QTest::addRow("zeros too long for int") << "000000000000000000000" << true << false << true << 0;
        QTest::addRow("trailing garbage") << "12abc" << false << true << false << 77;
        QTest::addRow("decimal point") << "1.0" << false << true << false << 77;
        QTest::addRow("sign alone") << "-" << false << true << false << 77;
        // Only decimal digits are accepted; a "0x" prefix makes both readers fail.
        QTest::addRow("hex") << "0x10" << false << true << false << 77;
    }

    void readBoolAndInt()
    {
        QFETCH(QString, value);
        QFETCH(bool, boolOk);
        QFETCH(bool, boolValue);
        QFETCH(bool, intOk);
        QFETCH(int, intValue);
        // The value is inserted through toLatin1, so the rows of this table must stay ASCII.
        const IniFile ini = IniFile::fromBytes("[Settings]\r\nK=" + value.toLatin1() + "\r\n");
        // ok is preset to the opposite of the expected flag, so a passing comparison proves the
        // reader actually wrote it.
        bool ok = !boolOk;
        // Lower-case names here and the file's own spelling for readInt check that lookup ignores
        // letter case for both readers.
        QCOMPARE(ini.readBool(QStringLiteral("settings"), QStringLiteral("k"), true, &ok), boolValue);
        QCOMPARE(ok, boolOk);
        ok = !intOk;
        QCOMPARE(ini.readInt(QStringLiteral("Settings"), QStringLiteral("K"), 77, &ok), intValue);
        QCOMPARE(ok, intOk);
    }

    // A file that does not exist is no error: every reader returns the default, and the ok flag is
    // set to true, unlike a value that fails to convert.
    void missingKeyOrFileGivesDefaultWithoutError()
    {
        QTemporaryDir dir;
        const IniFile missing(dir.filePath(QStringLiteral("none.ini")));
        QVERIFY(!missing.exists());
        bool ok = false;
        QCOMPARE(missing.readBool(QStringLiteral("S"), QStringLiteral("K"), true, &ok), true);
        QVERIFY(ok);
        ok = false;
        QCOMPARE(missing.readInt(QStringLiteral("S"), QStringLiteral("K"), 60, &ok), 60);
        QVERIFY(ok);
        QCOMPARE(missing.readString(QStringLiteral("S"), QStringLiteral("K"), QStringLiteral("d")),
                 QStringLiteral("d"));
    }

    // Each row writes one value into a file holding "before" and compares the whole file with
    // "after", byte for byte.
    void write_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("after");

        // head and tail carry comment lines, a blank line and another section, all of which must
        // survive every rewrite unchanged.
        const QByteArray head("; console settings\r\n[Settings]\r\nED1=a\r\n; keep me\r\n");
        const QByteArray tail("\r\n[Other]\r\nX=1\r\n");
        const QByteArray file(head + "INT=1000\r\n" + tail);
        QTest::addRow("rewrite in place, other lines kept")
            << file << "settings" << "int" << "5000"
            << QByteArray(head + "INT=5000\r\n" + tail);
        // A new key is placed after the last key of its own section, ahead of the blank line and
        // the next header.
        QTest::addRow("new key at the end of its section")
            << file << "Settings" << "INT2" << "20"
            << QByteArray(head + "INT=1000\r\nINT2=20\r\n" + tail);
        // A new section is appended after a blank line that follows the last line of the file.
        QTest::addRow("new section at the end")
            << file << "Lang" << "Lang" << "English"
            << QByteArray(file + "\r\n[Lang]\r\nLang=English\r\n");
        // With an empty "before" the file is not created first, so this row also covers the first
        // write to a path where no file exists yet.
        QTest::addRow("empty file") << QByteArray() << "Settings" << "CB1" << "-1"
                                    << QByteArray("[Settings]\r\nCB1=-1\r\n");
        // Rewriting turns every line ending into CR LF and terminates the last line as well.
        QTest::addRow("LF file comes out CR LF")
            << QByteArray("[S]\nA=1\nB=2") << "S" << "A" << "3" << QByteArray("[S]\r\nA=3\r\nB=2\r\n");
        QTest::addRow("Windows-1251 out")
            << QByteArray("[Lang]\r\n") << "Lang" << "Lang" << QStringLiteral("Русский")
            << QByteArray("[Lang]\r\nLang=" + kRussianCp1251 + "\r\n");
        // Each CR and each LF inside a value becomes one blank, so "x\r\ny" is stored as "x  y".
        QTest::addRow("line breaks in a value flattened")
            << QByteArray("[S]\r\n") << "S" << "A" << "x\r\ny" << QByteArray("[S]\r\nA=x  y\r\n");
        QTest::addRow("blanks and equals kept")
            << QByteArray("[S]\r\n") << "S" << "A" << " =b " << QByteArray("[S]\r\nA= =b \r\n");
    }

    void write()
    {
        QFETCH(QByteArray, before);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QByteArray, after);

        // Through a real file: the first write creates or rewrites it at once.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("t.ini"));
        if (!before.isEmpty())
            QVERIFY(writeAll(path, before));
        IniFile ini(path);
        QVERIFY(ini.writeString(section, key, value));
        QCOMPARE(readAll(path), after);
        // A second IniFile on the same path rereads the disk. The expected value turns each CR and
        // LF into a blank, as the writer does.
        QCOMPARE(IniFile(path).readString(section, key), QString(value).replace(u'\r', u' ').replace(u'\n', u' '));
    }

    // true is written as -1, false as 0, and integers in decimal. All three land in section S,
    // which the first write creates, in the order they were written.
    void booleansAndIntegersWritten()
    {
        IniFile ini = IniFile::fromBytes(QByteArray());
        QVERIFY(ini.writeBool(QStringLiteral("S"), QStringLiteral("T"), true));
        QVERIFY(ini.writeBool(QStringLiteral("S"), QStringLiteral("F"), false));
        QVERIFY(ini.writeInt(QStringLiteral("S"), QStringLiteral("I"), -42));
        QCOMPARE(ini.toBytes(), QByteArray("[S]\r\nT=-1\r\nF=0\r\nI=-42\r\n"));
    }

    // Each row names a key or section that cannot be stored as one line without changing how the
    // file parses; writeString must refuse it.
    void unstorableKeysRefused_data()
    {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        // A key made only of blanks is refused like an empty one.
        QTest::addRow("empty key") << "S" << "  ";
        QTest::addRow("equals in key") << "S" << "a=b";
        QTest::addRow("line break in key") << "S" << "a\nb";
        QTest::addRow("key looks like a header") << "S" << "[x";
        QTest::addRow("key looks like a comment") << "S" << ";x";
        QTest::addRow("bracket in section") << "a]b" << "K";
        QTest::addRow("line break in section") << "a\rb" << "K";
    }

    void unstorableKeysRefused()
    {
        QFETCH(QString, section);
        QFETCH(QString, key);
        const QByteArray before("[S]\r\nA=1\r\n");
        IniFile ini = IniFile::fromBytes(before);
        QVERIFY(!ini.writeString(section, key, QStringLiteral("v")));
        // A refused write must leave the content exactly as it was.
        QCOMPARE(ini.toBytes(), before);
    }

    void writeFailures()
    {
        QTemporaryDir dir;
        // A folder that does not exist.
        IniFile noFolder(dir.filePath(QStringLiteral("no/such/folder/t.ini")));
        QVERIFY(!noFolder.writeString(QStringLiteral("S"), QStringLiteral("A"), QStringLiteral("1")));
        // Something at the path that cannot be read as a file is not replaced.
        const QString path = dir.filePath(QStringLiteral("blocked.ini"));
        // A directory is made at the ini path itself, with a child inside it so the directory is
        // not empty.
        QVERIFY(QDir().mkpath(path + QStringLiteral("/inner")));
        IniFile blocked(path);
        QVERIFY(!blocked.writeString(QStringLiteral("S"), QStringLiteral("A"), QStringLiteral("1")));
        // The directory and its child must still exist after the failed write, so the writer
        // neither removed nor replaced what stood at the path.
        QVERIFY(QFileInfo(path + QStringLiteral("/inner")).isDir());
    }

    // With autosave off, writes change only memory. The file appears only when save() is called,
    // and it then holds both keys in write order.
    void batchWriteWaitsForSave()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("t.ini"));
        IniFile ini(path);
        ini.setAutoSave(false);
        QVERIFY(ini.writeInt(QStringLiteral("S"), QStringLiteral("A"), 1));
        QVERIFY(ini.writeInt(QStringLiteral("S"), QStringLiteral("B"), 2));
        QVERIFY(!QFile::exists(path));
        QVERIFY(ini.save());
        QCOMPARE(readAll(path), QByteArray("[S]\r\nA=1\r\nB=2\r\n"));
    }

    void sectionsAndKeysListed()
    {
        // The input has a key before any section, a comment line, a line without '=' and a key
        // padded with blanks. Only K1 and K2 count as keys of A.
        const IniFile ini = IniFile::fromBytes("x=0\r\n[A]\r\nK1=1\r\n;c=2\r\nnoequals\r\n K2 =3\r\n[B]\r\n");
        // Sections are listed in file order, spelt as in the file.
        QCOMPARE(ini.sections(), QStringList({QStringLiteral("A"), QStringLiteral("B")}));
        QCOMPARE(ini.keys(QStringLiteral("a")), QStringList({QStringLiteral("K1"), QStringLiteral("K2")}));
        QVERIFY(ini.hasSection(QStringLiteral("b")));
        // K1 lives under A, so B reports no such key even though B itself exists.
        QVERIFY(!ini.hasKey(QStringLiteral("B"), QStringLiteral("K1")));
    }
};

QTEST_GUILESS_MAIN(TestIniFile)
#include "tst_inifile.moc"
