// Many consoles on one Firebird server: what a save costs when N consoles work on the same desk at once, what
// the check after a save costs them and the server, and whether any save is lost or stored twice.
//
//   bench_consoles [requests] [seconds] [N list]     (defaults 300000, 60 and "10,25,50")
//
// For each N a Firebird server on 127.0.0.1 (private root) serves a fresh copy of the database, to which the
// run adds N member accounts (administrators, with their inbox tables, through the staff directory's own code),
// the change log of the live list (as the first console opening its workspace adds it) and, for the run only,
// an audit table with an AFTER UPDATE trigger on SERVER_ALL (ID, old and new CURRENT_INFO, a sequence number).
// Then N console processes (this program again, BW_CONSOLE_* set) each sign in as their member, connect,
// load the staff list and build the request list once (starts staggered); when every console is up (a go
// file), each one for the run time:
//  - every INT2 seconds (the smallest interval the settings allow, 20 s) the new-request watch tick, timed;
//  - every second the live look of an open workspace on a connection of its own (the change log, the changed
//    requests read by key, presence renewed and read), the changes taken over by the list: timed as the
//    database work plus the taking over;
//  - every 2 to 6 s (random) it selects one of the 200 newest requests (so that consoles meet now and then) and
//    saves it with the other status, a random executor and a unique comment ("c<console>-<n>"), timed ("save");
//    then, as the workspace does, the list refreshed for that request; after a refused save (or with
//    BW_BENCH_CHECK=1 after every save) the whole check in steps on a zero timer until through, timed from the
//    refresh to its end ("check after save").
// Meanwhile 5 threads file a request every 2 to 5 s (random) as the client program does, each on a connection
// of its own. Before the consoles start, one console's save and the check after it run five times on the quiet
// server (the check's time and the server's CPU for it), then the filers run alone for up to 30 s (their share
// of the server's CPU, told apart from the consoles' afterwards).
// Afterwards the audit is held against what the consoles reported: refused (changed by others), lost (reported
// stored, but its comment is not in the audit, or the comment it replaced is not the one the console had read),
// double (a comment stored twice, or stored although its save was reported refused or failed). Printed per N:
// save and check percentiles (a check the next save restarts is counted as given up, with the steps it got
// through), counts, the watch tick's and the live look's 99th percentile, errors, the server's CPU seconds
// (utime + stime) per console-minute and the CPU the consoles used. The last line is the largest N's save p99
// with its lost and double counts.
//
// BW_BENCH_DB names a database kept between runs (generated with the given number of requests when missing);
// BW_BENCH_CHECK=1 runs the whole check after every stored save too, as the window did before the live look
// made it needless (to see what it costs the others).

#include "base/AppState.h"
#include "base/Catalogue.h"
#include "data/ClientRequests.h"
#include "data/DataModule.h"
#include "data/DbError.h"
#include "data/FbConnection.h"
#include "directories/Directories.h"
#include "directories/SignIn.h"
#include "notify/NewRequestWatch.h"
#include "requests/LiveChanges.h"
#include "requests/RequestListStore.h"
#include "requests/RequestWorkspace.h"
#include "settings/Settings.h"
#include "support/BenchDatabase.h"
#include "support/BenchMeasure.h"
#include "support/FirebirdServer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <csignal>
#include <sys/prctl.h>

namespace {

using bwbench::percentile;

constexpr int kHotRequests = 200;
constexpr int kFilers = 5;
// Between the starts of two consoles' first list builds.
constexpr int kStaggerMs = 500;
constexpr qint64 kTrimEveryMs = 5 * 60 * 1000;

const char *const kConsoleVariable = "BW_CONSOLE_NUMBER";

QByteArray envBytes(const char *name)
{
    return qgetenv(name);
}

QString memberName(int number)
{
    return QStringLiteral("Сотрудник %1").arg(number);
}

QString memberLogin(int number)
{
    return QStringLiteral("m%1").arg(number);
}

QString memberPassword(int number)
{
    return QStringLiteral("pw%1").arg(number);
}

// What a save read as the comment: "-" for none, else "=" and the text's UTF-8 in Base64 (one word on a line).
QByteArray commentWord(const QVariant &text, bool null)
{
    if (null)
        return QByteArrayLiteral("-");
    return '=' + text.toString().toUtf8().toBase64();
}

// The entries of a list build or check, as a window would take them.
class CollectingSink final : public bw::RequestSink
{
public:
    void add(bw::RequestEntry &&entry) override { entries.push_back(std::move(entry)); }
    void restart() override { entries.clear(); }
    std::vector<bw::RequestEntry> entries;
};

// ------------------------------------------------------------------------------------------------------------
// One console process.

struct ConsoleSetup
{
    int number = 0;
    int userId = 0;
    QString location; // DatabaseLocation: server and folder
    QString go;
    QString out;
    int seconds = 60;
    int hotFirst = 1;
    int hotLast = 1;
    int delayMs = 0;
    bool check = false; // the whole check after a stored save (BW_BENCH_CHECK=1)
};

class Console final
{
public:
    explicit Console(const ConsoleSetup &setup) : m_s(setup), m_random(quint32(7919 * setup.number + 17))
    {
        m_out.reserve(1 << 20);
    }

    int run();

private:
    struct LookJob
    {
        std::vector<int> ids;
        bool tooMany = false;
        qint64 ns = 0;
    };

    void record(const QByteArray &line) { m_out += line + '\n'; }
    void error(const char *where, const QString &text);
    void beginRun();
    void look();
    void watchTick();
    void saveOne();
    void startCheck(int id, bool saved);
    void checkStep();
    void endRun();
    bool writeOut();

