/*
 * Builds the database the console and the client program share, and adds the one index the console
 * wants on it. schemaStatements() lists the table DDL in execution order. createSchemaDatabase()
 * runs that list in one transaction on a freshly created database. createDatabaseFile() builds the
 * database under a temporary name and then hard-links it into place, so the target name appears
 * only once the file is complete. ensureArrivalIndex() checks the system tables and then creates
 * the SERVER_ALL (DATA) index, but only when no other connection holds a writing transaction.
 */
#include "data/Schema.h"

#include "data/DbError.h"
#include "data/FbConnection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <QThread>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace bw {

// The order of the list is the order of execution: the arrival index comes right after SERVER_ALL
// because it needs that table. Quoted names such as "ord" or "rem" keep their exact lower case, so
// every later statement must quote them the same way.
QStringList schemaStatements()
{
    return {
        QStringLiteral("CREATE TABLE SERVER_ALL ("
                       " ID INTEGER NOT NULL PRIMARY KEY,"
                       " ID_CLIENT VARCHAR(64),"
                       " DATA TIMESTAMP,"
                       " INTIME VARCHAR(40),"
                       " CLIENT_GROUP INTEGER,"
                       " TROUBLE VARCHAR(250),"
                       " TROUBLE_MORE VARCHAR(250),"
                       " TROUBLE_WHEN VARCHAR(250),"
                       " TROUBLE_MAX BLOB SUB_TYPE TEXT,"
                       " CONTACT VARCHAR(250),"
                       " \"IMP\" INTEGER,"
                       " IMP_MORE VARCHAR(250),"
                       " THISCOMP BOOLEAN,"
                       " OS VARCHAR(100),"
                       " PROC VARCHAR(100),"
                       " MEMORY VARCHAR(50),"
                       " IPADR VARCHAR(50),"
                       " EMAIL VARCHAR(100),"
                       " CLIENT_AT VARCHAR(250),"
                       " \"CURRENT_STATE\" INTEGER,"
                       " TEXT_STATE VARCHAR(100),"
                       " \"ADMIN\" INTEGER,"
                       " CURRENT_INFO BLOB SUB_TYPE TEXT,"
                       " CTIME VARCHAR(40),"
                       " ADMIN_TEXT BLOB SUB_TYPE TEXT,"
                       " M_INFO BLOB SUB_TYPE TEXT)"),
        arrivalIndexSql(),
        QStringLiteral("CREATE TABLE GROUPS ("
                       " GROUP_ID INTEGER NOT NULL PRIMARY KEY,"
                       " GROUP_NAME VARCHAR(250),"
                       " GROUP_MANAGER VARCHAR(250),"
                       " \"ord\" INTEGER)"),
        QStringLiteral("CREATE TABLE USERS ("
                       " USER_ID INTEGER NOT NULL PRIMARY KEY,"
                       " USER_NAME VARCHAR(250),"
                       " LOGIN VARCHAR(40),"
                       " PASS VARCHAR(40),"
                       " PRIV INTEGER,"
                       " USER_EMAIL VARCHAR(250),"
                       " \"rem\" INTEGER,"
                       " \"rem_login\" VARCHAR(40),"
                       " \"rem_pass\" VARCHAR(40),"
                       " \"ord\" INTEGER)"),
        QStringLiteral("CREATE TABLE P_MAIN (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(250), \"ord\" INTEGER)"),
        QStringLiteral("CREATE TABLE P_2 (ID INTEGER NOT NULL PRIMARY KEY, ID_MAIN INTEGER, NAME VARCHAR(250), "
                       "\"ord\" INTEGER)"),
        QStringLiteral("CREATE TABLE P_WHEN (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(250), \"ord\" INTEGER)"),
        QStringLiteral("CREATE TABLE TASKS ("
                       " ID INTEGER NOT NULL PRIMARY KEY,"
                       " USER_ID INTEGER,"
                       " TASK_NAME VARCHAR(250),"
                       " ALLINFO BLOB SUB_TYPE TEXT,"
                       " \"IMP\" INTEGER,"
                       " \"TYPE\" INTEGER,"
                       " TDATE DATE,"
                       " TTIME TIME,"
                       " TDATE2 DATE,"
                       " TTIME2 TIME,"
                       " TAL VARCHAR(5),"
                       " REF VARCHAR(5),"
                       " REF_ID INTEGER,"
                       " REF_NAME VARCHAR(250))"),
        QStringLiteral("CREATE TABLE \"_ADMIN\" (ID INTEGER NOT NULL, IN_ID INTEGER NOT NULL)"),
        QStringLiteral("CREATE TABLE UPD (STR VARCHAR(50))"),
        QStringLiteral("CREATE TABLE \"UPDATE\" (ID INTEGER NOT NULL, CLIENT VARCHAR(100), \"TYPE\" INTEGER)"),
        QStringLiteral("CREATE TABLE INFO (VERSION_ADMIN VARCHAR(50))"),
        QStringLiteral("CREATE TABLE TEX (STR VARCHAR(2000))"),
        QStringLiteral("CREATE TABLE DSQL (\"denysql\" INTEGER, \"dselect\" INTEGER, \"dcreate\" INTEGER, \"dalter\" INTEGER, "
                       "\"dinsert\" INTEGER, \"dupdate\" INTEGER, \"ddrop\" INTEGER, \"dshow\" INTEGER)"),
    };
}

// One definition serves both the fresh schema and ensureArrivalIndex(), so both issue the same
// index name and definition.
QString arrivalIndexSql()
{
    return QStringLiteral("CREATE ASC INDEX SERVER_ALL_DATA ON SERVER_ALL (DATA)");
}

