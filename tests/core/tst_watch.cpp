/*
 * Tests how the new-request watch counts waiting requests, signals them and announces them,
 * running its timer handlers by hand against one shared temporary database. Each case starts from
 * `init`, which resets the program's global state and swaps the tray hint, request notice and
 * sound hooks for recorders that the checks read afterwards. `setInbox` fills a user's inbox table
 * or `_ADMIN` with an exact number of rows before the handler runs. Only the last case connects
 * the real timers and lets them tick.
 */
#include "base/AppState.h"
#include "base/Shell.h"
#include "data/DbError.h"
#include "data/Schema.h"
#include "base/Catalogue.h"
#include "notify/NewRequestWatch.h"
#include "settings/Settings.h"
#include "support/TempDatabase.h"

#include <QTest>
#include <QTimer>

#include <memory>

using bwtest::TempDatabase;

namespace {

// Row marker for a member who gets no inbox table at all, so `counterRules` skips creating one.
constexpr int kNoTable = -1;

// An inbox table holding exactly `rows` rows (created when missing).
void setInbox(TempDatabase &db, const QString &table, int rows)
{
    // Only numeric names are user ids and get a table created here; `_ADMIN` is only emptied and
    // refilled, so it must already exist in the database.
    bool ok = false;
    const int id = table.toInt(&ok);
    if (ok) {
        try {
            // Creation throws `DbError` when an earlier case already made this table on the shared
            // database, and that is ignored.
            db.exec(bw::createInboxTableSql(id));
        } catch (const bw::DbError &) {
            // already there from an earlier case
        }
    }
    // Emptied first so the row count is exact and ids restart at 1 whatever an earlier case left
    // behind.
    db.exec(QStringLiteral("DELETE FROM \"%1\"").arg(table));
    // Row i gets IN_ID 100 + i, so two rows give (1, 101) and (2, 102); the notice test relies on
    // these ids.
    for (int i = 1; i <= rows; ++i)
        db.exec(QStringLiteral("INSERT INTO \"%1\" (ID, IN_ID) VALUES (?, ?)").arg(table), {i, 100 + i});
}

} // namespace

class TestWatch final : public QObject
{
    Q_OBJECT

    // One database for all cases: creating one takes a while. Cases use their own user ids where the
    // presence or absence of an inbox table matters (7 and 0 never get one).
    std::unique_ptr<TempDatabase> m_db;
    // Every tray hint set, in order; the checks compare the last one.
    QStringList m_hints;
    QStringList m_sounds;
    // Number of request notices shown, and the (request id, topic) of each in order.
    int m_notices = 0;
    QList<QPair<int, QString>> m_noticed;

private Q_SLOTS:
    void initTestCase() { m_db = std::make_unique<TempDatabase>(); }
    void cleanupTestCase() { m_db.reset(); }

    // Runs before every case, so counters, settings and timers from one case never carry into the
    // next.
    void init()
    {
        bw::resetAppState();
        bw::resetSettings();
        bw::resetShell();
        bw::resetMainTimers();
        bw::resetWatchHooks();
        bw::resetMessages();
        bw::applyBuiltinMessages();
        m_hints.clear();
        m_sounds.clear();
        m_notices = 0;
        m_noticed.clear();
        // The recorders are set after the resets, so each case starts with empty, freshly hooked
        // lists.
        bw::shell().setTrayHint = [this](const QString &hint) { m_hints << hint; };
        bw::watchHooks().showRequestNotice = [this](int id, const QString &topic) {
            ++m_notices;
            m_noticed << qMakePair(id, topic);
        };
        bw::watchHooks().playSound = [this](const QString &file) { m_sounds << file; };
        // `_ADMIN` is emptied here so cases that never fill it see no administrator requests.
        setInbox(*m_db, QStringLiteral("_ADMIN"), 0);
        m_db->connectDataModule();
    }

