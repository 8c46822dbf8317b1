// bwupdate: plays whatever services the database and distributes console installers.
//
//   bwupdate maintenance PATH on|off            # UPD flag + the events "UPDATE" / "UPDATE_CLOSE"
//   bwupdate publish-version PATH X.Y.Z         # INFO.VERSION_ADMIN, the newest console version
//   bwupdate requests PATH                      # the update requests consoles wrote into UPDATE
//   bwupdate send-update HOST FILE [--port 3052] [--announce N]
//                                               # the installer stream: N (32-bit, big-endian), then FILE

#include "ToolMain.h"

#include "data/DbError.h"
#include "data/FbConnection.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTextStream>
#include <QtEndian>

#include <limits>
#include <optional>
#include <stdexcept>

namespace {

// Printed by runTool after a usage error (stderr) or for --help (stdout).
const char *const kUsage =
    "usage:\n"
    "  bwupdate maintenance PATH on|off\n"
    "      on: UPD says \"UPDATE\" and the event \"UPDATE\" is posted (running consoles pause,\n"
    "      new ones refuse to start); off: UPD says \"NORMAL\" and \"UPDATE_CLOSE\" is posted\n"
    "  bwupdate publish-version PATH VERSION\n"
    "      sets INFO.VERSION_ADMIN; consoles whose ver_bw.ini is smaller (as text) offer the update\n"
    "  bwupdate requests PATH\n"
    "      lists the update requests in UPDATE (ID, address, type)\n"
    "  bwupdate send-update HOST FILE [--port 3052] [--announce N]\n"
    "      sends FILE to the console listening on HOST; --announce sends another length than\n"
    "      the file's (to try broken streams)\n"
    "PATH is a database string: a bare path (embedded engine) or host:path.\n";

// Uses the same rule as bwdb: two or more characters without slash, backslash or colon before a
// colon mark host:path, which is kept as given. Anything else is a local path made absolute
// against the current folder.
QString databaseArg(const QString &db)
{
    static const QRegularExpression remote(QStringLiteral("^[^/\\\\:]{2,}:"));
    if (db.trimmed().isEmpty())
        throw UsageError("PATH is empty");
    return remote.match(db).hasMatch() ? db : QFileInfo(db).absoluteFilePath();
}

// Requires exactly n arguments: fewer gives "missing argument", and more names the first extra
// one.
void expectCount(const QStringList &args, qsizetype n)
{
    if (args.size() < n)
        throw UsageError("missing argument");
    if (args.size() > n)
        throw UsageError(QStringLiteral("unexpected argument \"%1\"").arg(args.at(n)).toStdString());
}

int cmdMaintenance(const QStringList &args)
{
    // PATH, then the mode, and nothing else.
    expectCount(args, 2);
    const QString mode = args.at(1);
    if (mode != QLatin1String("on") && mode != QLatin1String("off"))
        throw UsageError("the mode is on or off");
    const bool on = mode == QLatin1String("on");
    bw::FbConnection conn;
    // The block below is built from fixed words only: the mode picks "UPDATE" or "NORMAL" for the
    // flag and "UPDATE" or "UPDATE_CLOSE" for the event, so no command-line text enters the SQL.
    // Every row of UPD is updated, and a row is inserted only when UPD has none.
    conn.open(databaseArg(args.at(0)));
    // The flag and the event in one transaction: the event is delivered when the flag is in place.
    conn.execute(QStringLiteral("EXECUTE BLOCK AS BEGIN"
                                " UPDATE UPD SET STR = '%1';"
                                " IF (ROW_COUNT = 0) THEN INSERT INTO UPD (STR) VALUES ('%1');"
                                " POST_EVENT '%2';"
                                " END")
                     .arg(on ? QStringLiteral("UPDATE") : QStringLiteral("NORMAL"),
                          on ? QStringLiteral("UPDATE") : QStringLiteral("UPDATE_CLOSE")));
    out() << (on ? "maintenance on: UPD = UPDATE, event UPDATE posted\n"
                 : "maintenance off: UPD = NORMAL, event UPDATE_CLOSE posted\n");
    return 0;
}

// Sets the newest console version by updating INFO, or by inserting when INFO has no row, both in
// one transaction that is committed before the success line is printed.
int cmdPublishVersion(const QStringList &args)
{
    expectCount(args, 2);
    // Trimmed before the 1-to-50 check, so "  2.1.0 " stores "2.1.0" and blank text is rejected.
    const QString version = args.at(1).trimmed();
    if (version.isEmpty() || version.size() > 50)
        throw UsageError("VERSION must be 1 to 50 characters");
    bw::FbConnection conn;
    conn.open(databaseArg(args.at(0)));
    bw::FbConnection::Transaction tra(conn, false);
    // execute returns the number of affected rows here; zero means INFO had no row to update.
    if (conn.execute(tra, QStringLiteral("UPDATE INFO SET VERSION_ADMIN = ?"), {version}) == 0)
        conn.execute(tra, QStringLiteral("INSERT INTO INFO (VERSION_ADMIN) VALUES (?)"), {version});
    tra.commit();
    out() << "INFO.VERSION_ADMIN = " << version << "\n";
    return 0;
}

int cmdRequests(const QStringList &args)
{
    expectCount(args, 1);
    bw::FbConnection conn;
    conn.open(databaseArg(args.at(0)));
    // TYPE and UPDATE are quoted because they are reserved words in Firebird SQL; the output is
    // one tab-separated line per request, in ID order.
    const auto rows = conn.select(QStringLiteral("SELECT ID, CLIENT, \"TYPE\" FROM \"UPDATE\" ORDER BY ID"));
    for (const QVariantList &r : rows)
        out() << r.at(0).toInt() << "\t" << r.at(1).toString() << "\t" << r.at(2).toInt() << "\n";
    // Printed only when the table is empty, so the output is never blank on success.
    if (rows.empty())
        out() << "no update requests\n";
    return 0;
}

// Uses its own parser: --port and --announce take their value from the next argument only
// ("--port=5" is an unknown option) and may stand anywhere. A repeated option overrides the
// earlier one.
int cmdSendUpdate(QStringList args)
{
    int port = 3052;
    std::optional<qint64> announce;
    QStringList positional;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &a = args.at(i);
        if (a == QLatin1String("--port") || a == QLatin1String("--announce")) {
            if (i + 1 >= args.size())
                throw UsageError(QStringLiteral("option %1 needs a value").arg(a).toStdString());
            bool ok = false;
            // toLongLong fails on non-digits, so "--port x" is caught by the ok checks below.
            const qint64 v = args.at(++i).toLongLong(&ok);
            if (a == QLatin1String("--port")) {
                if (!ok || v < 1 || v > 65535)
                    throw UsageError("--port must be 1 to 65535");
                port = int(v);
            } else {
                // Any signed 32-bit value passes, negatives included, since the header holds a
                // qint32.
                if (!ok || v < std::numeric_limits<qint32>::min() || v > std::numeric_limits<qint32>::max())
                    throw UsageError("--announce must be a signed 32-bit number");
                announce = v;
            }
        } else if (a.startsWith(QLatin1String("--"))) {
            throw UsageError(QStringLiteral("unknown option %1").arg(a).toStdString());
        } else {
            positional << a;
        }
    }
    expectCount(positional, 2);
    QFile file(positional.at(1));
    if (!file.open(QIODevice::ReadOnly)) {
        err() << "bwupdate: " << file.fileName() << ": " << file.errorString() << "\n";
        return 1;
    }
    const QByteArray body = file.readAll();
    // The header holds a qint32, so a file over 2147483647 bytes cannot be announced with its true
    // size.
    if (body.size() > std::numeric_limits<qint32>::max()) {
        err() << "bwupdate: the file is larger than the stream can announce\n";
        return 1;
    }
    // Without --announce, the header carries the file's own size.
    const qint32 n = qint32(announce.value_or(body.size()));
    char header[4];
    // Big-endian: a 1000-byte file gives the header bytes 00 00 03 E8.
    qToBigEndian<qint32>(n, header);

