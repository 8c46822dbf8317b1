#pragma once

#include <QByteArray>
#include <QString>

namespace bw {

// Writes a file that takes a name in a folder only when it is complete, without ever writing through
// what already bears that name: the content goes to a new temporary file in the same folder, created
// exclusively (a name that exists, also as a symbolic link, is never opened), and commit() renames it
// over the final name. A symbolic link at the final name is thereby replaced by the file itself; the
// file it points at stays as it was. (QSaveFile writes to the target of such a link.)
class ReplacingFile final
{
    Q_DISABLE_COPY_MOVE(ReplacingFile)

public:
    explicit ReplacingFile(const QString &path) : m_path(path) {}
    // A file neither committed nor cancelled is cancelled.
    ~ReplacingFile();

    // Creates the temporary file; executable: the new file gets the owner's execute bit (and the
    // group's and others' as far as the umask lets them). False, with errorString(), when it cannot.
    bool open(bool executable = false);
    bool isOpen() const { return m_fd >= 0; }
    // Writes all of bytes; false on a write error (the file is then cancelled by commit()).
    bool write(const QByteArray &bytes);
    bool write(const char *data, qint64 size);
    // Flushes the file to the disk and gives it its name. False, and nothing left behind, on failure.
    bool commit();
    // Drops the temporary file; the final name keeps what it had.
    void cancel();

    QString fileName() const { return m_path; }
    QString errorString() const { return m_error; }

private:
    void fail(const QString &what, int error);

    QString m_path;
    QByteArray m_temp; // the temporary file's path, in the file system's encoding
    int m_fd = -1;
    bool m_writeFailed = false;
    QString m_error;
};

} // namespace bw