    void counterRules_data()
    {
        QTest::addColumn<int>("userId");
        QTest::addColumn<int>("priv");
        QTest::addColumn<int>("ownRows"); // kNoTable: the member has no inbox table
        QTest::addColumn<int>("adminRows");
        QTest::addColumn<int>("startCount");
        // Expected NewRequestCount after each successive tick; the list length is the number of
        // ticks run.
        QTest::addColumn<QList<int>>("countAfterTick");
        QTest::addColumn<QString>("lastHint"); // empty: the hint is never set

        QTest::addRow("two waiting, announced one per tick")
            << 5 << 1 << 2 << 0 << 0 << QList<int>{1, 2, 2} << QStringLiteral("Новые заявки:  2");
        // Only 3 rows against a count of 5: the count never drops, and the hint is still set to
        // show 5.
        QTest::addRow("fewer rows than announced: no signal, hint keeps the count")
            << 5 << 1 << 3 << 0 << 5 << QList<int>{5, 5} << QStringLiteral("Новые заявки:  5");
        QTest::addRow("empty inbox changes nothing") << 5 << 1 << 0 << 0 << 3 << QList<int>{3} << QString();
        QTest::addRow("executor never reads _ADMIN") << 5 << 1 << 0 << 4 << 0 << QList<int>{0, 0} << QString();
        // Privilege 2 reads only the member's own table, so the 4 `_ADMIN` rows never count.
        QTest::addRow("observer watches his own table") << 9 << 2 << 1 << 4 << 0 << QList<int>{1, 1}
                                                        << QStringLiteral("Новые заявки:  1");
        // Own table raises 0 -> 1, then _ADMIN (3 rows) raises 1 -> 2 in the same tick; one more tick for the third.
        QTest::addRow("administrator: own and _ADMIN against one counter")
            << 5 << 0 << 1 << 3 << 0 << QList<int>{2, 3, 3} << QStringLiteral("Новые заявки:  3");
        QTest::addRow("administrator without an inbox table of his own")
            << 7 << 0 << kNoTable << 2 << 0 << QList<int>{1, 2, 2} << QStringLiteral("Новые заявки:  2");
        // User 0 with privilege -1: nothing is read and no hint is ever set.
        QTest::addRow("nobody signed in") << 0 << -1 << kNoTable << 2 << 0 << QList<int>{0, 0} << QString();
    }
    // Each tick can raise the count by at most one per table read, until it reaches the row count.
    // In the administrator row the ticks give 0 → 2 → 3 → 3, for three raises in all.
    void counterRules()
    {
        QFETCH(int, userId);
        QFETCH(int, priv);
        QFETCH(int, ownRows);
        QFETCH(int, adminRows);
        QFETCH(int, startCount);
        QFETCH(QList<int>, countAfterTick);
        QFETCH(QString, lastHint);

        if (ownRows != kNoTable)
            setInbox(*m_db, QString::number(userId), ownRows);
        setInbox(*m_db, QStringLiteral("_ADMIN"), adminRows);
        bw::appState().CurrentUserId = userId;
        bw::appState().CurrentUserPriv = priv;
        bw::appState().NewRequestCount = startCount;

        QTimer *beep = bw::mainTimers().beep;
        int previous = startCount;
        int raises = 0;
        for (int tick = 0; tick < countAfterTick.size(); ++tick) {
            // Started before each call, so the check below shows the handler leaves the watch
            // running.
            bw::mainTimers().TimerServer->start();
            bw::TimerServerTimer();
            const int now = bw::appState().NewRequestCount;
            QCOMPARE(now, countAfterTick.at(tick));
            // The beep timer is started exactly when the count went up; it is stopped after each
            // tick so the next tick is checked on its own.
            QCOMPARE(beep->isActive(), now > previous); // the signal follows every raise
            QVERIFY(bw::mainTimers().TimerServer->isActive()); // the watch goes on
            beep->stop();
            raises += now - previous;
            previous = now;
        }
        // One notice per unit of increase: a rise of 2 in one tick gives two notices.
        QCOMPARE(m_notices, raises);
        QCOMPARE(m_hints.isEmpty() ? QString() : m_hints.last(), lastHint);
    }

    void hintUsesTheCatalogueText()
    {
        setInbox(*m_db, QStringLiteral("3"), 1);
        bw::appState().CurrentUserId = 3;
        bw::appState().CurrentUserPriv = 1;
        // Catalogue message 43 replaces the built-in hint text; the hint is that text, a space,
        // then the count.
        bw::setMessage(43, QStringLiteral("New requests:"));
        bw::TimerServerTimer();
        QCOMPARE(m_hints, QStringList{QStringLiteral("New requests: 1")});
    }

    // Each notice names the newest waiting request not announced yet, with its topic when it can be read.
    void noticeNamesTheNewestUnheardRequest()
    {
        setInbox(*m_db, QStringLiteral("6"), 2); // IN_ID 101 and 102
        // Deleted first so the insert cannot clash with a row from an earlier case; only request
        // 102 gets a topic.
        m_db->exec(QStringLiteral("DELETE FROM SERVER_ALL WHERE ID = 102"));
        m_db->exec(QStringLiteral("INSERT INTO SERVER_ALL (ID, DATA, TROUBLE, \"CURRENT_STATE\") "
                                  "VALUES (102, CURRENT_TIMESTAMP, 'Сканер не сканирует', 0)"));
        bw::appState().CurrentUserId = 6;
        bw::appState().CurrentUserPriv = 1;
        // The first tick announces 102, the highest IN_ID. The second announces 101 with an empty
        // topic, since it has no SERVER_ALL row. The third finds the count already equal to the
        // two rows.
        bw::TimerServerTimer();
        bw::TimerServerTimer();
        bw::TimerServerTimer(); // nothing new: no third notice
        const QList<QPair<int, QString>> expected{{102, QStringLiteral("Сканер не сканирует")}, {101, QString()}};
        QCOMPARE(m_noticed, expected);
    }

