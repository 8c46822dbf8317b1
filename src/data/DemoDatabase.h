#pragma once

#include "data/FbConnection.h"

#include <QDateTime>

namespace bw {

// Fills a database that holds the empty schema with a demo help-desk in Russian: departments,
// topics with refinements, time options, staff of all three roles with their inbox tables,
// a few hundred requests of the last four months in every status and importance with inbox
// rows that obey the queue rules, tasks, and the service tables UPD, INFO, DSQL and TEX.
// The content depends only on the seed; dates are counted back from `now`.
// Sign-in of the demo: USER_ID 1 "Администратор", login admin, password admin.
void fillDemoDatabase(FbConnection &conn, quint32 seed, const QDateTime &now = QDateTime::currentDateTime());

} // namespace bw
