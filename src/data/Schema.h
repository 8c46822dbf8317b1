#pragma once

#include <QString>
#include <QStringList>

namespace bw {

class FbConnection;

// The tables of mainbase.fdb as the console relies on them (default character set WIN1251).
QStringList schemaStatements();

// The ascending index on SERVER_ALL (DATA) that finds a period's requests without reading the whole table;
// the only thing the console adds to the tables the client program shares.
QString arrivalIndexSql();

// Creates the arrival index when the database has no active ascending index led by DATA. Safe when several
// consoles try at once: whoever loses the race finds the winner's index. Returns whether the index is there
// now; a database error leaves things as they were (reads work without the index, only slower).
bool ensureArrivalIndex(FbConnection &conn);

// Creates a new, empty mainbase.fdb with every table (the console itself never creates them).
void createSchemaDatabase(const QString &databaseString);

// A new local database file at `path` with the empty schema, for a help desk that starts from nothing. It is
// built under a temporary name beside `path` and put in place only when complete, and never over a file
// that appeared there meanwhile (another console creating it too): then DbError of kind KeyViolation, and
// the other file stays. Any failure leaves no file behind.
void createDatabaseFile(const QString &path);

// The inbox table statements, exactly as the console issues them.
QString createInboxTableSql(int userId);
QString dropInboxTableSql(int userId);

} // namespace bw