namespace {

bool hasArrivalIndex(FbConnection &conn)
{
    // Only an ascending index (type 0 or null) that is active, not on an expression, and has DATA
    // as its first segment counts. A descending or inactive index on DATA therefore makes this
    // false, and a new index would be created beside it.
    return !conn.select(QStringLiteral("SELECT 1 FROM RDB$INDICES I JOIN RDB$INDEX_SEGMENTS G "
                                       "ON G.RDB$INDEX_NAME = I.RDB$INDEX_NAME "
                                       "WHERE I.RDB$RELATION_NAME = 'SERVER_ALL' AND G.RDB$FIELD_NAME = 'DATA' "
                                       "AND G.RDB$FIELD_POSITION = 0 AND COALESCE(I.RDB$INDEX_TYPE, 0) = 0 "
                                       "AND COALESCE(I.RDB$INDEX_INACTIVE, 0) = 0 AND I.RDB$EXPRESSION_BLR IS NULL"))
                .empty();
}

// Building the index waits for every open transaction that changed SERVER_ALL (and cannot be cancelled
// meanwhile); a console must not hang on another program's transaction, so it leaves the index for another
// time while any other connection has a writing transaction open.
bool othersWriting(FbConnection &conn)
{
    // MON$TRANSACTIONS also lists this connection's own transactions, so CURRENT_CONNECTION
    // excludes them. ROWS 1 stops at the first writer found.
    return !conn.select(QStringLiteral("SELECT 1 FROM MON$TRANSACTIONS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION "
                                       "AND MON$READ_ONLY = 0 ROWS 1"))
                .empty();
}

} // namespace

bool ensureArrivalIndex(FbConnection &conn)
{
    // Two consoles creating it at once: the one that loses fails (the name taken, its segments counted
    // twice) while the other's may not be committed yet, so it looks again a little later.
    for (int attempt = 0; attempt < 3; ++attempt) {
        try {
            // This is checked before othersWriting(), so an index that already exists reports true
            // even while others are writing.
            if (hasArrivalIndex(conn))
                return true;
            if (othersWriting(conn))
                return false;
            // The DDL runs in its own transaction, and the index exists for others once transact()
            // commits.
            conn.transact([&](FbConnection::Transaction &tra) { conn.execute(tra, arrivalIndexSql()); });
            return true;
        } catch (const DbError &e) {
            // A lost or unopened connection will not get better by waiting, so it gives up at
            // once. Any other DbError, such as losing the creation race, falls through to the
            // pause and another look.
            if (e.kind() == DbError::Kind::ConnectionLost || e.kind() == DbError::Kind::NotOpen)
                return false;
        }
        // The pauses grow 50, 100 and 150 ms. After the third failed attempt the loop ends and
        // returns false.
        QThread::msleep(50 * (attempt + 1));
    }
    return false;
}

void createSchemaDatabase(const QString &databaseString)
{
    FbConnection::createDatabase(databaseString, QStringLiteral("WIN1251"));
    FbConnection conn;
    conn.open(databaseString);
    // Every statement shares this transaction, and the schema is committed only after the last
    // statement has run.
    FbConnection::Transaction tra(conn, false);
    for (const QString &sql : schemaStatements())
        conn.execute(tra, sql);
    tra.commit();
}

void createDatabaseFile(const QString &path)
{
    const QFileInfo target(path);
    if (!target.absoluteDir().exists())
        throw DbError(QStringLiteral("%1: no such folder").arg(target.absolutePath()));
    // isSymLink() also catches a dangling link, which exists() reports as absent but which link()
    // would still refuse.
    if (target.exists() || target.isSymLink())
        throw DbError(QStringLiteral("%1: file exists").arg(path), DbError::Kind::KeyViolation);
    // The temporary file sits in the same folder so that link() stays on one filesystem. The
    // leading dot hides it, and the UUID keeps two consoles from building into the same temporary
    // name.
    const QString temp = target.absoluteDir().filePath(
        QStringLiteral(".%1.%2.creating").arg(target.fileName(), QUuid::createUuid().toString(QUuid::Id128)));
    try {
        createSchemaDatabase(temp);
    } catch (...) {
        // A half-built temporary file is removed before the error goes on to the caller.
        QFile::remove(temp);
        throw;
    }
    // A hard link puts the complete file in place only where no file is: a file made meanwhile by another
    // console stays, and so does its content.
    const QByteArray from = QFile::encodeName(temp);
    const QByteArray to = QFile::encodeName(target.absoluteFilePath());
    // link() fails with EEXIST when the target name is already taken, so creation and the
    // existence check are one step.
    if (::link(from.constData(), to.constData()) != 0) {
        // errno is saved first, because QFile::remove() can change it.
        const int error = errno;
        QFile::remove(temp);
        if (error == EEXIST)
            throw DbError(QStringLiteral("%1: file exists").arg(path), DbError::Kind::KeyViolation);
        throw DbError(QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(error))));
    }
    // Once linked, the target name keeps the file, and removing the temporary name only drops the
    // second link.
    QFile::remove(temp);
}

QString createInboxTableSql(int userId)
{
    // The table is named by the user's number, and a name made of digits is a legal identifier
    // only when quoted; the spaces inside the literal are part of the text issued.
    return QStringLiteral("CREATE TABLE \"%1\" (    ID INTEGER NOT NULL,    IN_ID INTEGER NOT NULL)").arg(userId);
}

QString dropInboxTableSql(int userId)
{
    return QStringLiteral("DROP TABLE \"%1\"").arg(userId);
}

} // namespace bw
