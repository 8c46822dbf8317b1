#pragma once

#include <QStringList>
#include <QTextStream>

#include <functional>
#include <stdexcept>
#include <utility>
#include <vector>

// What the command-line tools (bwdb, bwupdate) share: their output streams, the mistake in a command line,
// and a main that finds the private Firebird root, picks the subcommand and turns errors into exit codes
// (2 for a command-line mistake, 1 for a database error).

// A mistake in the command line: reported with the usage text.
struct UsageError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

QTextStream &out();
QTextStream &err();

using ToolCommand = std::pair<const char *, std::function<int(const QStringList &)>>;

int runTool(int argc, char *argv[], const char *tool, const char *usage, const std::vector<ToolCommand> &commands);
