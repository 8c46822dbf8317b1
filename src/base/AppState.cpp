/*
 * Owns the single shared AppState and restores its default values.
 */
#include "base/AppState.h"

namespace bw {

namespace {
AppState g_state;
}

AppState &appState()
{
    return g_state;
}

void resetAppState()
{
    g_state = AppState();
}

} // namespace bw
