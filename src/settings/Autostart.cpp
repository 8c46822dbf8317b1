/*
 * Writes or removes a freedesktop autostart launcher so the console starts with the desktop
 * session, and tells whether it is there. The forms taking a config home work on any folder; the
 * short forms pass the user's generic config location and the running program's own file. The
 * launcher goes through QSaveFile, so an existing one is replaced only when the whole new text was
 * written.
 */
#include "settings/Autostart.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

namespace bw {

namespace {

QString configHome()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

// Exec of a desktop entry: a path with blanks or quotes is quoted, with the reserved characters escaped.
QString execArgument(const QString &path)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    if (std::none_of(path.begin(), path.end(), [](QChar c) { return reserved.contains(c); }))
        return path;
    QString quoted = path;
    // Two levels of escaping stack up: the desktop-entry string escape and the quoting rule of
    // Exec. So one backslash in the path becomes four in the file, and a quote becomes two
    // backslashes and the quote. Backslashes are done first so the escapes added after them are
    // not doubled again.
    quoted.replace(u'\\', QStringLiteral("\\\\\\\\"));
    quoted.replace(u'"', QStringLiteral("\\\\\""));
    quoted.replace(u'`', QStringLiteral("\\\\`"));
    quoted.replace(u'$', QStringLiteral("\\\\$"));
    return u'"' + quoted + u'"';
}

} // namespace

QString autostartFile(const QString &home)
{
    return QDir(home).filePath(QStringLiteral("autostart/brindlewick.desktop"));
}

bool setAutostart(const QString &home, bool on, const QString &programFile)
{
    const QString file = autostartFile(home);
    // Turning off succeeds when the file is already absent; only a removal that fails returns
    // false.
    if (!on)
        return !QFile::exists(file) || QFile::remove(file);
    if (!QDir().mkpath(QFileInfo(file).path()))
        return false;
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    const QString text = QStringLiteral("[Desktop Entry]\n"
                                        "Type=Application\n"
                                        "Name=Brindlewick Help Desk\n"
                                        "Comment=Help-desk console in the notification area\n"
                                        "Exec=%1\n"
                                        "Icon=brindlewick\n"
                                        "Terminal=false\n"
                                        "X-GNOME-Autostart-enabled=true\n")
                             .arg(execArgument(programFile));
    out.write(text.toUtf8());
    // Nothing replaces the file before commit; a failed open, write or commit leaves any earlier
    // launcher as it was.
    return out.commit();
}

bool autostartEnabled(const QString &home)
{
    return QFile::exists(autostartFile(home));
}

bool setAutostart(bool on)
{
    return setAutostart(configHome(), on, QCoreApplication::applicationFilePath());
}

bool autostartEnabled()
{
    return autostartEnabled(configHome());
}

} // namespace bw