    ConsoleSetup m_s;
    QRandomGenerator m_random;
    QObject m_context; // where the live look reports back (this thread)
    bw::FbConnection m_live;
    bw::ChangeFeed m_feed;         // used by the live connection's thread, one look at a time
    bw::RequestListStore m_reader; // likewise
    bw::Presence m_presence;       // likewise
    QElapsedTimer m_clock;
    bool m_lookPending = false;
    bool m_measuring = false;
    bool m_ending = false;
    int m_shown = 0;
    int m_sent = -1;
    qint64 m_renewedAt = -1;
    qint64 m_trimmedAt = -1;
    QTimer m_goPoll;
    QTimer m_lookTimer;
    QTimer m_watchTimer;
    QTimer m_saveTimer;
    QTimer m_checkTimer;
    QElapsedTimer m_checkClock;
    qint64 m_checkBusyNs = 0;
    int m_checkSteps = 0;
    char m_checkAfter = 0; // what the check follows: s a save, r a refused save, b a bulk change
    int m_saves = 0;
    QByteArray m_out;
};

void Console::error(const char *where, const QString &text)
{
    QString flat = text;
    flat.replace(u'\n', u' ');
    record(QByteArray("error ") + where + ' ' + (m_measuring ? "run " : "start ") + flat.toUtf8());
}

int Console::run()
{
    bw::applyBuiltinMessages();
    bw::settings().setINT2(bw::Settings::kInt2Min);
    bw::AppState &state = bw::appState();
    state.DatabaseLocation = m_s.location;
    bw::RequestWorkspace &ws = bw::requestWorkspace();
    try {
        bw::dm().connectDatabase();
        const bw::SignInResult signedIn =
            bw::signIn(m_s.userId, memberLogin(m_s.number), memberPassword(m_s.number), false);
        if (!signedIn.signedIn()) {
            std::printf("failed sign-in %d\n", int(signedIn.outcome));
            std::fflush(stdout);
            return 3;
        }
        ws.loadStaffList();
        QThread::msleep(m_s.delayMs);
        CollectingSink sink;
        ws.filterReset = true;
        QElapsedTimer t;
        t.start();
        ws.rebuild(sink);
        record("rebuild " + QByteArray::number(bwbench::ms(t.nsecsElapsed()), 'f', 1) + ' ' +
               QByteArray::number(qsizetype(sink.entries.size())));
    } catch (const bw::DbError &e) {
        std::printf("failed %s\n", qPrintable(QString(e.text()).replace(u'\n', u' ')));
        std::fflush(stdout);
        return 3;
    }
    m_clock.start();
    // The workspace is open: its live look runs from now on, measured once every console is up.
    QObject::connect(&m_lookTimer, &QTimer::timeout, [this] { look(); });
    m_lookTimer.start(1000);
    look();
    std::printf("ready\n");
    std::fflush(stdout);

    const QDeadlineTimer giveUp(15 * 60 * 1000);
    QObject::connect(&m_goPoll, &QTimer::timeout, [this, giveUp] {
        if (QFile::exists(m_s.go)) {
            m_goPoll.stop();
            beginRun();
        } else if (giveUp.hasExpired()) {
            m_goPoll.stop();
            error("go", QStringLiteral("no go file"));
            endRun();
        }
    });
    m_goPoll.start(20);
    QObject::connect(&m_watchTimer, &QTimer::timeout, [this] { watchTick(); });
    QObject::connect(&m_saveTimer, &QTimer::timeout, [this] { saveOne(); });
    m_saveTimer.setSingleShot(true);
    // The window's check runs on a zero timer: one step per pass of the event loop.
    m_checkTimer.setInterval(0);
    QObject::connect(&m_checkTimer, &QTimer::timeout, [this] { checkStep(); });
    const int rc = QCoreApplication::exec();
    bw::dm().closeCaches();
    bw::dm().disconnect();
    return rc;
}

void Console::beginRun()
{
    m_measuring = true;
    // The watch ticks of the consoles are not in step: the first one somewhere in the first interval.
    const int interval = bw::settings().INT2 * 1000;
    QTimer::singleShot(m_random.bounded(interval), &m_context, [this, interval] {
        if (m_ending)
            return;
        watchTick();
        m_watchTimer.start(interval);
    });
    m_saveTimer.start(m_random.bounded(2000, 6001));
    QTimer::singleShot(m_s.seconds * 1000, &m_context, [this] { endRun(); });
}

void Console::look()
{
    if (m_lookPending || m_ending)
        return;
    const qint64 t = m_clock.elapsed();
    const int shown = m_shown;
    const bool tellOthers = shown != m_sent || (shown > 0 && t - m_renewedAt >= bw::Presence::kRenewSeconds * 1000);
    const bool trim = m_trimmedAt < 0 || t - m_trimmedAt >= kTrimEveryMs;
    const int userId = m_s.userId;
    const QString name = memberName(m_s.number);
    const QString database = bw::dm().currentDatabaseString();
    auto job = std::make_shared<LookJob>();
    bw::FbConnection *conn = &m_live;
    bw::ChangeFeed *feed = &m_feed;
    bw::RequestListStore *reader = &m_reader;
    bw::Presence *mine = &m_presence;
    m_lookPending = true;
    conn->post(
        [=] {
            QElapsedTimer timer;
            timer.start();
            if (!conn->isOpen())
                conn->open(database);
            else if (conn->isLost() && !conn->reopen())
                throw bw::DbError(QStringLiteral("lost"), bw::DbError::Kind::ConnectionLost);
            if (!feed->started())
                feed->start(*conn);
            const bw::ChangeFeed before = *feed;
            try {
                for (const bw::RequestChange &c : feed->poll(*conn, t, &job->tooMany))
                    job->ids.push_back(c.id);
                std::sort(job->ids.begin(), job->ids.end());
                job->ids.erase(std::unique(job->ids.begin(), job->ids.end()), job->ids.end());
                if (!job->ids.empty())
                    reader->readIds(*conn, job->ids);
            } catch (...) {
                *feed = before;
                throw;
            }
            if (tellOthers)
                mine->set(*conn, userId, name, shown, false);
            if (shown > 0)
                mine->others(*conn, shown);
            if (trim)
                bw::ChangeFeed::trim(*conn);
            job->ns = timer.nsecsElapsed();
        },
        &m_context,
        [this, job, shown, t, tellOthers, trim](std::exception_ptr e) {
            m_lookPending = false;
            if (e) {
                try {
                    std::rethrow_exception(e);
                } catch (const bw::DbError &d) {
                    error("look", d.text());
                } catch (const std::exception &x) {
                    error("look", QString::fromLocal8Bit(x.what()));
                }
                return;
            }
            if (tellOthers) {
                m_sent = shown;
                m_renewedAt = t;
            }
            if (trim)
                m_trimmedAt = t;
            if (m_ending)
                return;
            bw::RequestWorkspace &ws = bw::requestWorkspace();
            QElapsedTimer apply;
            apply.start();
            if (job->tooMany) {
                // A bulk change: the check in steps brings the list up to date, as the window does.
                if (ws.holdsList() && !m_checkTimer.isActive()) {
                    ws.beginCheck();
                    m_checkAfter = 'b';
                    m_checkClock.start();
                    m_checkBusyNs = 0;
                    m_checkSteps = 0;
                    m_checkTimer.start();
                }
            } else if (!job->ids.empty()) {
                ws.applyForeign(m_reader, job->ids);
            }
            if (m_measuring) {
                record("look " + QByteArray::number(bwbench::ms(job->ns + apply.nsecsElapsed()), 'f', 2) + ' ' +
                       QByteArray::number(qsizetype(job->ids.size())));
            }
        });
}

void Console::watchTick()
{
    if (m_ending)
        return;
    QElapsedTimer t;
    t.start();
    bw::TimerServerTimer();
    record("tick " + QByteArray::number(bwbench::ms(t.nsecsElapsed()), 'f', 2));
}

void Console::saveOne()
{
    if (m_ending)
        return;
    // The next one a few seconds after this one began, whatever this one costs (a user does not wait for
    // the list's check).
    m_saveTimer.start(m_random.bounded(2000, 6001));
    const int id = m_random.bounded(m_s.hotFirst, m_s.hotLast + 1);
    const QByteArray token = 'c' + QByteArray::number(m_s.number) + '-' + QByteArray::number(++m_saves);
    bw::RequestWorkspace &ws = bw::requestWorkspace();
    QByteArray read = "?";
    QElapsedTimer t;
    double selectMs = -1;
    try {
        t.start();
        const std::optional<bw::RequestDetail> d = ws.selectRequest(id);
        selectMs = bwbench::ms(t.nsecsElapsed());
        if (!d) {
            record("gone " + QByteArray::number(id));
            return;
        }
        m_shown = id;
        const bw::TableCache &row = bw::dm().maindata;
        read = commentWord(row.value(QStringLiteral("CURRENT_INFO")), row.isNull(QStringLiteral("CURRENT_INFO")));
        bw::SaveInput in;
        in.executorIndex = m_random.bounded(ws.staff().size());
        in.newStatus = d->status == 0 ? 1 : 0;
        in.statusText = bw::msg(54 + in.newStatus);
        in.commentEdited = true;
        in.comment = QString::fromLatin1(token);
        t.restart();
        const bw::SaveResult r = ws.save(in);
        record("save " + QByteArray::number(bwbench::ms(t.nsecsElapsed()), 'f', 2) + ' ' +
               QByteArray::number(int(r.outcome)) + ' ' + QByteArray::number(id) + ' ' + token + ' ' + read + ' ' +
               QByteArray::number(selectMs, 'f', 2));
        // As the window does: after a save the saved request is read again; the whole check follows a
        // refused save, and a stored one only while no live look brings others' changes (here it always
        // does) or when BW_BENCH_CHECK=1 asks for it.
        if (r.outcome == bw::SaveOutcome::ChangedByOthers || (r.outcome == bw::SaveOutcome::Saved && m_s.check)) {
            startCheck(id, r.outcome == bw::SaveOutcome::Saved);
        } else if (r.outcome == bw::SaveOutcome::Saved) {
            CollectingSink sink;
            ws.refresh(sink, {id}, bw::RequestWorkspace::RefreshScope::Touched);
        }
    } catch (const bw::DbError &e) {
        record("save " + QByteArray::number(bwbench::ms(t.nsecsElapsed()), 'f', 2) + " -1 " + QByteArray::number(id) +
               ' ' + token + ' ' + read + ' ' + QByteArray::number(selectMs, 'f', 2));
        error("save", e.text());
    }
}

void Console::startCheck(int id, bool saved)
{
    bw::RequestWorkspace &ws = bw::requestWorkspace();
    if (m_checkTimer.isActive()) {
        // The refresh below starts the list anew: the check of the previous save is given up.
        m_checkTimer.stop();
        record("abandoned " + QByteArray::number(bwbench::ms(m_checkClock.nsecsElapsed()), 'f', 1) + ' ' +
               QByteArray::number(m_checkSteps));
    }
    m_checkAfter = saved ? 's' : 'r';
    m_checkClock.start();
    m_checkSteps = 0;
    QElapsedTimer busy;
    busy.start();
    try {
        CollectingSink sink;
        ws.refresh(sink, {id}, bw::RequestWorkspace::RefreshScope::Touched);
        ws.beginCheck();
        m_checkBusyNs = busy.nsecsElapsed();
        m_checkTimer.start();
    } catch (const bw::DbError &e) {
        error("refresh", e.text());
    }
}

void Console::checkStep()
{
    bw::RequestWorkspace &ws = bw::requestWorkspace();
    QElapsedTimer busy;
    busy.start();
    try {
        ++m_checkSteps;
        if (!ws.checkStep()) {
            m_checkBusyNs += busy.nsecsElapsed();
            return;
        }
        m_checkTimer.stop();
        CollectingSink sink;
        bw::CheckOutcome outcome = ws.finishCheck(sink);
        if (outcome == bw::CheckOutcome::NeedsRebuild) {
            CollectingSink whole;
            ws.rebuild(whole);
        }
        m_checkBusyNs += busy.nsecsElapsed();
        if (m_measuring) {
            record("check " + QByteArray::number(bwbench::ms(m_checkClock.nsecsElapsed()), 'f', 1) + ' ' +
                   QByteArray::number(bwbench::ms(m_checkBusyNs), 'f', 1) + ' ' + QByteArray::number(m_checkSteps) +
                   ' ' + QByteArray::number(int(outcome)) + ' ' + m_checkAfter);
        }
    } catch (const bw::DbError &e) {
        m_checkTimer.stop();
        error("check", e.text());
    }
}

void Console::endRun()
{
    m_measuring = false;
    m_ending = true;
    m_saveTimer.stop();
    m_watchTimer.stop();
    m_lookTimer.stop();
    m_checkTimer.stop();
    // The look under way ends first; then this console leaves the others' view and closes its connection.
    QDeadlineTimer deadline(20000);
    while (m_lookPending && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    auto left = std::make_shared<bool>(false);
    if (!m_lookPending) {
        bw::FbConnection *conn = &m_live;
        bw::Presence *mine = &m_presence;
        m_lookPending = true;
        conn->post(
            [conn, mine] {
                if (conn->isOpen() && !conn->isLost())
                    mine->leave(*conn);
                conn->close();
            },
            &m_context,
            [this, left](std::exception_ptr) {
                m_lookPending = false;
                *left = true;
            });
        while (!*left && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    if (!*left)
        error("end", QStringLiteral("the live connection did not end in time"));
    if (!writeOut())
        std::fprintf(stderr, "console %d: %s could not be written\n", m_s.number, qPrintable(m_s.out));
    QCoreApplication::exit(*left ? 0 : 4);
}

bool Console::writeOut()
{
    QFile f(m_s.out);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    return f.write(m_out) == m_out.size();
}

int consoleMain()
{
    ConsoleSetup s;
    s.number = envBytes(kConsoleVariable).toInt();
    s.userId = envBytes("BW_CONSOLE_USER").toInt();
    s.location = QString::fromUtf8(envBytes("BW_CONSOLE_LOCATION"));
    s.go = QString::fromUtf8(envBytes("BW_CONSOLE_GO"));
    s.out = QString::fromUtf8(envBytes("BW_CONSOLE_OUT"));
    s.seconds = envBytes("BW_CONSOLE_SECONDS").toInt();
    s.hotFirst = envBytes("BW_CONSOLE_HOT_FIRST").toInt();
    s.hotLast = envBytes("BW_CONSOLE_HOT_LAST").toInt();
    s.delayMs = envBytes("BW_CONSOLE_DELAY").toInt();
    s.check = envBytes("BW_BENCH_CHECK") == "1";
    Console console(s);
    return console.run();
}

// ------------------------------------------------------------------------------------------------------------
// The parent: the server, the database, the consoles and the client program's filers.

// The run's additions to its copy of the database; returns the members' USER_IDs and the hot requests.
struct Prepared
{
    std::vector<int> members;
    int hotFirst = 0;
    int hotLast = 0;
};

Prepared prepare(const QString &location, int consoles)
{
    Prepared p;
    bw::dm().connectTo(location);
    bw::FbConnection &conn = bw::dm().SQLConnection1;
    for (int i = 1; i <= consoles; ++i) {
        const bw::StaffAccount account{memberName(i), memberLogin(i), memberPassword(i), QString(),
                                       bw::RoleAdministrator};
        const bw::DirectoryOutcome added = bw::directories().addStaff(account);
        if (!added.done())
            throw bw::DbError(QStringLiteral("member %1 could not be added (%2)").arg(i).arg(added.messageKey));
        p.members.push_back(added.id);
    }
    // What the first console opening its workspace adds.
    if (!bw::ensureLiveTables(conn))
        throw bw::DbError(QStringLiteral("the change log could not be added"));
    // The run's own audit of every stored change of a request's comment.
    conn.execute(QStringLiteral("CREATE SEQUENCE BENCH_AUDIT_SEQ"));
    conn.execute(QStringLiteral("CREATE TABLE BENCH_AUDIT (SEQ BIGINT NOT NULL, ID INTEGER NOT NULL, "
                                "OLD_INFO BLOB SUB_TYPE TEXT, NEW_INFO BLOB SUB_TYPE TEXT)"));
    conn.execute(QStringLiteral("CREATE TRIGGER BENCH_AUDIT_UPDATE FOR SERVER_ALL AFTER UPDATE AS BEGIN "
                                "INSERT INTO BENCH_AUDIT (SEQ, ID, OLD_INFO, NEW_INFO) VALUES "
                                "(NEXT VALUE FOR BENCH_AUDIT_SEQ, OLD.ID, OLD.CURRENT_INFO, NEW.CURRENT_INFO); END"));
    p.hotLast = conn.select(QStringLiteral("SELECT MAX(ID) FROM SERVER_ALL")).front().front().toInt();
    p.hotFirst = std::max(1, p.hotLast - kHotRequests + 1);
    bw::dm().closeCaches();
    bw::dm().disconnect();
    return p;
}

// A save and the check after it on the server while nothing else runs, a few times: the check's time and the
// server's CPU for it, the yardstick for the figures under load.
struct QuietCheck
{
    std::vector<double> saveMs, checkMs, serverMs, steps;
};

QuietCheck quietCheck(const QString &location, const Prepared &prepared, qint64 serverPid)
{
    QuietCheck q;
    bw::appState().DatabaseLocation = location;
    bw::dm().connectDatabase();
    if (!bw::signIn(prepared.members.front(), memberLogin(1), memberPassword(1), false).signedIn())
        throw bw::DbError(QStringLiteral("member 1 could not sign in"));
    bw::RequestWorkspace &ws = bw::requestWorkspace();
    ws.loadStaffList();
    CollectingSink sink;
    ws.filterReset = true;
    ws.rebuild(sink);
    for (int i = 0; i < 5; ++i) {
        const int id = prepared.hotFirst + i;
        const std::optional<bw::RequestDetail> d = ws.selectRequest(id);
        if (!d)
            continue;
        bw::SaveInput in;
        in.executorIndex = i % ws.staff().size();
        in.newStatus = d->status == 0 ? 1 : 0;
        in.statusText = bw::msg(54 + in.newStatus);
        in.commentEdited = true;
        in.comment = QStringLiteral("q%1").arg(i);
        QElapsedTimer t;
        t.start();
        if (ws.save(in).outcome != bw::SaveOutcome::Saved)
            continue;
        q.saveMs.push_back(bwbench::ms(t.nsecsElapsed()));
        const double cpu = bwbench::cpuSeconds(serverPid);
        t.restart();
        CollectingSink after;
        ws.refresh(after, {id}, bw::RequestWorkspace::RefreshScope::Touched);
        ws.beginCheck();
        int steps = 1;
        while (!ws.checkStep())
            ++steps;
        ws.finishCheck(after);
        q.checkMs.push_back(bwbench::ms(t.nsecsElapsed()));
        q.serverMs.push_back((bwbench::cpuSeconds(serverPid) - cpu) * 1000.0);
        q.steps.push_back(steps);
    }
    ws.reset();
    bw::dm().closeCaches();
    bw::dm().disconnect();
    return q;
}

struct SaveRecord
{
    int console = 0;
    double ms = 0;
    int outcome = 0; // SaveOutcome, -1: failed with an error
    int id = 0;
    QByteArray token;
    QByteArray read;
};

struct RunFigures
{
    int consoles = 0;
    int up = 0;
    std::vector<double> rebuild, save, select, check, checkBusy, tick, look, filing;
    std::vector<double> abandonedSteps, checkSteps;
    int saves = 0, stored = 0, refused = 0, failed = 0, gone = 0, abandoned = 0;
    int lost = 0, doubled = 0;
    int errors = 0;
    int filed = 0, filingErrors = 0;
    QuietCheck quiet;
    int auditRows = 0;
    double consolesCpu = -1; // utime + stime of every console over the run, seconds
    double runMinutes = 0;
    double cpuPerConsoleMinute = -1;
    double filingCpuPerMinute = -1;         // the filers alone, before the consoles start
    double consoleCpuPerConsoleMinute = -1; // the same without the filers' share
    QStringList errorSamples;
};

// The client program's filers: a request every 2 to 5 s each, on a connection of its own.
class Filers final
{
public:
    Filers(const QString &database, int count)
    {
        for (int i = 0; i < count; ++i)
            m_threads.emplace_back([this, database, i] { file(database, i); });
    }
    ~Filers() { stop(); }
    void stop()
    {
        m_stop = true;
        for (std::thread &t : m_threads) {
            if (t.joinable())
                t.join();
        }
    }
    std::vector<double> ms;
    int errors = 0;
    QStringList errorTexts;

private:
    void file(const QString &database, int number)
    {
        QRandomGenerator random(quint32(104729 + number));
        bw::FbConnection conn;
        auto failed = [&](const QString &text) {
            std::lock_guard g(m_lock);
            ++errors;
            if (errorTexts.size() < 5)
                errorTexts << QStringLiteral("filer %1: %2").arg(number).arg(text);
        };
        try {
            conn.open(database);
        } catch (const bw::DbError &e) {
            failed(e.text());
            return;
        }
        int n = 0;
        while (!m_stop) {
            const QDeadlineTimer pause(random.bounded(2000, 5001));
            while (!m_stop && !pause.hasExpired())
                QThread::msleep(20);
            if (m_stop)
                break;
            bw::NewRequest r;
            r.idClient = QStringLiteral("PC-%1").arg(number);
            r.trouble = QStringLiteral("Не работает принтер в кабинете %1").arg(number);
            r.troubleMore = QStringLiteral("Замятие бумаги");
            r.troubleWhen = QStringLiteral("Сегодня утром");
            r.troubleMax = QStringLiteral("Заявка клиента %1, номер %2 в этом прогоне").arg(number).arg(++n);
            r.contact = QStringLiteral("Клиент %1").arg(number);
            r.os = QStringLiteral("Windows 10 Pro");
            r.proc = QStringLiteral("Intel Core i5");
            r.memory = QStringLiteral("8 GB");
            r.ipAddress = QStringLiteral("127.0.0.1");
            QElapsedTimer t;
            t.start();
            try {
                bw::fileRequest(conn, r);
                std::lock_guard g(m_lock);
                ms.push_back(bwbench::ms(t.nsecsElapsed()));
            } catch (const bw::DbError &e) {
                failed(e.text());
            }
        }
        conn.close();
    }

    std::mutex m_lock;
    std::atomic<bool> m_stop{false};
    std::vector<std::thread> m_threads;
};

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void takeConsoleOutput(RunFigures &fig, int console, const QByteArray &text, std::vector<SaveRecord> &saves)
{
    for (const QByteArray &line : text.split('\n')) {
        const QList<QByteArray> w = line.split(' ');
        const QByteArray &kind = w.front();
        if (kind == "rebuild" && w.size() >= 2) {
            fig.rebuild.push_back(w.at(1).toDouble());
        } else if (kind == "save" && w.size() >= 7) {
            SaveRecord s{console, w.at(1).toDouble(), w.at(2).toInt(), w.at(3).toInt(), w.at(4), w.at(5)};
            ++fig.saves;
            fig.save.push_back(s.ms);
            if (w.at(6).toDouble() >= 0)
                fig.select.push_back(w.at(6).toDouble());
            if (s.outcome == int(bw::SaveOutcome::Saved))
                ++fig.stored;
            else if (s.outcome == int(bw::SaveOutcome::ChangedByOthers))
                ++fig.refused;
            else
                ++fig.failed;
            saves.push_back(std::move(s));
        } else if (kind == "check" && w.size() >= 3) {
            fig.check.push_back(w.at(1).toDouble());
            fig.checkBusy.push_back(w.at(2).toDouble());
            if (w.size() >= 4)
                fig.checkSteps.push_back(w.at(3).toDouble());
        } else if (kind == "tick" && w.size() >= 2) {
            fig.tick.push_back(w.at(1).toDouble());
        } else if (kind == "look" && w.size() >= 2) {
            fig.look.push_back(w.at(1).toDouble());
        } else if (kind == "abandoned") {
            ++fig.abandoned;
            if (w.size() >= 3)
                fig.abandonedSteps.push_back(w.at(2).toDouble());
        } else if (kind == "gone") {
            ++fig.gone;
        } else if (kind == "error") {
            ++fig.errors;
            if (fig.errorSamples.size() < 8)
                fig.errorSamples << QStringLiteral("console %1: %2").arg(console).arg(QString::fromUtf8(line.mid(6)));
        }
    }
}

// The audit against what the consoles reported.
void judge(RunFigures &fig, bw::FbConnection &conn, const std::vector<SaveRecord> &saves)
{
    struct Stored
    {
        int count = 0;
        QByteArray old; // as the console writes what it read
    };
    QHash<QByteArray, Stored> audit;
    for (const QVariantList &row :
         conn.select(QStringLiteral("SELECT OLD_INFO, NEW_INFO FROM BENCH_AUDIT ORDER BY SEQ"))) {
        if (row.at(1).isNull())
            continue;
        const QByteArray token = row.at(1).toString().toUtf8();
        if (token.startsWith('c'))
            ++fig.auditRows; // the consoles' (not the quiet saves before the run)
        Stored &s = audit[token];
        ++s.count;
        s.old = commentWord(row.at(0), row.at(0).isNull());
    }
    for (const SaveRecord &s : saves) {
        const auto it = audit.constFind(s.token);
        const bool saved = s.outcome == int(bw::SaveOutcome::Saved);
        if (it != audit.constEnd() && it->count > 1) {
            ++fig.doubled;
        } else if (saved && (it == audit.constEnd() || it->old != s.read)) {
            ++fig.lost;
            if (fig.errorSamples.size() < 8)
                fig.errorSamples << QStringLiteral("lost: console %1, request %2, %3")
                                        .arg(s.console)
                                        .arg(s.id)
                                        .arg(QString::fromLatin1(s.token));
        } else if (!saved && it != audit.constEnd()) {
            ++fig.doubled;
        }
    }
}

RunFigures runConsoles(const QString &source, int consoles, int seconds)
{
    RunFigures fig;
    fig.consoles = consoles;
    QTemporaryDir dir;
    QTemporaryDir control;
    if (!dir.isValid() || !control.isValid() || !QFile::copy(source, dir.filePath(QStringLiteral("mainbase.fdb")))) {
        std::printf("consoles %d: no copy of the database\n", consoles);
        return fig;
    }
    bwtest::FirebirdServer server;
    if (!server.start()) {
        std::printf("consoles %d: no Firebird server could be started\n", consoles);
        return fig;
    }
    const QString location = server.databaseString(dir.path());
    const QString database = bw::databaseString(location);
    const Prepared prepared = prepare(location, consoles);
    const qint64 pid = bwbench::serverPid();
    fig.quiet = quietCheck(location, prepared, pid);
    {
        // The client program's filing alone, to tell its share of the server's work from the consoles'.
        QElapsedTimer alone;
        alone.start();
        const double before = bwbench::cpuSeconds(pid);
        Filers filers(database, kFilers);
        QThread::sleep(std::min(seconds, 30));
        const double cpu = bwbench::cpuSeconds(pid) - before;
        fig.filingCpuPerMinute = before >= 0 && cpu >= 0 ? cpu / (double(alone.elapsed()) / 60000.0) : -1;
        filers.stop();
    }

    const QString go = control.filePath(QStringLiteral("go"));
    std::vector<std::unique_ptr<QProcess>> procs;
    for (int i = 0; i < consoles; ++i) {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kConsoleVariable), QString::number(i + 1));
        env.insert(QStringLiteral("BW_CONSOLE_USER"), QString::number(prepared.members.at(size_t(i))));
        env.insert(QStringLiteral("BW_CONSOLE_LOCATION"), location);
        env.insert(QStringLiteral("BW_CONSOLE_GO"), go);
        env.insert(QStringLiteral("BW_CONSOLE_OUT"), control.filePath(QStringLiteral("console%1.txt").arg(i + 1)));
        env.insert(QStringLiteral("BW_CONSOLE_SECONDS"), QString::number(seconds));
        env.insert(QStringLiteral("BW_CONSOLE_HOT_FIRST"), QString::number(prepared.hotFirst));
        env.insert(QStringLiteral("BW_CONSOLE_HOT_LAST"), QString::number(prepared.hotLast));
        env.insert(QStringLiteral("BW_CONSOLE_DELAY"), QString::number(i * kStaggerMs));
        p->setProcessEnvironment(env);
        p->setStandardErrorFile(control.filePath(QStringLiteral("console%1.err").arg(i + 1)));
        // A console goes with this program, however this program ends.
        p->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        p->start(QCoreApplication::applicationFilePath(), {});
        procs.push_back(std::move(p));
    }
    // Every console up (its list built), or given up on.
    std::vector<bool> ready(size_t(consoles), false);
    const QDeadlineTimer upBy(120000 + qint64(consoles) * kStaggerMs * 4);
    for (int i = 0; i < consoles; ++i) {
        QProcess &p = *procs[size_t(i)];
        while (!p.canReadLine() && p.state() != QProcess::NotRunning && !upBy.hasExpired())
            p.waitForReadyRead(200);
        const QByteArray line = p.canReadLine() ? p.readLine().trimmed() : QByteArray();
        ready[size_t(i)] = line == "ready";
        if (!ready[size_t(i)]) {
            ++fig.errors;
            if (fig.errorSamples.size() < 8)
                fig.errorSamples
                    << QStringLiteral("console %1 did not come up: %2 %3")
                           .arg(i + 1)
                           .arg(QString::fromUtf8(line))
                           .arg(QString::fromUtf8(
                               readAll(control.filePath(QStringLiteral("console%1.err").arg(i + 1))).right(300)));
        } else {
            ++fig.up;
        }
    }

    QFile goFile(go);
    goFile.open(QIODevice::WriteOnly);
    goFile.close();
    QElapsedTimer clock;
    clock.start();
    auto consolesCpu = [&procs] {
        double sum = 0;
        for (const auto &p : procs) {
            if (p->state() == QProcess::Running)
                sum += std::max(0.0, bwbench::cpuSeconds(p->processId()));
        }
        return sum;
    };
    const double consolesBefore = consolesCpu();
    const double cpuBefore = bwbench::cpuSeconds(pid);
    Filers filers(database, kFilers);
    while (clock.elapsed() < qint64(seconds) * 1000)
        QThread::msleep(50);
    const double cpu = bwbench::cpuSeconds(pid) - cpuBefore;
    fig.consolesCpu = consolesCpu() - consolesBefore;
    const double minutes = double(clock.elapsed()) / 60000.0;
    fig.runMinutes = minutes;
    filers.stop();
    fig.filing = filers.ms;
    fig.filed = int(filers.ms.size());
    fig.filingErrors = filers.errors;
    fig.errorSamples << filers.errorTexts;
    if (cpuBefore >= 0 && cpu >= 0) {
        fig.cpuPerConsoleMinute = cpu / (double(consoles) * minutes);
        if (fig.filingCpuPerMinute >= 0)
            fig.consoleCpuPerConsoleMinute = (cpu - fig.filingCpuPerMinute * minutes) / (double(consoles) * minutes);
    }

    // Every console ends by itself a little after the run time; those that do not are killed.
    const QDeadlineTimer endBy(60000);
    std::vector<SaveRecord> saves;
    for (int i = 0; i < consoles; ++i) {
        QProcess &p = *procs[size_t(i)];
        if (!p.waitForFinished(int(std::max<qint64>(endBy.remainingTime(), 100)))) {
            p.kill();
            p.waitForFinished(5000);
            ++fig.errors;
            fig.errorSamples << QStringLiteral("console %1 killed at the end").arg(i + 1);
        } else if (ready[size_t(i)] && (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)) {
            ++fig.errors;
            fig.errorSamples
                << QStringLiteral("console %1 ended with %2: %3")
                       .arg(i + 1)
                       .arg(p.exitCode())
                       .arg(QString::fromUtf8(
                           readAll(control.filePath(QStringLiteral("console%1.err").arg(i + 1))).right(300)));
        }
        takeConsoleOutput(fig, i + 1, readAll(control.filePath(QStringLiteral("console%1.txt").arg(i + 1))), saves);
    }

    try {
        bw::FbConnection look;
        look.open(database);
        judge(fig, look, saves);
        look.close();
    } catch (const bw::DbError &e) {
        ++fig.errors;
        fig.errorSamples << QStringLiteral("audit: %1").arg(e.text());
    }
    server.stop();
    return fig;
}

void print(const RunFigures &f, int seconds)
{
    std::printf("consoles %d (%d up), %d s:\n", f.consoles, f.up, seconds);
    std::printf("  list built at start: median %.0f ms, max %.0f ms\n", percentile(f.rebuild, 0.5),
                f.rebuild.empty() ? -1.0 : *std::max_element(f.rebuild.begin(), f.rebuild.end()));
    std::printf("  save p50/p95/p99 %.1f / %.1f / %.1f ms (select before it p50/p99 %.1f / %.1f ms)\n",
                percentile(f.save, 0.5), percentile(f.save, 0.95), percentile(f.save, 0.99), percentile(f.select, 0.5),
                percentile(f.select, 0.99));
    std::printf("  check after save on the quiet server: p50 %.0f ms, %.0f steps, server CPU %.0f ms (save alone p50 "
                "%.1f ms)\n",
                percentile(f.quiet.checkMs, 0.5), percentile(f.quiet.steps, 0.5), percentile(f.quiet.serverMs, 0.5),
                percentile(f.quiet.saveMs, 0.5));
    std::printf("  check after save p50/p95/p99 %.0f / %.0f / %.0f ms (the console busy p50/p99 %.0f / %.0f ms); "
                "%zu checks through, %d given up for the next save after a median of %.0f steps\n",
                percentile(f.check, 0.5), percentile(f.check, 0.95), percentile(f.check, 0.99),
                percentile(f.checkBusy, 0.5), percentile(f.checkBusy, 0.99), f.check.size(), f.abandoned,
                percentile(f.abandonedSteps, 0.5));
    std::printf("  saves %d: stored %d, refused %d, failed %d; lost %d, double %d (audit rows %d)\n", f.saves, f.stored,
                f.refused, f.failed, f.lost, f.doubled, f.auditRows);
    std::printf("  watch tick p99 %.1f ms (%zu ticks); live look p99 %.1f ms (p50 %.1f, %zu looks)\n",
                percentile(f.tick, 0.99), f.tick.size(), percentile(f.look, 0.99), percentile(f.look, 0.5),
                f.look.size());
    std::printf("  client program: %d requests filed, p50/p99 %.0f / %.0f ms, %d errors\n", f.filed,
                percentile(f.filing, 0.5), percentile(f.filing, 0.99), f.filingErrors);
    std::printf("  errors %d; server CPU %.3f s per console-minute (%.3f s without the filing, which alone took "
                "%.2f s per minute)\n",
                f.errors, f.cpuPerConsoleMinute, f.consoleCpuPerConsoleMinute, f.filingCpuPerMinute);
    std::printf("  CPU of the run: server %.0f s, consoles %.0f s, of %.0f s the machine has\n",
                f.cpuPerConsoleMinute * f.consoles * f.runMinutes, f.consolesCpu,
                f.runMinutes * 60.0 * double(std::thread::hardware_concurrency()));
    for (const QString &e : f.errorSamples)
        std::printf("    %s\n", qPrintable(e));
    std::fflush(stdout);
}

std::vector<int> parseList(const QString &text)
{
    std::vector<int> list;
    for (const QString &part : text.split(u',', Qt::SkipEmptyParts)) {
        bool ok = false;
        const int n = part.trimmed().toInt(&ok);
        if (ok && n > 0)
            list.push_back(n);
    }
    return list;
}

} // namespace

int main(int argc, char **argv)
{
    // The embedded engine (the database generated here) reads its configuration from the build's private root.
    if (qEnvironmentVariableIsEmpty("FIREBIRD"))
        qputenv("FIREBIRD", QDir::cleanPath(QStringLiteral(BW_PROGRAM_DIR "/../fbroot")).toLocal8Bit());
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsSet(kConsoleVariable))
        return consoleMain();

