// What the client library's failures mean to the console: the error kinds, the console's own DbError, and the
// mark a lost connection leaves on the thread whose call met it.
#include "data/FbConnection.h"

#include "data/FbApi.h"
#include "base/Catalogue.h"

using namespace Firebird;

namespace bw {

namespace fb {

IMaster *master()
{
    static IMaster *m = fb_get_master_interface();
    return m;
}

IUtil *util()
{
    static IUtil *u = master()->getUtilInterface();
    return u;
}

namespace {
// Set when a call of this thread met a lost connection: what is left of that call (statements, the
// transaction) is released without asking the server, which may never answer.
thread_local bool t_connectionLost = false;
} // namespace

// The connection whose call runs on this thread (innermost).
thread_local FbConnection *t_current = nullptr;

bool connectionLostOnThisThread()
{
    return t_connectionLost;
}

void forgetLostConnectionOnThisThread()
{
    t_connectionLost = false;
}

void rethrow(const FbException &e)
{
    char buf[2048];
    util()->formatStatus(buf, sizeof buf, e.getStatus());
    const DbError::Kind kind = errorKind(e.getStatus());
    if (kind == DbError::Kind::ConnectionLost) {
        t_connectionLost = true;
        // Whatever the client library still sends on the dead link (a rollback hidden in a release)
        // fails at once instead of waiting for an answer that never comes.
        if (t_current)
            t_current->shutDownLink();
    }
    if (kind == DbError::Kind::Cancelled)
        throw DbError(consoleText("Cancelled"), kind);
    throw DbError(QString::fromUtf8(buf).trimmed(), kind);
}

DbError::Kind errorKind(IStatus *status)
{
    // Every error code of the status vector counts: the engine often reports a lost connection or
    // an update conflict under a more general first code.
    const intptr_t *v = status->getErrors();
    DbError::Kind kind = DbError::Kind::Database;
    while (v && *v != isc_arg_end) {
        const intptr_t arg = v[0];
        const intptr_t value = v[1];
        v += arg == isc_arg_cstring ? 3 : 2;
        if (arg != isc_arg_gds)
            continue;
        switch (value) {
        case isc_network_error:
        case isc_net_read_err:
        case isc_net_write_err:
        case isc_net_connect_err:
        case isc_lost_db_connection:
        case isc_conn_lost:
        case isc_shutdown:
        case isc_att_shutdown:
        case isc_net_server_shutdown:
        case isc_bad_db_handle:
        case isc_unavailable:
            return DbError::Kind::ConnectionLost;
        case isc_update_conflict:
        case isc_deadlock:
            kind = DbError::Kind::UpdateConflict;
            break;
        case isc_cancelled:
            if (kind == DbError::Kind::Database)
                kind = DbError::Kind::Cancelled;
            break;
        case isc_unique_key_violation:
        case isc_no_dup:
            if (kind == DbError::Kind::Database)
                kind = DbError::Kind::KeyViolation;
            break;
        case isc_transliteration_failed:
            if (kind == DbError::Kind::Database)
                kind = DbError::Kind::Unencodable;
            break;
        default:
            break;
        }
    }
    return kind;
}

} // namespace fb

} // namespace bw
