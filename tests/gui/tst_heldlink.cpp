// The console while the link to its database server is held, as on a LAN that stalls: the workspace opens,
// repaints and resizes while its list is read on the connection's thread and takes the list over whole;
// the waiting thread does not spin on a timer due at once; "Отмена" breaks off the held connection only,
// whatever form of database string it was opened with, while another connection goes on working.
#include "base/AppState.h"
#include "base/Catalogue.h"
#include "base/Shell.h"
#include "base/gui/MessageDlg.h"
#include "data/DataModule.h"
#include "data/DbWorker.h"
#include "data/FbConnection.h"
#include "data/gui/DbWaitWindow.h"
#include "requests/RequestWorkspace.h"
#include "requests/gui/RequestListModel.h"
#include "requests/gui/ZInfo.h"
#include "settings/Settings.h"
#include "support/FirebirdServer.h"
#include "support/TcpForwarder.h"
#include "support/TempDatabase.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QtTest>

#include <atomic>
#include <thread>

#include <sys/resource.h>

using namespace bw;

namespace {

constexpr int kRequests = 20000;

double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

} // namespace

class TestHeldLink final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void workspaceOpensWhileTheLinkIsHeld();
    void cancelBreaksOffTheHeldConnectionOnly_data();
    void cancelBreaksOffTheHeldConnectionOnly();

private:
    bwtest::FirebirdServer m_server;
    bwtest::TcpForwarder m_link;
    std::unique_ptr<bwtest::TempDatabase> m_db;
    DbWaitWindow m_view;
};

void TestHeldLink::initTestCase()
{
    QVERIFY(m_server.start());
    QVERIFY(m_link.start(m_server.port()));
    resetAppState();
    resetSettings();
    resetShell();
    applyBuiltinMessages();
    m_db = std::make_unique<bwtest::TempDatabase>(bwtest::TempDatabase::Content::Schema,
                                                  QStringLiteral("127.0.0.1/%1").arg(m_link.port()));
    m_db->exec(
        QStringLiteral("INSERT INTO USERS (USER_ID, USER_NAME, PRIV, \"ord\") VALUES (1, 'Администратор', 0, 1)"));
    m_db->exec(
        QStringLiteral(
            "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= %1) DO BEGIN "
            "INSERT INTO SERVER_ALL (ID, DATA, INTIME, TROUBLE, TROUBLE_MORE, CONTACT, \"IMP\", \"CURRENT_STATE\", "
            "\"ADMIN\") VALUES (:I, CURRENT_TIMESTAMP, 'сегодня', 'Принтер ' || :I, 'Не печатает', "
            "'Смирнова А.П.', 1, MOD(:I, 2), 0); I = I + 1; END END")
            .arg(kRequests));
    m_db->connectDataModule();
    appState().CurrentUserPriv = 0;
    appState().CurrentUserId = 1;
    setDialogAutoAnswer([](const DialogInfo &) { return 1; });
    setDbWaitView(&m_view);
    setDatabaseCallsOffUiThread(true);
}

void TestHeldLink::cleanupTestCase()
{
    m_link.release();
    ZInfo()->hide();
    setDatabaseCallsOffUiThread(false);
    setDbWaitView(nullptr);
}

