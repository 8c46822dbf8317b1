#pragma once

#include <QString>

namespace bw {

// Whether `path` names something that exists and is not a regular file — a FIFO (opening it for reading
// waits for a writer), a device, a socket, a folder — also through links. The console reads and replaces
// regular files only; a missing file is not special.
bool isSpecialFile(const QString &path);

} // namespace bw
