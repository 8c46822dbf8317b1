/*
 * Builds mail notices about the request that a TableCache stands on, and queues them. The
 * executor's notice carries the arrival, topic, details and, when CB10 is on, the client's group.
 * The requester's notice carries the new status, the current info and the executor's name, looked
 * up in USERS. Each queue function returns false, queuing nothing, when CB7 is off or the
 * recipient address is empty; otherwise it returns what the queue's enqueue returns.
 */
#include "requests/RequestNotices.h"

#include "data/DataModule.h"
#include "base/Catalogue.h"
#include "notify/MailQueue.h"
#include "requests/RequestWorkspace.h"
#include "settings/Settings.h"

namespace bw {

MailNotice composeExecutorNotice(const TableCache &t, const QString &executorEmail)
{
    MailNotice n;
    n.requestNumber = t.asInt(QStringLiteral("ID"));
    n.arrivalTime = t.asString(QStringLiteral("INTIME")).left(40);
    n.importance = t.asInt(QStringLiteral("IMP"));
    n.topic = t.asString(QStringLiteral("TROUBLE")).left(250);
    n.details = t.asString(QStringLiteral("TROUBLE_MAX"));
    n.refinement = t.asString(QStringLiteral("TROUBLE_MORE"));
    n.startTime = t.asString(QStringLiteral("TROUBLE_WHEN"));
    n.contact = t.asString(QStringLiteral("CONTACT"));
    n.computerLine = msg(95) + u' ' + systemInfoText(t); // the system line, or DLG68 without one
    // The group line is left empty when the request has no group or groupNameOf finds no name for
    // it.
    if (mailSettings().CB10 && !t.isNull(QStringLiteral("CLIENT_GROUP"))) {
        if (const std::optional<QString> group = groupNameOf(dm().em2, t.asInt(QStringLiteral("CLIENT_GROUP"))))
            n.groupLine = msg(93) + u' ' + *group;
    }
    n.recipient = executorEmail.left(250);
    return n;
}

bool queueExecutorNotice(const TableCache &t, const QString &executorEmail)
{
    if (!settings().CB7 || executorEmail.isEmpty())
        return false;
    // A notice is composed only once the checks above let it be queued.
    return MailQueue().enqueue(composeExecutorNotice(t, executorEmail));
}

ClientMailNotice composeRequesterNotice(const TableCache &t, int newStatus, int admin)
{
    ClientMailNotice n;
    n.requestNumber = t.asInt(QStringLiteral("ID"));
    n.topic = t.asString(QStringLiteral("TROUBLE")).left(250);
    n.refinement = t.asString(QStringLiteral("TROUBLE_MORE"));
    if (admin != 0) {
        // The shared em2 table is closed and reopened on USERS, so whatever a caller had open in
        // it is lost.
        TableCache &users = dm().em2;
        users.close();
        users.openTable(QStringLiteral("USERS"));
        users.orderBy(QStringLiteral("USER_ID"));
        // With admin 0, or no user under that ID, executorLine stays empty.
        if (users.locate(QStringLiteral("USER_ID"), admin))
            n.executorLine = msg(22) + QStringLiteral(": ") + users.asString(QStringLiteral("USER_NAME"));
    }
    n.status = newStatus;
    n.currentInfo = t.asString(QStringLiteral("CURRENT_INFO"));
    n.recipient = t.asString(QStringLiteral("EMAIL")).left(250);
    return n;
}

bool queueRequesterNotice(const TableCache &t, int newStatus, int admin)
{
    if (!settings().CB7 || t.asString(QStringLiteral("EMAIL")).isEmpty())
        return false;
    return ClientMailQueue().enqueue(composeRequesterNotice(t, newStatus, admin));
}

} // namespace bw
