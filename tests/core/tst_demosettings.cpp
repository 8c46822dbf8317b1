#include "base/AppState.h"
#include "data/DataModule.h"
#include "settings/ConfigLoader.h"
#include "settings/Settings.h"
#include "support/TempDatabase.h"

#include <QFile>
#include <QProcess>
#include <QtTest>

using namespace bw;

// The demo command repairs the program folder's settings before each start, so that the console always
// opens the demo database in that folder, whatever an earlier start left in settings.ini.
class TestDemoSettings final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void repairedSettingsOpenTheDemoDatabase_data()
    {
        QTest::addColumn<QByteArray>("before"); // settings.ini before; empty: no file
        QTest::addColumn<int>("int2");          // INT2 afterwards
        QTest::addColumn<QString>("language");  // COM afterwards
        QTest::addColumn<QByteArray>("kept");   // a line that must survive as it was
        QTest::addRow("no file") << QByteArray() << 20 << "russian.ini" << QByteArray();
        QTest::addRow("stub of a start without first.ini")
            << QByteArray("[Settings]\r\nINT=1000\r\nINT2=60\r\n") << 20 << "russian.ini" << QByteArray("INT=1000\r\n");
        QTest::addRow("pointed at a server")
            << QByteArray("[Settings]\r\nRB1=-1\r\nRB2=0\r\nED1=127.0.0.5\r\nED2=C:\\Brindlewick\\server\r\nINT2=40\r\n"
                          "COM=english.ini\r\n\r\n[Other]\r\nX=1\r\n")
            << 40 << "english.ini" << QByteArray("\r\n[Other]\r\nX=1\r\n");
        QTest::addRow("lower-case keys, no section")
            << QByteArray("[other]\r\nrb1=-1\r\n") << 20 << "russian.ini" << QByteArray("[other]\r\nrb1=-1\r\n");
    }
    void repairedSettingsOpenTheDemoDatabase()
    {
        QFETCH(QByteArray, before);
        QFETCH(int, int2);
        QFETCH(QString, language);
        QFETCH(QByteArray, kept);
        bwtest::TempDatabase db; // the folder holds mainbase.fdb, as the demo's program folder does
        const QString ini = db.dir() + QStringLiteral("/settings.ini");
        if (!before.isEmpty()) {
            QFile f(ini);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(before);
        }
        QProcess script;
        script.start(QStringLiteral("bash"), {QStringLiteral(BW_SOURCE_DIR "/tools/dev/demo-settings.sh"), db.dir()});
        QVERIFY(script.waitForFinished(30000));
        QCOMPARE(script.exitCode(), 0);

        QFile f(ini);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray after = f.readAll();
        QVERIFY2(after.contains(kept), after.constData());
        QVERIFY(!after.contains("\n\n") && !after.contains("\r\r")); // CR LF line ends throughout

        resetAppState();
        resetSettings();
        const ConfigLoadResult config = loadConfiguration(db.dir(), {});
        QVERIFY2(config.problems.isEmpty(), qPrintable(config.problems.join(u'\n')));
        QVERIFY(!config.firstRun);
        QVERIFY(settings().RB2 && !settings().RB1);
        QCOMPARE(appState().DatabaseLocation, db.dir());
        QCOMPARE(settings().INT2, int2);
        QCOMPARE(settings().COM, language);
        // And the database opens there.
        dm().connectDatabase();
        QVERIFY(dm().isConnected());
        dm().disconnect();
    }
};

QTEST_GUILESS_MAIN(TestDemoSettings)
#include "tst_demosettings.moc"
