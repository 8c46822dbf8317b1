/*
 * Provides the helpers the request windows use for attachments and the client message, plus a
 * runner for the system ping. Local copies live in one folder under names cleaned of path parts,
 * C1 control characters and trailing blanks. Files that would run when opened are flagged, and a
 * symbolic link bearing an attachment's name is removed rather than followed. Database writes are
 * retried with short random pauses when another console collides with them. PingRun shares one
 * program name with every instance; start emits output as it arrives and then finished, while stop
 * silences both before killing the process.
 */
#include "requests/Attachments.h"

#include "data/DbError.h"
#include "data/FbConnection.h"
#include "requests/AttachmentProtocol.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>

#include <unistd.h>

namespace bw {

namespace {

// A function-local static, so a setProgram call applies to every later start of every PingRun.
QString &pingProgram()
{
    static QString program = QStringLiteral("ping");
    return program;
}

// Runs a short write again when a console writing the same rows at the same moment made the database
// refuse it; a request that is gone (RecordChanged) is not tried again.
template <typename Write>
void retryConcurrent(Write write)
{
    constexpr int kAttempts = 10;
    for (int attempt = 1;; ++attempt) {
        try {
            write();
            return;
        } catch (const DbError &e) {
            // The error goes on to the caller on the tenth failure, or at once for any other kind,
            // so RecordChanged is never retried.
            if (attempt == kAttempts ||
                (e.kind() != DbError::Kind::UpdateConflict && e.kind() != DbError::Kind::Database))
                throw;
        }
        // The upper bound of bounded() is exclusive, so the pause grows with the attempt: the
        // first waits 1 to 3 ms and the third 1 to 11 ms.
        QThread::msleep(unsigned(QRandomGenerator::global()->bounded(1, 4 * attempt)));
    }
}

} // namespace

QString attachFolder(const QString &programDir)
{
    return QDir(programDir).filePath(QStringLiteral("attach"));
}

QString storedAttachmentName(const QString &answered)
{
    QString name = safeAttachmentName(answered);
    // Trailing blanks are dropped after this, so "report.pdf " becomes "report.pdf", while "." or
    // ".." gives the empty name.
    name.removeIf([](QChar c) { return c.unicode() >= 0x80 && c.unicode() <= 0x9F; });
    while (!name.isEmpty() && name.back().isSpace())
        name.chop(1);
    if (name.isEmpty() || name == u"." || name == u"..")
        return QString();
    return name;
}

QString localCopyPath(const QString &programDir, const QString &clientAt)
{
    const QString name = storedAttachmentName(clientAt);
    if (clientAt.isEmpty() || name.isEmpty())
        return QString();
    return QDir(attachFolder(programDir)).filePath(name);
}

bool isLaunchable(const QString &path)
{
    const QFileInfo info(path);
    const QString suffix = info.suffix().toLower();
    static const QStringList kLaunchers = {
        QStringLiteral("desktop"), QStringLiteral("exe"), QStringLiteral("msi"),
        QStringLiteral("bat"),     QStringLiteral("cmd"), QStringLiteral("com"),
        QStringLiteral("sh"),      QStringLiteral("run"), QStringLiteral("appimage")};
    // The suffix is lowered first, so "Setup.EXE" counts as a launcher.
    if (kLaunchers.contains(suffix) || (info.isFile() && info.isExecutable()))
        return true;
    QFile f(path);
    // A file that cannot be opened for reading is reported as not launchable.
    if (!f.open(QIODevice::ReadOnly))
        return false;
    QByteArray head = f.read(512);
    if (head.startsWith("\x7F"
                        "ELF") ||
        head.startsWith("MZ") || head.startsWith("#!"))
        return true;
    // A UTF-8 byte order mark is dropped first, and trimmed() drops leading blanks, so "[Desktop
    // Entry]" is still found after either.
    if (head.startsWith("\xEF\xBB\xBF"))
        head.remove(0, 3);
    const QByteArray text = head.trimmed();
    return text.startsWith("[Desktop Entry]") || text.startsWith("[Desktop Action");
}

bool localCopyExists(const QString &programDir, const QString &clientAt)
{
    const QString path = localCopyPath(programDir, clientAt);
    if (path.isEmpty())
        return false;
    const QFileInfo file(path);
    // isSymLink is checked before isFile, because isFile follows the link to its target.
    if (file.isSymLink()) {
        ::unlink(QFile::encodeName(path).constData()); // the link, never its target
        return false;
    }
    return file.isFile();
}

qint64 highestRequestId(FbConnection &conn)
{
    const auto rows = conn.select(QStringLiteral("SELECT MAX(ID) FROM SERVER_ALL"));
    // MAX over an empty table yields one NULL row, which toLongLong turns into 0.
    return rows.empty() ? 0 : rows.front().front().toLongLong();
}

void writeAttachmentName(FbConnection &conn, int requestId, const QString &name)
{
    retryConcurrent([&] {
        const quint64 n =
            conn.execute(QStringLiteral("UPDATE SERVER_ALL SET CLIENT_AT = ? WHERE ID = ?"), {name, requestId});
        // Thrown inside the retried write, but as RecordChanged it is not retried and reaches the
        // caller.
        if (n == 0)
            throw DbError(QStringLiteral("SERVER_ALL: the record was changed or deleted by another user"),
                          DbError::Kind::RecordChanged);
    });
}

bool sendClientMessage(FbConnection &conn, const QString &text)
{
    if (text.isEmpty())
        return false;
    // Two consoles replacing the message at once: the later one meets the rows the earlier one holds and
    // is refused by the database; it starts again on what the earlier one committed. Into an empty table
    // both would add their row unhindered: a console that finds more than one row afterwards replaces
    // them again, and the one row left is the message of whichever did so last.
    for (int pass = 0; pass < 5; ++pass) {
        retryConcurrent([&] {
            FbConnection::Transaction tra(conn, false);
            conn.execute(tra, QStringLiteral("DELETE FROM TEX"));
            // The stored text is cut to the first kClientMessageLength characters.
            conn.execute(tra, QStringLiteral("INSERT INTO TEX (STR) VALUES (?)"), {text.left(kClientMessageLength)});
            tra.commit();
        });
        const auto rows = conn.select(QStringLiteral("SELECT COUNT(*) FROM TEX"));
        // The loop ends as soon as the count shows at most one row, and it runs no more than five
        // passes.
        if (rows.empty() || rows.front().front().toInt() <= 1)
            break;
    }
    return true;
}

PingRun::PingRun(QObject *parent) : QObject(parent)
{
}

PingRun::~PingRun()
{
    stop();
}

void PingRun::setProgram(const QString &program)
{
    pingProgram() = program.isEmpty() ? QStringLiteral("ping") : program;
}

bool PingRun::start(const QString &address)
{
    const std::optional<QStringList> args = pingArguments(address);
    if (!args || isRunning())
        return false;
    // Any earlier process has ended by now, because isRunning was checked above.
    delete m_process;
    m_process = new QProcess(this);
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    // A fresh decoder keeps a partly decoded character from an earlier run out of this one.
    m_decoder = QStringDecoder(QStringDecoder::System);
    connect(m_process, &QProcess::readyReadStandardOutput, this, &PingRun::readOutput);
    connect(m_process, &QProcess::finished, this, [this] {
        // Output still buffered is passed on before finished, so listeners get the last lines
        // first.
        readOutput();
        emit finished();
    });
    connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError e) {
        // Other errors are left to the finished handler; only a failed start would otherwise end
        // without finished.
        if (e != QProcess::FailedToStart)
            return;
        emit output(m_process->errorString() + u'\n');
        emit finished();
    });
    m_process->start(pingProgram(), *args);
    return true;
}

bool PingRun::isRunning() const
{
    return m_process && m_process->state() != QProcess::NotRunning;
}

void PingRun::stop()
{
    if (!isRunning())
        return;
    // Disconnecting first means a stopped ping emits neither output nor finished; the wait is at
    // most 2 seconds.
    m_process->disconnect(this);
    m_process->kill();
    m_process->waitForFinished(2000);
}

void PingRun::readOutput()
{
    const QByteArray bytes = m_process->readAllStandardOutput();
    if (!bytes.isEmpty())
        emit output(m_decoder(bytes));
}

} // namespace bw
