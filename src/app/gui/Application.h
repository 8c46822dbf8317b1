#pragma once

#include <QApplication>
#include <QLockFile>

#include <functional>
#include <memory>

class QLocalServer;

namespace bw {

// The console's application object. An error that escapes a command handler (database, file)
// ends that command and is shown to the user with its own text; the program keeps running.
class Application final : public QApplication
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Application)

public:
    Application(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;

    // SIGTERM, SIGINT and SIGHUP (a logout, a service stop, Ctrl+C) run end() on the user-interface
    // thread, so that the console ends the way its exit command ends it.
    void endOnTerminationSignals(std::function<void()> end);

private:
    std::function<void()> m_end;
};

// (Re)installs the console's handlers of the termination signals; a library that installed its own
// meanwhile (the database engine does when it attaches) is overridden.
void installTerminationHandlers();

// Shows an error that escaped a command: the default error report, in one place.
void reportEscapedError(const QString &text);

// Single instance by the program file's name: a lock file that a crashed instance does not leave
// behind (a stale lock is taken over). Returns nullptr when another instance holds it.
std::unique_ptr<QLockFile> acquireInstanceLock(const QString &programFileName);

// The running console's door for a later start of the same program by the same user: a local socket in
// the user's runtime folder, beside the lock. A second start that finds the lock taken knocks, and the
// running console comes to the front (onKnock); the second start then ends.
class InstanceDoor final : public QObject
{
public:
    explicit InstanceDoor(const QString &programFileName, QObject *parent = nullptr);
    // Opens the door (a socket left by a console that died is replaced); false when it cannot be opened.
    bool open();
    std::function<void()> onKnock;

private:
    QString m_name;
    QLocalServer *m_server = nullptr;
};
// The local socket's path for programFileName.
QString instanceDoorPath(const QString &programFileName);
// Asks the running console to come to the front; true when it took the request.
bool knockOnRunningInstance(const QString &programFileName, int timeoutMs = 2000);

} // namespace bw
