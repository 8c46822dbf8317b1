#pragma once

#include "data/FbConnection.h"

#include <QString>

namespace bw {

// Bulk-inserts `count` requests (IDs continue after the largest one) with all four long texts
// filled and realistic other fields, dated back from now so that a larger ID is newer. Queued
// requests get their inbox rows (executors are chosen among staff members with an inbox table).
void generateRequests(FbConnection &conn, int count, quint32 seed);

// Stores in a database file whether the engine writes its pages synchronously, and (pageBuffers > 0)
// the size of the page cache it opens the file with. Synchronous writes keep a shared database safe
// after a crash; a scratch database for bulk loading and measurements is far faster without them.
// Best done while no connection of this process has the file open (the cache size is taken at open).
void setDatabaseWriteMode(const QString &databaseString, bool forcedWrites, int pageBuffers = 0);

} // namespace bw
