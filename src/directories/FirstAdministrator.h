#pragma once

#include <QString>

namespace bw {

struct StaffAccount;

// What the first-administrator window checks before anything is written: the catalogue key of the text that
// says what is wrong, empty when the account may be created.
QString firstAdministratorProblem(const StaffAccount &account, const QString &passwordAgain);

enum class FirstAdministratorOutcome
{
    Created,      // the account exists and the member is signed in with it
    AccountsExist // someone else added a staff account first: nothing was written, sign in as usual
};

// Adds the first staff account of a new help desk, an administrator with USER_ID 1, and its inbox table, and
// signs the member in (appState().CurrentUserId / CurrentUserPriv). The account is added only while USERS is
// still empty, in one statement, so two consoles starting on a new database at once cannot both add one.
// Throws DbError when the database refuses.
FirstAdministratorOutcome createFirstAdministrator(const StaffAccount &account);

} // namespace bw
