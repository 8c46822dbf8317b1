/*
 * Checks bw::Directories against a real temporary database. Each case seeds rows with the helpers
 * below, loads a fresh Directories object, adds, edits, moves or deletes entries, and then checks
 * two things: the in-memory lists, and the stored rows read back through the database's peer
 * connection. One TempDatabase serves the whole run. freshDatabase() empties the directory tables
 * and drops inbox tables 1 to 9 before each case. Results are judged by the DirectoryOutcome code,
 * its message key and the identity it reports.
 */
#include "data/DataModule.h"
#include "data/Schema.h"
#include "directories/Directories.h"
#include "support/TempDatabase.h"

#include <QTest>

using bw::DirectoryKind;
using bw::DirectoryOutcome;
using bwtest::TempDatabase;

// Registering DirectoryKind as a metatype lets it be a QTest data column, which
// newIdentityAndOrder_data needs.
Q_DECLARE_METATYPE(DirectoryKind)

namespace {

// Inserts directory rows: (id, name, ord) per row; refinements take (id, topic, name, ord).
void insertRows(TempDatabase &db, DirectoryKind kind, const QList<QVariantList> &rows)
{
    // The table, identity field and name field come from directoryTable for the kind. Refinements
    // use a fixed statement because their rows also carry the topic in ID_MAIN.
    const bw::DirectoryTable t = bw::directoryTable(kind);
    for (const QVariantList &r : rows) {
        // Each row must hold exactly as many values as the statement has placeholders: four for
        // refinements, three for every other kind.
        if (kind == DirectoryKind::Refinements)
            db.exec(QStringLiteral("INSERT INTO P_2 (ID, ID_MAIN, NAME, \"ord\") VALUES (?, ?, ?, ?)"), r);
        else
            db.exec(QStringLiteral("INSERT INTO %1 (%2, %3, \"ord\") VALUES (?, ?, ?)").arg(t.table, t.idField, t.nameField),
                    r);
    }
}

// `ord` of each identity, read through an independent connection.
QMap<int, int> ordById(TempDatabase &db, DirectoryKind kind)
{
    const bw::DirectoryTable t = bw::directoryTable(kind);
    QMap<int, int> m;
    // The map is keyed and sorted by identity, so callers can pick ords by id, such as stored[1],
    // stored[2] and stored[3], whatever order the rows came in.
    for (const QVariantList &r : db.peer().select(QStringLiteral("SELECT %1, \"ord\" FROM %2").arg(t.idField, t.table)))
        m.insert(r.at(0).toInt(), r.at(1).toInt());
    return m;
}

int count(TempDatabase &db, const QString &sql, const QVariantList &params = {})
{
    // Returns the first column of the first row, so the query must yield at least one row.
    // COUNT(*) always does. refinementIdentityAndOrderSpanAllTopics also uses it to read a topic
    // identity from a single P_2 row.
    return db.peer().select(sql, params).front().at(0).toInt();
}

bool tableExists(TempDatabase &db, const QString &name)
{
    // Firebird keeps relation names blank-padded in RDB$RELATIONS, so TRIM is needed for the
    // equality match. Inbox tables are named by the bare user number, for example "2".
    return count(db, QStringLiteral("SELECT COUNT(*) FROM RDB$RELATIONS WHERE TRIM(RDB$RELATION_NAME) = ?"), {name})
           > 0;
}

void addRequest(TempDatabase &db, int id, int group, int executor)
{
    // CLIENT_GROUP is what makes a group count as in use. The quoted ADMIN column holds the
    // executor, which makes a staff member count as assigned. CURRENT_STATE is always 0 here.
    db.exec(QStringLiteral("INSERT INTO SERVER_ALL (ID, CLIENT_GROUP, \"ADMIN\", \"CURRENT_STATE\") VALUES (?, ?, ?, 0)"),
            {id, group, executor});
}

void addUser(TempDatabase &db, int id, const QString &name, int ord)
{
    // Only identity, name and ord vary. Login 'l', password 'p' and PRIV 0 are fixed for every
    // seeded user.
    db.exec(QStringLiteral("INSERT INTO USERS (USER_ID, USER_NAME, LOGIN, PASS, PRIV, \"ord\") VALUES (?, ?, 'l', 'p', 0, ?)"),
            {id, name, ord});
}

} // namespace

