/*
 * Tests SelfUpdate end to end: it checks whether a newer version is published, asks the member,
 * writes an installer request into the database, receives the installer on a local TCP listener
 * and stores it beside the program with upd.ini announcing it. At the next start it offers the
 * announced installer. The sending side is played either by the bwupdate tool, run as a child
 * process, or by raw QTcpSocket writes. init resets all global state before each test, replaces
 * the messages the dialogs use with "DLG<key>", creates a fresh database and changes into a
 * temporary directory holding ver_bw.ini 1.0.0; cleanup undoes the directory change and the auto
 * answer. Dialogs are answered automatically and recorded, so the tests inspect shownDialogs.
 */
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

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

// A QVERIFY failure here returns from this helper only; the test is marked failed but the caller
// carries on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The "<missing>" marker makes a comparison against expected content fail visibly instead of
// matching an empty file.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// The peer tool, as the README shows it.
int bwupdate(const QStringList &args)
{
    // The tool is taken from BW_PROGRAM_DIR, fixed at build time, not from the test's current
    // directory.
    QProcess p;
    p.start(QStringLiteral(BW_PROGRAM_DIR "/bwupdate"), args);
    // The console receives on the user-interface thread's listener: keep its loop turning.
    // (processEvents() may see the end first: waitForFinished() is then false for ever.)
    while (p.state() != QProcess::NotRunning && !p.waitForFinished(20))
        QCoreApplication::processEvents();
    // The return value is only meaningful once the loop has seen the process stop.
    return p.exitCode();
}

// Whether anything accepts a connection on address:port.
bool accepts(const QString &address, quint16 port)
{
    // True only if a connection is established within two seconds; a refusal or a timeout gives
    // false.
    QTcpSocket s;
    s.connectToHost(QHostAddress(address), port);
    return s.waitForConnected(2000);
}

// Counts by prefix, so a formatted message can be matched by its fixed part before '%'.
int countShown(const QString &message)
{
    int n = 0;
    for (const bw::DialogInfo &d : bw::shownDialogs())
        n += d.message.startsWith(message) ? 1 : 0;
    return n;
}

// Both this and buttonsDisabled demand all four buttons, so a mixed state fails either check.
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
    // Made the current directory in init, because ver_bw.ini is looked up there; writeFile with a
    // bare name lands in it.
    std::unique_ptr<QTemporaryDir> m_cwd;
    // The directory before init, restored in cleanup before the database is released.
    QString m_oldCwd;

