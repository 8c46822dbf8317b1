/*
 * Helpers of the self-update. They read the local version file and the pending-update file,
 * rewrite that file, inspect a received installer and start it, and add the UPDATE row that asks
 * for an installer. They also decide where the listener binds and which peers may send to it. The
 * functions share no state; what they keep lives in files and the database. Reading functions
 * throw std::runtime_error; writing and launching return false and fill the optional error text.
 */
#include "app/UpdateFiles.h"

#include "base/Catalogue.h"
#include "data/TableCache.h"
#include "requests/ReplacingFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace bw {

namespace {

QString lineWithoutEnd(QByteArray line)
{
    // Both CR and LF are stripped, so the "yes\r\n" written by writePendingUpdate reads back as
    // exactly "yes".
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    return QString::fromLocal8Bit(line);
}

QHostAddress plainAddress(const QHostAddress &a)
{
    bool isV4 = false;
    const quint32 v4 = a.toIPv4Address(&isV4);
    return isV4 ? QHostAddress(v4) : a;
}

} // namespace

bool versionIsNewer(const QString &databaseVersion, const QString &localVersion)
{
    return QString::compare(databaseVersion, localVersion, Qt::CaseSensitive) > 0;
}

QString readFirstLine(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error(
            QStringLiteral("Не удалось прочитать файл %1: %2").arg(path, f.errorString()).toStdString());
    // An empty file yields an empty string rather than an error.
    return lineWithoutEnd(f.readLine());
}

QString readLocalVersion()
{
    return readFirstLine(QString::fromLatin1(kLocalVersionFile));
}

bool isBareFileName(const QString &name)
{
    // A name of blanks only is refused, but blanks inside a name are allowed; "../x" fails through
    // its '/'.
    return !name.trimmed().isEmpty() && !name.contains(u'/') && !name.contains(u'\\') && !name.contains(u':') &&
           name != u"." && name != u"..";
}

PendingUpdate readPendingUpdate(const QString &programDir)
{
    PendingUpdate p;
    const QString path = QDir(programDir).filePath(QString::fromLatin1(kPendingUpdateFile));
    if (!QFileInfo::exists(path))
        return p;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error(
            QStringLiteral("Не удалось прочитать файл %1: %2").arg(path, f.errorString()).toStdString());
    // Any other first line, including an empty file or "no", means nothing is pending, and the
    // second line is then not read.
    p.pending = lineWithoutEnd(f.readLine()) == QLatin1String("yes");
    if (p.pending)
        p.fileName = lineWithoutEnd(f.readLine());
    // Only a file of the program folder itself is ever run: a path (absolute, climbing, into a subfolder) is
    // refused with the file left as it is.
    if (p.pending && !isBareFileName(p.fileName))
        throw std::runtime_error(consoleText("UpdateNameOutside").arg(p.fileName).toStdString());
    return p;
}

bool writePendingUpdate(const QString &programDir, const QString &installerName, QString *error)
{
    ReplacingFile f(QDir(programDir).filePath(QString::fromLatin1(kPendingUpdateFile)));
    // Each step runs only if the one before succeeded, so errorString reports the step that
    // failed.
    if (f.open() && f.write("yes\r\n" + installerName.toLocal8Bit() + "\r\n") && f.commit())
        return true;
    if (error)
        *error = f.errorString();
    return false;
}

std::optional<InstallerFacts> installerFacts(const QString &path)
{
    const QFileInfo info(path);
    // isFile follows links, so a link to a regular file would pass it; isSymLink refuses such a
    // link.
    if (!info.isFile() || info.isSymLink())
        return std::nullopt;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // The whole file is read through the device; a read error gives nothing rather than a partial
    // hash.
    if (!hash.addData(&f))
        return std::nullopt;
    InstallerFacts facts;
    facts.size = info.size();
    facts.received = info.lastModified();
    facts.sha256 = hash.result().toHex();
    return facts;
}

