#pragma once

#include <QString>

#include <vector>

namespace bwbench {

// A line of /proc/self/status ("VmRSS", "VmHWM", ...) as it stands there, "?" when unreadable.
QString statusField(const char *name);
// The same as a number of kilobytes, -1 when unreadable.
long statusKb(const char *name);

inline double ms(qint64 ns)
{
    return double(ns) / 1e6;
}

// The value below which a share p (0..1) of the values lies (nearest rank); -1 for no values.
double percentile(std::vector<double> values, double p);

// utime + stime of a process in seconds (all its threads), -1 when it cannot be read.
double cpuSeconds(qint64 pid);
// The Firebird server program (/usr/sbin/firebird) among this process's children, -1 when there is none.
qint64 serverPid();

// isql-fb running one statement on the database with its output thrown away: the engine's own client as
// the yardstick. Nanoseconds, or -1 (said on standard error) when isql-fb is missing or fails.
qint64 isqlNs(const QString &database, const QString &statement);

} // namespace bwbench
