// bwdb: database tools for development and demonstration.
//
//   bwdb create PATH [--demo] [--seed N] [--force]
//   bwdb file-request PATH [--topic T] [--refinement R] [--text TEXT] [--contact C] [--importance 1..3]
//                          [--executor USER_ID] [--ip A]
//   bwdb generate PATH N [--seed S]
//
// PATH is a database string: a bare path opens the file with the embedded engine, host:path goes
// to a server. The demo help-desk signs in as "Администратор", login admin, password admin.

#include "ToolMain.h"

#include "data/ClientRequests.h"
#include "data/DbError.h"
#include "data/DemoDatabase.h"
#include "data/FbConnection.h"
#include "data/RequestGenerator.h"
#include "data/Schema.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTextStream>

#include <cstdio>
#include <optional>
#include <stdexcept>

namespace {

// Printed by runTool after a usage error (stderr) or for --help (stdout).
const char *const kUsage =
    "usage:\n"
    "  bwdb create PATH [--demo] [--seed N] [--force]\n"
    "      new mainbase.fdb with the empty schema, or with the demo help-desk (--demo);\n"
    "      an existing file is kept unless --force is given\n"
    "  bwdb file-request PATH [--topic T] [--refinement R] [--text TEXT] [--contact C]\n"
    "                         [--importance 1..3] [--executor USER_ID] [--ip A]\n"
    "      files a request as the client program does and prints its ID\n"
    "  bwdb generate PATH N [--seed S]\n"
    "      adds N generated requests\n"
    "PATH is a database string: a bare path (embedded engine) or host:path.\n"
    "Demo sign-in: \"Администратор\", login admin, password admin.\n";

// Options of a subcommand: flags and valued options, the rest positional.
struct Args
{
    // Arguments that do not start with "--", in order; the first one is PATH.
    QStringList positional;
    // Valued options by name, each given at most once.
    QHash<QString, QString> values;
    // Flags as given; a repeated flag is kept twice, not rejected.
    QStringList flags;
};

// Splits one subcommand's arguments: "--name=value" or "--name value" for a valued option,
// "--name" alone for a flag, and anything else as positional, with options allowed before or after
// positionals. A UsageError is thrown for an option in neither list, a flag with "=", a valued
// option with no value, or a valued option given twice.
Args parseArgs(const QStringList &args, const QStringList &valued, const QStringList &flags)
{
    Args a;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        if (arg.startsWith(QLatin1String("--"))) {
            QString name = arg;
            QString value;
            bool hasValue = false;
            const qsizetype eq = arg.indexOf(u'=');
            // eq > 0, so an "=" acts as a separator only after the start: "--seed=7" gives name
            // "--seed" and value "7".
            if (eq > 0) {
                name = arg.left(eq);
                value = arg.mid(eq + 1);
                hasValue = true;
            }
            if (flags.contains(name)) {
                if (hasValue)
                    throw UsageError(QStringLiteral("option %1 takes no value").arg(name).toStdString());
                a.flags << name;
            } else if (valued.contains(name)) {
                if (!hasValue) {
                    if (i + 1 >= args.size())
                        throw UsageError(QStringLiteral("option %1 needs a value").arg(name).toStdString());
                    // The next argument is taken as the value even when it starts with "--":
                    // "--topic --text" gives the topic "--text".
                    value = args.at(++i);
                }
                if (a.values.contains(name))
                    throw UsageError(QStringLiteral("option %1 given twice").arg(name).toStdString());
                a.values.insert(name, value);
            } else {
                throw UsageError(QStringLiteral("unknown option %1").arg(name).toStdString());
            }
        } else {
            a.positional << arg;
        }
    }
    return a;
}

qint64 parseInteger(const QString &text, const QString &what, qint64 min, qint64 max)
{
    bool ok = false;
    // Fails on empty text, non-digits or a number beyond qint64; "--importance 4" throws
    // "--importance must be a whole number from 1 to 3, not "4"".
    const qint64 n = text.trimmed().toLongLong(&ok);
    if (!ok || n < min || n > max)
        throw UsageError(
            QStringLiteral("%1 must be a whole number from %2 to %3, not \"%4\"").arg(what).arg(min).arg(max).arg(text)
                .toStdString());
    return n;
}

