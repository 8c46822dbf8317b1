#pragma once

#include <QByteArray>
#include <QString>

namespace bwtest {

// The source tree, for tests that read shipped files (language files, resources).
QString sourceDir();

// Writes a file whole, making its folders; false when that failed.
bool writeFile(const QString &path, const QByteArray &bytes);
// A file's bytes; empty when it cannot be read.
QByteArray readFile(const QString &path);

} // namespace bwtest
