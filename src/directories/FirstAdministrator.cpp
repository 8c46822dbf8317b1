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
        // The account and its inbox table are committed together: a connection lost on the way leaves
        // neither, and the next attempt starts from an empty USERS again.
        conn.transact([&](FbConnection::Transaction &tra) {
            added = conn.execute(tra,
                                 QStringLiteral("INSERT INTO USERS (USER_ID, USER_NAME, LOGIN, PASS, PRIV, USER_EMAIL, "
                                                "\"rem\", \"ord\") SELECT ?, ?, ?, ?, ?, ?, 0, 1 FROM RDB$DATABASE "
                                                "WHERE NOT EXISTS (SELECT 1 FROM USERS)"),
                                 {kFirstUserId, account.name.trimmed(), account.login, account.password,
                                  int(RoleAdministrator), account.email});
            if (added == 0)
                return;
            try {
                conn.execute(tra, createInboxTableSql(kFirstUserId));
            } catch (const DbError &e) {
                // A table left behind under this number is taken over with its rows.
                if (e.kind() != DbError::Kind::Database)
                    throw;
            }
        });
    } catch (const DbError &e) {
        // Another console added the same first account between our look and our write.
        if (e.kind() == DbError::Kind::KeyViolation || e.kind() == DbError::Kind::UpdateConflict)
            return FirstAdministratorOutcome::AccountsExist;
        throw;
    }
    if (added == 0)
        return FirstAdministratorOutcome::AccountsExist;
    AppState &state = appState();
    state.CurrentUserId = kFirstUserId;
    state.CurrentUserPriv = int(RoleAdministrator);
    return FirstAdministratorOutcome::Created;
}

} // namespace bw
