#pragma once

#include "TempDatabase.h"

#include <QList>
#include <QString>
#include <QVariant>

namespace bwtest {

// A small help-desk for the request tests: staff 1 (administrator), 7 and 8 (executors, 8 without an
// address), 9 (observer); inbox tables for 1, 7 and 8; group 3; one request kRequest.
constexpr int kRequest = 10;

void setUpStaff(TempDatabase &db);
void insertRequest(TempDatabase &db, int status, const QVariant &admin, const QVariant &comment = QVariant());
// The staff, the request with its status, executor and comment, and its inbox rows ("table:ID:IN_ID;...").
void setUpRequest(TempDatabase &db, int status, const QVariant &admin, const QString &inboxRows,
                  const QVariant &comment = QVariant());
// "table:ID:IN_ID;..." rows for the inbox tables.
void insertInboxRows(TempDatabase &db, const QString &rows);
// IDs of the rows of an inbox table that name kRequest.
QList<int> inboxIds(TempDatabase &db, const QString &table);
// CURRENT_STATE, ADMIN, TEXT_STATE, CTIME, CURRENT_INFO of kRequest.
QVariantList requestRow(TempDatabase &db);

} // namespace bwtest
