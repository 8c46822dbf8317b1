#pragma once

namespace bw {

// The embedded engine keeps its lock files in /tmp/firebird. When another user's engine made that folder
// first, it is closed to everybody else, and this user's engine could open no database at all: this user
// then gets a lock folder of his own (/tmp/firebird-<uid>). A FIREBIRD_LOCK already set is kept.
// Call before the first database call.
void prepareEmbeddedEngineLocks();

} // namespace bw
