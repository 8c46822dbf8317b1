#pragma once

#include "data/FbConnection.h"
#include "requests/RequestFilter.h"
#include "requests/RequestListStore.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>
#include <vector>

namespace bw {

class TableCache;

// One line of the request list. Id, importance and status are taken when the list is built and stay as
// they were until the next rebuild; its text comes from the workspace (entryText) when the line is painted.
struct RequestEntry
{
    int id = 0;
    int importance = 0;
    int status = 0;
    bool checked = false;
};

// Receives the entries of a rebuild in display order (newest first).
class RequestSink
{
public:
    virtual ~RequestSink() = default;
    virtual void add(RequestEntry &&entry) = 0;
    // Called every few thousand visited rows so that the window can show what it has and serve events.
    virtual void yield() {}
    // The newest entries have been added: a window shows them now, the rest follows.
    virtual void headReady() {}
    // Forget the entries added so far: the list is being read again from the start.
    virtual void restart() {}
};

enum class CheckOutcome
{
    Unchanged,    // the list shows what the database holds
    Changed,      // the changed requests were read again and the entries added anew
    NeedsRebuild, // too much changed: a full rebuild is cheaper
    Abandoned     // a rebuild or refresh came in between
};

// The staff list of the workspace: four parallel lists read from USERS, in the order of the read.
// Other windows (the task list) read it by index.
struct StaffList
{
    QStringList names;  // USER_NAME
    QStringList ids;    // USER_ID as text
    QStringList privs;  // PRIV as text
    QStringList emails; // USER_EMAIL

    int size() const { return int(names.size()); }
    int indexOfUserId(int userId) const;
    void clear();
};

// What the detail pane shows for the selected request.
struct RequestDetail
{
    int id = 0;
    int importance = 0;
    QString intime;
    QString group;
    QString trouble;
    QString troubleMore;
    QString troubleWhen;
    QString troubleMax;   // abbreviated
    QString contact;
    QString systemInfo;
    int status = 0;
    QString ctime;
    int executorIndex = -1; // in the staff list; -1: no executor selected
    QString comment;        // CURRENT_INFO, abbreviated
    bool impMorePresent = false;
    bool adminTextPresent = false;
};

enum class SaveOutcome
{
    NoExecutor,      // DLG76: no executor chosen, or an observer
    ExecutorGone,    // DLG180: the chosen member was deleted meanwhile; the staff list was reloaded
    ChangedByOthers, // DLG181: the request was changed or deleted since the selection; nothing written
    Unencodable,     // the comment (or status text) holds characters the database cannot store; nothing written
    Saved            // DLG42
};

struct SaveInput
{
    int executorIndex = -1; // in the staff list
    int newStatus = 0;      // index of the status drop-down
    QString statusText;     // text of the chosen status item
    bool commentEdited = false;
    QString comment;        // the comment field, written only when the user edited it
};

struct SaveResult
{
    SaveOutcome outcome = SaveOutcome::NoExecutor;
    bool executorNoticeQueued = false;
    bool requesterNoticeQueued = false;
    QString ctime; // the change time written
    QString unencodable; // Unencodable: the characters the database cannot store
};

// The data side of the requests workspace: the request list, the queue count, deletion, the selected
// request and its saving. The list reads every row of SERVER_ALL (only the columns it shows and filters on).
// The current request is the row of the data module's maindata, read afresh by its key whenever a command
// needs it (its whole row, long texts included, and its record version RDB$RECORD_VERSION); maindataTEST is
// the verification copy read just before a command acts; clientdata holds the staff and group look-ups, sd
// the inbox tables, em2 the look-ups of the e-mail notices. Changes are written at once, one transaction per
// command, on the request's key and only while the row still has the record version the console read or
// wrote last: a write never replaces another console's change it has not shown.
class RequestWorkspace final
{
public:
    static RequestWorkspace &instance();

    // Set by the main window before it opens the workspace: the next rebuild switches the client filter off.
    bool filterReset = false;
    bool clientFilter = false;
    QString referenceClient;