bool launchInstaller(const QString &programDir, const QString &fileName, QString *error)
{
    const QString path = QDir(programDir).filePath(fileName);
    if (!isBareFileName(fileName) || !QFileInfo(path).isFile()) {
        if (error)
            *error = QStringLiteral("%1: no such file").arg(path);
        return false;
    }
    // The execute bit goes on the file itself: opened without following a link, so that a link put in
    // the installer's place neither passes the bit on to what it points at nor gets run.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    // O_NONBLOCK keeps the open from hanging on a FIFO in the installer's place. fstat then checks
    // the opened object itself, not a path that could be swapped between check and open.
    struct stat st = {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        // errno is meaningful only when open failed; a failed fstat or a file that is not regular
        // is reported as EINVAL.
        const int why = fd < 0 ? errno : EINVAL;
        if (fd >= 0)
            ::close(fd);
        if (error)
            *error =
                QStringLiteral("%1: not a file of its own (%2)").arg(path, QString::fromLocal8Bit(std::strerror(why)));
        return false;
    }
    // A file that already has the owner execute bit is not changed. Otherwise its permission bits
    // are kept (07777 drops the type bits) and owner execute is added: 0644 becomes 0744.
    const bool madeExecutable = (st.st_mode & S_IXUSR) || ::fchmod(fd, (st.st_mode & 07777) | S_IXUSR) == 0;
    // Read before close, which may change errno; it is used only when fchmod failed.
    const int chmodError = errno;
    ::close(fd);
    if (!madeExecutable) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(chmodError)));
        return false;
    }
    QProcess p;
    p.setProgram(path);
    p.setArguments({QStringLiteral("/silent")});
    p.setWorkingDirectory(programDir);
    p.setStandardInputFile(QProcess::nullDevice());
    // Detached: the installer is not waited for and can outlive this process; its standard input
    // is the null device.
    if (p.startDetached())
        return true;
    if (error)
        *error = p.errorString();
    return false;
}

int registerUpdateRequest(TableCache &cache, const QString &clientAddress)
{
    cache.openTable(QStringLiteral("UPDATE"));
    int largest = 0;
    for (cache.first(); !cache.eof(); cache.next())
        largest = std::max(largest, cache.asInt(QStringLiteral("ID")));
    // With a largest ID of 17 the new ID lies between 18 and 67; an empty table gives 1 to 50.
    const int id = largest + 1 + int(QRandomGenerator::global()->bounded(50));
    cache.append();
    cache.setValue(QStringLiteral("ID"), id);
    cache.setValue(QStringLiteral("CLIENT"), clientAddress);
    cache.setValue(QStringLiteral("TYPE"), 1);
    cache.post();
    try {
        cache.applyUpdates();
    } catch (...) {
        cache.close(); // the appended row was not written; nothing of it stays behind
        throw;
    }
    return id;
}

QList<QHostAddress> listenerBindings(const QString &thisComputerAddress)
{
    QList<QHostAddress> b{QHostAddress(QHostAddress::LocalHost)};
    const QString own = thisComputerAddress.trimmed();
    if (own != QLatin1String("127.0.0.1") && own.compare(QLatin1String("localhost"), Qt::CaseInsensitive) != 0)
        b << QHostAddress(own);
    return b;
}

QString databaseHost(const QString &databaseLocation)
{
    // Host of two or more characters without '/', '\' or ':', optionally "/port", then ':'.
    // "srv:/db/a.fdb" and "srv/3051:/db" both give "srv"; "C:\db.fdb" has a one-letter host and
    // "/var/a.fdb" starts with '/', so neither matches.
    static const QRegularExpression remote(QStringLiteral("^([^/\\\\:]{2,})(/[^:]*)?:"));
    const QRegularExpressionMatch m = remote.match(databaseLocation.trimmed());
    return m.hasMatch() ? m.captured(1) : QString();
}

bool updatePeerAllowed(const QHostAddress &peer, const QList<QHostAddress> &databaseHostAddresses, bool loopbackAllowed)
{
    const QHostAddress p = plainAddress(peer);
    // An address that is null is refused even when loopback is allowed.
    if (p.isNull())
        return false;
    if (loopbackAllowed && p.isLoopback())
        return true;
    // The list entries are normalized too, so a mapped entry matches a plain IPv4 peer.
    for (const QHostAddress &a : databaseHostAddresses) {
        if (plainAddress(a) == p)
            return true;
    }
    return false;
}

} // namespace bw
