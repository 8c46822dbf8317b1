#include "requests/RequestWorkspace.h"

#include "requests/LiveChanges.h"

#include "base/AppState.h"
#include "base/Shell.h"
#include "data/Codepage.h"
#include "data/DataModule.h"
#include "base/Catalogue.h"
#include "notify/MailQueue.h"
#include "requests/RequestNotices.h"
#include "requests/RequestPeriod.h"
#include "requests/RequestSearch.h"
#include "settings/Settings.h"

#include <QLocale>
#include <QStringDecoder>

#include <algorithm>
#include <climits>
#include <numeric>
#include <memory>

namespace bw {

namespace {

const QString kAdminInbox = QStringLiteral("_ADMIN");

// Requests found changed by a check beyond which reading them one by one costs more than a full load.
constexpr int kCheckRereadLimit = 5000;
// IDs compared with the database per step of a check.
constexpr qint64 kCheckSpan = 16384;

const QString kQueueCount = QStringLiteral("SELECT COUNT(*) FROM SERVER_ALL WHERE COALESCE(\"CURRENT_STATE\", 0) = 0");

// The record version of a request row (the number of the transaction that wrote it): every committed
// change of the row gives it a new one.
const QString kRecordVersion = QStringLiteral("RDB$RECORD_VERSION");

// The request as it is in the database now: the whole row, long texts included, and its record version
// read with it, as the only row of the cache; false (no row) when the request is gone.
bool readRequest(TableCache &table, int id)
{
    table.close();
    table.openQuery(QStringLiteral("SELECT S.*, S.RDB$RECORD_VERSION FROM SERVER_ALL S WHERE S.ID = ?"), {id});
    return table.rowCount() > 0;
}

// The current request after a rebuild: the one with the lowest ID.
void readLowestRequest(TableCache &table)
{
    table.close();
    table.openQuery(QStringLiteral("SELECT FIRST 1 S.*, S.RDB$RECORD_VERSION FROM SERVER_ALL S ORDER BY S.ID"));
}

// Raised inside a write's transaction when the request is no longer the row the console read or wrote
// last (changed or deleted by someone else); the transaction is rolled back.
struct ChangedMeanwhile
{
};

// The record version of the request as the write transaction tra sees it: after the transaction wrote the
// row, the version its commit gives the row.
qint64 versionInTransaction(FbConnection::Transaction &tra, int id)
{
    std::optional<qint64> version;
    dm().SQLConnection1.stream(tra, QStringLiteral("SELECT RDB$RECORD_VERSION FROM SERVER_ALL WHERE ID = ?"), {id},
                               [&version](const FbConnection::RowView &row) { version = row.integer(0); });
    if (!version)
        throw ChangedMeanwhile();
    return *version;
}

bool inboxExists(const QString &table)
{
    return !dm().SQLConnection1
                .select(QStringLiteral("SELECT 1 FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = ?"), {table})
                .empty();
}

void loadStaffInto(StaffList &staff, TableCache &users)
{
    staff.clear();
    for (users.first(); !users.eof(); users.next()) {
        staff.names << users.asString(QStringLiteral("USER_NAME"));
        staff.ids << users.asString(QStringLiteral("USER_ID"));
        staff.privs << users.asString(QStringLiteral("PRIV"));
        staff.emails << users.asString(QStringLiteral("USER_EMAIL"));
    }
}

} // namespace

int StaffList::indexOfUserId(int userId) const
{
    const QString text = QString::number(userId);
    return int(ids.indexOf(text));
}

void StaffList::clear()
{
    names.clear();
    ids.clear();
    privs.clear();
    emails.clear();
}

RequestWorkspace::RequestWorkspace() = default;

RequestWorkspace &RequestWorkspace::instance()
{
    static RequestWorkspace workspace;
    return workspace;
}

void RequestWorkspace::reset()
{
    filterReset = false;
    clientFilter = false;
    referenceClient.clear();
    m_staff.clear();
    m_store.clear();
    m_lastFilter.reset();
    m_check = Check();
    m_selected = Selected();
    ++m_listGeneration;
}

void RequestWorkspace::loadStaffList()
{
    TableCache &users = dm().clientdata;
    users.close();
    users.openTable(QStringLiteral("USERS"));
    users.orderBy(QStringLiteral("ord"));
    loadStaffInto(m_staff, users);
}

int RequestWorkspace::currentRequestId() const
{
    if (m_selected.unread)
        return m_selected.id;
    const TableCache &table = dm().maindata;
    if (!table.isOpen() || table.rowCount() == 0 || table.position() < 0)
        return 0;
    return table.asInt(QStringLiteral("ID"));
}

RequestFilter RequestWorkspace::currentFilter(const QDateTime &now) const
{
    RequestFilter::Setup setup;
    setup.boxes = RequestFilterBoxes::fromSettings();
    const PeriodState &period = periodState();
    setup.periodSet = period.PeriodSet;
    setup.periodStart = period.StartDate;
    setup.periodEnd = period.EndDate;
    setup.clientFilter = clientFilter;
    setup.referenceClient = referenceClient;
    setup.userPriv = appState().CurrentUserPriv;
    setup.userId = appState().CurrentUserId;
    setup.now = now.isValid() ? now : QDateTime::currentDateTime();
    return RequestFilter(setup);
}

const RequestFilter &RequestWorkspace::beginListing(const QDateTime &now)
{
    // Whatever check was running compared with a list that is being replaced.
    ++m_listGeneration;
    m_check = Check();
    TableCache &table = dm().maindata;
    // The reference client is the current request's (the lowest ID after a rebuild, else the selected one).
    referenceClient.clear();
    if (!filterReset && table.isOpen() && table.rowCount() > 0 && table.position() >= 0 &&
        !table.isNull(QStringLiteral("ID_CLIENT")))
        referenceClient = table.asString(QStringLiteral("ID_CLIENT"));
    if (filterReset)
        clientFilter = false;
    filterReset = false;
    m_showTime = settings().CB5;
    m_lastFilter = std::make_unique<RequestFilter>(currentFilter(now));
    return *m_lastFilter;
}

int RequestWorkspace::endListing(RequestSink &sink)
{
    sink.yield();
    m_selected.unread = false; // the current request is now the lowest one, read afresh
    readLowestRequest(dm().maindata);
    return updateQueueCount();
}

int RequestWorkspace::updateQueueCount()
{
    const int priv = appState().CurrentUserPriv;
    const int userId = appState().CurrentUserId;
    int queued = 0;
    for (const RequestListStore::Row &row : m_store.rows()) {
        if (countsAsQueued(row.status, row.admin, priv, userId))
            ++queued;
    }
    appState().NewRequestCount = queued;
    updateTrayForQueue(queued);
    return queued;
}

bool RequestWorkspace::passes(const RequestFilter &filter, const RequestListStore::Row &row) const
{
    if (!filter.statusPasses(row.status) || !filter.importancePasses(row.importance) || !filter.rightsPass(row.admin))
        return false;
    if (filter.needsDate() && (!filter.timePasses(row.when) || !filter.periodPasses(row.when)))
        return false;
    if (filter.needsClient() && !filter.clientPasses(row.clientNull, m_store.text(row, RequestListStore::Client)))
        return false;
    return true;
}

void RequestWorkspace::emitEntries(RequestSink &sink, const RequestFilter &filter, qint64 aboveId, qint64 upToId) const
{
    const auto &rows = m_store.readRows();
    auto it = std::upper_bound(rows.begin(), rows.end(), upToId,
                               [](qint64 key, const RequestListStore::Row &r) { return key < r.id; });
    while (it != rows.begin()) {
        const RequestListStore::Row &row = *--it;
        if (row.id <= aboveId)
            break;
        if (!passes(filter, row))
            continue;
        RequestEntry entry;
        entry.id = row.id;
        entry.importance = row.importance;
        entry.status = row.status;
        sink.add(std::move(entry));
    }
}

bool RequestWorkspace::holdsList() const
{
    return m_store.isLoaded() && m_lastFilter && m_store.database() == dm().SQLConnection1.databaseString();
}

std::optional<std::vector<RequestWorkspace::ListChange>> RequestWorkspace::applyForeign(const RequestListStore &part,
                                                                                        const std::vector<int> &ids)
{
    std::vector<ListChange> changes;
    if (!holdsList() || !m_store.merge(part, ids))
        return std::nullopt;
    std::vector<int> wanted(ids);
    std::sort(wanted.begin(), wanted.end());
    wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
    for (int id : wanted) {
        ListChange c;
        c.id = id;
        if (const RequestListStore::Row *row = m_store.find(id); row && passes(*m_lastFilter, *row)) {
            RequestEntry entry;
            entry.id = row->id;
            entry.importance = row->importance;
            entry.status = row->status;
            c.entry = entry;
        }
        changes.push_back(std::move(c));
    }
    return changes;
}

bool RequestWorkspace::selectedChangedMeanwhile() const
{
    if (m_selected.id == 0 || m_selected.version == 0)
        return false;
    const RequestListStore::Row *row = m_store.find(m_selected.id);
    return !row || row->version != m_selected.version;
}

int RequestWorkspace::rebuild(RequestSink &sink, const QDateTime &now)
{
    const RequestFilter &filter = beginListing(now);
    int headCut = INT_MAX;
    int heads = 0;
    m_store.load(
        dm().SQLConnection1,
        [&] {
            // The newest requests first, so that the list shows them while the rest is read. A second
            // call (the read repeated after a lost connection) starts the list again.
            if (heads++ > 0)
                sink.restart();
            headCut = m_store.headCut();
            emitEntries(sink, filter, headCut, INT_MAX);
            sink.headReady();
        },
        [&] { sink.yield(); });
    // Without the newest rows handed over first (a read that ended within a moment), the whole list now.
    emitEntries(sink, filter, LLONG_MIN, heads > 0 ? headCut : INT_MAX);
    return endListing(sink);
}

int RequestWorkspace::refresh(RequestSink &sink, const std::vector<int> &touched, RefreshScope scope,
                              const QDateTime &now)
{
    if (!m_store.isLoaded() || m_store.database() != dm().SQLConnection1.databaseString())
        return rebuild(sink, now);
    std::vector<int> reread = touched;
    if (scope == RefreshScope::Everything) {
        beginCheck();
        bool done = false;
        while (!done) {
            done = checkStep();
            sink.yield();
        }
        const bool tooMany = m_check.tooMany;
        reread.insert(reread.end(), m_check.differing.begin(), m_check.differing.end());
        m_check = Check();
        if (tooMany)
            return rebuild(sink, now);
    }
    const RequestFilter &filter = beginListing(now);
    m_store.reread(dm().SQLConnection1, reread);
    emitEntries(sink, filter, LLONG_MIN, LLONG_MAX);
    return endListing(sink);
}

int RequestWorkspace::middleId() const
{
    if (!m_store.isLoaded() || m_store.rows().empty())
        return 0;
    return m_store.rows()[m_store.rows().size() / 2].id;
}

void RequestWorkspace::forgetList()
{
    ++m_listGeneration;
    m_check = Check();
    m_store.clear();
    m_lastFilter.reset();
}

void RequestWorkspace::beginCheck()
{
    m_check = Check();
    if (!m_store.isLoaded())
        return;
    m_check.active = true;
    m_check.generation = m_listGeneration;
    m_check.next = LLONG_MIN;
    m_check.end = qint64(m_store.maxId()) + 1;
}

bool RequestWorkspace::checkStep()
{
    if (!m_check.active)
        return true;
    if (m_check.generation != m_listGeneration || !m_store.isLoaded() ||
        m_store.database() != dm().SQLConnection1.databaseString()) {
        m_check = Check();
        return true;
    }
    // Below the oldest request held in one step, then spans of IDs.
    const qint64 from = m_check.next;
    const qint64 to = from == LLONG_MIN ? qint64(m_store.minId()) : std::min(from + kCheckSpan, m_check.end);
    m_store.compareRange(dm().SQLConnection1, std::max<qint64>(from, INT_MIN), to, m_check.differing);
    m_check.next = to;
    if (int(m_check.differing.size()) > kCheckRereadLimit) {
        m_check.tooMany = true;
        return true;
    }
    return m_check.next >= m_check.end;
}

CheckOutcome RequestWorkspace::finishCheck(RequestSink &sink)
{
    const Check check = std::move(m_check);
    m_check = Check();
    if (!check.active || check.generation != m_listGeneration)
        return CheckOutcome::Abandoned;
    if (check.tooMany)
        return CheckOutcome::NeedsRebuild;
    const int before = m_store.size();
    const int maxBefore = m_store.maxId();
    m_store.reread(dm().SQLConnection1, check.differing);
    if (check.differing.empty() && m_store.size() == before && m_store.maxId() == maxBefore)
        return CheckOutcome::Unchanged;
    ++m_listGeneration;
    if (m_lastFilter)
        emitEntries(sink, *m_lastFilter, LLONG_MIN, LLONG_MAX);
    sink.yield();
    updateQueueCount();
    return CheckOutcome::Changed;
}

QString RequestWorkspace::entryText(int id) const
{
    const RequestListStore::Row *found = m_store.find(id);
    if (!found)
        return QString();
    const RequestListStore::Row &row = *found;
    const QString dot = QStringLiteral(". ");
    QString text = m_store.text(row, RequestListStore::Trouble) + dot + m_store.text(row, RequestListStore::More);
    if (m_showTime)
        text.prepend(m_store.text(row, RequestListStore::Intime) + dot);
    return text;
}

std::vector<int> RequestWorkspace::matchingRows(const std::vector<RequestEntry> &entries, const std::vector<int> *within,
                                                const QString &typed, const QSet<int> &extraIds) const
{
    const RequestListStore::Needle needle = m_store.needle(typed);
    if (needle.folded.isEmpty()) {
        if (within)
            return *within;
        std::vector<int> all(entries.size());
        std::iota(all.begin(), all.end(), 0);
        return all;
    }
    // Entries run newest first and the held rows oldest first: one walk down the rows finds each entry's
    // row without a search (a lookup is the fallback for an entry out of that order).
    const std::vector<RequestListStore::Row> &rows = m_store.readRows();
    auto row = rows.end();
    auto rowOf = [&](int id) -> const RequestListStore::Row * {
        while (row != rows.begin() && (row == rows.end() || row->id > id))
            --row;
        if (row != rows.end() && row->id == id)
            return &*row;
        row = rows.end();
        return m_store.find(id);
    };
    std::vector<int> found;
    auto test = [&](int i) {
        const RequestEntry &e = entries[size_t(i)];
        if (!extraIds.isEmpty() && extraIds.contains(e.id))
            return true;
        const RequestListStore::Row *r = rowOf(e.id);
        return r && m_store.matches(*r, needle);
    };
    if (within) {
        for (int i : *within) {
            if (test(i))
                found.push_back(i);
        }
        return found;
    }
    for (int i = 0; i < int(entries.size()); ++i) {
        if (test(i))
            found.push_back(i);
    }
    return found;
}

QString RequestWorkspace::entrySearchKey(int id) const
{
    const RequestListStore::Row *found = m_store.find(id);
    if (!found)
        return QString();
    const RequestListStore::Row &row = *found;
    return searchKeyOf(id, m_store.text(row, RequestListStore::Client), m_store.text(row, RequestListStore::Contact),
                       m_store.text(row, RequestListStore::Trouble), m_store.text(row, RequestListStore::More),
                       m_store.text(row, RequestListStore::Intime));
}

bool RequestWorkspace::deleteRequests(const QList<int> &ids)
{
    if (ids.isEmpty())
        return false;
    bool deleted = false;
    FbConnection &conn = dm().SQLConnection1;
    try {
        for (int id : ids) {
            // A request goes with its inbox rows, or not at all. Its executor is read in the deleting
            // transaction, with the row locked: another console cannot hand it to someone else (whose inbox
            // would keep it) between the read and the deletion.
            bool gone = false;
            conn.transact([&](FbConnection::Transaction &tra) {
                conn.execute(tra, nameWriterSql(), {appState().CurrentUserId});
                std::optional<int> admin;
                conn.stream(tra, QStringLiteral("SELECT \"ADMIN\" FROM SERVER_ALL WHERE ID = ? WITH LOCK"), {id},
                            [&admin](const FbConnection::RowView &row) { admin = int(row.integer(0)); });
                gone = !admin;
                if (gone)
                    return;
                removeFromInbox(tra, QString::number(*admin), id);
                removeFromInbox(tra, kAdminInbox, id);
                conn.execute(tra, QStringLiteral("DELETE FROM SERVER_ALL WHERE ID = ?"), {id});
            });
            if (!gone)
                deleted = true;
        }
    } catch (const DbError &e) {
        // A failing deletion ends quietly (what was deleted before it is shown by the rebuild); a lost
        // connection is said.
        if (e.kind() == DbError::Kind::ConnectionLost)
            throw;
        return deleted;
    }
    return deleted;
}

std::optional<RequestDetail> RequestWorkspace::selectRequest(int id)
{
    TableCache &t = dm().maindata;
    m_selected = Selected();
    if (!readRequest(t, id))
        return std::nullopt;
    m_selected.id = id;
    m_selected.status = t.value(QStringLiteral("CURRENT_STATE"));
    m_selected.admin = t.value(QStringLiteral("ADMIN"));
    m_selected.version = t.asInt64(kRecordVersion);

    RequestDetail d;
    d.id = id;
    d.intime = t.asString(QStringLiteral("INTIME"));
    d.trouble = t.asString(QStringLiteral("TROUBLE"));
    d.troubleMore = t.asString(QStringLiteral("TROUBLE_MORE"));
    d.troubleWhen = t.asString(QStringLiteral("TROUBLE_WHEN"));
    d.troubleMax = abbreviate(t.asString(QStringLiteral("TROUBLE_MAX")));
    d.contact = t.asString(QStringLiteral("CONTACT"));
    d.systemInfo = systemInfoText(t);
    d.status = t.asInt(QStringLiteral("CURRENT_STATE"));
    d.comment = abbreviate(t.asString(QStringLiteral("CURRENT_INFO")));
    const int admin = t.asInt(QStringLiteral("ADMIN"));
    d.executorIndex = (t.isNull(QStringLiteral("ADMIN")) || admin == 0) ? -1 : m_staff.indexOfUserId(admin);
    d.importance = t.asInt(QStringLiteral("IMP"));
    d.ctime = t.asString(QStringLiteral("CTIME"));
    d.impMorePresent = !t.asString(QStringLiteral("IMP_MORE")).isEmpty();
    d.adminTextPresent = !t.asString(QStringLiteral("ADMIN_TEXT")).isEmpty();

    if (!t.isNull(QStringLiteral("CLIENT_GROUP")))
        d.group = groupNameOf(dm().clientdata, t.asInt(QStringLiteral("CLIENT_GROUP"))).value_or(QString());
    return d;
}

bool RequestWorkspace::verifyCurrentRequest()
{
    if (!holdCurrent())
        return false;
    TableCache &copy = dm().maindataTEST;
    return readRequest(copy, m_selected.id);
}

bool RequestWorkspace::holdCurrent()
{
    TableCache &t = dm().maindata;
    if (m_selected.unread) {
        // The console's own last write is stored but the row was not read again then: read it now. What a
        // write compares with stays what that write left.
        if (!readRequest(t, m_selected.id))
            return false;
        m_selected.unread = false;
        return true;
    }
    const int id = currentRequestId();
    if (id == 0)
        return false;
    if (m_selected.id != id) {
        // Not selected through selectRequest (the current row after a rebuild): compare with that row as
        // the request table read it.
        m_selected = Selected();
        m_selected.id = id;
        m_selected.status = t.value(QStringLiteral("CURRENT_STATE"));
        m_selected.admin = t.value(QStringLiteral("ADMIN"));
        m_selected.version = t.asInt64(kRecordVersion);
    }
    return true;
}

void RequestWorkspace::rereadAfterWrite()
{
    // The write is committed, whatever happens now: a read that fails (the connection lost just after
    // the commit) leaves the row to be read by the next command, and the write stays reported as done.
    try {
        m_selected.unread = false;
        readRequest(dm().maindata, m_selected.id);
    } catch (const DbError &) {
        m_selected.unread = true;
    }
}

bool RequestWorkspace::writeChecked(const QStringList &fields, const QVariantList &values)
{
    if (!holdCurrent())
        return false;
    const int id = m_selected.id;
    QStringList sets;
    for (const QString &f : fields)
        sets << quoteName(f) + QStringLiteral(" = ?");
    QVariantList params = values;
    params << id << m_selected.version;
    const QString update = QStringLiteral("UPDATE SERVER_ALL SET %1 WHERE ID = ? AND RDB$RECORD_VERSION = ?")
                               .arg(sets.join(QStringLiteral(", ")));
    FbConnection &conn = dm().SQLConnection1;
    qint64 version = 0;
    try {
        conn.transact([&](FbConnection::Transaction &tra) {
            conn.execute(tra, nameWriterSql(), {appState().CurrentUserId});
            if (conn.execute(tra, update, params) == 0)
                throw ChangedMeanwhile();
            version = versionInTransaction(tra, id);
        });
    } catch (const ChangedMeanwhile &) {
        return false;
    } catch (const DbError &e) {
        // Another console's write of the same request got there first and is not committed yet.
        if (e.kind() != DbError::Kind::UpdateConflict)
            throw;
        return false;
    }
    // This console's own write: its next write compares with what it wrote.
    m_selected.version = version;
    rereadAfterWrite();
    return true;
}

SaveResult RequestWorkspace::save(const SaveInput &in)
{
    SaveResult result;
    if (in.executorIndex < 0 || in.executorIndex >= m_staff.size() || m_staff.privs.at(in.executorIndex) == u"2") {
        result.outcome = SaveOutcome::NoExecutor;
        return result;
    }
    if (!holdCurrent()) {
        result.outcome = SaveOutcome::ChangedByOthers;
        return result;
    }
    TableCache &t = dm().maindata;
    const int id = m_selected.id;
    const QVariant oldStatusValue = m_selected.status;
    const QVariant oldAdminValue = m_selected.admin;
    const int oldStatus = oldStatusValue.toInt();
    const int oldAdmin = oldAdminValue.toInt();
    const QString oldAdminText = oldAdminValue.isNull() ? QString() : QString::number(oldAdmin);

    // No status chosen (a stored value outside the list): the status stays.
    const int newStatus = in.newStatus >= 0 ? in.newStatus : oldStatus;
    const QString statusText = in.newStatus >= 0 ? in.statusText : t.asString(QStringLiteral("TEXT_STATE"));

    // Text the database cannot store is refused before anything is read or written.
    QString bad = unencodableFor(QStringLiteral("SERVER_ALL"), QStringLiteral("TEXT_STATE"), statusText);
    if (in.commentEdited)
        bad += unencodableFor(QStringLiteral("SERVER_ALL"), QStringLiteral("CURRENT_INFO"), in.comment);
    if (!bad.isEmpty()) {
        result.outcome = SaveOutcome::Unencodable;
        result.unencodable = bad;
        return result;
    }

    const QString newAdminText = m_staff.ids.at(in.executorIndex);
    const QString executorEmail = m_staff.emails.at(in.executorIndex);
    TableCache &users = dm().clientdata;
    users.close();
    users.openTable(QStringLiteral("USERS"));
    users.orderBy(QStringLiteral("USER_NAME"));
    bool found = false;
    for (users.first(); !users.eof(); users.next()) {
        if (users.asString(QStringLiteral("USER_ID")) == newAdminText) {
            found = true;
            break;
        }
    }
    if (!found) {
        loadStaffInto(m_staff, users);
        result.outcome = SaveOutcome::ExecutorGone;
        return result;
    }

    const int newAdmin = newAdminText.toInt();
    const bool executorChanged = oldAdminText != newAdminText;
    const bool statusChanged = oldStatus != newStatus;

    // The notices are composed before anything is written, so that a save, once committed, queues them
    // whatever happens to the connection afterwards. They describe the row as stored: the save writes it
    // only while it is still the row read here, and the comment as written.
    std::optional<MailNotice> executorNotice;
    std::optional<ClientMailNotice> requesterNotice;
    if (settings().CB7) {
        if (newStatus == 0 && (executorChanged || statusChanged) && !executorEmail.isEmpty())
            executorNotice = composeExecutorNotice(t, executorEmail);
        if (newStatus > 0 && statusChanged && !t.asString(QStringLiteral("EMAIL")).isEmpty()) {
            requesterNotice = composeRequesterNotice(t, newStatus, newAdmin);
            if (in.commentEdited)
                requesterNotice->currentInfo = in.comment;
        }
    }

    result.ctime = changeTimeText(QDateTime::currentDateTime());
    QStringList sets{QStringLiteral("\"CURRENT_STATE\" = ?"), QStringLiteral("TEXT_STATE = ?"),
                     QStringLiteral("\"ADMIN\" = ?"), QStringLiteral("CTIME = ?")};
    QVariantList values{newStatus, statusText, newAdmin, result.ctime};
    // A comment nobody touched keeps its stored text: the field shows only an abbreviation of it.
    if (in.commentEdited) {
        sets << QStringLiteral("CURRENT_INFO = ?");
        values << in.comment;
    }
    // The request is written only while it is still the row this console read (or wrote) last, with the
    // status and executor it was selected with; its inbox rows move in the same transaction, so either all
    // of the save is stored or none of it.
    values << id << oldStatusValue << oldAdminValue << m_selected.version;
    const QString update = QStringLiteral("UPDATE SERVER_ALL SET %1 WHERE ID = ? AND \"CURRENT_STATE\" IS NOT "
                                          "DISTINCT FROM ? AND \"ADMIN\" IS NOT DISTINCT FROM ? AND "
                                          "RDB$RECORD_VERSION = ?")
                               .arg(sets.join(QStringLiteral(", ")));
    bool executorInboxAdded = false;
    qint64 version = 0;
    FbConnection &conn = dm().SQLConnection1;
    try {
        conn.transact([&](FbConnection::Transaction &tra) {
            executorInboxAdded = false;
            conn.execute(tra, nameWriterSql(), {appState().CurrentUserId});
            if (conn.execute(tra, update, values) == 0)
                throw ChangedMeanwhile();
            if (executorChanged) {
                removeFromInbox(tra, oldAdmin != 0 ? QString::number(oldAdmin) : kAdminInbox, id);
                if (newStatus == 0)
                    executorInboxAdded = addToInbox(tra, newAdminText, id);
            } else if (statusChanged) {
                if (oldStatus == 0)
                    removeFromInbox(tra, oldAdminText, id);
                if (newStatus == 0)
                    executorInboxAdded = addToInbox(tra, newAdminText, id);
            }
            version = versionInTransaction(tra, id);
        });
    } catch (const ChangedMeanwhile &) {
        result.outcome = SaveOutcome::ChangedByOthers;
        return result;
    } catch (const DbError &e) {
        // Another console's save of the same request got there first and is not committed yet.
        if (e.kind() != DbError::Kind::UpdateConflict)
            throw;
        result.outcome = SaveOutcome::ChangedByOthers;
        return result;
    }

    // Stored. Nothing from here on turns the save into a failure.
    result.outcome = SaveOutcome::Saved;
    m_selected.status = newStatus;
    m_selected.admin = newAdmin;
    m_selected.version = version;
    // Notices only for what has been stored.
    if (executorInboxAdded && executorNotice)
        result.executorNoticeQueued = MailQueue().enqueue(std::move(*executorNotice));
    if (requesterNotice)
        result.requesterNoticeQueued = ClientMailQueue().enqueue(std::move(*requesterNotice));
    rereadAfterWrite();
    return result;
}

bool RequestWorkspace::writeCurrentField(const QString &field, const QString &text)
{
    const QString bad = unencodableFor(QStringLiteral("SERVER_ALL"), field, text);
    if (!bad.isEmpty())
        throw DbError(consoleText("Unencodable").arg(bad), DbError::Kind::Unencodable);
    return writeChecked({field}, {text});
}

bool RequestWorkspace::changeImportance(int importance)
{
    return writeChecked({QStringLiteral("IMP")}, {importance});
}

std::optional<QString> groupNameOf(TableCache &groups, int groupId)
{
    groups.close();
    groups.openTable(QStringLiteral("GROUPS"));
    groups.orderBy(QStringLiteral("GROUP_ID"));
    for (groups.first(); !groups.eof(); groups.next()) {
        const int gid = groups.asInt(QStringLiteral("GROUP_ID"));
        if (gid == groupId)
            return gid != 0 ? std::optional<QString>(groups.asString(QStringLiteral("GROUP_NAME"))) : std::nullopt;
    }
    return std::nullopt;
}

int CountQueuedRequests()
{
    // Counted by the server: the queue is a handful of rows of a table that may hold hundreds of thousands.
    // A missing status or executor counts as 0, as everywhere in the list.
    const int priv = appState().CurrentUserPriv;
    const int userId = appState().CurrentUserId;
    int queued = 0;
    if (priv == 0) {
        queued = dm().SQLConnection1.select(kQueueCount).front().front().toInt();
    } else if (priv == 1) {
        queued = dm().SQLConnection1.select(kQueueCount + QStringLiteral(" AND COALESCE(\"ADMIN\", 0) = ?"), {userId})
                     .front()
                     .front()
                     .toInt();
    }
    appState().NewRequestCount = queued;
    updateTrayForQueue(queued);
    return queued;
}

QString queueHintText(int count)
{
    if (count < 1)
        return msg(44);
    return msg(43) + u' ' + QString::number(count);
}

void updateTrayForQueue(int count)
{
    ShellHooks &hooks = shell();
    if (hooks.setTrayHint)
        hooks.setTrayHint(queueHintText(count));
    const Settings &s = settings();
    if (count < 1) {
        if (s.CB6)
            stopBlinking();
        if (hooks.setTrayPicture)
            hooks.setTrayPicture(0);
    } else if (s.CB6 && s.CB3) {
        startBlinking();
    }
}

QString abbreviate(const QString &text)
{
    QString head = text.left(100);
    head.replace(u'\r', u' ');
    head.replace(u'\n', u' ');
    if (text.size() > 100)
        head += QStringLiteral("...");
    return head;
}

QString changeTimeText(const QDateTime &when)
{
    // Stored in CTIME and read back by the statistics and the other consoles: one fixed form, not the
    // system locale's (a console on an English desktop would otherwise write "3/5/26").
    return when.toString(QStringLiteral("dd.MM.yyyy, HH:mm:ss"));
}

QString systemInfoText(const TableCache &t)
{
    if (!t.asBool(QStringLiteral("THISCOMP")))
        return msg(68);
    return QStringLiteral("OS:") + t.asString(QStringLiteral("OS")) + QStringLiteral(", CPU:") +
           t.asString(QStringLiteral("PROC")) + QStringLiteral(", RAM:") + t.asString(QStringLiteral("MEMORY")) +
           QStringLiteral(", ID:") + t.asString(QStringLiteral("IPADR"));
}

void removeFromInbox(FbConnection::Transaction &tra, const QString &table, int requestId)
{
    if (!inboxExists(table))
        return; // no such inbox
    dm().SQLConnection1.execute(tra, QStringLiteral("DELETE FROM %1 WHERE IN_ID = ?").arg(quoteIdentifier(table)),
                                {requestId});
}

bool addToInbox(FbConnection::Transaction &tra, const QString &table, int requestId)
{
    if (!inboxExists(table))
        return false;
    const QString name = quoteIdentifier(table);
    dm().SQLConnection1.execute(
        tra,
        QStringLiteral("INSERT INTO %1 (ID, IN_ID) SELECT COALESCE(MAX(ID), 0) + 1, CAST(? AS INTEGER) FROM %1")
            .arg(name),
        {requestId});
    return true;
}

QString unencodableFor(const QString &table, const QString &field, const QString &text)
{
    const TableMeta meta = dm().SQLConnection1.tableMeta(table);
    for (const ColumnMeta &c : meta.columns) {
        if (c.name.compare(field, Qt::CaseInsensitive) != 0)
            continue;
        if (c.kind != FieldKind::Text && !(c.kind == FieldKind::Blob && c.textBlob))
            return QString();
        return unencodableCharacters(c.charset, text);
    }
    return QString();
}

} // namespace bw