    StaffList &staff() { return m_staff; }
    const StaffList &staff() const { return m_staff; }

    // USERS ordered by ord into the staff list.
    void loadStaffList();

    // Rebuilds the list: reference client, reload of SERVER_ALL, the filters, the queue count with its
    // tray update. The current request afterwards is the one with the lowest ID. Returns the queue count.
    // The newest entries reach the sink first (headReady), then the rest, newest first.
    int rebuild(RequestSink &sink, const QDateTime &now = QDateTime());
    // The same list without reading every request again: the touched requests (the one just saved) and
    // every request newer than the newest read are read again, the rest is taken as read by the last
    // rebuild or refresh (Touched), or first compared with the database by key and record version and
    // read again where it differs (Everything: the result is what a full rebuild would show). A full
    // rebuild when there is no list yet or too much changed.
    enum class RefreshScope
    {
        Touched,
        Everything
    };
    int refresh(RequestSink &sink, const std::vector<int> &touched, RefreshScope scope = RefreshScope::Touched,
                const QDateTime &now = QDateTime());

    // The check that brings the list to what a full rebuild would show, in steps that each take a few
    // milliseconds (the window stays responsive between them): keys and record versions of a span of
    // IDs are compared with what the list read. beginCheck starts it; checkStep returns true when it is
    // through; finishCheck reads the differing requests again and, when something changed, adds every
    // entry anew to the sink (with the filters of the last rebuild or refresh) and updates the queue count.
    void beginCheck();
    bool checkStep();
    CheckOutcome finishCheck(RequestSink &sink);
    bool checkRunning() const { return m_check.active; }
    // What other consoles and programs changed, read apart (RequestListStore::readIds) and taken over here:
    // for each ID its entry as the list shows it now, or none when it is not in the list any more (deleted,
    // or the filters of the last rebuild or refresh hide it). None at all when the held list could not take
    // them (no list held, another database, a list being read): they are to be brought again.
    struct ListChange
    {
        int id = 0;
        std::optional<RequestEntry> entry;
    };
    std::optional<std::vector<ListChange>> applyForeign(const RequestListStore &part, const std::vector<int> &ids);
    // Whether a list is held that applyForeign can change.
    bool holdsList() const;
    // Whether the selected request as the list now holds it is not what this console read or last wrote.
    bool selectedChangedMeanwhile() const;
    // The ID that halves the requests held (as many at or below it as above), 0 while no list is held.
    int middleId() const;
    // Lets go of the rows read for the list (the workspace was closed; the next opening rebuilds).
    void forgetList();

    // The text of the list line of that request, and the text find-as-you-type compares (searchKeyOf).
    QString entryText(int id) const;
    QString entrySearchKey(int id) const;
    // Find as you type: the positions (in entries, or among within) of the entries whose number, client,
    // contact, topic, refinement or time holds the typed text (folded, as searchKeyOf compares), or whose
    // id is among extraIds (found in the long texts). Every position for an empty text.
    std::vector<int> matchingRows(const std::vector<RequestEntry> &entries, const std::vector<int> *within,
                                  const QString &typed, const QSet<int> &extraIds = {}) const;

    // Deletes the requests with these ids (first to last) with their inbox rows. True when something was
    // deleted and no database error stopped the command: the caller rebuilds the list then.
    bool deleteRequests(const QList<int> &ids);

    // Reloads the request table and makes the request current; nothing when it is no longer there.
    std::optional<RequestDetail> selectRequest(int id);
    // The verification copy read afresh and positioned on the current request; false when it is gone.
    bool verifyCurrentRequest();
    // Saves the current request (one transaction with its inbox rows). Once committed the save is Saved
    // and its notices are queued, whatever fails afterwards (reading the request again is left to the
    // next command then).
    SaveResult save(const SaveInput &input);