quint32 seedOption(const Args &a, quint32 fallback)
{
    if (!a.values.contains(QStringLiteral("--seed")))
        return fallback;
    // The range 0 to 0xFFFFFFFF is exactly that of quint32, so the cast keeps every accepted seed.
    return quint32(parseInteger(a.values.value(QStringLiteral("--seed")), QStringLiteral("--seed"), 0, 0xFFFFFFFFLL));
}

// A database string naming a file on this computer (no host part); a one-letter prefix is a drive.
bool isLocal(const QString &database)
{
    // A host part is two or more characters without slash, backslash or colon, followed by a
    // colon: "host:/data/x.fdb" is remote, while "C:/x.fdb" and "./x.fdb" are local.
    static const QRegularExpression remote(QStringLiteral("^[^/\\\\:]{2,}:"));
    return !remote.match(database).hasMatch();
}

// Returns PATH, the first positional, made absolute against the current folder when it is local.
// expected is how many positionals the subcommand allows, and the first one beyond that is
// reported.
QString databaseArg(const Args &a, qsizetype expected)
{
    if (a.positional.isEmpty())
        throw UsageError("PATH is missing");
    if (a.positional.size() > expected)
        throw UsageError(QStringLiteral("unexpected argument \"%1\"").arg(a.positional.at(expected)).toStdString());
    QString db = a.positional.at(0);
    if (db.trimmed().isEmpty())
        throw UsageError("PATH is empty");
    if (isLocal(db))
        db = QFileInfo(db).absoluteFilePath();
    return db;
}

int cmdCreate(const QStringList &args)
{
    const Args a = parseArgs(args, {QStringLiteral("--seed")}, {QStringLiteral("--demo"), QStringLiteral("--force")});
    const QString db = databaseArg(a, 1);
    const bool demo = a.flags.contains(QStringLiteral("--demo"));
    // The seed is parsed before the check below, so a malformed --seed is reported even without
    // --demo.
    const quint32 seed = seedOption(a, 1);
    if (a.values.contains(QStringLiteral("--seed")) && !demo)
        throw UsageError("--seed is used only with --demo");

    // Only a local file is checked and replaced; for host:path the server decides whether creation
    // succeeds.
    if (isLocal(db)) {
        const QFileInfo info(db);
        if (info.exists()) {
            if (!a.flags.contains(QStringLiteral("--force"))) {
                err() << "bwdb: " << db << " already exists (use --force to replace it)\n";
                return 1;
            }
            // A folder at PATH is never removed, even with --force.
            if (info.isDir() || !QFile::remove(db)) {
                err() << "bwdb: cannot remove " << db << "\n";
                return 1;
            }
        }
        // Creation makes no folders, so a missing folder is reported here rather than as a
        // database error.
        if (!info.absoluteDir().exists()) {
            err() << "bwdb: folder " << info.absolutePath() << " does not exist\n";
            return 1;
        }
    }

    // The schema is created in both cases; the demo then fills it through a separate connection.
    bw::createSchemaDatabase(db);
    if (demo) {
        bw::FbConnection conn;
        conn.open(db);
        bw::fillDemoDatabase(conn, seed);
        // COUNT(*) gives one row of one column: the number of requests the demo put in.
        const auto rows = conn.select(QStringLiteral("SELECT COUNT(*) FROM SERVER_ALL"));
        out() << db << ": demo help-desk with " << rows.front().front().toInt()
              << " requests; sign in as admin / admin\n";
    } else {
        out() << db << ": empty database created\n";
    }
    return 0;
}

// Total memory in megabytes from the first line of /proc/meminfo, where "MemTotal: 16384000 kB"
// gives "16000 Мб"; empty where that file cannot be read.
QString memoryText()
{
    QFile f(QStringLiteral("/proc/meminfo"));
    if (f.open(QIODevice::ReadOnly)) {
        // simplified() collapses the spacing, so the split gives the name, the number and the
        // unit.
        const QList<QByteArray> parts = f.readLine().simplified().split(' ');
        if (parts.size() >= 2)
            return QStringLiteral("%1 Мб").arg(parts.at(1).toLongLong() / 1024);
    }
    return QString();
}

