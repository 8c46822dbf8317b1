#include "base/AppState.h"
#include "base/Shell.h"
#include "app/gui/FormMain.h"
#include "base/gui/MessageDlg.h"
#include "requests/gui/PBar.h"
#include "app/gui/SelfUpdate.h"
#include "data/DataModule.h"
#include "base/Catalogue.h"
#include "settings/Settings.h"
#include "support/TempDatabase.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// The peer tool, as the README shows it.
int bwupdate(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral(BW_PROGRAM_DIR "/bwupdate"), args);
    // The console receives on the user-interface thread's listener: keep its loop turning.
    // (processEvents() may see the end first: waitForFinished() is then false for ever.)
    while (p.state() != QProcess::NotRunning && !p.waitForFinished(20))
        QCoreApplication::processEvents();
    return p.exitCode();
}

bool buttonsEnabled(const bw::TFormMain &w)
{
    return w.SpeedButton1->isEnabled() && w.SpeedButton2->isEnabled() && w.SpeedButton3->isEnabled() &&
           w.SpeedButton4->isEnabled();
}

bool buttonsDisabled(const bw::TFormMain &w)
{
    return !w.SpeedButton1->isEnabled() && !w.SpeedButton2->isEnabled() && !w.SpeedButton3->isEnabled() &&
           !w.SpeedButton4->isEnabled();
}

} // namespace

class TestSelfUpdate final : public QObject
{
    Q_OBJECT

    std::unique_ptr<bwtest::TempDatabase> m_db;
    std::unique_ptr<QTemporaryDir> m_cwd;
    QString m_oldCwd;

private Q_SLOTS:
    void init()
    {
        bw::resetAppState();
        bw::resetSettings();
        bw::resetMainTimers();
        bw::resetMessages();
        bw::applyBuiltinMessages();
        for (int k : {52, 73, 74, 160, 161, 165, 166, 167, 168, 169})
            bw::setMessage(k, QStringLiteral("DLG%1").arg(k));
        bw::clearShownDialogs();
        m_db = std::make_unique<bwtest::TempDatabase>();
        m_db->connectDataModule();
        bw::appState().ProgramDir = m_db->dir();
        bw::settings().ED4 = QStringLiteral("127.0.0.1");
        // ver_bw.ini is looked up in the current directory.
        m_cwd = std::make_unique<QTemporaryDir>();
        writeFile(m_cwd->filePath(QStringLiteral("ver_bw.ini")), "1.0.0\r\n");
        m_oldCwd = QDir::currentPath();
        QDir::setCurrent(m_cwd->path());
    }
    void cleanup()
    {
        bw::setDialogAutoAnswer({});
        bw::resetMainTimers();
        QDir::setCurrent(m_oldCwd);
        m_db.reset();
    }

    // Published 2.7.10 against 2.7.9 is not newer as text; nothing is asked.
    void noOfferUnlessNewer_data()
    {
        QTest::addColumn<QString>("published");
        QTest::addColumn<QByteArray>("local");
        QTest::newRow("2.7.10 vs 2.7.9") << "2.7.10" << QByteArray("2.7.9\r\n");
        QTest::newRow("equal") << "2.7.9" << QByteArray("2.7.9\r\n");
    }
    void noOfferUnlessNewer()
    {
        QFETCH(QString, published);
        QFETCH(QByteArray, local);
        writeFile(QStringLiteral("ver_bw.ini"), local);
        QCOMPARE(bwupdate({QStringLiteral("publish-version"), m_db->path(), published}), 0);
        bw::TFormMain w;
        bool ended = false;
        bw::SelfUpdate su(&w, [&ended] { ended = true; });
        bw::mainTimers().UPDATECHECK->start();
        QTRY_VERIFY(!bw::mainTimers().UPDATECHECK->isActive());
        QVERIFY(bw::shownDialogs().isEmpty());
        QVERIFY(!ended);
        QVERIFY(buttonsEnabled(w));
    }

    // INFO cannot be read: the check keeps trying; a missing ver_bw.ini ends it with an error report.
    void checkFailures()
    {
        bw::TFormMain w;
        bw::SelfUpdate su(&w, [] {});
        bw::setDialogAutoAnswer([](const bw::DialogInfo &) { return 1; });
        bw::dm().disconnect();
        bw::mainTimers().UPDATECHECK->start();
        QTest::qWait(50);
        QVERIFY(bw::mainTimers().UPDATECHECK->isActive());
        QVERIFY(bw::shownDialogs().isEmpty());

        QFile::remove(QStringLiteral("ver_bw.ini"));
        bw::dm().connectDatabase();
        QTRY_VERIFY(!bw::mainTimers().UPDATECHECK->isActive());
        QCOMPARE(bw::shownDialogs().size(), 1);
        QVERIFY(bw::shownDialogs().first().message.contains(QStringLiteral("ver_bw.ini")));
    }

