/*
 * Linux-only measuring helpers for the benchmarks. They cover lines of this process's /proc
 * status, the CPU time of any process from /proc/<pid>/stat, finding a Firebird server among this
 * process's children, a nearest-rank percentile of samples, and the wall time of isql-fb running
 * one statement. Nothing throws: failures come back as "?" or -1, and isqlNs also writes them to
 * standard error.
 */
#include "support/BenchMeasure.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <cstdio>

#include <unistd.h>

namespace bwbench {

QString statusField(const char *name)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    // The colon makes the match exact, so a prefix such as "Vm" never matches the line "VmRSS:".
    const QByteArray key = QByteArray(name) + ':';
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith(key))
            return QString::fromLatin1(line.mid(key.size()).simplified());
    }
    return QStringLiteral("?");
}

long statusKb(const char *name)
{
    bool ok = false;
    // The field reads like "123456 kB": the first blank-separated part gives 123456, and "?" fails
    // to convert, giving -1.
    const long kb = statusField(name).section(u' ', 0, 0).toLong(&ok);
    return ok ? kb : -1;
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    // Index is round(p * (n - 1)): with 5 values p = 0.5 gives 2.5 truncated to 2, the middle, and
    // p = 0.9 gives 4.1, so 4, the largest. The min keeps p above 1 on the last value.
    return values[std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5))];
}

namespace {

// The fields of /proc/<pid>/stat after the command name (which may hold blanks): state is the first.
QList<QByteArray> statFields(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray line = f.readAll();
    // The command name sits in parentheses and may itself hold blanks or ')', so the last ')' is
    // searched for. mid(close + 2) skips ") ", making index 0 the state field, index 1 the parent
    // pid, and 11 and 12 utime and stime.
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0)
        return {};
    return line.mid(close + 2).split(' ');
}

} // namespace

double cpuSeconds(qint64 pid)
{
    const QList<QByteArray> fields = statFields(pid);
    if (fields.size() < 13)
        return -1;
    // Times are in clock ticks: 250 ticks at 100 ticks per second give 2.5 s.
    return double(fields.at(11).toLongLong() + fields.at(12).toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

qint64 serverPid()
{
    const qint64 self = ::getpid();
    // The program path is resolved, so that a link at /usr/sbin/firebird still compares equal to
    // the target of /proc/<pid>/exe.
    const QString program = QFileInfo(QStringLiteral("/usr/sbin/firebird")).canonicalFilePath();
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number)
            continue;
        const QList<QByteArray> fields = statFields(pid);
        // Only direct children qualify, since the parent pid must be this process; a process whose
        // stat cannot be read is skipped.
        if (fields.size() < 2 || fields.at(1).toLongLong() != self)
            continue;
        if (QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget() == program)
            return pid;
    }
    return -1;
}

qint64 isqlNs(const QString &database, const QString &statement)
{
    // Looked up on PATH.
    const QString isql = QStandardPaths::findExecutable(QStringLiteral("isql-fb"));
    if (isql.isEmpty()) {
        std::fprintf(stderr, "isql-fb not found\n");
        return -1;
    }
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer t;
    t.start();
    // The time includes starting isql-fb, attaching, running the statement and exiting, not only
    // the statement.
    p.start(isql, {QStringLiteral("-q"), QStringLiteral("-user"), QStringLiteral("SYSDBA"), QStringLiteral("-pass"),
                   QStringLiteral("x"), database});
    // The statement is fed on standard input with a terminating ";" and a newline. Closing the
    // write channel ends the input, so isql-fb exits after running it.
    p.write((statement + QStringLiteral(";\n")).toUtf8());
    p.closeWriteChannel();
    // Waits without a time limit; a non-zero exit code or a failed wait counts as failure.
    if (!p.waitForFinished(-1) || p.exitCode() != 0) {
        std::fprintf(stderr, "isql-fb failed: %s\n", p.readAllStandardError().constData());
        return -1;
    }
    return t.nsecsElapsed();
}

} // namespace bwbench