    QTcpSocket s;
    s.connectToHost(positional.at(0), quint16(port));
    if (!s.waitForConnected(10000)) {
        err() << "bwupdate: " << positional.at(0) << ":" << port << ": " << s.errorString() << "\n";
        return 1;
    }
    // Header and body are queued together; the loop below drives the writing and gives up when a
    // single wait passes 30 s with nothing written.
    s.write(header, 4);
    s.write(body);
    while (s.bytesToWrite() > 0) {
        if (!s.waitForBytesWritten(30000)) {
            err() << "bwupdate: the console closed the connection: " << s.errorString() << "\n";
            return 1;
        }
    }
    // A short stream ends here; a whole one waits for the console to close the connection.
    if (announce && *announce != body.size())
        s.disconnectFromHost();
    else if (s.state() == QAbstractSocket::ConnectedState && !s.waitForDisconnected(60000)) {
        // Reached when the console still holds the connection 60 s after receiving a whole stream.
        err() << "bwupdate: the console did not close the connection\n";
        return 1;
    }
    // The branch above disconnects for any announced length unlike the file size, larger as well
    // as smaller; an --announce equal to the size behaves like none, and n here may differ from
    // the bytes sent.
    out() << "sent " << body.size() << " bytes (announced " << n << ") to " << positional.at(0) << ":" << port << "\n";
    return 0;
}

} // namespace

// Subcommand names are matched exactly against the first argument; the remaining arguments go to
// the handler.
int main(int argc, char *argv[])
{
    return runTool(argc, argv, "bwupdate", kUsage,
                   {
                       {"maintenance", cmdMaintenance},
                       {"publish-version", cmdPublishVersion},
                       {"requests", cmdRequests},
                       {"send-update", cmdSendUpdate},
                   });
}