    // Any answer but "Обновить" ends the process.
    void declinedEnds()
    {
        QCOMPARE(bwupdate({QStringLiteral("publish-version"), m_db->path(), QStringLiteral("1.0.1")}), 0);
        bw::TFormMain w;
        bool ended = false;
        bw::SelfUpdate su(&w, [&ended] { ended = true; });
        bw::setDialogAutoAnswer([](const bw::DialogInfo &) { return bw::RightButtonCode; });
        su.UPDATECHECKTimer();
        QVERIFY(ended);
        QVERIFY(!su.waitingForInstaller());
        QCOMPARE(m_db->peer().select(QStringLiteral("SELECT COUNT(*) FROM \"UPDATE\"")).front().front().toInt(), 0);
    }

    // The whole road: a newer version is published, the member accepts, the peer sends a three-byte
    // installer, the console announces it in upd.ini and ends after DLG161. A broken stream before
    // it says that the update failed, announces nothing and leaves the listener waiting.
    void wholeRoad_data()
    {
        QTest::addColumn<QString>("brokenFirst"); // --announce of a first, broken try; empty: none
        QTest::newRow("installer at once") << QString();
        QTest::newRow("short stream first") << QStringLiteral("10");
        QTest::newRow("N = -1 first") << QStringLiteral("-1");
    }
    void wholeRoad()
    {
        QFETCH(QString, brokenFirst);
        QCOMPARE(bwupdate({QStringLiteral("publish-version"), m_db->path(), QStringLiteral("1.0.1")}), 0);
        const QString installer = m_cwd->filePath(QStringLiteral("setup.bin"));
        writeFile(installer, "MZ!");
        bw::TFormMain w;
        w.show();
        bool ended = false;
        bw::SelfUpdate su(&w, [&ended] { ended = true; });
        su.listener().setPort(0);
        bw::setDialogAutoAnswer([](const bw::DialogInfo &d) {
            return d.message == QLatin1String("DLG160") ? bw::LeftButtonCode : bw::CentreButtonCode;
        });
        bw::mainTimers().UPDATECHECK->start();
        QTRY_VERIFY(su.listener().isActive());
        const bw::DialogInfo question = bw::shownDialogs().first();
        QCOMPARE(question.caption, QStringLiteral("DLG52"));
        QCOMPARE(question.leftCaption, QStringLiteral("DLG73"));
        QCOMPARE(question.rightCaption, QStringLiteral("DLG74"));
        QCOMPARE(question.showCentre, false);
        QCOMPARE(question.pictureKind, 1);
        QCOMPARE(question.focusedButton, int(bw::LeftButtonCode));
        QVERIFY(buttonsDisabled(w));
        QVERIFY(bw::PBar()->isVisible());
        QVERIFY(bw::mainTimers().UPDATEEMULATE->isActive());
        const auto rows = m_db->peer().select(QStringLiteral("SELECT ID, CLIENT, \"TYPE\" FROM \"UPDATE\""));
        QCOMPARE(rows.size(), size_t(1));
        QVERIFY(rows[0].at(0).toInt() >= 1 && rows[0].at(0).toInt() <= 50);
        QCOMPARE(rows[0].at(1).toString(), QStringLiteral("127.0.0.1"));
        QCOMPARE(rows[0].at(2).toInt(), 1);
        QCOMPARE(su.listener().listeningAddresses(), QList<QHostAddress>{QHostAddress(QHostAddress::LocalHost)});
        const QString port = QString::number(su.listener().listeningPorts().first());

        if (!brokenFirst.isEmpty()) {
            bwupdate({QStringLiteral("send-update"), QStringLiteral("127.0.0.1"), installer, QStringLiteral("--port"),
                      port, QStringLiteral("--announce"), brokenFirst});
            QTRY_COMPARE(bw::shownDialogs().size(), 2);
            QCOMPARE(bw::shownDialogs().last().message, su.failedText());
            QCOMPARE(bw::shownDialogs().last().pictureKind, 0);
            QVERIFY(!ended);
            QVERIFY(buttonsEnabled(w));
            QVERIFY(!bw::PBar()->isVisible());
            QVERIFY(!bw::mainTimers().UPDATEEMULATE->isActive());
            QVERIFY(!QFile::exists(m_db->dir() + QStringLiteral("/upd.ini")));
            QVERIFY(!QFile::exists(m_db->dir() + QStringLiteral("/update_admin.exe")));
            QVERIFY(su.listener().isActive());
            QVERIFY(su.waitingForInstaller());
        }

        QCOMPARE(bwupdate({QStringLiteral("send-update"), QStringLiteral("127.0.0.1"), installer,
                           QStringLiteral("--port"), port}),
                 0);
        QTRY_VERIFY(ended);
        QCOMPARE(readFile(m_db->dir() + QStringLiteral("/update_admin.exe")), QByteArray("MZ!"));
        QCOMPARE(readFile(m_db->dir() + QStringLiteral("/upd.ini")), QByteArray("yes\r\nupdate_admin.exe\r\n"));
        QCOMPARE(bw::shownDialogs().last().message, QStringLiteral("DLG161"));
        QCOMPARE(bw::shownDialogs().last().pictureKind, 1);
        QVERIFY(!su.listener().isActive());
        QVERIFY(!bw::PBar()->isVisible());
        QCOMPARE(bw::PBar()->position(), 0);
        QVERIFY(buttonsEnabled(w));
    }

