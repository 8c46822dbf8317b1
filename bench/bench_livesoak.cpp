// The live list under a long, rough run: whether the workspace's list ends up showing exactly what the
// database holds after many changes by others, stalled and dropped links and a server that goes down and
// comes back.
//
//   bench_livesoak [requests] [changes]     (defaults 20000 and 500)
//
// A Firebird server on 127.0.0.1 (private root, a port of its own) serves a new database with `requests`
// requests and one administrator. Five console processes (this program again, BW_SOAK_CONSOLE set) each reach
// the server through a TCP forwarder of their own, run by this process: each signs in as that administrator,
// opens the workspace with every status shown and lets its live watch run, its database calls off the windows'
// thread behind the wait window, as the console does. Once every console shows its list, this process makes
// the changes over 60 to 90 s, on three connections of its own straight to the server: new requests, status
// and topic changes of random requests, deletions, now and then two changes in one transaction; one change in a
// transaction held open for 40 s before its commit (as the SQL console's keep-or-undo question holds one), one
// transaction rolled back. Meanwhile it stalls each console's link now and then for 2 to 8 s, drops it once,
// and kills the server once and starts it again on the same port. After the last change, 30 s of quiet; then
// each console writes what its list shows (ID, status, importance and the line's text of every entry), and
// each list is compared with the database: requests missing, shown though gone or hidden, or shown with another
// status, importance or topic count as differing rows. The last line:
//
//   soak: consoles 5, changes 500, differing rows 0
//
// and the exit code is 0 when no row differs. A differing row is described with what this process did to that
// request and what the console's live watch brought for it (the run's folder is kept then and named).
// BW_SOAK_SEED sets the random sequence (the same run again); BW_SOAK_SECONDS the length of the change phase;
// BW_SOAK_KEEP=1 keeps the run's folder (the consoles' logs and lists) whatever the outcome. BW_SOAK_DROP=1 tests
// the comparison itself: console 1 tells its watch it took the first changes brought after the phase began
// without giving them to the list, so the figure must not be 0.

#include "base/AppState.h"
#include "base/Catalogue.h"
#include "base/gui/MessageDlg.h"
#include "data/DataModule.h"
#include "data/DbError.h"
#include "data/DbWorker.h"
#include "data/FbConnection.h"
#include "data/Schema.h"
#include "data/gui/DbWaitWindow.h"
#include "requests/LiveChanges.h"
#include "requests/RequestWorkspace.h"
#include "requests/gui/LiveWatch.h"
#include "requests/gui/RequestListModel.h"
#include "requests/gui/ZInfo.h"
#include "settings/Settings.h"
#include "support/FirebirdServer.h"
#include "support/TcpForwarder.h"

#include <QApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <csignal>
#include <sys/prctl.h>

namespace {

constexpr int kConsoles = 5;
constexpr int kWriters = 3;
constexpr int kHeldSeconds = 40;
constexpr int kQuietSeconds = 30;
constexpr int kMemberId = 1;
// A console that hears nothing for this long after it came up ends by itself.
constexpr int kConsoleLifeSeconds = 20 * 60;

const char *const kConsoleVariable = "BW_SOAK_CONSOLE";

qint64 wallMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

void say(const char *format, auto... args)
{
    std::printf(format, args...);
    std::fflush(stdout);
}

// One line of a list as a console shows it, and as the database says it should be shown.
struct Line
{
    int status = 0;
    int importance = 0;
    QString text;
};

// " FAILED <text>" after a change's description when it failed.
QByteArray failure(const QString &error)
{
    return error.isEmpty() ? QByteArray() : " FAILED " + error.toUtf8();
}

// What the list shows as a line's text ends with the topic and the refinement (the arrival time may come first).
QString lineTail(const QString &trouble, const QString &more)
{
    return trouble + QStringLiteral(". ") + more;
}

// ------------------------------------------------------------------------------------------------------------
// One console process.

class Console final
{
public:
    Console(int number, QString location, QString dir)
        : m_number(number), m_location(std::move(location)), m_dir(std::move(dir)),
          m_log(QStringLiteral("%1/console%2.log").arg(m_dir).arg(number))
    {
        m_log.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    }

    int run();

private:
    void note(const QByteArray &line) { m_log.write(QByteArray::number(wallMs()) + ' ' + line + '\n'); }
    void poll();
    bool writeList();