// The first opening with the link held for two seconds: the window repaints and is resized meanwhile (the
// list's model is touched on its own thread only: the program ends on anything else), a timer due at once
// is paused rather than spun on, and the whole list arrives once the link goes on.
void TestHeldLink::workspaceOpensWhileTheLinkIsHeld()
{
    TZInfo *w = ZInfo();
    requestWorkspace().filterReset = true;
    QObject owner;
    int zeroTicks = 0;
    QTimer zero;
    zero.setInterval(0);
    connect(&zero, &QTimer::timeout, [&] { ++zeroTicks; });
    int ticksWhileHeld = -1;
    double cpuAtHold = 0;
    double cpuAtRelease = 0;
    int waitsSeen = 0;

    m_link.hold();
    bwtest::afterEvenDuringWait(300, &owner, [&] {
        waitsSeen = databaseWaitDepth();
        zero.start();
        cpuAtHold = cpuSeconds();
    });
    for (int i = 0; i < 6; ++i) {
        bwtest::afterEvenDuringWait(400 + 200 * i, &owner, [w, i] {
            w->resize(900 + 40 * i, 600 + 20 * i);
            w->grab();
        });
    }
    // BW_TEST_HOLD_MS holds the link longer for a measurement by hand (the wait window shows after 3 s).
    const int askedMs = qEnvironmentVariableIntValue("BW_TEST_HOLD_MS");
    const int holdMs = askedMs > 0 ? askedMs : 2000;
    bwtest::afterEvenDuringWait(300 + holdMs, &owner, [&] {
        cpuAtRelease = cpuSeconds();
        ticksWhileHeld = zeroTicks;
        m_link.release();
    });
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QTRY_VERIFY_WITH_TIMEOUT(ticksWhileHeld >= 0, 15000);
    QVERIFY2(waitsSeen > 0, "the opening did not wait for the held link");
    QTRY_VERIFY2_WITH_TIMEOUT(
        !w->isRebuilding() && w->listModel()->count() == kRequests,
        qPrintable(QStringLiteral("%1 lines, reading %2").arg(w->listModel()->count()).arg(w->isRebuilding())), 30000);

    const double cpu = (cpuAtRelease - cpuAtHold) / (holdMs / 1000.0);
    qInfo("CPU while the link was held: %.0f %% of a core", cpu * 100);
    QVERIFY2(cpu < 0.5, qPrintable(QString::number(cpu)));
    QCOMPARE(ticksWhileHeld, 0); // paused while the call waited
    QTRY_VERIFY(zeroTicks > 0);  // and going on after it
    zero.stop();

    // The list equals the database: every request, newest first, with its status and texts as stored.
    RequestListModel *m = w->listModel();
    for (int row : {0, 1, kRequests / 2, kRequests - 1}) {
        QCOMPARE(m->entry(row).id, kRequests - row);
        QCOMPARE(m->entry(row).status, (kRequests - row) % 2);
    }
    QVERIFY(requestWorkspace().entryText(kRequests).contains(QStringLiteral("Принтер %1").arg(kRequests)));
    w->hide();
}

void TestHeldLink::cancelBreaksOffTheHeldConnectionOnly_data()
{
    QTest::addColumn<QString>("form");
    QTest::addRow("host/port:path") << QStringLiteral("127.0.0.1/%1:%2");
    QTest::addRow("name/port:path") << QStringLiteral("localhost/%1:%2");
    QTest::addRow("inet://host:port/path") << QStringLiteral("inet://127.0.0.1:%1/%2");
    QTest::addRow("inet4://host:port/path") << QStringLiteral("inet4://127.0.0.1:%1/%2");
}

// A connection through the held link and one straight to the server, both attached at once: "Отмена"
// (the wait window's cancel) ends the held call within the hard-cancel time, and the other connection,
// busy on a thread of its own all along, is never cut.
void TestHeldLink::cancelBreaksOffTheHeldConnectionOnly()
{
    QFETCH(QString, form);
    const QString path = m_db->path();
    FbConnection held;
    FbConnection direct;
    std::atomic<bool> stop{false};
    std::atomic<int> directReads{0};
    std::atomic<int> directFailures{0};
    // Both attach at the same moment: whatever the held one finds to break off must be its own.
    std::thread attachDirect([&] { direct.open(QStringLiteral("127.0.0.1/%1:%2").arg(m_server.port()).arg(path)); });
    held.open(form.arg(m_link.port()).arg(path));
    attachDirect.join();
    std::thread worker([&] {
        while (!stop) {
            try {
                direct.select(QStringLiteral("SELECT COUNT(*) FROM SERVER_ALL WHERE ID < 100"));
                ++directReads;
            } catch (const DbError &) {
                ++directFailures;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });

    m_link.hold();
    QObject owner;
    QElapsedTimer clock;
    bwtest::afterEvenDuringWait(500, &owner, [&] {
        clock.start();
        cancelDatabaseWaits();
    });
    bool failed = false;
    try {
        held.select(QStringLiteral("SELECT COUNT(*) FROM SERVER_ALL"));
    } catch (const DbError &) {
        failed = true;
    }
    QVERIFY(failed);
    QVERIFY(clock.isValid());
    qInfo("held call ended %lld ms after the cancel", clock.elapsed());
    QVERIFY2(clock.elapsed() < 4000, qPrintable(QString::number(clock.elapsed())));
    m_link.release();
    const int before = directReads;
    QTRY_VERIFY(directReads > before + 3);
    stop = true;
    worker.join();
    QCOMPARE(directFailures.load(), 0);
    held.close();
    direct.close();
}

QTEST_MAIN(TestHeldLink)
#include "tst_heldlink.moc"