// Each case builds its own Directories, so no list state carries over between cases. Only the
// shared database does, and freshDatabase() resets it.
class TestDirectories final : public QObject
{
    Q_OBJECT

    std::unique_ptr<TempDatabase> m_db;

    // One database for the whole run (creating one takes seconds), emptied before each case.
    TempDatabase &freshDatabase()
    {
        // m_db exists only after initTestCase, so every case must reach the database through this
        // method.
        TempDatabase &db = *m_db;
        // Clears every table that the cases seed or that deletions touch, including the "_ADMIN"
        // table that deleteStaff checks.
        for (const char *table : {"SERVER_ALL", "GROUPS", "USERS", "P_MAIN", "P_2", "P_WHEN", "\"_ADMIN\""})
            db.exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
        // Inbox tables are dropped only when present, covering every user number the cases create
        // (at most 7). The existence check keeps the drop from running on a table that is not
        // there.
        for (int id = 1; id <= 9; ++id) {
            if (tableExists(db, QString::number(id)))
                db.exec(bw::dropInboxTableSql(id));
        }
        return db;
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_db = std::make_unique<TempDatabase>();
        // Connects the shared data module to this database, so Directories objects and bw::dm()
        // work on it.
        m_db->connectDataModule();
    }
    void cleanupTestCase() { m_db.reset(); }

    void loadsListsInOrder()
    {
        TempDatabase &db = freshDatabase();
        // Lists follow ord, not identity or insertion. Ords 3, 1, 2 for identities 1, 2, 3 give
        // the shown order 2, 3, 1.
        insertRows(db, DirectoryKind::Groups, {{1, "Склад", 3}, {2, "Бухгалтерия", 1}, {3, "Цех", 2}});
        // Сеть has the lowest ord, so load selects index 0, topic 11. Only topic 11's refinements
        // are listed, by ord: Wi-Fi 1, Кабель 2, Прокси 5. Бумага belongs to topic 10 and stays
        // hidden.
        insertRows(db, DirectoryKind::Topics, {{10, "Принтер", 2}, {11, "Сеть", 1}});
        insertRows(db, DirectoryKind::Refinements,
                   {{1, 10, "Бумага", 1}, {2, 11, "Кабель", 2}, {3, 11, "Wi-Fi", 1}, {4, 11, "Прокси", 5}});
        insertRows(db, DirectoryKind::TimeOptions, {{1, "Вчера", 2}, {2, "Сегодня", 1}});
        addUser(db, 1, "Иванов", 2);
        addUser(db, 5, "Петров", 1);

        bw::Directories d;
        d.load();
        QCOMPARE(d.groups().names, (QStringList{"Бухгалтерия", "Цех", "Склад"}));
        QCOMPARE(d.groups().ids, (QList<int>{2, 3, 1}));
        QCOMPARE(d.topics().names, (QStringList{"Сеть", "Принтер"}));
        QCOMPARE(d.selectedTopic(), 0);
        QCOMPARE(d.refinements().names, (QStringList{"Wi-Fi", "Кабель", "Прокси"}));
        QCOMPARE(d.refinements().ids, (QList<int>{3, 2, 4}));
        QCOMPARE(d.timeOptions().names, (QStringList{"Сегодня", "Вчера"}));
        // Staff follow ord as well: Петров (id 5, ord 1) comes before Иванов (id 1, ord 2).
        QCOMPARE(d.staff().ids, (QList<int>{5, 1}));

        // Index 1 is Принтер (id 10), so the refinement list switches to its single entry.
        d.selectTopic(1);
        QCOMPARE(d.refinements().names, (QStringList{"Бумага"}));
        QCOMPARE(d.selectedTopicId(), 10);

        // Reloading starts again from the first topic.
        d.load();
        // load resets the selection to index 0, bringing back topic 11's three refinements.
        QCOMPARE(d.selectedTopic(), 0);
        QCOMPARE(d.refinements().count(), 3);
    }

