/*
 * Chooses the folder where the console keeps its files and, when the installed folder cannot be
 * written, builds a per-user copy of it. programFolder returns the installed folder or a folder
 * under the data home. layOutUserProgramFolder fills that user folder through refreshTree and
 * refresh. Those two copy a file only when the target is missing or older than the source. The
 * overload without arguments works its answer out on the first call and returns the same folder
 * for the rest of the run.
 */
#include "settings/ProgramFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace bw {

namespace {

// Copies one file when the target is missing or older than the source.
bool refresh(const QString &from, const QString &to)
{
    const QFileInfo source(from);
    const QFileInfo target(to);
    // Equal timestamps count as up to date, so a user copy that is as new as the installed file,
    // or newer, is kept.
    if (target.exists() && target.lastModified() >= source.lastModified())
        return true;
    // QFile::copy does not overwrite an existing file, so the stale target has to be removed
    // first.
    if (target.exists() && !QFile::remove(to))
        return false;
    if (!QFile::copy(from, to))
        return false;
    // Installed files are read-only; the user's copies must not be.
    QFile::setPermissions(to, QFile::permissions(to) | QFileDevice::WriteOwner | QFileDevice::ReadOwner);
    return true;
}

bool refreshTree(const QString &from, const QString &to)
{
    // A source folder that does not exist is not an error: there is simply nothing to copy.
    if (!QFileInfo(from).isDir())
        return true;
    // A failed mkpath is remembered, but the loop still runs so that as many files as possible get
    // copied.
    bool ok = QDir().mkpath(to);
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Example: with from "/opt/x/lang" and path "/opt/x/lang/de/a.lng", the target is to +
        // "/de/a.lng".
        const QString target = to + u'/' + QDir(from).relativeFilePath(path);
        // ok comes last so that an earlier failure does not short-circuit the copies that follow.
        ok = QDir().mkpath(QFileInfo(target).path()) && refresh(path, target) && ok;
    }
    return ok;
}

} // namespace

bool layOutUserProgramFolder(const QString &installedDir, const QString &userDir)
{
    if (!QDir().mkpath(userDir))
        return false;
    bool ok = true;
    const QString first = userDir + QStringLiteral("/first.ini");
    const QString installedFirst = installedDir + QStringLiteral("/first.ini");
    // first.ini is copied only when the user has none, so a newer installed first.ini never
    // replaces the user's.
    if (!QFileInfo::exists(first) && QFileInfo::exists(installedFirst))
        ok = refresh(installedFirst, first);
    for (const char *sub : {"lang", "sounds", "help"})
        ok = refreshTree(installedDir + u'/' + QLatin1String(sub), userDir + u'/' + QLatin1String(sub)) && ok;
    return ok;
}

QString programFolder(const QString &installedDir, bool installedWritable, const QString &dataHome)
{
    // An empty data home leaves no place for a user folder.
    if (installedWritable || dataHome.isEmpty())
        return installedDir;
    const QString userDir = QDir(dataHome).filePath(QStringLiteral("brindlewick"));
    if (!layOutUserProgramFolder(installedDir, userDir))
        return QFileInfo(userDir).isWritable() ? userDir : installedDir;
    return userDir;
}

QString programFolder()
{
    // This is a function-local static: it is computed once, on the first call, and that call needs
    // a QCoreApplication to exist.
    static const QString folder =
        programFolder(QCoreApplication::applicationDirPath(), QFileInfo(QCoreApplication::applicationDirPath()).isWritable(),
                      QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
    return folder;
}

} // namespace bw
