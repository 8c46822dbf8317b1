#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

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

// The rows of comma-separated text with quoted cells (a leading byte-order mark and CR LF allowed), as a
// spreadsheet reads an exported file.
QList<QStringList> parseCsv(QString text);

} // namespace bwtest
