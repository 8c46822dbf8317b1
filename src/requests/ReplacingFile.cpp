/*
 * Writes a file under a temporary name beside its final one and gives it the final name only on
 * commit. open() draws random temporary names until an exclusive create succeeds, write() pushes
 * bytes into that descriptor, commit() syncs, closes and renames, and cancel() closes and unlinks
 * whatever is still held. m_fd and m_temp carry the state between these calls; a failure records
 * its message in m_error through fail() and removes the temporary file.
 */
#include "requests/ReplacingFile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace bw {

namespace {

// Random names tried before giving up; only a name collision (EEXIST) moves on to the next try,
// and any other error ends open() at once.
constexpr int kNameAttempts = 64;

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

ReplacingFile::~ReplacingFile()
{
    cancel();
}

void ReplacingFile::fail(const QString &what, int error)
{
    m_error = QStringLiteral("%1: %2").arg(what, systemError(error));
}

bool ReplacingFile::open(bool executable)
{
    // A temporary file from an earlier open() is dropped first, so calling open() twice starts
    // afresh instead of leaking the old descriptor and name.
    cancel();
    m_error.clear();
    m_writeFailed = false;
    const QFileInfo final(m_path);
    if (final.fileName().isEmpty()) {
        m_error = QStringLiteral("%1: no file name").arg(m_path);
        return false;
    }
    // The temporary file sits in the final file's folder, so the rename in commit() stays within
    // one file system; the leading dot hides it from plain listings. Example: /data/list.csv gives
    // /data/.list.csv.<random>.part.
    const QByteArray stem = QFile::encodeName(final.absolutePath() + QStringLiteral("/.") + final.fileName());
    const mode_t mode = executable ? 0777 : 0666; // the umask takes its part
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        // A random 32-bit number in base 36 makes each attempt's name different.
        const QByteArray temp = stem + '.' + QByteArray::number(QRandomGenerator::global()->generate(), 36) + ".part";
        // O_EXCL: an existing name, a dangling or any other symbolic link included, is never opened.
        const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0) {
            m_fd = fd;
            m_temp = temp;
            return true;
        }
        if (errno != EEXIST) {
            fail(QFile::decodeName(temp), errno);
            return false;
        }
    }
    m_error = QStringLiteral("%1: no free temporary name").arg(m_path);
    return false;
}

bool ReplacingFile::write(const QByteArray &bytes)
{
    return write(bytes.constData(), bytes.size());
}

bool ReplacingFile::write(const char *data, qint64 size)
{
    // After one failed write every later write is refused, so the content never has a hole in it;
    // commit() then cancels.
    if (m_fd < 0 || m_writeFailed)
        return false;
    while (size > 0) {
        // write() may take fewer bytes than asked; the loop goes on from where it stopped, and
        // EINTR repeats the same call.
        const ssize_t n = ::write(m_fd, data, size_t(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail(m_path, errno);
            m_writeFailed = true;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

bool ReplacingFile::commit()
{
    if (m_fd < 0) {
        if (m_error.isEmpty())
            m_error = QStringLiteral("%1: not open").arg(m_path);
        return false;
    }
    if (m_writeFailed) {
        cancel();
        return false;
    }
    // The data must reach the disk before the rename makes it visible, or a crash could leave the
    // final name holding an empty or partial file.
    if (::fsync(m_fd) != 0) {
        fail(m_path, errno);
        cancel();
        return false;
    }
    // m_fd is cleared before close(), so cancel() never closes the descriptor a second time,
    // whether close() succeeds or fails.
    const int fd = std::exchange(m_fd, -1);
    if (::close(fd) != 0) {
        fail(m_path, errno);
        ::unlink(m_temp.constData());
        m_temp.clear();
        return false;
    }
    // rename() replaces whatever bears the name, a symbolic link itself rather than its target.
    if (::rename(m_temp.constData(), QFile::encodeName(m_path).constData()) != 0) {
        fail(m_path, errno);
        ::unlink(m_temp.constData());
        m_temp.clear();
        return false;
    }
    // Cleared so that the destructor's cancel() does not unlink the name, which now belongs to the
    // final file.
    m_temp.clear();
    return true;
}

void ReplacingFile::cancel()
{
    if (m_fd >= 0)
        ::close(std::exchange(m_fd, -1));
    if (!m_temp.isEmpty())
        ::unlink(m_temp.constData());
    m_temp.clear();
}

} // namespace bw
