/*
 * Builds the fixed help-desk data the request tests run against and reads back what those tests
 * check. setUpStaff inserts the users, inbox tables for three of them and one group. insertRequest
 * adds the single SERVER_ALL row with ID kRequest, and insertInboxRows fills inbox tables from a
 * compact text form. setUpRequest chains these three in that order, so users and group 3 exist
 * before the request refers to them. inboxIds and requestRow read through db.peer() rather than db
 * itself.
 */
#include "RequestFixture.h"

#include "data/Schema.h"

namespace bwtest {

void setUpStaff(TempDatabase &db)
{
    // Each row follows the INSERT's column order: id, name, PRIV, e-mail (null for 8), ord.
    const QVariantList users[] = {
        {1, QStringLiteral("Администратор"), 0, QStringLiteral("admin@desk.test"), 1},
        {7, QStringLiteral("Иванов"), 1, QStringLiteral("ivanov@desk.test"), 2},
        {8, QStringLiteral("Петров"), 1, QVariant(), 3},
        {9, QStringLiteral("Борисов"), 2, QStringLiteral("boris@desk.test"), 4},
    };
    for (const QVariantList &u : users)
        db.exec(QStringLiteral("INSERT INTO USERS (USER_ID, USER_NAME, PRIV, USER_EMAIL, \"ord\") VALUES (?, ?, ?, ?, ?)"),
                u);
    // Only 1, 7 and 8 get inbox tables; user 9 has none.
    for (int id : {1, 7, 8})
        db.exec(bw::createInboxTableSql(id));
    db.exec(QStringLiteral("INSERT INTO GROUPS (GROUP_ID, GROUP_NAME, \"ord\") VALUES (3, 'Бухгалтерия', 1)"));
}

void insertRequest(TempDatabase &db, int status, const QVariant &admin, const QVariant &comment)
{
    // Only ID, state, executor and comment vary. DATA takes the server's current time, while
    // INTIME is fixed text.
    db.exec(QStringLiteral("INSERT INTO SERVER_ALL (ID, DATA, INTIME, CLIENT_GROUP, TROUBLE, TROUBLE_MORE, TROUBLE_MAX, "
                           "\"IMP\", THISCOMP, OS, PROC, MEMORY, IPADR, EMAIL, \"CURRENT_STATE\", \"ADMIN\", "
                           "CURRENT_INFO) VALUES (?, CURRENT_TIMESTAMP, '15.03.2024 10:00:00', 3, 'Принтер', "
                           "'Не печатает', 'Замялась бумага', 2, TRUE, 'Windows 10', 'i5', '8 GB', '127.0.0.5', "
                           "'user@desk.test', ?, ?, ?)"),
            {kRequest, status, admin, comment});
}

void insertInboxRows(TempDatabase &db, const QString &rows)
{
    // For example "T1:5:10;T2:6:10" inserts (5, 10) into T1 and (6, 10) into T2. A trailing
    // semicolon yields no extra row, and an empty string inserts nothing.
    for (const QString &row : rows.split(u';', Qt::SkipEmptyParts)) {
        const QStringList p = row.split(u':');
        // The table name is spliced in double-quoted, so it must match the table's name exactly,
        // case included.
        db.exec(QStringLiteral("INSERT INTO \"%1\" (ID, IN_ID) VALUES (?, ?)").arg(p[0]), {p[1].toInt(), p[2].toInt()});
    }
}

void setUpRequest(TempDatabase &db, int status, const QVariant &admin, const QString &inboxRows, const QVariant &comment)
{
    setUpStaff(db);
    insertRequest(db, status, admin, comment);
    insertInboxRows(db, inboxRows);
}

QList<int> inboxIds(TempDatabase &db, const QString &table)
{
    QList<int> ids;
    // Ordered by ID, so tests can compare against a fixed list.
    for (const QVariantList &r : db.peer().select(
             QStringLiteral("SELECT ID FROM \"%1\" WHERE IN_ID = ? ORDER BY ID").arg(table), {kRequest}))
        ids << r.at(0).toInt();
    return ids;
}

QVariantList requestRow(TempDatabase &db)
{
    // front() needs the request row to exist, so insertRequest or setUpRequest must have run
    // first.
    return db.peer()
        .select(QStringLiteral("SELECT \"CURRENT_STATE\", \"ADMIN\", TEXT_STATE, CTIME, CURRENT_INFO FROM SERVER_ALL "
                               "WHERE ID = ?"),
                {kRequest})
        .front();
}

} // namespace bwtest
