/*
 * Builds the plain text that describes one request for the task list's text window. It reads the
 * request's row from the `SERVER_ALL` view through the shared `taskdata` cache and writes one
 * labelled line per field. Optional fields are left out when they have no value. A row of stars
 * and the full description close the text.
 */
#include "tasks/LinkedRequest.h"

#include "data/DataModule.h"
#include "base/Catalogue.h"
#include "base/LanguageKeys.h"
#include "requests/RequestWorkspace.h"

#include <QStringList>

namespace bw {

std::optional<QString> linkedRequestText(int requestId, const StaffList &staff)
{
    TableCache &r = dm().taskdata;
    // The cache is shared with other readers, so it is closed and reopened on this one query
    // before its row is read.
    r.close();
    r.openQuery(QStringLiteral("SELECT * FROM SERVER_ALL WHERE ID = ?"), {requestId});
    r.first();
    if (r.isEmpty())
        return std::nullopt;

    QStringList lines;
    const auto line = [&lines](int label, const QString &value) { lines << msg(label) + u' ' + value; };
    line(120, QString::number(r.asInt(QStringLiteral("ID"))));
    const int imp = r.asInt(QStringLiteral("IMP"));
    // Importance is shown only for values 1 to 3. For example, 2 takes label msg(46); 0 or any
    // other value leaves the line out.
    if (imp >= 1 && imp <= 3)
        line(121, msg(44 + imp));
    line(122, r.asString(QStringLiteral("INTIME")));
    line(123, r.asString(QStringLiteral("TROUBLE")));
    line(124, r.asString(QStringLiteral("TROUBLE_MORE")));
    line(125, r.asString(QStringLiteral("TROUBLE_WHEN")));
    line(126, r.asString(QStringLiteral("CONTACT")));
    const int group = r.asInt(QStringLiteral("CLIENT_GROUP"));
    const QString systemInfo = systemInfoText(r);
    const int status = r.asInt(QStringLiteral("CURRENT_STATE"));
    const QString ctime = r.asString(QStringLiteral("CTIME"));
    const int admin = r.asInt(QStringLiteral("ADMIN"));
    const QString info = r.asString(QStringLiteral("CURRENT_INFO"));
    const QString full = r.asString(QStringLiteral("TROUBLE_MAX"));
    // Group 0 means no group. A group whose name is not found also leaves the line out.
    if (group != 0) {
        if (const std::optional<QString> name = groupNameOf(dm().clientdata, group))
            line(127, *name);
    }
    line(128, systemInfo);
    const QStringList statuses = catalogueTarget(CatalogueTarget::RequestStatusList).texts();
    // A state outside the catalogue's list still writes the status line, with an empty value.
    line(129, status >= 0 && status < statuses.size() ? statuses.at(status) : QString());
    if (!ctime.isEmpty())
        line(130, ctime);
    // An ADMIN of 0, or a user ID missing from the staff list (index below 0), leaves out the
    // executor line.
    const int executor = admin != 0 ? staff.indexOfUserId(admin) : -1;
    if (executor >= 0)
        line(131, staff.names.at(executor));
    line(132, info);
    lines << QStringLiteral("******************************") << full;
    return lines.join(u'\n');
}

} // namespace bw