    // An address setting that cannot be bound: the next attempt listens on every local address.
    void listenerFallsBackToEveryAddress()
    {
        bw::settings().ED4 = QStringLiteral("192.0.2.77"); // not an address of this machine
        bw::TFormMain w;
        bw::SelfUpdate su(&w, [] {});
        su.listener().setPort(0);
        su.RequestUpdate();
        QVERIFY(bw::mainTimers().TimerUPDATE->isActive());
        QTRY_VERIFY(su.listener().isActive());
        QVERIFY(!bw::mainTimers().TimerUPDATE->isActive());
        QCOMPARE(su.listener().listeningAddresses(), QList<QHostAddress>{QHostAddress(QHostAddress::Any)});
        QVERIFY(su.waitingForInstaller());
        su.listener().deactivate();
    }

    // The request cannot be written: the console does not wait for an installer nobody will send.
    void failedRequestStopsWaiting()
    {
        QCOMPARE(bwupdate({QStringLiteral("publish-version"), m_db->path(), QStringLiteral("1.0.1")}), 0);
        bw::settings().ED4 = QString(300, QLatin1Char('1'));
        bw::TFormMain w;
        bw::SelfUpdate su(&w, [] {});
        su.listener().setPort(0);
        bw::setDialogAutoAnswer([](const bw::DialogInfo &d) {
            return d.message == QLatin1String("DLG160") ? bw::LeftButtonCode : bw::CentreButtonCode;
        });
        su.UPDATECHECKTimer();
        QCOMPARE(bw::shownDialogs().size(), 2); // the question, then the database's error
        QVERIFY(!su.waitingForInstaller());
        QVERIFY(!bw::mainTimers().TimerUPDATE->isActive());
        QVERIFY(buttonsEnabled(w));
        QVERIFY(!bw::PBar()->isVisible());
    }

    // A received installer waits in upd.ini: the next start offers it and ends either way; only
    // line 1 exactly "yes" counts.
    void pendingUpdateAtStart_data()
    {
        QTest::addColumn<QByteArray>("updIni");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("offered");
        QTest::addColumn<bool>("run");
        QTest::newRow("install") << QByteArray("yes\r\nsetup.sh\r\n") << int(bw::LeftButtonCode) << true << true;
        QTest::newRow("exit") << QByteArray("yes\r\nsetup.sh\r\n") << int(bw::RightButtonCode) << true << false;
        QTest::newRow("closed") << QByteArray("yes\r\nsetup.sh\r\n") << -1 << true << false;
        QTest::newRow("Yes is not yes") << QByteArray("Yes\r\nsetup.sh\r\n") << 0 << false << false;
    }
    void pendingUpdateAtStart()
    {
        QFETCH(QByteArray, updIni);
        QFETCH(int, answer);
        QFETCH(bool, offered);
        QFETCH(bool, run);
        const QString dir = m_db->dir();
        writeFile(dir + QStringLiteral("/upd.ini"), updIni);
        // The installer records its arguments; it arrives without its executable bit.
        writeFile(dir + QStringLiteral("/setup.sh"), "#!/bin/sh\necho \"$@\" > \"$(dirname \"$0\")/ran.txt\"\n");
        QFile::setPermissions(dir + QStringLiteral("/setup.sh"), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        bw::setDialogAutoAnswer([answer](const bw::DialogInfo &) { return answer; });
        bw::TFormMain w;
        bool ended = false;
        bw::SelfUpdate su(&w, [&ended] { ended = true; });
        QCOMPARE(su.PendingUpdateCheck(), offered);
        QCOMPARE(ended, offered);
        QCOMPARE(bw::shownDialogs().size(), offered ? 1 : 0);
        if (offered) {
            const bw::DialogInfo d = bw::shownDialogs().first();
            QCOMPARE(d.message, QStringLiteral("DLG165"));
            QCOMPARE(d.caption, QStringLiteral("DLG166"));
            QCOMPARE(d.leftCaption, QStringLiteral("DLG167"));
            QCOMPARE(d.rightCaption, QStringLiteral("DLG168"));
            QVERIFY(!d.showCentre);
            QCOMPARE(d.pictureKind, 0);
            QCOMPARE(d.focusedButton, int(bw::LeftButtonCode));
        }
        if (run)
            QTRY_COMPARE(readFile(dir + QStringLiteral("/ran.txt")), QByteArray("/silent\n"));
        else
            QVERIFY(!QFile::exists(dir + QStringLiteral("/ran.txt")));
        QCOMPARE(readFile(dir + QStringLiteral("/upd.ini")), updIni); // never changed back
    }
};

QTEST_MAIN(TestSelfUpdate)
#include "tst_selfupdate.moc"
