/*
 * Ends the program through qFatal, naming the place, class and object name, when the calling
 * thread is not the object's own.
 */
#include "base/ThreadOwner.h"

#include <QObject>
#include <QThread>

namespace bw {

void requireOwnThread(const QObject *object, const char *where)
{
    if (Q_LIKELY(object->thread() == QThread::currentThread()))
        return;
    qFatal("%s: %s (%s) touched from a thread it does not belong to", where, object->metaObject()->className(),
           qPrintable(object->objectName()));
}

} // namespace bw