    void noticeOnlyWithCB8()
    {
        setInbox(*m_db, QStringLiteral("4"), 2);
        bw::appState().CurrentUserId = 4;
        bw::appState().CurrentUserPriv = 1;
        // CB8 off only suppresses the notice; counting, the beep timer and the hint go on as
        // usual.
        bw::settings().CB8 = false;
        bw::TimerServerTimer();
        QCOMPARE(bw::appState().NewRequestCount, 1);
        QVERIFY(bw::mainTimers().beep->isActive()); // sound and blinking as usual
        QCOMPARE(m_notices, 0);
        QCOMPARE(m_hints.last(), QStringLiteral("Новые заявки:  1"));
    }

    void signal_data()
    {
        // The rows show that a sound plays only when CB1 is off and CB4 is on. Blinking (Timer1)
        // follows CB3 alone.
        QTest::addColumn<bool>("cb1");
        QTest::addColumn<bool>("cb4");
        QTest::addColumn<bool>("cb3");
        QTest::addColumn<bool>("sound");
        QTest::addColumn<bool>("blinks");
        QTest::addRow("designed settings") << false << true << true << true << true;
        QTest::addRow("all sounds off wins over CB4") << true << true << true << false << true;
        QTest::addRow("no sound for new requests") << false << false << true << false << true;
        QTest::addRow("no blinking") << false << true << false << true << false;
        QTest::addRow("silent and still") << true << false << false << false << false;
    }
    void signal()
    {
        QFETCH(bool, cb1);
        QFETCH(bool, cb4);
        QFETCH(bool, cb3);
        QFETCH(bool, sound);
        QFETCH(bool, blinks);
        bw::settings().CB1 = cb1;
        bw::settings().CB4 = cb4;
        bw::settings().CB3 = cb3;
        // Fixed program directory, so the expected sound path is known: ProgramDir +
        // "/sounds/1.wav".
        bw::appState().ProgramDir = QStringLiteral("/opt/brindlewick");

        // Started by hand as a server tick would; `beepTimer` must stop it after one run.
        bw::mainTimers().beep->start();
        bw::beepTimer();
        QVERIFY(!bw::mainTimers().beep->isActive()); // one tick only
        QCOMPARE(m_sounds, sound ? QStringList{QStringLiteral("/opt/brindlewick/sounds/1.wav")} : QStringList{});
        QCOMPARE(bw::mainTimers().Timer1->isActive(), blinks);
    }

    // The timers themselves drive the watch once connected: a tick announces, the beep tick sounds.
    void timersDriveTheWatch()
    {
        setInbox(*m_db, QStringLiteral("6"), 1);
        bw::appState().CurrentUserId = 6;
        bw::appState().CurrentUserPriv = 1;

        // Connected twice on purpose: one sound and one notice below prove each handler is
        // attached once.
        bw::connectNewRequestWatch();
        bw::connectNewRequestWatch(); // a second call must not double the handlers
        // The interval is given in seconds: 20 becomes 20000 ms.
        bw::setWatchInterval(20);
        QCOMPARE(bw::mainTimers().TimerServer->interval(), 20000);
        // Shortened to 10 ms so the test does not wait 20 seconds for real ticks.
        bw::mainTimers().TimerServer->setInterval(10);
        bw::mainTimers().TimerServer->start();
        // Waits for the full chain: a server tick raises the count and starts the beep, then the
        // beep tick plays one sound.
        QTRY_COMPARE(m_sounds.size(), 1);
        QCOMPARE(bw::appState().NewRequestCount, 1);
        QCOMPARE(m_notices, 1);
        QVERIFY(bw::mainTimers().Timer1->isActive());
        // Leaves time for several more ticks; with the count equal to the single row, none of them
        // adds a sound.
        QTest::qWait(100); // further ticks find nothing new
        QCOMPARE(bw::appState().NewRequestCount, 1);
        QCOMPARE(m_sounds.size(), 1);
        // Resets the main timers so the running watch does not keep ticking after this case.
        bw::resetMainTimers();
    }
};

// Runs without a GUI application; QTRY_COMPARE and qWait still spin the event loop that the timers
// need.
QTEST_GUILESS_MAIN(TestWatch)
#include "tst_watch.moc"
