// The workspace's request list: reading it (rebuild, refresh, the re-read after a save), the check against
// the database in small steps, the selection, the filters and the commands on the checked lines.
#include "requests/gui/ZInfo.h"

#include "base/AppState.h"
#include "base/Catalogue.h"
#include "base/gui/MessageDlg.h"
#include "data/DataModule.h"
#include "requests/RequestFilter.h"
#include "requests/RequestPeriod.h"
#include "requests/RequestWorkspace.h"
#include "requests/gui/LiveWatch.h"
#include "requests/gui/PeriodDialog.h"
#include "requests/gui/RequestListModel.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <utility>

namespace bw {

namespace {

// Collects the entries of a rebuild and serves pending events now and then. The newest entries go to the
// list as soon as they are read, so that the first screenful shows at once; the list takes the rest at the
// end in one piece (handing a view a hundred thousand lines in pieces costs more than the rebuild itself).
class ModelSink final : public RequestSink
{
public:
    explicit ModelSink(RequestListModel *model = nullptr) : m_model(model) {}
    void add(RequestEntry &&entry) override { m_entries.push_back(std::move(entry)); }
    void yield() override { QCoreApplication::processEvents(); }
    void headReady() override
    {
        if (!m_model)
            return;
        m_model->append(take());
        QCoreApplication::processEvents();
    }
    void restart() override
    {
        m_entries.clear();
        if (m_model)
            m_model->clear();
    }
    std::vector<RequestEntry> take() { return std::move(m_entries); }

private:
    RequestListModel *m_model;
    std::vector<RequestEntry> m_entries;
};

} // namespace

void TZInfo::syncFilterBoxes()
{
    const RequestFilterBoxes b = RequestFilterBoxes::fromSettings();
    m_syncing = true;
    for (int k = 0; k < 5; ++k)
        filterBox[k]->setChecked(b.status[size_t(k)]);
    for (int k = 0; k < 3; ++k)
        filterBox[5 + k]->setChecked(b.importance[size_t(k)]);
    filterBox[8]->setChecked(b.week);
    filterBox[9]->setChecked(b.month);
    m_syncing = false;
}

void TZInfo::showFilterPending(bool pending)
{
    QFont f = BitBtn3->font();
    f.setBold(pending);
    BitBtn3->setFont(f);
    const QString hint = pending ? consoleText("FilterPending") : QString();
    BitBtn3->setToolTip(hint);
    BitBtn3->setAccessibleDescription(hint);
    BitBtn3->setProperty("filterPending", pending);
}

bool TZInfo::readList(const std::function<void()> &read, const std::function<void(const DbError &)> &failed)
{
    m_busy = true;
    ClearRequestDetail();
    m_haveSelection = false;
    if (m_checkTimer->isActive())
        m_checkOwed = true; // a whole reading clears it below
    m_checkTimer->stop();
    try {
        read();
        // The search stays; what the long texts hold may have changed with the list.
        if (CheckBoxFindLong->isChecked() && !EditFind->text().trimmed().isEmpty())
            m_longSearchTimer->start(0);
    } catch (const DbError &e) {
        SpeedButton9->setChecked(requestWorkspace().clientFilter);
        if (failed) {
            // The list stays as it was, without a selection (the pane is empty).
            CheckListBox1->selectionModel()->clear();
            m_busy = false;
            failed(e);
            return false;
        }
        m_busy = false;
        m_model->clear();
        ReportError(e.text());
        return false;
    }
    SpeedButton9->setChecked(requestWorkspace().clientFilter);
    CheckListBox1->selectionModel()->clear();
    m_busy = false;
    m_listedFilter = RequestFilterBoxes::fromSettings();
    showFilterPending(false);
    // Whatever a save left to be read is in the list now (a rebuild reads everything; a refresh reads the
    // pending requests with its own).
    m_pendingRefresh.clear();
    m_refreshRetry->stop();
    if (const int wanted = std::exchange(m_wantedRequest, 0))
        selectRequest(wanted);
    return true;
}

void TZInfo::RebuildRequestList()
{
    if (m_busy)
        return;
    if (readList([this] {
            m_model->clear();
            ModelSink sink(m_model);
            requestWorkspace().rebuild(sink);
            m_model->append(sink.take());
        }))
        m_checkOwed = false;
#ifdef __GLIBC__
    // The previous list's blocks are free now: given back to the system once the window has shown the new
    // list, rather than kept by the heap (each rebuild would leave more of them).
    QTimer::singleShot(0, this, [] { malloc_trim(0); }); // a few milliseconds at 300 000 requests
#endif
}

void TZInfo::RefreshRequestList(const std::vector<int> &touched, bool everything)
{
    refreshList(touched, everything, {});
}

bool TZInfo::refreshList(const std::vector<int> &touched, bool everything,
                         const std::function<void(const DbError &)> &failed, bool checkAfter)
{
    if (m_busy)
        return false;
    std::vector<int> reread = touched;
    reread.insert(reread.end(), m_pendingRefresh.begin(), m_pendingRefresh.end());
    const bool read = readList(
        [&] {
            ModelSink sink;
            requestWorkspace().refresh(sink, reread,
                                       everything ? RequestWorkspace::RefreshScope::Everything
                                                  : RequestWorkspace::RefreshScope::Touched);
            m_model->replace(sink.take());
        },
        failed);
    if (!read)
        return false;
    if (everything)
        m_checkOwed = false;
    if (!everything && checkAfter) {
        // What other consoles changed meanwhile follows in small steps.
        requestWorkspace().beginCheck();
        m_checkTimer->start();
    }
    return true;
}

bool TZInfo::refreshAfterSave(const std::vector<int> &touched)
{
    m_refreshRetry->stop();
    // While the live look brings what others change, the list needs no whole check after each save: with
    // many consoles saving, those checks (every key and record version of the table) were most of the
    // server's work.
    const bool checkAfter = !m_live->covering();
    return refreshList(touched, false, [this, &touched](const DbError &e) {
        // The save is stored: the list keeps what it showed. A lost connection is opened again in the
        // background and the list read once it is back; any other refusal is said as it is.
        if (e.kind() != DbError::Kind::ConnectionLost) {
            ReportError(e.text());
            return;
        }
        for (int id : touched) {
            if (std::find(m_pendingRefresh.begin(), m_pendingRefresh.end(), id) == m_pendingRefresh.end())
                m_pendingRefresh.push_back(id);
        }
        m_refreshRetry->start();
    }, checkAfter);
}

void TZInfo::retryRefreshAfterSave()
{
    if (m_pendingRefresh.empty() || !isVisible()) {
        m_refreshRetry->stop();
        return;
    }
    // Not yet while the connection is being opened again, nor while the user works on a request selected
    // meanwhile (a refresh empties the pane; the user's next save or refresh reads the list anyway).
    if (m_busy || m_haveSelection || !dm().SQLConnection1.isOpen() || dm().SQLConnection1.isLost())
        return;
    refreshAfterSave({});
}

bool TZInfo::checkRunning() const
{
    return m_checkTimer->isActive();
}

void TZInfo::checkListStep()
{
    if (m_busy)
        return; // a rebuild or refresh runs: it ends or restarts the check
    RequestWorkspace &ws = requestWorkspace();
    if (!dm().SQLConnection1.isOpen() || dm().SQLConnection1.isLost()) {
        // Closed for servicing or lost: the list stays as it is until the connection is back.
        m_checkTimer->stop();
        m_checkOwed = true;
        return;
    }
    try {
        if (!ws.checkStep())
            return;
        m_checkTimer->stop();
        m_checkOwed = false;
        ModelSink sink;
        const CheckOutcome outcome = ws.finishCheck(sink);
        if (outcome == CheckOutcome::NeedsRebuild) {
            RebuildRequestList();
            return;
        }
        if (outcome != CheckOutcome::Changed)
            return;
        // The selection, the check marks and the place in the list stay; the pane keeps its request (and
        // what the user is typing into it) while that request is still listed.
        const int row = selectedRow();
        const int selectedId = row >= 0 ? m_model->entry(row).id : 0;
        std::vector<RequestEntry> entries = sink.take();
        const QList<int> checked = m_model->checkedIds();
        if (!checked.isEmpty()) {
            const QSet<int> marks(checked.begin(), checked.end());
            for (RequestEntry &e : entries)
                e.checked = marks.contains(e.id);
        }
        const int scroll = CheckListBox1->verticalScrollBar()->value();
        const bool wasBusy = m_busy;
        m_busy = true;
        m_model->replace(std::move(entries));
        const int again = selectedId ? m_model->rowOfId(selectedId) : -1;
        if (again >= 0)
            CheckListBox1->selectionModel()->setCurrentIndex(m_model->index(again), QItemSelectionModel::ClearAndSelect);
        CheckListBox1->verticalScrollBar()->setValue(scroll);
        m_busy = wasBusy;
        if (selectedId && again < 0) {
            ClearRequestDetail();
            m_haveSelection = false;
        }
    } catch (const DbError &e) {
        m_checkTimer->stop();
        m_checkOwed = true;
        // A lost connection is said by the connection's own notices; the check starts again once it is back.
        if (e.kind() != DbError::Kind::ConnectionLost)
            ReportError(e.text());
    }
}

void TZInfo::resumeOwedCheck()
{
    RequestWorkspace &ws = requestWorkspace();
    if (!m_checkOwed || m_busy || checkRunning() || !isVisible() || !ws.holdsList() || !dm().SQLConnection1.isOpen() ||
        dm().SQLConnection1.isLost())
        return;
    ws.beginCheck();
    m_checkTimer->start();
}

int TZInfo::selectedRow() const
{
    const QModelIndex current = CheckListBox1->currentIndex();
    if (!current.isValid() || !CheckListBox1->selectionModel()->isSelected(current))
        return -1;
    return current.row();
}

void TZInfo::selectRow(int row)
{
    if (row < 0 || row >= m_model->count())
        return;
    const QModelIndex index = m_model->index(row);
    CheckListBox1->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    CheckListBox1->scrollTo(index);
}

bool TZInfo::selectRequest(int requestId)
{
    if (m_busy) {
        m_wantedRequest = requestId;
        return false;
    }
    const int row = m_model->rowOfId(requestId);
    if (row >= 0 && row == selectedRow())
        return true;
    if (!mayDropChanges())
        return false;
    if (row < 0) {
        ShowInfo(consoleText("RequestNotListed").arg(requestId));
        return false;
    }
    selectRow(row);
    CheckListBox1->setFocus();
    return true;
}

void TZInfo::DeleteCheckedRequests()
{
    if (m_busy || appState().CurrentUserPriv != 0)
        return;
    // Deleted requests cannot be brought back: one slip of the mouse must not cost them.
    const QList<int> ids = m_model->checkedIds();
    if (ids.isEmpty())
        return;
    if (!ShowQuestion(consoleText("DeleteAsk").arg(ids.size()), consoleText("DeleteYes"), consoleText("DeleteNo"),
                      QString(), 3, 1))
        return;
    if (requestWorkspace().deleteRequests(ids))
        RebuildRequestList();
}

void TZInfo::periodClick()
{
    // The click has already flipped the button; its look before the click decides.
    const bool wasOn = !SpeedButton1->isChecked();
    if (!wasOn)
        periodDialog()->exec();
    else
        periodState().PeriodSet = false;
    SpeedButton1->setChecked(periodState().PeriodSet);
}

void TZInfo::checkAllClick()
{
    if (m_model->count() == 0)
        return;
    m_model->setAllChecked(!m_model->entry(0).checked);
}

void TZInfo::clientFilterClick()
{
    requestWorkspace().clientFilter = SpeedButton9->isChecked();
}

} // namespace bw