    void newIdentityAndOrder_data()
    {
        QTest::addColumn<DirectoryKind>("kind");
        QTest::addColumn<bool>("filled");
        QTest::addColumn<int>("expectedId");
        QTest::addColumn<int>("expectedOrd");
        const QList<std::pair<const char *, DirectoryKind>> kinds = {{"group", DirectoryKind::Groups},
                                                                      {"topic", DirectoryKind::Topics},
                                                                      {"time option", DirectoryKind::TimeOptions},
                                                                      {"staff", DirectoryKind::Staff}};
        // Every kind except refinements gets an empty case and a filled case. Refinements have
        // their own test because they also need a topic.
        for (const auto &[name, kind] : kinds) {
            QTest::addRow("%s, empty table", name) << kind << false << 1 << 1;
            // Seeding identities 7, 1, 2 with ords 9, 1, 4 expects the new identity to be the
            // largest plus one (8) and the new ord the largest plus one (10). It is not the row
            // count plus one or the last inserted identity.
            QTest::addRow("%s, identities 7, 1, 2", name) << kind << true << 8 << 10;
        }
    }
    void newIdentityAndOrder()
    {
        QFETCH(DirectoryKind, kind);
        QFETCH(bool, filled);
        QFETCH(int, expectedId);
        QFETCH(int, expectedOrd);
        TempDatabase &db = freshDatabase();
        if (filled) {
            // Staff rows go into USERS through addUser; the other kinds use insertRows with the
            // same identities and ords.
            if (kind == DirectoryKind::Staff) {
                addUser(db, 7, "A", 9);
                addUser(db, 1, "B", 1);
                addUser(db, 2, "C", 4);
            } else {
                insertRows(db, kind, {{7, "A", 9}, {1, "B", 1}, {2, "C", 4}});
            }
        }
        bw::Directories d;
        d.load();

        DirectoryOutcome o;
        // Groups and staff take whole records; topics and time options take only a name through
        // addEntry. The staff record is name, login, password, email and role, as
        // staffAccountsAndInboxTables reads them back.
        switch (kind) {
        case DirectoryKind::Groups:
            o = d.addGroup({QStringLiteral("Новая"), QStringLiteral("Начальник")});
            break;
        case DirectoryKind::Staff:
            o = d.addStaff({QStringLiteral("Новая"), QStringLiteral("login"), QStringLiteral("pass"), QString(), 1});
            break;
        default:
            o = d.addEntry(kind, QStringLiteral("Новая"));
        }
        QCOMPARE(o.code, DirectoryOutcome::Done);
        QCOMPARE(o.messageKey, bw::addedMessageKey(kind));
        QCOMPARE(o.id, expectedId);
        QCOMPARE(ordById(db, kind).value(expectedId), expectedOrd);
        // The new entry has the highest ord, so it is listed last.
        QCOMPARE(d.list(kind).names.last(), QStringLiteral("Новая"));
        QCOMPARE(d.list(kind).ids.last(), expectedId);
    }

    void refinementIdentityAndOrderSpanAllTopics()
    {
        TempDatabase &db = freshDatabase();
        insertRows(db, DirectoryKind::Topics, {{1, "Принтер", 1}, {2, "Сеть", 2}});
        // Topic 1 holds only ord 2, while topic 2 holds the overall maxima: identity 9 and ord 30.
        insertRows(db, DirectoryKind::Refinements, {{4, 1, "Бумага", 2}, {9, 2, "Кабель", 30}, {5, 2, "Wi-Fi", 7}});
        bw::Directories d;
        d.load();
        QCOMPARE(d.selectedTopicId(), 1);

        const DirectoryOutcome o = d.addEntry(DirectoryKind::Refinements, QStringLiteral("Картридж"));
        QCOMPARE(o.code, DirectoryOutcome::Done);
        QCOMPARE(o.messageKey, QStringLiteral("DLG6"));
        // Identity and ord are taken over all of P_2, not just the selected topic: 9 + 1 = 10 and
        // 30 + 1 = 31.
        QCOMPARE(o.id, 10);
        QCOMPARE(ordById(db, DirectoryKind::Refinements).value(10), 31);
        // The count helper returns ID_MAIN here, confirming the refinement was filed under the
        // selected topic 1.
        QCOMPARE(count(db, QStringLiteral("SELECT ID_MAIN FROM P_2 WHERE ID = 10")), 1);
        QCOMPARE(d.refinements().names, (QStringList{"Бумага", "Картридж"}));
    }

