#pragma once

#include <QString>

namespace bw {

// Starting the console with the desktop session: a launcher in the user's autostart folder
// ($XDG_CONFIG_HOME/autostart, ~/.config/autostart), as the freedesktop autostart rules describe.

// The launcher file: <config home>/autostart/brindlewick.desktop.
QString autostartFile(const QString &configHome);
// Writes the launcher (starting the program file given) or removes it. False when that failed.
bool setAutostart(const QString &configHome, bool on, const QString &programFile);
bool autostartEnabled(const QString &configHome);

// The same for this user and this program file.
bool setAutostart(bool on);
bool autostartEnabled();

} // namespace bw
