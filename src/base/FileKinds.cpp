/*
 * Uses stat, which follows links, to tell regular files from every other existing path.
 */
#include "base/FileKinds.h"

#include <QFile>

#include <sys/stat.h>

namespace bw {

bool isSpecialFile(const QString &path)
{
    struct stat st {};
    const QByteArray name = QFile::encodeName(path);
    if (::stat(name.constData(), &st) != 0)
        return false;
    return !S_ISREG(st.st_mode);
}

} // namespace bw
