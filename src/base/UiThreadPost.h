#pragma once

#include <functional>

namespace bw {

// Runs fn on the application's (windows') thread from its event loop, in the order posted; from any thread.
// Everything the posting thread wrote before the call is visible to fn: the hand-over goes through a lock of
// the program's own (Qt's event queue hands its events over under locks the race checker cannot see). Work
// posted after the application object is gone is dropped. fn is destroyed on the windows' thread.
void postToUiThread(std::function<void()> fn);

} // namespace bw
