#pragma once

#include <QString>

namespace bw {

// The folder the console keeps its files in (settings.ini, mail.ini, first.ini, upd.ini, lang/, sounds/,
// attach/, reports/). It is the program file's own folder when the user may write there: a portable
// copy, or the build's program folder. An installed program folder (/opt/brindlewick) is read-only for
// users: each user then gets a folder of his own, <data home>/brindlewick, laid out on the first start
// from the installed defaults.
QString programFolder();

// The same with the folders given: the program file's folder, whether the user may write there, and the
// user's data home ($XDG_DATA_HOME, ~/.local/share). Falls back to the installed folder when the
// user's cannot be made.
QString programFolder(const QString &installedDir, bool installedWritable, const QString &dataHome);

// Copies the installed defaults into a user's program folder: first.ini when the user has none, and
// the language files, sounds and help wherever the installed copy is missing there or newer (a package
// update brings new texts). Files the console writes are never touched. False when the folder cannot
// be made.
bool layOutUserProgramFolder(const QString &installedDir, const QString &userDir);

} // namespace bw