private Q_SLOTS:
    void init()
    {
        bw::resetAppState();
        bw::resetSettings();
        bw::resetMainTimers();
        bw::resetMessages();
        bw::applyBuiltinMessages();
        // Each of these keys becomes the text "DLG<key>", so the assertions identify dialogs,
        // captions and buttons without depending on the built-in wording.
        for (int k : {52, 73, 74, 160, 161, 165, 166, 167, 168, 169})
            bw::setMessage(k, QStringLiteral("DLG%1").arg(k));
        bw::clearShownDialogs();
        m_db = std::make_unique<bwtest::TempDatabase>();
        m_db->connectDataModule();
        // The received installer and upd.ini are written here, which is why the tests read them
        // from m_db->dir().
        bw::appState().ProgramDir = m_db->dir();
        // The address setting: it ends up as CLIENT in the request row and is one of the addresses
        // the listener may bind.
        bw::settings().ED4 = QStringLiteral("127.0.0.1");
        // ver_bw.ini is looked up in the current directory.
        m_cwd = std::make_unique<QTemporaryDir>();
        // Local version 1.0.0, so a published 1.0.1 counts as newer.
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
    // The timer firing once runs the check, which then stops it. Traced as text: "2.7.10" and
    // "2.7.9" first differ at the fifth character, '1' against '9', so the published version is
    // lower and no question, end or button change may follow.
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
        // With the database gone, the check fails quietly and the timer stays active to retry.
        bw::dm().disconnect();
        bw::mainTimers().UPDATECHECK->start();
        QTest::qWait(50);
        QVERIFY(bw::mainTimers().UPDATECHECK->isActive());
        QVERIFY(bw::shownDialogs().isEmpty());

        // Reconnecting lets the next attempt read the version from the database, but the local
        // ver_bw.ini is gone. That failure stops the timer and shows exactly one dialog naming the
        // file.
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
        // Called directly, so the answer is given inside the call and its effects can be checked
        // at once. With the question declined, no row may reach the UPDATE table.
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
        // After publishing 1.0.1 the check will find a newer version; "MZ!" is a three-byte
        // installer to receive.
        QCOMPARE(bwupdate({QStringLiteral("publish-version"), m_db->path(), QStringLiteral("1.0.1")}), 0);
        const QString installer = m_cwd->filePath(QStringLiteral("setup.bin"));
        writeFile(installer, "MZ!");
        bw::TFormMain w;
        w.show();
        bool ended = false;
        bw::SelfUpdate su(&w, [&ended] { ended = true; });
        su.listener().setPort(0);
        // The question's message is DLG160, which gets the left button (DLG73, accept); any other
        // dialog gets the centre button.
        bw::setDialogAutoAnswer([](const bw::DialogInfo &d) {
            return d.message == QLatin1String("DLG160") ? bw::LeftButtonCode : bw::CentreButtonCode;
        });
        bw::mainTimers().UPDATECHECK->start();
        // The listener coming up is the sign that the member accepted and the request was written.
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
        // Exactly one request row: an ID from 1 to 50, the address setting as CLIENT and TYPE 1.
        const auto rows = m_db->peer().select(QStringLiteral("SELECT ID, CLIENT, \"TYPE\" FROM \"UPDATE\""));
        QCOMPARE(rows.size(), size_t(1));
        QVERIFY(rows[0].at(0).toInt() >= 1 && rows[0].at(0).toInt() <= 50);
        QCOMPARE(rows[0].at(1).toString(), QStringLiteral("127.0.0.1"));
        QCOMPARE(rows[0].at(2).toInt(), 1);
        QCOMPARE(su.listener().listeningAddresses(), QList<QHostAddress>{QHostAddress(QHostAddress::LocalHost)});
        // Port 0 was set above, so the system chose a free port; it is read back here for the
        // sender.
        const QString port = QString::number(su.listener().listeningPorts().first());

        // A failed try must reset the buttons, the progress bar and UPDATEEMULATE, write no file,
        // and keep the listener waiting for another try.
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

        // The complete send ends the process. The installer is saved as update_admin.exe whatever
        // its source name, and upd.ini reads "yes" then that name, in CRLF lines.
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

    // The listener takes 127.0.0.1 and the address setting, never every local address: not when the
    // setting cannot be bound, nor when another program holds 127.0.0.1 on the port. In that case the
    // member is told once which port is taken, the port is tried again on a slow cadence, and once it
    // is free the listener takes 127.0.0.1 alone.
    void listenerNeverOnEveryAddress_data()
    {
        QTest::addColumn<QString>("ownAddress");
        QTest::addColumn<bool>("portTaken");
        QTest::newRow("address setting not bindable") << "999.0.0.1" << false;
        QTest::newRow("loopback port taken") << "127.0.0.1" << true;
    }
    void listenerNeverOnEveryAddress()
    {
        QFETCH(QString, ownAddress);
        QFETCH(bool, portTaken);
        bw::settings().ED4 = ownAddress;
        bw::setDialogAutoAnswer([](const bw::DialogInfo &) { return 1; });
        auto holder = std::make_unique<QTcpServer>();
        QVERIFY(holder->listen(QHostAddress::LocalHost, 0));
        const quint16 port = holder->serverPort();
        if (!portTaken)
            holder.reset();
        bw::TFormMain w;
        bw::SelfUpdate su(&w, [] {});
        // The retry interval defaults to 30000 ms; it is shortened to 100 ms so the retries fit
        // into the test.
        QCOMPARE(su.bindRetryInterval(), 30000);
        su.setBindRetryInterval(100);
        su.listener().setPort(port);
        su.RequestUpdate();
        QVERIFY(bw::mainTimers().TimerUPDATE->isActive());
        // Only the text before the first '%' is kept, because the shown message has the port
        // filled in.
        const QString taken = bw::consoleText("UpdatePortUnavailable").section(u'%', 0, 0);
        if (portTaken) {
            QTRY_COMPARE(countShown(taken), 1);
            QVERIFY(bw::shownDialogs().last().message.contains(QString::number(port)));
            QCOMPARE(bw::mainTimers().TimerUPDATE->interval(), 100);
            // Half a second at 100 ms covers several more attempts; the message must still have
            // appeared only once.
            QTest::qWait(500); // several more attempts, no more messages
            QCOMPARE(countShown(taken), 1);
            QVERIFY(!su.listener().isActive());
            QVERIFY(!accepts(QStringLiteral("127.0.0.9"), port));
            holder.reset();
        }
        QTRY_VERIFY(su.listener().isActive());
        QVERIFY(!bw::mainTimers().TimerUPDATE->isActive());
        QCOMPARE(su.listener().listeningAddresses(), QList<QHostAddress>{QHostAddress(QHostAddress::LocalHost)});
        QVERIFY(accepts(QStringLiteral("127.0.0.1"), port));
        QVERIFY(!accepts(QStringLiteral("127.0.0.9"), port));
        QCOMPARE(countShown(taken), portTaken ? 1 : 0);
        QVERIFY(su.waitingForInstaller());
        // Releases the port before the next data row or test.
        su.listener().deactivate();
    }

    // Broken connections one after another give one warning, not one each; the listener goes on
    // waiting, and a whole installer afterwards still ends the road.
    void brokenConnectionsGiveOneWarning()
    {
        bw::setDialogAutoAnswer([](const bw::DialogInfo &) { return 1; });
        bw::TFormMain w;
        bool ended = false;
        bw::SelfUpdate su(&w, [&ended] { ended = true; });
        su.listener().setPort(0);
        su.RequestUpdate();
        QTRY_VERIFY(su.listener().isActive());
        const quint16 port = su.listener().listeningPorts().first();
        // Counts each connection the listener has finished with, so every broken stream is waited
        // for before the next one.
        QSignalSpy endedConnections(&su.listener(), &bw::UpdateListener::finished);
        constexpr int kBroken = 10;
        for (int i = 0; i < kBroken; ++i) {
            QTcpSocket peer;
            peer.connectToHost(QHostAddress::LocalHost, port);
            QVERIFY(peer.waitForConnected(5000));
            peer.write(QByteArray::fromHex("0000000a") + "abc"); // ten bytes announced, three sent
            QVERIFY(peer.waitForBytesWritten(5000));
            peer.disconnectFromHost();
            QTRY_COMPARE(endedConnections.count(), i + 1);
            QTRY_VERIFY(!bw::mainTimers().TimerUPDATE2->isActive());
        }
        QCOMPARE(countShown(su.failedText()), 1);
        QVERIFY(!ended);
        QVERIFY(su.waitingForInstaller());

        QTcpSocket peer;
        peer.connectToHost(QHostAddress::LocalHost, port);
        QVERIFY(peer.waitForConnected(5000));
        // The length prefix is four bytes, most significant first: 0x00000003 announces exactly
        // the three bytes "MZ!".
        peer.write(QByteArray::fromHex("00000003") + "MZ!");
        QVERIFY(peer.waitForBytesWritten(5000));
        QTRY_VERIFY(ended);
        QCOMPARE(bw::shownDialogs().last().message, QStringLiteral("DLG161"));
        QCOMPARE(readFile(m_db->dir() + QStringLiteral("/update_admin.exe")), QByteArray("MZ!"));
    }

    // The request cannot be written: the console does not wait for an installer nobody will send.
    void failedRequestStopsWaiting()
    {
        QCOMPARE(bwupdate({QStringLiteral("publish-version"), m_db->path(), QStringLiteral("1.0.1")}), 0);
        // A 300-character address makes writing the request fail. The test expects the database's
        // error as the second dialog and no waiting, timer or progress bar afterwards.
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
        // upd.ini and the installer are written in the program directory, where PendingUpdateCheck
        // looks.
        const QString dir = m_db->dir();
        writeFile(dir + QStringLiteral("/upd.ini"), updIni);
        // The installer records its arguments; it arrives without its executable bit.
        writeFile(dir + QStringLiteral("/setup.sh"), "#!/bin/sh\necho \"$@\" > \"$(dirname \"$0\")/ran.txt\"\n");
        // Only owner read and write, so running the script requires the code under test to make it
        // executable.
        QFile::setPermissions(dir + QStringLiteral("/setup.sh"), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        // A fixed modification time, so the offer text can be matched against a known timestamp.
        const QDateTime received(QDate(2026, 12, 1), QTime(10, 20, 30));
        {
            QFile installer(dir + QStringLiteral("/setup.sh"));
            QVERIFY(installer.open(QIODevice::ReadWrite));
            QVERIFY(installer.setFileTime(received, QFileDevice::FileModificationTime));
        }
        // The exact bytes, for the size and the SHA-256 the offer must show.
        const QByteArray script = readFile(dir + QStringLiteral("/setup.sh"));
        bw::setDialogAutoAnswer([answer](const bw::DialogInfo &) { return answer; });
        bw::TFormMain w;
        bool ended = false;
        bw::SelfUpdate su(&w, [&ended] { ended = true; });
        // The return value and the end callback both follow whether the offer was made; the answer
        // only decides whether the installer runs.
        QCOMPARE(su.PendingUpdateCheck(), offered);
        QCOMPARE(ended, offered);
        QCOMPARE(bw::shownDialogs().size(), offered ? 1 : 0);
        if (offered) {
            const bw::DialogInfo d = bw::shownDialogs().first();
            // The offer names what it would run: size, time received and SHA-256 of the file.
            QVERIFY2(d.message.startsWith(QStringLiteral("DLG165\n")), qPrintable(d.message));
            QVERIFY(d.message.contains(QStringLiteral("setup.sh")));
            QVERIFY(d.message.contains(QString::number(script.size())));
            QVERIFY(d.message.contains(QStringLiteral("2026-12-01 10:20:30")));
            QVERIFY(d.message.contains(
                QString::fromLatin1(QCryptographicHash::hash(script, QCryptographicHash::Sha256).toHex())));
            QCOMPARE(d.caption, QStringLiteral("DLG166"));
            QCOMPARE(d.leftCaption, QStringLiteral("DLG167"));
            QCOMPARE(d.rightCaption, QStringLiteral("DLG168"));
            QVERIFY(!d.showCentre);
            QCOMPARE(d.pictureKind, 0);
            QCOMPARE(d.focusedButton, int(bw::LeftButtonCode));
        }
        // The script writes its arguments to ran.txt, so "/silent" shows that it ran and with
        // which argument.
        if (run)
            QTRY_COMPARE(readFile(dir + QStringLiteral("/ran.txt")), QByteArray("/silent\n"));
        else
            QVERIFY(!QFile::exists(dir + QStringLiteral("/ran.txt")));
        // upd.ini is left byte for byte as written, whether the offer was accepted, declined or
        // not made.
        QCOMPARE(readFile(dir + QStringLiteral("/upd.ini")), updIni); // never changed back
    }
};

QTEST_MAIN(TestSelfUpdate)
#include "tst_selfupdate.moc"
