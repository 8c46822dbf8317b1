#include "data/EngineSetup.h"

#include <QByteArray>
#include <QtGlobal>

#include <sys/stat.h>
#include <unistd.h>

namespace bw {

void prepareEmbeddedEngineLocks()
{
    if (qEnvironmentVariableIsSet("FIREBIRD_LOCK"))
        return;
    const char *shared = "/tmp/firebird";
    if (::access(shared, F_OK) != 0 || ::access(shared, W_OK | X_OK) == 0)
        return; // the engine makes it, or may use it
    const QByteArray own = QByteArray("/tmp/firebird-") + QByteArray::number(qulonglong(::getuid()));
    ::mkdir(own.constData(), 0700);
    qputenv("FIREBIRD_LOCK", own);
}

} // namespace bw
