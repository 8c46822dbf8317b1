/*
 * Shared main for the command-line tools. It sets up the Qt application and the embedded engine,
 * then passes the arguments after the subcommand name to the matching handler, whose return value
 * becomes the exit code. A UsageError prints its message and the usage and exits 2. A DbError
 * prints its text and exits 1. Other exceptions are not caught.
 */
#include "ToolMain.h"

#include "data/DbError.h"
#include "data/EngineSetup.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {

// The embedded engine needs the program's private Firebird root; a build keeps it beside the program folder.
void ensureFirebirdRoot()
{
    // A FIREBIRD value that is already set is kept; ../fbroot is used only when it holds
    // firebird.conf.
    if (!qEnvironmentVariableIsEmpty("FIREBIRD"))
        return;
    const QString root = QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("../fbroot"));
    if (QFileInfo::exists(root + QStringLiteral("/firebird.conf")))
        qputenv("FIREBIRD", QDir::cleanPath(root).toLocal8Bit());
}

} // namespace

QTextStream &out()
{
    static QTextStream s(stdout);
    return s;
}

QTextStream &err()
{
    static QTextStream s(stderr);
    return s;
}

int runTool(int argc, char *argv[], const char *tool, const char *usage, const std::vector<ToolCommand> &commands)
{
    QCoreApplication app(argc, argv);
    ensureFirebirdRoot();
    bw::prepareEmbeddedEngineLocks();
    QStringList args = app.arguments().mid(1);
    // No arguments is a mistake (usage on stderr, exit 2); --help or -h asks for the usage
    // (stdout, exit 0).
    if (args.isEmpty() || args.first() == QLatin1String("--help") || args.first() == QLatin1String("-h")) {
        (args.isEmpty() ? err() : out()) << usage;
        return args.isEmpty() ? 2 : 0;
    }
    const QString command = args.takeFirst();
    try {
        for (const auto &[name, run] : commands) {
            if (command == QLatin1String(name))
                return run(args);
        }
        throw UsageError(QStringLiteral("unknown command \"%1\"").arg(command).toStdString());
    } catch (const UsageError &e) {
        err() << tool << ": " << QString::fromStdString(e.what()) << "\n\n" << usage;
        return 2;
    } catch (const bw::DbError &e) {
        err() << tool << ": " << e.text() << "\n";
        return 1;
    }
}