    // Writes one field of the current request (text commands, notes). Text the database cannot store
    // raises DbError (Unencodable) before anything is written. False when the request was changed or
    // deleted by someone else since this console read or wrote it last: nothing is written then.
    [[nodiscard]] bool writeCurrentField(const QString &field, const QString &text);
    // The importance of the current request; false as for writeCurrentField.
    [[nodiscard]] bool changeImportance(int importance);

    // ID of the current request, 0 when there is none.
    int currentRequestId() const;
    // The filter of the next rebuild, from the settings, the period and the client filter.
    RequestFilter currentFilter(const QDateTime &now = QDateTime()) const;

    // Back to the initial state (tests).
    void reset();

private:
    RequestWorkspace();
    // The start of every rebuild and refresh: reference client, client filter, the filter of this listing.
    const RequestFilter &beginListing(const QDateTime &now);
    int endListing(RequestSink &sink);
    int updateQueueCount();
    bool passes(const RequestFilter &filter, const RequestListStore::Row &row) const;
    // Entries of the held rows with aboveId < ID <= upToId that pass the filter, newest first.
    void emitEntries(RequestSink &sink, const RequestFilter &filter, qint64 aboveId, qint64 upToId) const;
    // Makes m_selected describe the request a write acts on; false when there is none (deleted meanwhile).
    bool holdCurrent();
    // Writes fields of the held request while it still has the remembered record version; false when not.
    bool writeChecked(const QStringList &fields, const QVariantList &values);
    // The request read again after a committed write of this console; a failing read is left for later.
    void rereadAfterWrite();

    StaffList m_staff;
    RequestListStore m_store;
    bool m_showTime = false;
    std::unique_ptr<RequestFilter> m_lastFilter;
    quint64 m_listGeneration = 0; // every rebuild or refresh
    struct Check
    {
        bool active = false;
        bool tooMany = false;
        quint64 generation = 0;
        qint64 next = 0;
        qint64 end = 0;
        std::vector<int> differing;
    };
    Check m_check;
    // Status and executor of the selected request as they were read when it was selected, and the record
    // version of the row as read then or as this console's own last write left it: a write is stored only
    // while the database still holds that version (and a save only while it holds that status and executor).
    struct Selected
    {
        int id = 0;
        QVariant status;
        QVariant admin;
        qint64 version = 0;
        // A write of this console was committed but the row could not be read again afterwards (maindata
        // is empty): the next command reads it before it acts.
        bool unread = false;
    };
    Selected m_selected;
};

inline RequestWorkspace &requestWorkspace()
{
    return RequestWorkspace::instance();
}

// Counts the requests waiting in the queue of the signed-in member over a fresh read of SERVER_ALL,
// stores it in NewRequestCount and updates the tray.
int CountQueuedRequests();
// Name of the department/group with that GROUP_ID, read through the given cache; nothing for 0 or
// an unknown group.
std::optional<QString> groupNameOf(TableCache &groups, int groupId);
// The tray update for a queue count: hint DLG44 or DLG43 + " " + count, blinking by CB6 / CB3.
void updateTrayForQueue(int count);
QString queueHintText(int count);

// The first 100 characters with line breaks flattened to blanks, "..." when the text is longer.
QString abbreviate(const QString &text);
// Change time as written into CTIME: short date, ", ", time with seconds ("05.03.2010, 14:07:33").
QString changeTimeText(const QDateTime &when);
// "OS:..., CPU:..., RAM:..., ID:..." of the current row when THISCOMP is true, else DLG68.
QString systemInfoText(const TableCache &request);

// Inbox tables (named by a decimal USER_ID, or _ADMIN), in the caller's transaction. A missing table is
// skipped silently; adding gives the row the largest ID + 1 and returns whether the table exists.
void removeFromInbox(FbConnection::Transaction &tra, const QString &table, int requestId);
bool addToInbox(FbConnection::Transaction &tra, const QString &table, int requestId);

// The characters of text that the column cannot store (its declared character set, or the legacy code
// page for text without one); empty when everything fits.
QString unencodableFor(const QString &table, const QString &field, const QString &text);

} // namespace bw
