#pragma once

#include <QString>

namespace bwbench {

// A line of /proc/self/status ("VmRSS", "VmHWM", ...) as it stands there, "?" when unreadable.
QString statusField(const char *name);
// The same as a number of kilobytes, -1 when unreadable.
long statusKb(const char *name);

inline double ms(qint64 ns)
{
    return double(ns) / 1e6;
}

// isql-fb running one statement on the database with its output thrown away: the engine's own client as
// the yardstick. Nanoseconds, or -1 (said on standard error) when isql-fb is missing or fails.
qint64 isqlNs(const QString &database, const QString &statement);

} // namespace bwbench
