#include "directories/FirstAdministrator.h"

#include "base/AppState.h"
#include "data/DataModule.h"
#include "data/DbError.h"
#include "data/Schema.h"
#include "directories/Directories.h"

namespace bw {

namespace {

constexpr int kFirstUserId = 1;

} // namespace

QString firstAdministratorProblem(const StaffAccount &account, const QString &passwordAgain)
{
    if (account.name.trimmed().isEmpty())
        return QStringLiteral("FirstAdminNoName");
    if (account.name == QLatin1String(kReservedStaffName))
        return QStringLiteral("DLG83");
    if (account.login.isEmpty())
        return QStringLiteral("FirstAdminNoLogin");
    if (account.password.isEmpty())
        return QStringLiteral("FirstAdminNoPassword");
    if (account.login.size() > kMaxLoginLength || account.password.size() > kMaxLoginLength)
        return QStringLiteral("FirstAdminTooLong");
    if (account.password != passwordAgain)
        return QStringLiteral("FirstAdminMismatch");
    return {};
}

FirstAdministratorOutcome createFirstAdministrator(const StaffAccount &account)
{
    FbConnection &conn = dm().SQLConnection1;
    quint64 added = 0;
    try {
        conn.transact([&](FbConnection::Transaction &tra) {
            added = conn.execute(tra,
                                 QStringLiteral("INSERT INTO USERS (USER_ID, USER_NAME, LOGIN, PASS, PRIV, USER_EMAIL, "
                                                "\"rem\", \"ord\") SELECT ?, ?, ?, ?, ?, ?, 0, 1 FROM RDB$DATABASE "
                                                "WHERE NOT EXISTS (SELECT 1 FROM USERS)"),
                                 {kFirstUserId, account.name.trimmed(), account.login, account.password,
                                  int(RoleAdministrator), account.email});
        });
    } catch (const DbError &e) {
        // Another console added the same first account between our look and our write.
        if (e.kind() == DbError::Kind::KeyViolation || e.kind() == DbError::Kind::UpdateConflict)
            return FirstAdministratorOutcome::AccountsExist;
        throw;
    }
    if (added == 0)
        return FirstAdministratorOutcome::AccountsExist;
    // The inbox table: one left behind under this number keeps its rows (the statement fails, and that is fine).
    try {
        conn.execute(createInboxTableSql(kFirstUserId));
    } catch (const DbError &e) {
        if (e.kind() == DbError::Kind::ConnectionLost)
            throw;
    }
    AppState &state = appState();
    state.CurrentUserId = kFirstUserId;
    state.CurrentUserPriv = int(RoleAdministrator);
    return FirstAdministratorOutcome::Created;
}

} // namespace bw
