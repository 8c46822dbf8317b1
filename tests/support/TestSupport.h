#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QObject;

namespace bwtest {

// The source tree, for tests that read shipped files (language files, resources).
QString sourceDir();

// Writes a file whole, making its folders; false when that failed.
bool writeFile(const QString &path, const QByteArray &bytes);
// A file's bytes; empty when it cannot be read.
QByteArray readFile(const QString &path);

// What an independent reader (pdftotext, xlsx2csv, ...) prints for a file; "<program missing>" when the
// reader cannot be started.
QString runReader(const QString &program, const QStringList &args);

// Runs console(name) on a thread of its own for each name, all at once (each opens its own connection: two
// consoles writing together); true when every one ended within two minutes.
bool runAtOnce(const std::function<void(const QString &)> &console, const QStringList &names);

// Runs fn on owner's thread after ms, also while the console waits for a database call (a plain single
// shot is held back during such a wait).
void afterEvenDuringWait(int ms, QObject *owner, std::function<void()> fn);

// The rows of comma-separated text with quoted cells (a leading byte-order mark and CR LF allowed), as a
// spreadsheet reads an exported file.
QList<QStringList> parseCsv(QString text);

} // namespace bwtest
