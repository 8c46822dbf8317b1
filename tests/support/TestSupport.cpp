#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace bwtest {

QString sourceDir()
{
    return QStringLiteral(BW_SOURCE_DIR);
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.flush();
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace bwtest