    void emptyNameDoesNothing()
    {
        TempDatabase &db = freshDatabase();
        insertRows(db, DirectoryKind::Groups, {{1, "Склад", 1}});
        bw::Directories d;
        d.load();
        // An empty name returns Nothing for both add and edit, and writes nothing.
        QCOMPARE(d.addGroup({QString(), QStringLiteral("x")}).code, DirectoryOutcome::Nothing);
        QCOMPARE(d.editGroup(1, {QString(), QStringLiteral("x")}).code, DirectoryOutcome::Nothing);
        QCOMPARE(d.addEntry(DirectoryKind::TimeOptions, QString()).code, DirectoryOutcome::Nothing);
        // A default-constructed staff record has an empty name and is treated the same way.
        QCOMPARE(d.addStaff({}).code, DirectoryOutcome::Nothing);
        // No topic: a refinement has nothing to belong to.
        QCOMPARE(d.addEntry(DirectoryKind::Refinements, QStringLiteral("x")).code, DirectoryOutcome::Nothing);
        // Only the seeded group remains, and the other tables stay empty.
        QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM GROUPS")), 1);
        QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM P_WHEN")) + count(db, QStringLiteral("SELECT COUNT(*) FROM P_2"))
                     + count(db, QStringLiteral("SELECT COUNT(*) FROM USERS")),
                 0);
    }

    void moves_data()
    {
        QTest::addColumn<bool>("up");
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("moved");
        QTest::addColumn<QList<int>>("shownIds");
        QTest::addColumn<QList<int>>("ords"); // ord of identities 1, 2, 3 afterwards
        // Identities 1, 2, 3 with ord 10, 20, 30.
        QTest::addRow("first up") << true << 0 << false << QList<int>{1, 2, 3} << QList<int>{10, 20, 30};
        // Stepping past either end fails and leaves every ord untouched.
        QTest::addRow("last down") << false << 2 << false << QList<int>{1, 2, 3} << QList<int>{10, 20, 30};
        // An index of -1 stands for no selection and is rejected the same way.
        QTest::addRow("no selection") << true << -1 << false << QList<int>{1, 2, 3} << QList<int>{10, 20, 30};
        // A move swaps the two neighbours' stored ords (10 and 20) rather than renumbering the
        // list.
        QTest::addRow("middle up") << true << 1 << true << QList<int>{2, 1, 3} << QList<int>{20, 10, 30};
        QTest::addRow("middle down") << false << 1 << true << QList<int>{1, 3, 2} << QList<int>{10, 30, 20};
    }
    void moves()
    {
        QFETCH(bool, up);
        QFETCH(int, index);
        QFETCH(bool, moved);
        QFETCH(QList<int>, shownIds);
        QFETCH(QList<int>, ords);
        TempDatabase &db = freshDatabase();
        // Rows are inserted out of ord order, so the shown order can only come from ord.
        insertRows(db, DirectoryKind::Groups, {{3, "В", 30}, {1, "А", 10}, {2, "Б", 20}});
        bw::Directories d;
        d.load();
        const bool result = up ? d.moveUp(DirectoryKind::Groups, index) : d.moveDown(DirectoryKind::Groups, index);
        QCOMPARE(result, moved);
        QCOMPARE(d.groups().ids, shownIds);
        const QMap<int, int> stored = ordById(db, DirectoryKind::Groups);
        QCOMPARE((QList<int>{stored[1], stored[2], stored[3]}), ords);
        // Reloading from the database must reproduce the order shown after the move.
        d.load();
        QCOMPARE(d.groups().ids, shownIds); // the stored order matches what was shown
    }

    void refinementMoveStaysWithinTopic()
    {
        TempDatabase &db = freshDatabase();
        insertRows(db, DirectoryKind::Topics, {{1, "Принтер", 1}, {2, "Сеть", 2}});
        // Topic 1 has refinements at ord 1 and 5; topic 2's lie between them.
        insertRows(db, DirectoryKind::Refinements,
                   {{1, 1, "Бумага", 1}, {2, 2, "Кабель", 2}, {3, 2, "Wi-Fi", 3}, {4, 1, "Тонер", 5}});
        bw::Directories d;
        d.load();
        QCOMPARE(d.refinements().ids, (QList<int>{1, 4}));
        // Тонер swaps ords with the previous refinement of the same topic (Бумага, ord 1). It does
        // not swap with ords 2 or 3 of topic 2, giving identity 1 ord 5 and identity 4 ord 1.
        QVERIFY(d.moveUp(DirectoryKind::Refinements, 1));
        QCOMPARE(d.refinements().ids, (QList<int>{4, 1}));
        QCOMPARE(ordById(db, DirectoryKind::Refinements), (QMap<int, int>{{1, 5}, {2, 2}, {3, 3}, {4, 1}}));
        // After the swap, index 1 is the last refinement of topic 1, so there is nothing below it
        // within the topic.
        QVERIFY(!d.moveDown(DirectoryKind::Refinements, 1));

        // Moving the chosen topic: the chosen place now holds the other topic, and its refinements are listed.
        QVERIFY(d.moveDown(DirectoryKind::Topics, 0));
        QCOMPARE(d.topics().ids, (QList<int>{2, 1}));
        // The selection stays at index 0, which now holds topic 2, so topic 2's refinements are
        // listed.
        QCOMPARE(d.selectedTopicId(), 2);
        QCOMPARE(d.refinements().ids, (QList<int>{2, 3}));
    }

    void equalOrderStaysEqual()
    {
        TempDatabase &db = freshDatabase();
        addUser(db, 1, "Иванов", 4);
        addUser(db, 2, "Петров", 4);
        bw::Directories d;
        d.load();
        QCOMPARE(d.staff().ids, (QList<int>{1, 2}));
        // Both users have ord 4. The move still reorders the shown list, but swapping equal ords
        // leaves both stored values at 4.
        QVERIFY(d.moveDown(DirectoryKind::Staff, 0));
        QCOMPARE(d.staff().ids, (QList<int>{2, 1}));
        QCOMPARE(ordById(db, DirectoryKind::Staff), (QMap<int, int>{{1, 4}, {2, 4}}));
    }

    void deleteGroup_data()
    {
        QTest::addColumn<bool>("inUse");
        QTest::addRow("in use") << true;
        QTest::addRow("free") << false;
    }
    void deleteGroup()
    {
        QFETCH(bool, inUse);
        TempDatabase &db = freshDatabase();
        insertRows(db, DirectoryKind::Groups, {{1, "Склад", 1}, {2, "Цех", 2}});
        // A request in group 2 marks the group to be deleted as in use only when inUse is set.
        // Otherwise the request sits in group 1, which is then deleted.
        addRequest(db, 100, inUse ? 2 : 1, 0);
        bw::Directories d;
        d.load();
        const DirectoryOutcome o = d.remove(DirectoryKind::Groups, 1);
        // An in-use group is refused with DLG69 and stays both listed and stored. A free group is
        // deleted with DLG36.
        QCOMPARE(o.code, inUse ? DirectoryOutcome::Refused : DirectoryOutcome::Done);
        QCOMPARE(o.messageKey, inUse ? QStringLiteral("DLG69") : QStringLiteral("DLG36"));
        QCOMPARE(d.groups().ids, inUse ? (QList<int>{1, 2}) : (QList<int>{1}));
        QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM GROUPS")), inUse ? 2 : 1);
    }

    void deleteStaff_data()
    {
        QTest::addColumn<int>("userId");
        QTest::addColumn<bool>("assigned");
        QTest::addColumn<bool>("withInbox");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        // Assigned requests refuse deletion with DLG70 even for user 1. Without them, user 1 gets
        // Nothing with an empty key, and any other member is deleted with DLG34, whether or not
        // its inbox table exists.
        QTest::addRow("member with assigned requests") << 7 << true << true << int(DirectoryOutcome::Refused) << "DLG70";
        QTest::addRow("first account") << 1 << false << true << int(DirectoryOutcome::Nothing) << "";
        QTest::addRow("first account with requests") << 1 << true << true << int(DirectoryOutcome::Refused) << "DLG70";
        QTest::addRow("member") << 7 << false << true << int(DirectoryOutcome::Done) << "DLG34";
        QTest::addRow("member without inbox table") << 7 << false << false << int(DirectoryOutcome::Done) << "DLG34";
    }
    void deleteStaff()
    {
        QFETCH(int, userId);
        QFETCH(bool, assigned);
        QFETCH(bool, withInbox);
        QFETCH(int, code);
        QFETCH(QString, message);
        TempDatabase &db = freshDatabase();
        addUser(db, 1, "Иванов", 1);
        addUser(db, 7, "Петров", 2);
        const QString inbox = QString::number(userId);
        if (withInbox) {
            // The inbox table is named after the user number and gets one row, so its removal can
            // be checked.
            db.exec(bw::createInboxTableSql(userId));
            db.exec(QStringLiteral("INSERT INTO \"%1\" (ID, IN_ID) VALUES (1, 100)").arg(inbox));
        }
        // This "_ADMIN" row must survive every case.
        db.exec(QStringLiteral("INSERT INTO \"_ADMIN\" (ID, IN_ID) VALUES (1, 101)"));
        // Executor 0 means the request is assigned to nobody.
        addRequest(db, 100, 0, assigned ? userId : 0);
        bw::Directories d;
        d.load();

        // remove takes a list index, not an identity, so the index is looked up from the user id.
        const DirectoryOutcome o = d.remove(DirectoryKind::Staff, d.staff().indexOfId(userId));
        QCOMPARE(int(o.code), code);
        QCOMPARE(o.messageKey, message);
        const bool deleted = o.code == DirectoryOutcome::Done;
        QCOMPARE(d.staff().indexOfId(userId) < 0, deleted);
        QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM USERS WHERE USER_ID = ?"), {userId}), deleted ? 0 : 1);
        // The inbox table is dropped together with a deleted user and kept when deletion does not
        // happen.
        QCOMPARE(tableExists(db, inbox), withInbox && !deleted);
        QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM \"_ADMIN\"")), 1);
    }

    void deleteTopicRemovesItsRefinements()
    {
        TempDatabase &db = freshDatabase();
        insertRows(db, DirectoryKind::Topics, {{1, "Принтер", 1}, {2, "Сеть", 2}});
        insertRows(db, DirectoryKind::Refinements, {{1, 1, "Бумага", 1}, {2, 2, "Кабель", 2}, {3, 1, "Тонер", 3}});
        bw::Directories d;
        d.load();
        QCOMPARE(d.refinements().count(), 2);

        // Index 0 is the selected topic 1. Its two refinements leave P_2, while topic 2's
        // refinement stays.
        DirectoryOutcome o = d.remove(DirectoryKind::Topics, 0);
        QCOMPARE(o.code, DirectoryOutcome::Done);
        QCOMPARE(o.messageKey, QStringLiteral("DLG37"));
        QCOMPARE(d.topics().ids, (QList<int>{2}));
        QVERIFY(d.refinements().isEmpty());
        // The selection becomes -1 instead of moving to the remaining topic, so the refinement
        // list is empty.
        QCOMPARE(d.selectedTopic(), -1);
        QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM P_2")), 1);
        QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM P_2 WHERE ID_MAIN = 2")), 1);
        // Without a chosen topic a refinement cannot be added.
        QCOMPARE(d.addEntry(DirectoryKind::Refinements, QStringLiteral("x")).code, DirectoryOutcome::Nothing);

        // Index 0 now holds topic 2, and it can be removed without being selected. Its refinement
        // leaves P_2 with it.
        o = d.remove(DirectoryKind::Topics, 0);
        QCOMPARE(o.code, DirectoryOutcome::Done);
        QVERIFY(d.topics().isEmpty());
        QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM P_2")), 0);

        // The first new topic is chosen at once, so refinements can follow.
        QCOMPARE(d.addEntry(DirectoryKind::Topics, QStringLiteral("Монитор")).code, DirectoryOutcome::Done);
        QCOMPARE(d.selectedTopic(), 0);
        QCOMPARE(d.addEntry(DirectoryKind::Refinements, QStringLiteral("Кабель")).code, DirectoryOutcome::Done);
    }

    void deleteRefinementAndTimeOption()
    {
        TempDatabase &db = freshDatabase();
        insertRows(db, DirectoryKind::Topics, {{1, "Принтер", 1}});
        insertRows(db, DirectoryKind::Refinements, {{1, 1, "Бумага", 1}, {2, 1, "Тонер", 2}});
        insertRows(db, DirectoryKind::TimeOptions, {{1, "Сегодня", 1}});
        bw::Directories d;
        d.load();
        // DLG38 marks a removed refinement, and the list then keeps only identity 2.
        QCOMPARE(d.remove(DirectoryKind::Refinements, 0).messageKey, QStringLiteral("DLG38"));
        QCOMPARE(d.refinements().ids, (QList<int>{2}));
        QCOMPARE(d.remove(DirectoryKind::TimeOptions, 0).messageKey, QStringLiteral("DLG39"));
        QVERIFY(d.timeOptions().isEmpty());
        // Removing from an empty list returns Nothing.
        QCOMPARE(d.remove(DirectoryKind::TimeOptions, 0).code, DirectoryOutcome::Nothing);
        // The single row left is refinement 2. The time option is gone.
        QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM P_2")) + count(db, QStringLiteral("SELECT COUNT(*) FROM P_WHEN")), 1);
    }

    void staffAccountsAndInboxTables()
    {
        TempDatabase &db = freshDatabase();
        addUser(db, 1, "Иванов", 1);
        // A table left behind under the next number keeps its rows.
        db.exec(bw::createInboxTableSql(2));
        db.exec(QStringLiteral("INSERT INTO \"2\" (ID, IN_ID) VALUES (1, 55)"));
        bw::Directories d;
        d.load();

        // The reserved name is refused for a new account and nothing is stored.
        DirectoryOutcome o = d.addStaff({QStringLiteral("Administrator"), QStringLiteral("a"), QStringLiteral("b"), {}, 0});
        QCOMPARE(o.code, DirectoryOutcome::Refused);
        QCOMPARE(o.messageKey, QStringLiteral("DLG83"));
        QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM USERS")), 1);

        // A 45-character login comes back cut to 40 characters.
        const QString longLogin(45, QLatin1Char('x'));
        o = d.addStaff({QStringLiteral("Петров"), longLogin, QStringLiteral("секрет"), QStringLiteral("p@lan"), 2});
        QCOMPARE(o.code, DirectoryOutcome::Done);
        // The new account takes number 2 even though table "2" already exists, and that table's
        // row is kept.
        QCOMPARE(o.id, 2);
        QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM \"2\"")), 1);
        o = d.addStaff({QStringLiteral("Сидоров"), QStringLiteral("s"), QStringLiteral("s"), QString(), 1});
        QCOMPARE(o.id, 3);
        // An inbox table is made for account 3, which had none before.
        QVERIFY(tableExists(db, QStringLiteral("3")));
        QCOMPARE(d.staff().names, (QStringList{"Иванов", "Петров", "Сидоров"}));

        // staffAccount looks an account up by identity and returns an optional, so a missing
        // identity gives no value.
        const auto petrov = d.staffAccount(2);
        QVERIFY(petrov.has_value());
        QCOMPARE(petrov->login, QString(40, QLatin1Char('x')));
        QCOMPARE(petrov->password, QStringLiteral("секрет"));
        QCOMPARE(petrov->email, QStringLiteral("p@lan"));
        QCOMPARE(petrov->role, 2);
        QVERIFY(d.staffAccount(3)->email.isEmpty());

        // Renaming an existing account to the reserved name is allowed.
        o = d.editStaff(3, {QStringLiteral("Administrator"), QStringLiteral("adm"), QStringLiteral("pw"), QString(), 0});
        QCOMPARE(o.code, DirectoryOutcome::Done);
        // An edited staff account reports DLG12 and keeps its place at the end of the list.
        QCOMPARE(o.messageKey, QStringLiteral("DLG12"));
        QCOMPARE(d.staff().names.last(), QStringLiteral("Administrator"));
        QCOMPARE(d.staffAccount(3)->login, QStringLiteral("adm"));
        QCOMPARE(d.staffAccount(3)->role, 0);
    }

    void editsFindTheRowByIdentity()
    {
        TempDatabase &db = freshDatabase();
        insertRows(db, DirectoryKind::Groups, {{1, "Склад", 2}, {2, "Цех", 1}});
        insertRows(db, DirectoryKind::TimeOptions, {{1, "Сегодня", 1}});
        bw::Directories d;
        d.load();
        // Edits find the row by identity, not by list position. Identity 1 is shown second because
        // its ord is 2, and the edit keeps that ord.
        DirectoryOutcome o = d.editGroup(1, {QStringLiteral("Склад №2"), QStringLiteral("Сидоров")});
        QCOMPARE(o.messageKey, QStringLiteral("DLG4"));
        QCOMPARE(d.groups().names, (QStringList{"Цех", "Склад №2"}));
        // group() returns the whole record by identity, including the manager.
        QCOMPARE(d.group(1)->manager, QStringLiteral("Сидоров"));
        QCOMPARE(d.editEntry(DirectoryKind::TimeOptions, 1, QStringLiteral("Вчера")).messageKey, QStringLiteral("DLG11"));
        // entryName also looks up by identity and returns an optional.
        QCOMPARE(*d.entryName(DirectoryKind::TimeOptions, 1), QStringLiteral("Вчера"));

        // Another console deleted the group meanwhile: nothing is stored and the list follows the database.
        db.exec(QStringLiteral("DELETE FROM GROUPS WHERE GROUP_ID = 2"));
        o = d.editGroup(2, {QStringLiteral("Цех 2"), QString()});
        // Editing a row that is gone returns Missing, and the lists are reloaded without identity
        // 2.
        QCOMPARE(o.code, DirectoryOutcome::Missing);
        QCOMPARE(d.groups().ids, (QList<int>{1}));
        QVERIFY(!d.group(2).has_value());
    }

    void databaseErrorReloadsTheLists()
    {
        TempDatabase &db = freshDatabase();
        insertRows(db, DirectoryKind::Groups, {{1, "Склад", 1}});
        bw::Directories d;
        d.load();
        // Another console added a group; then a write of ours fails (the name is longer than the column).
        insertRows(db, DirectoryKind::Groups, {{2, "Цех", 2}});
        bool failed = false;
        try {
            // The 300-character name is too long for the column. The DbError reaches the caller
            // instead of being turned into an outcome.
            d.addGroup({QString(300, QLatin1Char('x')), QString()});
        } catch (const bw::DbError &e) {
            failed = true;
            QVERIFY(!e.text().isEmpty());
        }
        QVERIFY(failed);
        // After the error, the lists are reloaded and show group 2 added by the other console.
        QCOMPARE(d.groups().ids, (QList<int>{1, 2}));
        // The failed write leaves no pending changes in dm().clientdata.
        QVERIFY(!bw::dm().clientdata.hasPendingChanges());
        // Only the two inserted groups are stored; the failed insert left no row.
        QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM GROUPS")), 2);
    }
};

// The class is declared in this .cpp and uses Q_OBJECT, so the generated moc file is included
// here. The test runs without a GUI application.
QTEST_GUILESS_MAIN(TestDirectories)
#include "tst_directories.moc"
