/*
 * Connects the new-request watch, then fills its hooks so that it shows a request notice and plays
 * sound files.
 */
#include "notify/gui/WatchInstall.h"

#include "base/gui/Sounds.h"
#include "notify/NewRequestWatch.h"
#include "notify/gui/Balloons.h"

namespace bw {

void installNewRequestWatch()
{
    connectNewRequestWatch();
    NewRequestWatchHooks &hooks = watchHooks();
    hooks.showRequestNotice = [](int id, const QString &topic) { ShowRequestNotice(id, topic); };
    hooks.playSound = [](const QString &file) { playSoundFile(file); };
}

} // namespace bw
