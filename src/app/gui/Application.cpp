/*
 * Holds the console's application object and process-wide helpers. Termination signals become a
 * call on the user-interface thread: the handler writes a byte into a socket pair, and a
 * QSocketNotifier on its read end runs the stored end function. notify() catches exceptions that
 * escape event delivery and reports them. Single-instance support pairs a lock file with a local
 * socket door in the same folder. The lock must be taken before InstanceDoor::open, because open
 * deletes any socket file already at that path.
 */
#include "app/gui/Application.h"

#include "base/gui/AccessibleNames.h"
#include "base/gui/MessageDlg.h"
#include "base/gui/WindowPlacement.h"

#include <QLocalServer>
#include <QLocalSocket>

#include <QDir>
#include <QSocketNotifier>
#include <QStandardPaths>

#include <csignal>
#include <exception>

#include <sys/socket.h>
#include <unistd.h>

namespace bw {

namespace {

// The signal handler only writes the signal's number into a socket that the event loop watches.
int g_signalSocket[2] = {-1, -1};

extern "C" void onTerminationSignal(int sig)
{
    // Restoring errno keeps the write from changing the errno that the interrupted code sees.
    const int saved = errno;
    const char c = char(sig);
    // The write end is nonblocking, so a full buffer drops the byte instead of blocking inside the
    // handler.
    [[maybe_unused]] const ssize_t n = ::write(g_signalSocket[1], &c, 1);
    errno = saved;
}

} // namespace

void installTerminationHandlers()
{
    // Without the socket pair no handler is installed, and the signals keep their earlier
    // disposition.
    if (g_signalSocket[1] < 0)
        return;
    struct sigaction sa = {};
    sa.sa_handler = onTerminationSignal;
    sigemptyset(&sa.sa_mask);
    // With SA_RESTART, system calls interrupted by these signals resume instead of failing with
    // EINTR.
    sa.sa_flags = SA_RESTART;
    for (const int sig : {SIGTERM, SIGINT, SIGHUP})
        sigaction(sig, &sa, nullptr);
}

void Application::endOnTerminationSignals(std::function<void()> end)
{
    m_end = std::move(end);
    // The socket pair and notifier are created once; a later call only replaces m_end and
    // reinstalls the handlers.
    if (g_signalSocket[0] < 0) {
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_signalSocket) != 0)
            return;
        auto *notifier = new QSocketNotifier(qintptr(g_signalSocket[0]), QSocketNotifier::Read, this);
        connect(notifier, &QSocketNotifier::activated, this, [this] {
            char buf[16];
            // Drains every pending byte, so several signals that arrive together call end once per
            // wake-up; the nonblocking read returns -1 when empty.
            while (::read(g_signalSocket[0], buf, sizeof buf) > 0) {
            }
            if (m_end)
                m_end();
        });
    }
    installTerminationHandlers();
}

Application::Application(int &argc, char **argv)
    : QApplication(argc, argv)
{
    // Screen readers hear every control by its label or its tool tip, in every window.
    nameControlsOfEveryWindow();
    // Every window fits the screen it opens on, however small or however scaled.
    keepWindowsOnScreen();
}

void reportEscapedError(const QString &text)
{
    ReportError(text);
}

bool Application::notify(QObject *receiver, QEvent *event)
{
    try {
        // If an exception escapes, the error is reported and false is returned, so the event
        // counts as not handled.
        return QApplication::notify(receiver, event);
    } catch (const std::exception &e) {
        reportEscapedError(QString::fromUtf8(e.what()));
    } catch (...) {
        reportEscapedError(QStringLiteral("Unknown error"));
    }
    return false;
}

namespace {

QString instanceFolder()
{
    // RuntimeLocation can be empty on some systems, so the temporary folder is used instead.
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    return dir;
}

// The trailing newline lets the server use canReadLine/readLine and then compare the whole line
// exactly.
constexpr char kKnock[] = "show\n";

} // namespace

QString instanceDoorPath(const QString &programFileName)
{
    return QDir(instanceFolder()).filePath(programFileName + QStringLiteral(".instance.sock"));
}

InstanceDoor::InstanceDoor(const QString &programFileName, QObject *parent)
    : QObject(parent), m_name(instanceDoorPath(programFileName))
{
}

bool InstanceDoor::open()
{
    // Only the holder of the instance lock opens the door: a socket file still there is a dead console's.
    QLocalServer::removeServer(m_name);
    m_server = new QLocalServer(this);
    // UserAccessOption limits the socket to the user who owns the console.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_name))
        return false;
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *s = m_server->nextPendingConnection()) {
            connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
            connect(s, &QLocalSocket::readyRead, this, [this, s] {
                // Nothing is read until a whole line is in; readLine(64) returns at most 63 bytes
                // of it.
                if (!s->canReadLine())
                    return;
                const QByteArray line = s->readLine(64);
                // Any line gets "ok", but only an exact knock line calls onKnock.
                s->write("ok\n");
                s->flush();
                if (line == kKnock && onKnock)
                    onKnock();
            });
        }
    });
    return true;
}

bool knockOnRunningInstance(const QString &programFileName, int timeoutMs)
{
    QLocalSocket s;
    s.connectToServer(instanceDoorPath(programFileName));
    // Each of the three waits gets the full timeout, so a knock can take up to three times
    // timeoutMs.
    if (!s.waitForConnected(timeoutMs))
        return false;
    s.write(kKnock);
    if (!s.waitForBytesWritten(timeoutMs))
        return false;
    if (!s.waitForReadyRead(timeoutMs))
        return false;
    return s.readLine(16) == "ok\n";
}

std::unique_ptr<QLockFile> acquireInstanceLock(const QString &programFileName)
{
    const QString dir = instanceFolder();
    auto lock = std::make_unique<QLockFile>(QDir(dir).filePath(programFileName + QStringLiteral(".instance.lock")));
    lock->setStaleLockTime(0); // only a dead owner's lock is stale, however old it is
    // tryLock(0) returns at once instead of waiting for the holder.
    if (!lock->tryLock(0))
        return nullptr;
    return lock;
}

} // namespace bw