// Files one request the way the client program does, taking each field from an option or a fixed
// default and the machine fields from this computer, then prints the ID that fileRequest returns.
int cmdFileRequest(const QStringList &args)
{
    const Args a = parseArgs(args,
                             {QStringLiteral("--topic"), QStringLiteral("--refinement"), QStringLiteral("--text"),
                              QStringLiteral("--contact"), QStringLiteral("--importance"),
                              QStringLiteral("--executor"), QStringLiteral("--ip")},
                             {});
    const QString db = databaseArg(a, 1);

    bw::NewRequest r;
    r.idClient = QSysInfo::machineHostName();
    r.trouble = a.values.value(QStringLiteral("--topic"), QStringLiteral("Принтер"));
    r.troubleMore = a.values.value(QStringLiteral("--refinement"), QStringLiteral("Не печатает"));
    r.troubleWhen = QStringLiteral("Только что");
    r.troubleMax = a.values.value(QStringLiteral("--text"), QStringLiteral("Принтер не печатает."));
    r.contact = a.values.value(QStringLiteral("--contact"), QStringLiteral("Пользователь"));
    // Without --importance or --executor, these fields keep NewRequest's own defaults.
    if (a.values.contains(QStringLiteral("--importance")))
        r.importance = int(parseInteger(a.values.value(QStringLiteral("--importance")), QStringLiteral("--importance"), 1, 3));
    if (a.values.contains(QStringLiteral("--executor")))
        r.executor = int(parseInteger(a.values.value(QStringLiteral("--executor")), QStringLiteral("--executor"), 0,
                                      0x7FFFFFFF));
    r.ipAddress = a.values.value(QStringLiteral("--ip"), QStringLiteral("127.0.0.1"));
    r.thisComp = true;
    r.os = QSysInfo::prettyProductName();
    r.proc = QSysInfo::currentCpuArchitecture();
    r.memory = memoryText();
    // Checked after the defaults are applied, so only an explicit empty or blank --topic fails,
    // and it fails before any connection is opened.
    if (r.trouble.trimmed().isEmpty())
        throw UsageError("--topic must not be empty");

    bw::FbConnection conn;
    conn.open(db);
    out() << bw::fileRequest(conn, r) << "\n";
    return 0;
}

// Adds N generated requests with the given seed (1 by default), then reports the ID range and the
// time generateRequests took.
int cmdGenerate(const QStringList &args)
{
    const Args a = parseArgs(args, {QStringLiteral("--seed")}, {});
    // Two positionals are allowed, PATH and N; databaseArg rejects a third, and a missing N is
    // checked next.
    const QString db = databaseArg(a, 2);
    if (a.positional.size() < 2)
        throw UsageError("N (the number of requests) is missing");
    // N must be from 1 to ten million.
    const int n = int(parseInteger(a.positional.at(1), QStringLiteral("N"), 1, 10'000'000));
    const quint32 seed = seedOption(a, 1);

    bw::FbConnection conn;
    conn.open(db);
    QElapsedTimer t;
    t.start();
    bw::generateRequests(conn, n, seed);
    const auto last = conn.select(QStringLiteral("SELECT MAX(ID) FROM SERVER_ALL"));
    // The range is derived from the largest ID after generating: N = 100 and MAX(ID) = 250 print
    // 151 to 250, which matches when the new requests took the last N consecutive IDs.
    const int lastId = last.front().front().toInt();
    out() << n << " requests added (ID " << lastId - n + 1 << " to " << lastId << ") in "
          << QString::number(double(t.elapsed()) / 1000.0, 'f', 1) << " s\n";
    return 0;
}

} // namespace

// Subcommand names are matched exactly against the first argument.
int main(int argc, char *argv[])
{
    return runTool(argc, argv, "bwdb", kUsage,
                   {
                       {"create", cmdCreate},
                       {"file-request", cmdFileRequest},
                       {"generate", cmdGenerate},
                   });
}