    int m_number;
    QString m_location;
    QString m_dir;
    QFile m_log;
    bw::TZInfo *m_w = nullptr;
    QTimer m_poll;
    bool m_covering = false;
    bool m_dumping = false;
    bool m_dropped = false;
    std::optional<QDeadlineTimer> m_settleBy; // from the word on
};

int Console::run()
{
    bw::applyBuiltinMessages();
    // As the console runs: every database call of the windows' thread on its connection's thread, the wait
    // window in front while one takes long.
    bw::DbWaitWindow waitView;
    bw::setDbWaitView(&waitView);
    bw::setDatabaseCallsOffUiThread(true);
    // Whatever a dialog would say (a lost connection, an error report) is answered at once and kept.
    bw::setDialogAutoAnswer([this](const bw::DialogInfo &d) {
        note("dialog " + QString(d.message).replace(u'\n', u' ').toUtf8());
        return 1;
    });

    // The end whatever happens: a timer that goes on during a database wait ends the program even when a
    // call never comes back.
    QTimer lifetime;
    lifetime.setSingleShot(true);
    bw::runsDuringWait(&lifetime);
    QObject::connect(&lifetime, &QTimer::timeout, [this] {
        note("deadline: ended without being asked for the list");
        std::_Exit(5);
    });
    lifetime.start(kConsoleLifeSeconds * 1000);

    try {
        bw::dm().connectTo(m_location);
    } catch (const bw::DbError &e) {
        say("failed %s\n", qPrintable(QString(e.text()).replace(u'\n', u' ')));
        return 3;
    }
    bw::appState().CurrentUserPriv = 0;
    bw::appState().CurrentUserId = kMemberId;
    bw::Settings &s = bw::settings();
    s.CBB1 = s.CBB2 = s.CBB3 = s.CBB4 = s.CBB5 = true;
    s.CBB6 = s.CBB7 = s.CBB8 = true;
    s.CBB9 = s.CBB10 = false;

    m_w = bw::ZInfo();
    bw::LiveWatch *live = m_w->liveWatch();
    // Every batch the watch brings is kept, with whether the list took it.
    auto original = live->changed;
    const bool drop = m_number == 1 && qEnvironmentVariableIntValue("BW_SOAK_DROP") == 1;
    live->changed = [this, original, drop](bw::LiveWatch::Changes &c) {
        const bool dropped = drop && m_covering && !m_dropped && !c.ids.empty();
        if (dropped) {
            m_dropped = true;
            note("DROPPED on purpose (BW_SOAK_DROP)");
        }
        const bool taken = dropped || original(c);
        QByteArray line = "look taken=" + QByteArray::number(taken ? 1 : 0) +
                          " tooMany=" + QByteArray::number(c.tooMany ? 1 : 0) +
                          " busy=" + QByteArray::number(m_w->isRebuilding() ? 1 : 0) +
                          " check=" + QByteArray::number(m_w->checkRunning() ? 1 : 0) + " changes";
        for (const bw::RequestChange &ch : c.changes)
            line += ' ' + QByteArray::number(ch.seq) + ':' + QByteArray::number(ch.id) + ':' + ch.kind;
        note(line);
        return taken;
    };
    bw::requestWorkspace().filterReset = true;
    m_w->show(); // reads the list, then starts the watch

    QElapsedTimer up;
    up.start();
    while ((m_w->isRebuilding() || !live->covering() || m_w->listModel()->count() == 0) && up.elapsed() < 180000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(5);
    }
    if (m_w->isRebuilding() || !live->covering()) {
        say("failed: the list or its watch did not come up (rows %d, available %d)\n", m_w->listModel()->count(),
            live->available() ? 1 : 0);
        return 3;
    }
    m_covering = true;
    note("ready rows " + QByteArray::number(m_w->listModel()->count()));
    say("ready %d\n", m_w->listModel()->count());

    QObject::connect(&m_poll, &QTimer::timeout, [this] { poll(); });
    m_poll.start(250);
    const int rc = QCoreApplication::exec();
    try {
        bw::dm().closeCaches();
        bw::dm().disconnect();
    } catch (const bw::DbError &) {
        // the end: nothing to tidy up on a dead link
    }
    return rc;
}

// Watches the watch (when it stops covering the list: its looks fail, the link is stalled or down) and waits
// for the driver's word to write the list.
void Console::poll()
{
    bw::LiveWatch *live = m_w->liveWatch();
    if (const bool covering = live->covering(); covering != m_covering) {
        m_covering = covering;
        note(covering ? "covering again" : "not covering");
    }
    if (m_dumping || !QFile::exists(m_dir + QStringLiteral("/dump")))
        return;
    // Not in the middle of reading the list or of a check (the quiet before the word leaves time for both).
    if (!m_settleBy)
        m_settleBy = QDeadlineTimer(20000);
    if ((m_w->isRebuilding() || m_w->checkRunning()) && !m_settleBy->hasExpired())
        return;
    m_dumping = true;
    m_poll.stop();
    const bool written = writeList();
    note(written ? "list written" : "list NOT written");
    m_w->reject();
    QDeadlineTimer end(10000);
    while (live->busy() && !end.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QCoreApplication::exit(written ? 0 : 4);
}

bool Console::writeList()
{
    const bw::RequestListModel *m = m_w->listModel();
    const bw::RequestWorkspace &ws = bw::requestWorkspace();
    QByteArray out;
    out += "state rows " + QByteArray::number(m->count()) + " entries " + QByteArray::number(m->totalCount()) +
           " busy " + QByteArray::number(m_w->isRebuilding() ? 1 : 0) + " check " +
           QByteArray::number(m_w->checkRunning() ? 1 : 0) + " covering " +
           QByteArray::number(m_w->liveWatch()->covering() ? 1 : 0) + " available " +
           QByteArray::number(m_w->liveWatch()->available() ? 1 : 0) + '\n';
    for (int r = 0; r < m->count(); ++r) {
        const bw::RequestEntry &e = m->entry(r);
        out += QByteArray::number(e.id) + ' ' + QByteArray::number(e.status) + ' ' + QByteArray::number(e.importance) +
               ' ' + ws.entryText(e.id).toUtf8().toBase64() + '\n';
    }
    QSaveFile f(QStringLiteral("%1/console%2.list").arg(m_dir).arg(m_number));
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(out);
    return f.commit();
}

int consoleMain()
{
    Console console(qEnvironmentVariableIntValue(kConsoleVariable), qEnvironmentVariable("BW_SOAK_LOCATION"),
                    qEnvironmentVariable("BW_SOAK_DIR"));
    return console.run();
}

// ------------------------------------------------------------------------------------------------------------
// The driver: the server, the database, the links, the consoles and the changes.

// What the driver did, for the story of a differing row.
struct Done
{
    qint64 at = 0; // ms of the run's clock
    int id = 0;
    QByteArray what;
};

struct Event
{
    enum Kind { Change, HeldBegin, HeldCommit, Rollback, Restart, Hold, Release, Cut };
    qint64 at = 0;
    Kind kind = Change;
    int arg = 0; // the change's number, or the console
};

class Driver final
{
public:
    Driver(int requests, int changes, quint32 seed) : m_requests(requests), m_changes(changes), m_random(seed) {}

    int run();

private:
    bool prepare();
    bool startConsoles();
    std::vector<Event> schedule(qint64 phaseMs);
    void perform(const Event &e);
    void change(int n);
    QString attempt(bw::FbConnection &conn, const std::function<void()> &fn);
    int pick(); // an existing request, never one of the reserved ones
    void log(int id, const QByteArray &what) { m_done.push_back({m_clock.elapsed(), id, what}); }
    bool collect();
    int compare();

    int m_requests;
    int m_changes;
    QRandomGenerator m_random;
    bwtest::FirebirdServer m_server;
    QTemporaryDir m_dbDir;
    QTemporaryDir m_control;
    QString m_database;
    std::vector<std::unique_ptr<bwtest::TcpForwarder>> m_links;
    std::vector<std::unique_ptr<QProcess>> m_consoles;
    std::vector<bool> m_up;
    bw::FbConnection m_writer[kWriters];
    bw::FbConnection m_heldConn;
    std::unique_ptr<bw::FbConnection::Transaction> m_held;
    QElapsedTimer m_clock;
    qint64 m_startedAt = 0; // wall clock at the start of the change phase (the consoles' logs use it)
    std::vector<int> m_alive;
    int m_reservedHeld = 0;
    int m_reservedRollback = 0;
    int m_heldInsert = 0;
    int m_nextId = 0;
    int m_errors = 0;
    int m_made = 0;
    std::vector<Done> m_done;
    std::map<int, std::map<int, Line>> m_lists; // console -> its list
    std::map<int, QByteArray> m_listState;
};

bool Driver::prepare()
{
    if (!m_dbDir.isValid() || !m_control.isValid() || !m_server.start()) {
        say("soak: no Firebird server could be started\n");
        return false;
    }
    const QString path = m_dbDir.filePath(QStringLiteral("mainbase.fdb"));
    m_database = m_server.databaseString(path);
    QElapsedTimer t;
    t.start();
    bw::createSchemaDatabase(m_database);
    bw::FbConnection conn;
    conn.open(m_database);
    conn.execute(QStringLiteral("INSERT INTO USERS (USER_ID, USER_NAME, PRIV, \"ord\") VALUES (?, 'admin', 0, 1)"),
                 {kMemberId});
    conn.execute(
        QStringLiteral(
            "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= %1) DO BEGIN "
            "INSERT INTO SERVER_ALL (ID, DATA, INTIME, TROUBLE, TROUBLE_MORE, CONTACT, \"IMP\", \"CURRENT_STATE\", "
            "\"ADMIN\") VALUES (:I, DATEADD(-:I MINUTE TO CURRENT_TIMESTAMP), 'today', 'Printer ' || :I, "
            "'Does not print', 'Smirnova A.P.', 1 + MOD(:I, 3), MOD(:I, 5), 0); I = I + 1; END END")
            .arg(m_requests));
    conn.close();
    for (int id = 1; id <= m_requests; ++id)
        m_alive.push_back(id);
    m_nextId = m_requests + 1;
    m_reservedHeld = std::max(1, m_requests / 2);
    m_reservedRollback = std::max(1, m_requests / 3);
    say("soak: server on 127.0.0.1:%d, %d requests filled in %.1f s\n", int(m_server.port()), m_requests,
        double(t.elapsed()) / 1000.0);
    return true;
}

bool Driver::startConsoles()
{
    const QString folder = m_dbDir.path();
    for (int i = 1; i <= kConsoles; ++i) {
        auto link = std::make_unique<bwtest::TcpForwarder>();
        if (!link->start(m_server.port())) {
            say("soak: no forwarder for console %d\n", i);
            return false;
        }
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kConsoleVariable), QString::number(i));
        env.insert(QStringLiteral("BW_SOAK_LOCATION"), QStringLiteral("127.0.0.1/%1:%2").arg(link->port()).arg(folder));
        env.insert(QStringLiteral("BW_SOAK_DIR"), m_control.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        p->setProcessEnvironment(env);
        p->setStandardErrorFile(m_control.filePath(QStringLiteral("console%1.err").arg(i)));
        // A console goes with this program, however this program ends.
        p->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        p->start(QCoreApplication::applicationFilePath(), {});
        m_links.push_back(std::move(link));
        m_consoles.push_back(std::move(p));
    }
    m_up.assign(kConsoles, false);
    const QDeadlineTimer upBy(300000);
    int up = 0;
    for (int i = 0; i < kConsoles; ++i) {
        QProcess &p = *m_consoles[size_t(i)];
        while (!p.canReadLine() && p.state() != QProcess::NotRunning && !upBy.hasExpired())
            p.waitForReadyRead(200);
        const QByteArray line = p.canReadLine() ? p.readLine().trimmed() : QByteArray("(nothing)");
        m_up[size_t(i)] = line.startsWith("ready");
        up += m_up[size_t(i)] ? 1 : 0;
        say("soak: console %d: %s\n", i + 1, line.constData());
    }
    return up == kConsoles;
}

// The run's events on its clock: the changes spread over the phase, the held transaction (from a tenth of the
// phase, 40 s) and the rolled-back one, the server's restart after the held commit, and each link's stalls
// (2 to 8 s, 4 to 14 s apart) and one drop.
std::vector<Event> Driver::schedule(qint64 phaseMs)
{
    std::vector<Event> events;
    for (int n = 0; n < m_changes; ++n)
        events.push_back({phaseMs * n / std::max(1, m_changes), Event::Change, n});
    const qint64 heldFrom = phaseMs / 10;
    const qint64 heldFor = std::min<qint64>(kHeldSeconds * 1000, phaseMs * 6 / 10);
    events.push_back({heldFrom, Event::HeldBegin, 0});
    events.push_back({heldFrom + heldFor, Event::HeldCommit, 0});
    events.push_back({phaseMs / 3, Event::Rollback, 0});
    events.push_back({std::max(heldFrom + heldFor + 3000, phaseMs * 7 / 10), Event::Restart, 0});
    for (int c = 0; c < kConsoles; ++c) {
        qint64 t = 1000 + m_random.bounded(4000);
        while (t < phaseMs - 3000) {
            const qint64 hold = std::min<qint64>(m_random.bounded(2000, 8001), phaseMs - 1000 - t);
            events.push_back({t, Event::Hold, c});
            events.push_back({t + hold, Event::Release, c});
            t += hold + m_random.bounded(4000, 14001);
        }
        events.push_back({phaseMs / 5 + m_random.bounded(qint64(phaseMs * 7 / 10)), Event::Cut, c});
    }
    std::stable_sort(events.begin(), events.end(), [](const Event &a, const Event &b) { return a.at < b.at; });
    return events;
}

// Runs a change on a writer's connection; a lost connection (the server restarted) is opened again once and
// the change made again. The error's text when it failed.
QString Driver::attempt(bw::FbConnection &conn, const std::function<void()> &fn)
{
    QString error;
    for (int tries = 0; tries < 2; ++tries) {
        try {
            if (!conn.isOpen())
                conn.open(m_database);
            else if (conn.isLost() && !conn.reopen())
                throw bw::DbError(QStringLiteral("could not be opened again"), bw::DbError::Kind::ConnectionLost);
            fn();
            return QString();
        } catch (const bw::DbError &e) {
            error = QString(e.text()).replace(u'\n', u' ');
            if (e.kind() != bw::DbError::Kind::ConnectionLost && e.kind() != bw::DbError::Kind::NotOpen)
                break;
            conn.close();
        }
    }
    ++m_errors;
    return error;
}

int Driver::pick()
{
    for (;;) {
        const int id = m_alive[size_t(m_random.bounded(qsizetype(m_alive.size())))];
        if (id != m_reservedHeld && id != m_reservedRollback)
            return id;
    }
}

void Driver::change(int n)
{
    bw::FbConnection &conn = m_writer[n % kWriters];
    const int roll = m_random.bounded(100);
    const QString topic = QStringLiteral("Topic %1 c%2").arg(m_nextId).arg(n);
    auto insertSql = QStringLiteral(
        "INSERT INTO SERVER_ALL (ID, DATA, INTIME, TROUBLE, TROUBLE_MORE, CONTACT, \"IMP\", \"CURRENT_STATE\", "
        "\"ADMIN\") VALUES (?, CURRENT_TIMESTAMP, 'now', ?, 'New', 'Client', ?, ?, 0)");
    QString error;
    if (n % 25 == 24) {
        // Two changes in one transaction: a status and a new request.
        const int id = pick();
        const int status = m_random.bounded(5);
        const int fresh = m_nextId++;
        const int imp = 1 + m_random.bounded(3);
        error = attempt(conn, [&] {
            conn.transact([&](bw::FbConnection::Transaction &tra) {
                conn.execute(tra, QStringLiteral("UPDATE SERVER_ALL SET \"CURRENT_STATE\" = ? WHERE ID = ?"),
                             {status, id});
                conn.execute(tra, insertSql, {fresh, QStringLiteral("Pair %1 c%2").arg(fresh).arg(n), imp, 0});
            });
        });
        log(id, "pair: status " + QByteArray::number(status) + failure(error));
        log(fresh, "pair: insert imp " + QByteArray::number(imp) + failure(error));
        if (error.isEmpty())
            m_alive.push_back(fresh);
        return;
    }
    if (roll < 25) {
        const int id = m_nextId++;
        const int imp = 1 + m_random.bounded(3);
        const int status = m_random.bounded(5);
        error = attempt(conn, [&] { conn.execute(insertSql, {id, topic, imp, status}); });
        log(id, "insert status " + QByteArray::number(status) + " imp " + QByteArray::number(imp) + failure(error));
        if (error.isEmpty())
            m_alive.push_back(id);
    } else if (roll < 60) {
        const int id = pick();
        const int status = m_random.bounded(5);
        error = attempt(conn, [&] {
            conn.execute(QStringLiteral("UPDATE SERVER_ALL SET \"CURRENT_STATE\" = ? WHERE ID = ?"), {status, id});
        });
        log(id, "status " + QByteArray::number(status) + failure(error));
    } else if (roll < 80) {
        const int id = pick();
        error = attempt(conn, [&] {
            conn.execute(QStringLiteral("UPDATE SERVER_ALL SET TROUBLE = ? WHERE ID = ?"), {topic, id});
        });
        log(id, "topic '" + topic.toUtf8() + "'" + failure(error));
    } else if (roll < 90) {
        const int id = pick();
        const int status = m_random.bounded(5);
        error = attempt(conn, [&] {
            conn.execute(QStringLiteral("UPDATE SERVER_ALL SET \"CURRENT_STATE\" = ?, TROUBLE = ? WHERE ID = ?"),
                         {status, topic, id});
        });
        log(id, "status " + QByteArray::number(status) + " and topic '" + topic.toUtf8() + "'" + failure(error));
    } else {
        const int id = pick();
        error = attempt(conn, [&] { conn.execute(QStringLiteral("DELETE FROM SERVER_ALL WHERE ID = ?"), {id}); });
        log(id, "delete" + failure(error));
        if (error.isEmpty())
            m_alive.erase(std::find(m_alive.begin(), m_alive.end(), id));
    }
}

void Driver::perform(const Event &e)
{
    switch (e.kind) {
    case Event::Change:
        change(e.arg);
        ++m_made;
        if (m_made % 50 == 0)
            say("soak: %d/%d changes at %.0f s, %d errors\n", m_made, m_changes, double(m_clock.elapsed()) / 1000.0,
                m_errors);
        break;
    case Event::HeldBegin: {
        // As the SQL console's question holds it: the statement ran, the commit waits for the answer.
        const int fresh = m_nextId++;
        const QString error = attempt(m_heldConn, [&] {
            m_held = std::make_unique<bw::FbConnection::Transaction>(m_heldConn, false);
            m_heldConn.execute(*m_held,
                               QStringLiteral("UPDATE SERVER_ALL SET \"CURRENT_STATE\" = 4, TROUBLE = "
                                              "'Held change' WHERE ID = ?"),
                               {m_reservedHeld});
            m_heldConn.execute(
                *m_held,
                QStringLiteral("INSERT INTO SERVER_ALL (ID, DATA, INTIME, TROUBLE, TROUBLE_MORE, CONTACT, "
                               "\"IMP\", \"CURRENT_STATE\", \"ADMIN\") VALUES (?, CURRENT_TIMESTAMP, "
                               "'now', 'Held insert', 'New', 'Client', 3, 1, 0)"),
                {fresh});
        });
        log(m_reservedHeld, "held transaction: status 4, topic 'Held change' (not committed yet)" + failure(error));
        log(fresh, "held transaction: insert (not committed yet)");
        m_heldInsert = fresh;
        if (error.isEmpty())
            m_alive.push_back(fresh);
        else
            m_held.reset();
        say("soak: a transaction held open from %.0f s%s\n", double(m_clock.elapsed()) / 1000.0,
            error.isEmpty() ? "" : " (it failed)");
        break;
    }
    case Event::HeldCommit: {
        if (!m_held)
            break;
        QByteArray outcome = "held transaction committed";
        try {
            m_held->commit();
        } catch (const bw::DbError &e) {
            ++m_errors;
            outcome = "held transaction commit FAILED " + e.text().toUtf8();
        }
        m_held.reset();
        log(m_reservedHeld, outcome);
        log(m_heldInsert, outcome);
        say("soak: %s at %.0f s\n", outcome.constData(), double(m_clock.elapsed()) / 1000.0);
        break;
    }
    case Event::Rollback: {
        bw::FbConnection &conn = m_writer[0];
        const int fresh = m_nextId++;
        const QString error = attempt(conn, [&] {
            bw::FbConnection::Transaction tra(conn, false);
            conn.execute(tra,
                         QStringLiteral("UPDATE SERVER_ALL SET \"CURRENT_STATE\" = 3, TROUBLE = 'Undone' "
                                        "WHERE ID = ?"),
                         {m_reservedRollback});
            conn.execute(tra,
                         QStringLiteral("INSERT INTO SERVER_ALL (ID, DATA, TROUBLE, \"IMP\", \"CURRENT_STATE\") "
                                        "VALUES (?, CURRENT_TIMESTAMP, 'Undone', 1, 0)"),
                         {fresh});
            tra.rollback();
        });
        log(m_reservedRollback, "rolled back: status 3, topic 'Undone'" + failure(error));
        log(fresh, "rolled back: insert");
        say("soak: a transaction rolled back at %.0f s\n", double(m_clock.elapsed()) / 1000.0);
        break;
    }
    case Event::Restart: {
        QElapsedTimer t;
        t.start();
        const bool ok = m_server.restart();
        say("soak: server killed and started again on port %d at %.0f s: %s in %.1f s\n", int(m_server.port()),
            double(m_clock.elapsed()) / 1000.0, ok ? "up" : "NOT UP", double(t.elapsed()) / 1000.0);
        m_done.push_back({m_clock.elapsed(), 0, "server restarted"});
        if (!ok)
            ++m_errors;
        break;
    }
    case Event::Hold:
        m_links[size_t(e.arg)]->hold();
        m_done.push_back({m_clock.elapsed(), -(e.arg + 1), "link held"});
        break;
    case Event::Release:
        m_links[size_t(e.arg)]->release();
        m_done.push_back({m_clock.elapsed(), -(e.arg + 1), "link released"});
        break;
    case Event::Cut:
        m_links[size_t(e.arg)]->cut();
        m_done.push_back({m_clock.elapsed(), -(e.arg + 1), "link cut"});
        break;
    }
}

// Asks every console for its list and reads what they wrote; consoles that do not end are killed.
bool Driver::collect()
{
    QFile go(m_control.filePath(QStringLiteral("dump")));
    go.open(QIODevice::WriteOnly);
    go.close();
    const QDeadlineTimer endBy(90000);
    bool all = true;
    for (int i = 0; i < kConsoles; ++i) {
        QProcess &p = *m_consoles[size_t(i)];
        if (!p.waitForFinished(int(std::max<qint64>(endBy.remainingTime(), 100)))) {
            p.kill();
            p.waitForFinished(5000);
            say("soak: console %d did not end and was killed\n", i + 1);
        }
        QFile f(m_control.filePath(QStringLiteral("console%1.list").arg(i + 1)));
        if (!f.open(QIODevice::ReadOnly)) {
            say("soak: console %d wrote no list\n", i + 1);
            all = false;
            continue;
        }
        std::map<int, Line> &list = m_lists[i + 1];
        for (const QByteArray &raw : f.readAll().split('\n')) {
            if (raw.startsWith("state ")) {
                m_listState[i + 1] = raw.mid(6);
                continue;
            }
            const QList<QByteArray> w = raw.split(' ');
            if (w.size() < 4)
                continue;
            list[w.at(0).toInt()] = {w.at(1).toInt(), w.at(2).toInt(),
                                     QString::fromUtf8(QByteArray::fromBase64(w.at(3)))};
        }
    }
    return all;
}

int Driver::compare()
{
    std::map<int, Line> expected;
    bw::FbConnection conn;
    conn.open(m_database);
    for (const QVariantList &r :
         conn.select(QStringLiteral("SELECT ID, \"CURRENT_STATE\", \"IMP\", TROUBLE, TROUBLE_MORE FROM SERVER_ALL"))) {
        const int status = r.at(1).isNull() ? 0 : r.at(1).toInt();
        const int imp = r.at(2).isNull() ? 0 : r.at(2).toInt();
        // What every status shown and every importance shown lets through.
        if (status < 0 || status > 4 || imp < 1 || imp > 3)
            continue;
        expected[r.at(0).toInt()] = {status, imp, lineTail(r.at(3).toString(), r.at(4).toString())};
    }
    conn.close();
    say("soak: the database holds %zu requests the lists should show\n", expected.size());

    QHash<int, QByteArray> consoleLogs;
    for (int c = 1; c <= kConsoles; ++c) {
        QFile f(m_control.filePath(QStringLiteral("console%1.log").arg(c)));
        if (f.open(QIODevice::ReadOnly))
            consoleLogs[c] = f.readAll();
    }
    auto story = [&](int console, int id) {
        for (const Done &d : m_done) {
            if (d.id == id)
                say("      driver %6.1f s: %s\n", double(d.at) / 1000.0, d.what.constData());
        }
        const QByteArray needle = ':' + QByteArray::number(id) + ':';
        for (const QByteArray &line : consoleLogs.value(console).split('\n')) {
            if (!line.contains(needle))
                continue;
            const qsizetype blank = line.indexOf(' ');
            const double at = double(line.left(blank).toLongLong() - m_startedAt) / 1000.0;
            say("      console %d %6.1f s: %s\n", console, at, line.mid(blank + 1).constData());
        }
    };

    int total = 0;
    for (int c = 1; c <= kConsoles; ++c) {
        const auto found = m_lists.find(c);
        if (found == m_lists.end()) {
            total += int(expected.size());
            say("soak: console %d: no list, every one of %zu rows counts as differing\n", c, expected.size());
            continue;
        }
        const std::map<int, Line> &shown = found->second;
        std::vector<std::pair<int, QByteArray>> differing;
        auto a = shown.begin();
        auto b = expected.begin();
        while (a != shown.end() || b != expected.end()) {
            if (b == expected.end() || (a != shown.end() && a->first < b->first)) {
                differing.emplace_back(a->first, "shown, but not in the database's list (status " +
                                                     QByteArray::number(a->second.status) + ")");
                ++a;
            } else if (a == shown.end() || b->first < a->first) {
                differing.emplace_back(b->first, "missing (database: status " + QByteArray::number(b->second.status) +
                                                     ", '" + b->second.text.toUtf8() + "')");
                ++b;
            } else {
                const Line &mine = a->second;
                const Line &db = b->second;
                if (mine.status != db.status || mine.importance != db.importance || !mine.text.endsWith(db.text)) {
                    differing.emplace_back(a->first,
                                           "shows status " + QByteArray::number(mine.status) + " imp " +
                                               QByteArray::number(mine.importance) + " '" + mine.text.toUtf8() +
                                               "', database status " + QByteArray::number(db.status) + " imp " +
                                               QByteArray::number(db.importance) + " '" + db.text.toUtf8() + "'");
                }
                ++a;
                ++b;
            }
        }
        total += int(differing.size());
        say("soak: console %d: %zu rows shown, %zu differing (%s)\n", c, shown.size(), differing.size(),
            m_listState.count(c) ? m_listState[c].constData() : "no state");
        if (!differing.empty()) {
            QByteArray links;
            for (const Done &d : m_done) {
                if (d.id == -c || (d.id == 0 && d.what.startsWith("server")))
                    links += ' ' + QByteArray::number(double(d.at) / 1000.0, 'f', 1) + "s " + d.what + ';';
            }
            say("    its link:%s\n", links.constData());
        }
        for (size_t k = 0; k < differing.size() && k < 10; ++k) {
            say("    request %d: %s\n", differing[k].first, differing[k].second.constData());
            story(c, differing[k].first);
        }
    }
    return total;
}

int Driver::run()
{
    QElapsedTimer whole;
    whole.start();
    if (!prepare())
        return 1;
    if (!startConsoles()) {
        say("soak: not every console came up; see %s\n", qPrintable(m_control.path()));
        m_control.setAutoRemove(false);
        for (auto &p : m_consoles)
            p->kill();
        say("soak: consoles %d, changes %d, differing rows %d\n", kConsoles, 0, -1);
        return 1;
    }
    for (bw::FbConnection &w : m_writer)
        w.open(m_database);
    m_heldConn.open(m_database);

    const int seconds = qEnvironmentVariableIsSet("BW_SOAK_SECONDS") ? qEnvironmentVariableIntValue("BW_SOAK_SECONDS")
                                                                     : std::clamp(m_changes * 150 / 1000, 60, 90);
    const std::vector<Event> events = schedule(qint64(seconds) * 1000);
    say("soak: %d changes over %d s, %zu events with the links' stalls\n", m_changes, seconds, events.size());
    m_clock.start();
    m_startedAt = wallMs();
    for (const Event &e : events) {
        while (m_clock.elapsed() < e.at)
            QThread::msleep(std::clamp<qint64>(e.at - m_clock.elapsed(), 1, 50));
        perform(e);
    }
    for (auto &link : m_links)
        link->release();
    for (bw::FbConnection &w : m_writer)
        w.close();
    m_heldConn.close();
    say("soak: last change at %.0f s (%d errors); %d s of quiet\n", double(m_clock.elapsed()) / 1000.0, m_errors,
        kQuietSeconds);
    QThread::sleep(kQuietSeconds);

    collect();
    int differing = -1;
    try {
        differing = compare();
    } catch (const bw::DbError &e) {
        say("soak: the database could not be read: %s\n", qPrintable(e.text()));
    }
    for (auto &p : m_consoles) {
        if (p->state() != QProcess::NotRunning) {
            p->kill();
            p->waitForFinished(5000);
        }
    }
    if (differing != 0 || qEnvironmentVariableIntValue("BW_SOAK_KEEP") == 1) {
        m_control.setAutoRemove(false);
        say("soak: the consoles' logs and lists are kept in %s\n", qPrintable(m_control.path()));
    }
    say("soak: %.0f s in all\n", double(whole.elapsed()) / 1000.0);
    say("soak: consoles %d, changes %d, differing rows %d\n", kConsoles, m_changes, differing);
    m_links.clear();
    m_server.stop();
    return differing == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("FIREBIRD"))
        qputenv("FIREBIRD", QDir::cleanPath(QStringLiteral(BW_PROGRAM_DIR "/../fbroot")).toLocal8Bit());
    if (qEnvironmentVariableIsSet(kConsoleVariable)) {
        QApplication app(argc, argv);
        return consoleMain();
    }
    QCoreApplication app(argc, argv);
    const int requests = argc > 1 ? std::atoi(argv[1]) : 20000;
    const int changes = argc > 2 ? std::atoi(argv[2]) : 500;
    if (requests < 10 || changes < 10) {
        std::fprintf(stderr, "usage: bench_livesoak [requests >= 10] [changes >= 10]\n");
        return 2;
    }
    const quint32 seed =
        qEnvironmentVariableIsSet("BW_SOAK_SEED") ? quint32(qEnvironmentVariableIntValue("BW_SOAK_SEED")) : 20240611u;
    bw::applyBuiltinMessages();
    try {
        Driver driver(requests, changes, seed);
        return driver.run();
    } catch (const bw::DbError &e) {
        std::printf("soak: %s\n", qPrintable(e.text()));
        std::printf("soak: consoles %d, changes %d, differing rows %d\n", kConsoles, changes, -1);
        return 1;
    }
}