    const int count = argc > 1 ? std::atoi(argv[1]) : 300000;
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 60;
    const std::vector<int> list = parseList(argc > 3 ? QString::fromLocal8Bit(argv[3]) : QStringLiteral("10,25,50"));
    if (count < kHotRequests || seconds < 5 || list.empty()) {
        std::fprintf(stderr, "usage: bench_consoles [requests >= %d] [seconds >= 5] [N list, e.g. 10,25,50]\n",
                     kHotRequests);
        return 2;
    }
    bw::applyBuiltinMessages();
    const bwbench::BenchDatabase bench("BW_BENCH_DB", count);
    std::printf("%d requests, watch interval %d s, %d client-program filers, %d hot requests\n", count,
                bw::Settings::kInt2Min, kFilers, kHotRequests);
    std::fflush(stdout);
    RunFigures last;
    for (int n : list) {
        try {
            RunFigures f = runConsoles(bench.path(), n, seconds);
            print(f, seconds);
            if (n >= last.consoles)
                last = std::move(f);
        } catch (const bw::DbError &e) {
            std::printf("consoles %d: %s\n", n, qPrintable(e.text()));
        }
    }
    std::printf("consoles %d: save p99 %.0f ms, lost %d, double %d\n", last.consoles, percentile(last.save, 0.99),
                last.lost, last.doubled);
    return 0;
}
