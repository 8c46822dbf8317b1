// The workspace's detail pane: the selected request shown, saved, its importance changed, its long texts
// read and written.
#include "requests/gui/ZInfo.h"

#include "base/AppState.h"
#include "base/Catalogue.h"
#include "base/gui/MessageDlg.h"
#include "data/DataModule.h"
#include "requests/RequestWorkspace.h"
#include "requests/gui/AttachmentPane.h"
#include "requests/gui/MemoShow.h"
#include "requests/gui/RequestListModel.h"
#include "requests/gui/SelectImp.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

namespace bw {

// Reloads the executor names from the workspace's staff list and leaves none chosen (index -1). A
// save then reports NoExecutor until the user picks a name. After ExecutorGone this brings the
// combo back in line with the current staff.
void TZInfo::fillExecutorList()
{
    ComboBox2->clear();
    ComboBox2->addItems(requestWorkspace().staff().names);
    ComboBox2->setCurrentIndex(-1);
}

// Empties the pane and hides the importance icons and both looks of the two-look buttons. It does
// not touch m_haveSelection.
void TZInfo::ClearRequestDetail()
{
    for (QToolButton *b : {image2, image3, Image4})
        b->hide();
    LabelImportance->clear();
    LabelNumber->clear();
    SpeedButton6->setEnabled(false);
    SpeedButton3->setEnabled(false);
    SpeedButton22->setEnabled(false);
    for (QToolButton *b : {SpeedButtonADMIN, SpeedButtonADMIN1116, SpeedButton22, SpeedButton22bl})
        b->hide();
    for (QLineEdit *e : {Edit1, EditGroup, Edit2, Edit3, Edit4, Edit5, Edit6, Edit7, EditCtime, Comment})
        e->clear();
    // With both flags cleared, hasUnsavedChanges() is false, so mayDropChanges() will not ask
    // about a request that is no longer shown.
    m_commentEdited = false;
    m_choiceEdited = false;
    ComboBox1->setCurrentIndex(-1);
    ComboBox2->setCurrentIndex(-1);
    // The save button stays off until ShowSelectedRequest() enables it again.
    BitBtn1->setEnabled(false);
    m_attachments->clear();
    showLiveChange({});
    hidePresence();
}

// Exactly one button of the pair is visible. For example, with isPresent false only the dimmed
// "empty" button shows.
void TZInfo::setTwoLook(QToolButton *present, QToolButton *empty, bool isPresent)
{
    present->setVisible(isPresent);
    empty->setVisible(!isPresent);
}

void TZInfo::showImportance(int importance)
{
    // Values outside 1..3 leave the icons and caption as they were. The caption comes from msg(44
    // + importance), so importance 2 reads msg(46).
    if (importance < 1 || importance > 3)
        return;
    image2->setVisible(importance == 1);
    image3->setVisible(importance == 2);
    Image4->setVisible(importance == 3);
    LabelImportance->setText(msg(44 + importance));
}

void TZInfo::ShowSelectedRequest()
{
    // During a rebuild the rows are not settled yet; nothing is shown until the rebuild is over.
    if (m_busy)
        return;
    const int row = selectedRow();
    if (row < 0)
        return;
    const int id = m_model->entry(row).id;
    // The fields are emptied before the read, so a failed or empty read cannot leave the previous
    // request's text beside the new selection.
    for (QLineEdit *e : {Edit1, EditGroup, Edit2, Edit3, Edit4, Edit5, Edit6, Edit7, EditCtime, Comment})
        e->clear();
    showLiveChange({});
    hidePresence();
    BitBtn1->setEnabled(true);
    applyRights();
    std::optional<RequestDetail> d;
    try {
        d = requestWorkspace().selectRequest(id);
    } catch (const DbError &e) {
        ReportError(e.text());
        return;
    }
    // No detail came back for this ID. Only its own line is refreshed, so the list drops or
    // updates that line without reading everything.
    if (!d) {
        ShowInfo(msg(181));
        RefreshRequestList({id});
        return;
    }
    m_haveSelection = true;
    SpeedButton6->setEnabled(true);
    SpeedButton3->setEnabled(true);
    SpeedButton22->setEnabled(true);
    setTwoLook(SpeedButton22, SpeedButton22bl, d->impMorePresent);
    setTwoLook(SpeedButtonADMIN, SpeedButtonADMIN1116, d->adminTextPresent);
    // The attachment pane gets the request's ID together with the CLIENT_AT value of
    // dm().maindata.
    m_attachments->showRequest(d->id, dm().maindata.asString(QStringLiteral("CLIENT_AT")));

    LabelNumber->setText(QStringLiteral("N ") + QString::number(d->id));
    Edit1->setText(d->intime);
    Edit2->setText(d->trouble);
    Edit3->setText(d->troubleMore);
    Edit4->setText(d->troubleWhen);
    Edit5->setText(d->troubleMax);
    Edit6->setText(d->contact);
    Edit7->setText(d->systemInfo);
    // The cursor goes to the start so that a long text shows its beginning rather than its end.
    for (QLineEdit *e : {Edit1, Edit2, Edit3, Edit4, Edit5, Edit6, Edit7})
        e->setCursorPosition(0);
    // A status outside the combo's range shows no status rather than a wrong one. For example,
    // status 7 with five entries gives -1.
    ComboBox1->setCurrentIndex(d->status >= 0 && d->status < ComboBox1->count() ? d->status : -1);
    Comment->setText(d->comment);
    Comment->setCursorPosition(0);
    // setText() emits no textEdited, and setCurrentIndex() emits no activated, so this fill is not
    // counted as the user's change; the flags are cleared after it.
    m_commentEdited = false;
    m_choiceEdited = false;
    // Going through -1 first makes the index always change, even when this request has the same
    // executor as the last one shown.
    ComboBox2->setCurrentIndex(-1);
    ComboBox2->setCurrentIndex(d->executorIndex);
    showImportance(d->importance);
    EditCtime->setText(d->ctime);
    EditGroup->setText(d->group);
}

bool TZInfo::VerifyCurrentRequest()
{
    // Returns false when the database fails (the error is reported) or when the request is gone.
    // In the second case the whole list is rebuilt, not just refreshed. textCommand() and the
    // attachment pane use this as a gate before they touch the request.
    bool found = false;
    try {
        found = requestWorkspace().verifyCurrentRequest();
    } catch (const DbError &e) {
        ReportError(e.text());
        return false;
    }
    if (!found) {
        ShowInfo(msg(181));
        RebuildRequestList();
    }
    return found;
}

void TZInfo::SaveRequest()
{
    // The input is read straight from the pane's controls. A status index of -1 or a blank
    // executor goes to the workspace as it is.
    if (m_busy || !m_haveSelection)
        return;
    SaveInput in;
    in.executorIndex = ComboBox2->currentIndex();
    in.newStatus = ComboBox1->currentIndex();
    in.statusText = ComboBox1->currentText();
    in.commentEdited = m_commentEdited;
    in.comment = Comment->text();
    const int row = selectedRow();
    // The ID is taken before the save, so every outcome below can name the request even if the
    // save changes the workspace's current request.
    const int id = row >= 0 ? m_model->entry(row).id : requestWorkspace().currentRequestId();
    SaveResult r;
    try {
        r = requestWorkspace().save(in);
    } catch (const DbError &e) {
        ReportError(e.text());
        return;
    }
    // Only Saved goes on. Every other outcome returns with the typed comment, the choices and the
    // edit flags as they were, so the user can correct and save again.
    switch (r.outcome) {
    case SaveOutcome::NoExecutor:
        ShowInfo(msg(76));
        return;
    case SaveOutcome::ExecutorGone:
        // The refill leaves the executor empty, so the user must choose again from the current
        // staff.
        fillExecutorList();
        ShowInfo(msg(180));
        return;
    case SaveOutcome::ChangedByOthers:
        ShowInfo(msg(181));
        RefreshRequestList({id});
        return;
    case SaveOutcome::Unencodable:
        // The comment keeps what the user wrote, to be mended and saved again.
        ShowInfo(consoleText("Unencodable").arg(r.unencodable));
        return;
    case SaveOutcome::Saved:
        break;
    }
    EditCtime->setText(r.ctime);
    m_commentEdited = false;
    m_choiceEdited = false;
    ShowInfo(msg(42));
    // If the list cannot be read now, the refresh is retried later and the row is not selected
    // again here.
    if (!refreshAfterSave({id}))
        return;
    // After the refresh the request may sit on another row, or be filtered out. It is selected
    // again only if it is still listed.
    const int again = m_model->rowOfId(id);
    if (again >= 0)
        selectRow(again); // shows it through the selection
}

void TZInfo::ChangeImportance()
{
    // Users with CurrentUserPriv 1 cannot change importance. The question comes first;
    // ChooseImportance() returning 0 means nothing was chosen.
    if (appState().CurrentUserPriv == 1 || !m_haveSelection)
        return;
    if (!ShowQuestion(msg(48), msg(49), msg(50), msg(52)))
        return;
    const int choice = ChooseImportance();
    if (choice == 0)
        return;
    // The ID is taken before the write, so the refresh can name the request if the write is
    // refused.
    const int id = requestWorkspace().currentRequestId();
    try {
        if (!requestWorkspace().changeImportance(choice)) {
            // Changed or deleted by someone else since it was shown: nothing written, as for a save.
            ShowInfo(msg(181));
            RefreshRequestList({id});
            return;
        }
    } catch (const DbError &e) {
        ReportError(e.text());
        return;
    }
    // The new icon is shown only after the write succeeded.
    showImportance(choice);
    ShowInfo(msg(53));
}

void TZInfo::textCommand(const QString &field, bool writeBack)
{
    // VerifyCurrentRequest() rebuilds the list itself when the request is gone, so this only
    // returns.
    if (m_busy || !VerifyCurrentRequest())
        return;
    QString text;
    try {
        text = dm().maindataTEST.asString(field);
    } catch (const DbError &e) {
        ReportError(e.text());
        return;
    }
    // ShowText() gets the field's text and returns the text as it was left in the editor; that
    // returned text is what may be written back.
    QString back = ShowText(text);
    // Users with CurrentUserPriv 2 read the text but never write it back.
    if (!writeBack || appState().CurrentUserPriv == 2)
        return;
    const int id = requestWorkspace().currentRequestId();
    // The loop ends on a successful write, on a refusal (changed by others), or on any database
    // error other than Unencodable. An Unencodable error reopens the editor with the user's own
    // text.
    for (;;) {
        try {
            if (requestWorkspace().writeCurrentField(field, back))
                break;
            // Changed or deleted by someone else since it was shown: nothing written, as for a save.
            ShowInfo(msg(181));
            RefreshRequestList({id});
            return;
        } catch (const DbError &e) {
            ReportError(e.text());
            if (e.kind() != DbError::Kind::Unencodable)
                return;
            // Nothing was written: the text goes back to its writer to be mended.
            back = ShowText(back);
        }
    }
    // The pane mirrors what was written. The short comment field is refilled and is no longer
    // counted as typed, because the long text now holds the saved comment. For the processing
    // text, emptiness picks which of its two buttons shows.
    if (field == u"CURRENT_INFO") {
        Comment->setText(abbreviate(back));
        Comment->setCursorPosition(0);
        m_commentEdited = false;
    } else if (field == u"ADMIN_TEXT") {
        setTwoLook(SpeedButtonADMIN, SpeedButtonADMIN1116, !back.isEmpty());
    }
}

void TZInfo::commentTextClick()
{
    textCommand(QStringLiteral("CURRENT_INFO"), true);
}

void TZInfo::adminTextClick()
{
    textCommand(QStringLiteral("ADMIN_TEXT"), true);
}

void TZInfo::notesClick()
{
    // Notes need a selected row as well as a shown request. Users with CurrentUserPriv 2 get no
    // notes at all, not even to read.
    if (appState().CurrentUserPriv == 2 || !m_haveSelection || selectedRow() < 0)
        return;
    textCommand(QStringLiteral("M_INFO"), true);
}

} // namespace bw
