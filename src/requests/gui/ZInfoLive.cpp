// The workspace's live side: what other consoles and programs change shows in the list by itself, the
// shown request says when it changed under the user, and who else has it open.
#include "requests/gui/ZInfo.h"

#include "base/AppState.h"
#include "base/Catalogue.h"
#include "base/gui/AccessibleNames.h"
#include "data/DataModule.h"
#include "requests/LiveChanges.h"
#include "requests/RequestWorkspace.h"
#include "requests/gui/LiveWatch.h"
#include "requests/gui/RequestListModel.h"

#include <QAccessible>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>

namespace bw {

namespace {

QString memberName(int userId)
{
    const StaffList &staff = requestWorkspace().staff();
    const int at = staff.indexOfUserId(userId);
    return at >= 0 ? staff.names.at(at) : QString();
}

} // namespace

void TZInfo::buildLive()
{
    LiveBar = new QWidget(GroupBox2);
    LiveBar->setObjectName(QStringLiteral("LiveBar"));
    auto *row = new QHBoxLayout(LiveBar);
    row->setContentsMargins(0, 0, 0, 0);
    LabelLiveChange = new QLabel(LiveBar);
    LabelLiveChange->setObjectName(QStringLiteral("LabelLiveChange"));
    LabelLiveChange->setStyleSheet(QStringLiteral("color: #a03000; font-weight: bold"));
    ButtonLiveShow = new QPushButton(consoleText("LiveShow"), LiveBar);
    ButtonLiveShow->setObjectName(QStringLiteral("ButtonLiveShow"));
    ButtonLiveShow->setToolTip(consoleText("LiveShowHint"));
    LabelPresence = new QLabel(LiveBar);
    LabelPresence->setObjectName(QStringLiteral("LabelPresence"));
    LabelPresence->setStyleSheet(QStringLiteral("color: #004f9f"));
    LabelPresence->setWordWrap(true);
    row->addWidget(LabelLiveChange);
    row->addWidget(ButtonLiveShow);
    row->addSpacing(12);
    row->addWidget(LabelPresence, 1);
    LabelLiveChange->hide();
    ButtonLiveShow->hide();
    LabelPresence->hide();
    LiveBar->hide();
    connect(ButtonLiveShow, &QPushButton::clicked, this, &TZInfo::liveShowClick);

    m_live = new LiveWatch(this);
    // A database that does not take the change log: the whole list is compared with it now and then, in the
    // small steps of the check after a save.
    auto *fallback = new QTimer(this);
    fallback->setObjectName(QStringLiteral("LiveFallback"));
    fallback->setInterval(kLiveFallbackMs);
    connect(fallback, &QTimer::timeout, this, [this, fallback] {
        if (!isVisible()) {
            fallback->stop();
            return;
        }
        RequestWorkspace &ws = requestWorkspace();
        if (!m_busy && ws.holdsList() && !checkRunning()) {
            ws.beginCheck();
            m_checkTimer->start();
        }
    });
    m_live->unavailable = [fallback] { fallback->start(); };
    m_live->shown = [this] {
        LiveWatch::Shown s;
        const int row = selectedRow();
        if (m_haveSelection && row >= 0 && isVisible()) {
            s.requestId = m_model->entry(row).id;
            s.editing = hasUnsavedChanges();
        }
        return s;
    };
    m_live->presence = [this](int requestId, const std::vector<PresenceEntry> &others) {
        showPresence(requestId, others);
        resumeOwedCheck();
    };
    m_live->changed = [this](LiveWatch::Changes &c) {
        RequestWorkspace &ws = requestWorkspace();
        // The list is being read: the changes come again after it.
        if (m_busy)
            return false;
        // No list held: the next reading reads it all.
        if (!ws.holdsList())
            return true;
        if (c.tooMany || !c.rows) {
            // A bulk change, or one that may have been missed: the check in small steps brings the whole
            // list up to date (one running now may have passed the changed requests already: asked again).
            if (checkRunning())
                return false;
            ws.beginCheck();
            m_checkTimer->start();
            return true;
        }
        const int row = selectedRow();
        const int selectedId = row >= 0 && m_haveSelection ? m_model->entry(row).id : 0;
        const int scroll = CheckListBox1->verticalScrollBar()->value();
        const std::optional<std::vector<RequestWorkspace::ListChange>> taken = ws.applyForeign(*c.rows, c.ids);
        if (!taken)
            return false;
        const std::vector<RequestWorkspace::ListChange> &list = *taken;
        const bool wasBusy = m_busy;
        m_busy = true; // the selection follows the lines; the pane keeps what the user has in it
        if (m_model->applyChanges(list)) {
            const int again = selectedId ? m_model->rowOfId(selectedId) : -1;
            if (again >= 0)
                CheckListBox1->selectionModel()->setCurrentIndex(m_model->index(again),
                                                                 QItemSelectionModel::ClearAndSelect);
            CheckListBox1->verticalScrollBar()->setValue(scroll);
        }
        // The shown request left the list: no other line looks selected while the pane still shows it.
        if (selectedId && m_model->rowOfId(selectedId) < 0)
            CheckListBox1->selectionModel()->clear();
        m_busy = wasBusy;
        if (!selectedId || !std::binary_search(c.ids.begin(), c.ids.end(), selectedId))
            return true;
        const auto last = std::find_if(c.changes.rbegin(), c.changes.rend(),
                                       [selectedId](const RequestChange &ch) { return ch.id == selectedId; });
        QStringList said;
        if (last->kind == 'D' && m_model->rowOfId(selectedId) < 0)
            said << consoleText("LiveDeleted");
        else if (!ws.selectedChangedMeanwhile())
            return true; // this console's own save
        if (const QString who = memberName(last->writer); !who.isEmpty())
            said << who;
        if (last->at.isValid())
            said << last->at.toString(QStringLiteral("HH:mm:ss"));
        showLiveChange(consoleText("LiveChanged").arg(said.join(QStringLiteral(", "))));
        return true;
    };
}

void TZInfo::startLive()
{
    const int me = appState().CurrentUserId;
    m_live->start(dm().currentDatabaseString(), me, memberName(me));
}

void TZInfo::showLiveChange(const QString &text)
{
    if (!LabelLiveChange)
        return;
    const bool was = LabelLiveChange->isVisible();
    LabelLiveChange->setText(text);
    LabelLiveChange->setVisible(!text.isEmpty());
    ButtonLiveShow->setVisible(!text.isEmpty());
    LiveBar->setVisible(!text.isEmpty() || LabelPresence->isVisibleTo(LiveBar));
    if (!text.isEmpty() && !was) {
        // Heard by a screen reader without taking the focus from what the user is typing.
        QAccessibleEvent alert(LabelLiveChange, QAccessible::Alert);
        QAccessible::updateAccessibility(&alert);
    }
}

void TZInfo::showPresence(int requestId, const std::vector<PresenceEntry> &others)
{
    if (!LabelPresence)
        return;
    const int row = selectedRow();
    const int shownId = row >= 0 && m_haveSelection ? m_model->entry(row).id : 0;
    QStringList parts;
    if (requestId != 0 && requestId == shownId) {
        for (const PresenceEntry &p : others) {
            QString one = consoleText("LivePresence").arg(p.name, p.since.toString(QStringLiteral("HH:mm")));
            if (p.editing)
                one = consoleText("LiveEditing").arg(one);
            parts << one;
        }
    }
    const QString text = parts.join(QStringLiteral("; "));
    if (text == LabelPresence->text() && LabelPresence->isVisibleTo(LiveBar) == !text.isEmpty())
        return;
    LabelPresence->setText(text);
    LabelPresence->setVisible(!text.isEmpty());
    LiveBar->setVisible(!text.isEmpty() || LabelLiveChange->isVisibleTo(LiveBar));
    if (!text.isEmpty()) {
        QAccessibleEvent alert(LabelPresence, QAccessible::Alert);
        QAccessible::updateAccessibility(&alert);
    }
}

void TZInfo::hidePresence()
{
    showPresence(0, {});
}

void TZInfo::liveShowClick()
{
    if (!mayDropChanges())
        return;
    const int row = m_model->rowOfId(requestWorkspace().currentRequestId());
    if (row < 0) {
        ClearRequestDetail();
        m_haveSelection = false;
        return;
    }
    if (selectedRow() != row)
        selectRow(row); // shows it
    else
        ShowSelectedRequest();
}

} // namespace bw
