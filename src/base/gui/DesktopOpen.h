#pragma once

#include <QString>

namespace bw {

// Opens a file or folder with the program the desktop has for it (xdg-open), without waiting for it. When
// nothing takes the file — the opener is missing, or it gives up within a few seconds because no program is
// set for the type — the user is told, with the file named; a viewer that stays open counts as success.
void openWithDesktop(const QString &path);

// The opener program (tests point it at a program of their own). Default: xdg-open.
QString &desktopOpenerProgram();

} // namespace bw
