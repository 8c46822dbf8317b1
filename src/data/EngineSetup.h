#pragma once

namespace bw {

// The embedded engine keeps its lock files in /tmp/firebird. When another user's engine made that folder
// first, it is closed to everybody else, and this user's engine could open no database at all: this user
// then gets a lock folder of his own (/tmp/firebird-<uid>). A FIREBIRD_LOCK already set is kept.
// Call before the first database call.
void prepareEmbeddedEngineLocks();

// Ends every attachment of this process and shuts the client library down, on a thread of its own; waits at
// most waitMs for it. True when it finished in time (a server that does not answer may keep it longer: the
// program then ends without waiting, the server rolls back what was not committed). Runs once: later calls
// only wait for the first. After it, no connection may be used again.
bool shutDownClientLibrary(int waitMs);
// Whether the client library was shut down (connections then let their handles go without a word).
bool clientLibraryShutDown();

} // namespace bw
