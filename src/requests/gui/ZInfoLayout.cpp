// The workspace's controls: the list area with its toolbar, filters and search row, the detail pane, and
// where each of them goes as the window changes size.
#include "requests/gui/ZInfo.h"

#include "base/gui/AccessibleNames.h"
#include "base/AppState.h"
#include "base/gui/Icons.h"
#include "data/DataModule.h"
#include "requests/RequestFilter.h"
#include "requests/RequestListExport.h"
#include "requests/gui/AttachmentPane.h"
#include "requests/gui/RequestListModel.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QStyle>
#include <QTimer>
#include <QScrollArea>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>

namespace bw {

namespace {

// Each control gets an object name, which is the name the language files use. Callers may enlarge
// the 16-pixel icon afterwards; the importance icons use 24 pixels.
QToolButton *smallButton(QWidget *parent, const QString &name, const QIcon &icon)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(name);
    b->setIcon(icon);
    b->setIconSize(QSize(16, 16));
    b->setAutoRaise(true);
    return b;
}

// The fields that only show the request are read-only; Comment is the only editable field in the
// pane.
QLineEdit *readOnlyEdit(QWidget *parent, const QString &name)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setReadOnly(true);
    return e;
}

// The label gets no text here; its caption is found later by its object name.
QLabel *fieldLabel(QWidget *parent, const QString &name)
{
    auto *l = new QLabel(parent);
    l->setObjectName(name);
    return l;
}

// A dimmed copy of an icon: the empty look of a two-look button.
QIcon emptyLook(const QIcon &icon)
{
    // The pixmap of the Disabled mode becomes the icon's only pixmap. The button therefore looks
    // dimmed while it stays enabled and clickable.
    QIcon dim;
    dim.addPixmap(icon.pixmap(QSize(16, 16), QIcon::Disabled));
    return dim;
}

} // namespace

// Besides the controls, this creates m_model and the check, retry and long-search timers. It must
// run before anything uses them.
void TZInfo::buildListArea()
{
    GroupBox1 = new QGroupBox(this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));

    ToolBar1 = new QToolBar(GroupBox1);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setOrientation(Qt::Vertical);
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    ToolBar1->setIconSize(QSize(22, 22));
    // Not in a main window: no handle, and no overflow (its extension button cannot open here); arrange()
    // keeps every button inside.
    ToolBar1->setMovable(false);
    ToolBar1->setFloatable(false);
    ToolBar1->layout()->setSpacing(0);
    ToolBar1->layout()->setContentsMargins(0, 0, 0, 0);
    // Each toolbar button looks up its hook through a pointer to member at click time. A hook
    // filled in after the window was built therefore still works, and an empty hook does nothing.
    // Buttons marked notForObservers do nothing for CurrentUserPriv 2.
    auto tool = [this](const QString &name, CommandPicture picture, std::function<void()> WorkspaceHooks::*hook,
                       bool notForObservers) {
        auto *b = new QToolButton(ToolBar1);
        b->setObjectName(name);
        b->setIcon(commandIcon(picture));
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        b->setAutoRaise(true);
        b->setMinimumWidth(76);
        ToolBar1->addWidget(b);
        if (hook) {
            connect(b, &QToolButton::clicked, this, [hook, notForObservers] {
                if (notForObservers && appState().CurrentUserPriv == 2)
                    return;
                if (const auto &f = workspaceHooks().*hook)
                    f();
            });
        }
        return b;
    };
    ToolButton1 = tool(QStringLiteral("ToolButton1"), CommandPicture::Reports, &WorkspaceHooks::openReports, false);
    ToolButton3 = tool(QStringLiteral("ToolButton3"), CommandPicture::Card, &WorkspaceHooks::printCard, false);
    ToolButton2 = tool(QStringLiteral("ToolButton2"), CommandPicture::Tasks, &WorkspaceHooks::openTasks, true);
    ToolButton10 = tool(QStringLiteral("ToolButton10"), CommandPicture::Calendar, &WorkspaceHooks::openCalendar, false);
    ToolButton4 = tool(QStringLiteral("ToolButton4"), CommandPicture::Message, &WorkspaceHooks::openMessage, true);
    ToolButton11 = tool(QStringLiteral("ToolButton11"), CommandPicture::Statistics, &WorkspaceHooks::openStatistics, true);
    // A null hook means no hook connection is made; the save-view button is wired to
    // saveViewClick() instead.
    ToolButton8 = tool(QStringLiteral("ToolButton8"), CommandPicture::SaveView, nullptr, false);
    connect(ToolButton8, &QToolButton::clicked, this, &TZInfo::saveViewClick);

    m_model = new RequestListModel(this);
    m_checkTimer = new QTimer(this);
    // With a zero interval and no single-shot flag, checkListStep() runs again whenever the event
    // queue is empty, until the timer is stopped. The check therefore proceeds in small steps
    // between the user's events.
    m_checkTimer->setInterval(0);
    connect(m_checkTimer, &QTimer::timeout, this, &TZInfo::checkListStep);
    m_refreshRetry = new QTimer(this);
    // The pending refresh after a save is retried at DataModule::kRetryIntervalMs.
    m_refreshRetry->setInterval(DataModule::kRetryIntervalMs);
    connect(m_refreshRetry, &QTimer::timeout, this, &TZInfo::retryRefreshAfterSave);
    CheckListBox1 = new QListView(GroupBox1);
    CheckListBox1->setObjectName(QStringLiteral("CheckListBox1"));
    CheckListBox1->setModel(m_model);
    CheckListBox1->setItemDelegate(new RequestListDelegate(CheckListBox1));
    // Uniform sizes let the view take every line's height from one item. SinglePass lays out all
    // lines at once.
    CheckListBox1->setUniformItemSizes(true);
    CheckListBox1->setSelectionMode(QAbstractItemView::SingleSelection);
    CheckListBox1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    CheckListBox1->setLayoutMode(QListView::SinglePass);
    // A click makes the line current before it selects it, so the pane follows the selection.
    connect(CheckListBox1->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection &selected, const QItemSelection &deselected) {
                // Nothing is done during a rebuild, while the view is being returned to the kept
                // request, or when lines are only deselected. Clearing the selection therefore
                // leaves the pane as it is.
                if (m_busy || m_keepingSelection || selected.isEmpty())
                    return;
                // Moving to another request with a change not saved asks first; "no" goes back once the
                // view has finished its own move (until then its further steps are not asked about again).
                if (hasUnsavedChanges() && !deselected.isEmpty() && !mayDropChanges()) {
                    m_keepingSelection = true;
                    // The persistent index follows its row if rows move, and becomes invalid if
                    // the row disappears before the timer fires.
                    const QPersistentModelIndex back = deselected.indexes().front();
                    QTimer::singleShot(0, this, [this, back] {
                        // m_busy keeps this handler and ShowSelectedRequest() from reloading the
                        // pane, which would wipe the typed changes the user chose to keep.
                        m_busy = true;
                        if (back.isValid())
                            CheckListBox1->selectionModel()->setCurrentIndex(back, QItemSelectionModel::ClearAndSelect);
                        m_busy = false;
                        m_keepingSelection = false;
                    });
                    return;
                }
                ShowSelectedRequest();
            });

    LabelFind = new QLabel(GroupBox1);
    LabelFind->setObjectName(QStringLiteral("LabelFind"));
    EditFind = new QLineEdit(GroupBox1);
    // The label's mnemonic puts the focus into the search field.
    LabelFind->setBuddy(EditFind);
    EditFind->setObjectName(QStringLiteral("EditFind"));
    EditFind->setClearButtonEnabled(true);
    EditFind->installEventFilter(this);
    // Both typing and the long-text box lead to searchChanged().
    connect(EditFind, &QLineEdit::textChanged, this, &TZInfo::searchChanged);
    CheckBoxFindLong = new QCheckBox(GroupBox1);
    CheckBoxFindLong->setObjectName(QStringLiteral("CheckBoxFindLong"));
    connect(CheckBoxFindLong, &QCheckBox::toggled, this, &TZInfo::searchChanged);
    m_longSearchTimer = new QTimer(this);
    m_longSearchTimer->setSingleShot(true);
    // The long-text search waits 300 ms on this single-shot timer before runLongTextSearch() runs.
    m_longSearchTimer->setInterval(300);
    connect(m_longSearchTimer, &QTimer::timeout, this, &TZInfo::runLongTextSearch);
    auto *find = new QShortcut(QKeySequence::Find, this);
    connect(find, &QShortcut::activated, this, [this] {
        // Everything in the field is selected, so typing after Ctrl+F replaces the old search.
        EditFind->setFocus(Qt::ShortcutFocusReason);
        EditFind->selectAll();
    });

    SpeedButtonExport = smallButton(GroupBox1, QStringLiteral("SpeedButtonExport"), commandIcon(CommandPicture::Export));
    // A click opens the menu at once; the button has no action of its own.
    SpeedButtonExport->setPopupMode(QToolButton::InstantPopup);
    auto *exportMenu = new QMenu(SpeedButtonExport);
    auto exportAction = [this, exportMenu](const char *name, int format) {
        // The actions start without text and get their captions by object name. Each passes its
        // ExportFormat as an int to exportClick().
        auto *a = exportMenu->addAction(QString());
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, [this, format] { exportClick(format); });
        return a;
    };
    ActionExportXlsx = exportAction("ActionExportXlsx", int(ExportFormat::Xlsx));
    ActionExportCsv = exportAction("ActionExportCsv", int(ExportFormat::Csv));
    ActionExportPdf = exportAction("ActionExportPdf", int(ExportFormat::Pdf));
    SpeedButtonExport->setMenu(exportMenu);
    // Texts the export and the statistics need that belong to no control: actions nobody shows.
    for (const char *name : {"TextExportTitle", "TextNumber", "TextReceived", "TextChanged", "TextGroup", "TextTopic",
                             "TextRefinement", "TextStatus", "TextExecutor", "TextImportance", "TextContact",
                             "TextExportFailed", "TextExporting", "TextCancel"}) {
        // These actions are parented to the window, so they live as long as it does and can be
        // found by their object names.
        auto *a = new QAction(this);
        a->setObjectName(QString::fromLatin1(name));
    }

    BitBtn2 = new QPushButton(GroupBox1);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn2->setIcon(commandIcon(CommandPicture::Delete));
    connect(BitBtn2, &QPushButton::clicked, this, &TZInfo::DeleteCheckedRequests);
    BitBtn3 = new QPushButton(GroupBox1);
    BitBtn3->setObjectName(QStringLiteral("BitBtn3"));
    BitBtn3->setIcon(commandIcon(CommandPicture::Refresh));
    connect(BitBtn3, &QPushButton::clicked, this, [this] {
        // What is typed is asked about first; the request on screen stays selected when still listed.
        if (!mayDropChanges())
            return;
        const int row = selectedRow();
        // The ID is read before the refresh empties the pane; 0 means there is nothing to select
        // again.
        const int shown = row >= 0 && m_haveSelection ? m_model->entry(row).id : 0;
        RefreshRequestList({}, true);
        // The request is selected again only if it is still listed and not already on the selected
        // row. selectRow() then shows it through the selection handler.
        if (shown && m_model->rowOfId(shown) >= 0 && selectedRow() != m_model->rowOfId(shown))
            selectRow(m_model->rowOfId(shown));
    });
    BitBtn4 = new QPushButton(GroupBox1);
    BitBtn4->setObjectName(QStringLiteral("BitBtn4"));
    // This button is hidden, but it is still connected to openReports.
    BitBtn4->hide();
    connect(BitBtn4, &QPushButton::clicked, this, [] {
        if (const auto &f = workspaceHooks().openReports)
            f();
    });

    SpeedButton1 = smallButton(GroupBox1, QStringLiteral("SpeedButton1"), imageList1(ImageIndex::PeriodWeek));
    // The period and client-filter buttons are checkable, so they keep a pressed state.
    SpeedButton1->setCheckable(true);
    connect(SpeedButton1, &QToolButton::clicked, this, &TZInfo::periodClick);
    SpeedButton9 = smallButton(GroupBox1, QStringLiteral("SpeedButton9"), imageList1(ImageIndex::ClientFilter));
    SpeedButton9->setCheckable(true);
    connect(SpeedButton9, &QToolButton::clicked, this, &TZInfo::clientFilterClick);
    SpeedButton7 = smallButton(GroupBox1, QStringLiteral("SpeedButton7"), commandIcon(CommandPicture::CheckAll));
    connect(SpeedButton7, &QToolButton::clicked, this, &TZInfo::checkAllClick);
    SpeedButton8 = smallButton(GroupBox1, QStringLiteral("SpeedButton8"), imageList1(ImageIndex::Notes));
    speakAs(SpeedButton9, "A11yClientFilter");
    speakAs(SpeedButton7, "A11yCheckAll");
    speakAs(SpeedButton8, "A11yNotes");
    connect(SpeedButton8, &QToolButton::clicked, this, &TZInfo::notesClick);

    // Indexes 0–4 are the five statuses, 5–7 the three importances, 8 the week and 9 the month.
    // The toggled handler below reads the boxes back in the same order.
    static const char *const names[10] = {"CheckBox1", "CheckBox2", "CheckBox3", "CheckBox4", "CheckBox5",
                                          "CheckBox6", "CheckBox7", "CheckBox8", "CheckBox10", "CheckBox11"};
    const int icons[10] = {statusImageIndex(0), statusImageIndex(1), statusImageIndex(2), statusImageIndex(3),
                           statusImageIndex(4), ImageIndex::ImportanceHigh, ImageIndex::ImportanceMedium,
                           ImageIndex::ImportanceLow, ImageIndex::PeriodWeek, ImageIndex::PeriodMonth};
    for (int i = 0; i < 10; ++i) {
        filterBox[i] = new QCheckBox(GroupBox1);
        filterBox[i]->setObjectName(QString::fromLatin1(names[i]));
        // The column is as narrow as it always was; a slightly smaller font keeps the captions whole.
        QFont small = filterBox[i]->font();
        // The font is scaled to 0.8, so a 10-point font becomes 8 points.
        small.setPointSizeF(small.pointSizeF() * 0.8);
        filterBox[i]->setFont(small);
        filterIcon[i] = new QLabel(GroupBox1);
        filterIcon[i]->setPixmap(imageList1Pixmap(icons[i]));
        connect(filterBox[i], &QCheckBox::toggled, this, [this] {
            // While m_syncing is set, the code itself is setting the boxes, so a toggle is not
            // taken as the user's choice.
            if (m_syncing)
                return;
            RequestFilterBoxes b;
            for (int k = 0; k < 5; ++k)
                b.status[size_t(k)] = filterBox[k]->isChecked();
            for (int k = 0; k < 3; ++k)
                b.importance[size_t(k)] = filterBox[5 + k]->isChecked();
            b.week = filterBox[8]->isChecked();
            b.month = filterBox[9]->isChecked();
            // Each toggle is stored at once but does not re-read the list. Ticking week and
            // unticking it again compares equal to m_listedFilter, which clears the pending mark.
            b.toSettings();
            showFilterPending(!(b == m_listedFilter));
        });
    }
    // The loop takes a reference so that the array's own pointers are assigned.
    for (QFrame *&line : separator) {
        line = new QFrame(GroupBox1);
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Sunken);
    }
}

// The pane is a six-column grid. Each label is followed by its field, and columns 1 and 5 share
// the spare width 3 : 2. LiveBar is placed only after buildLive() has run.
void TZInfo::buildDetailPane()
{
    GroupBox2 = new QGroupBox(this);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    QWidget *g = GroupBox2;

    LabelNumber = new QLabel(g);
    LabelNumber->setObjectName(QStringLiteral("LabelNumber"));
    QFont big = LabelNumber->font();
    big.setPointSizeF(big.pointSizeF() * 1.6);
    big.setBold(true);
    LabelNumber->setFont(big);
    LabelNumber->setMinimumWidth(120);

    QLabel *Label7 = fieldLabel(g, QStringLiteral("Label7"));
    image2 = smallButton(g, QStringLiteral("image2"), imageList1(ImageIndex::ImportanceHigh));
    image3 = smallButton(g, QStringLiteral("image3"), imageList1(ImageIndex::ImportanceMedium));
    Image4 = smallButton(g, QStringLiteral("Image4"), imageList1(ImageIndex::ImportanceLow));
    for (QToolButton *b : {image2, image3, Image4}) {
        b->setIconSize(QSize(24, 24));
        // All three importance icons start ChangeImportance(); only the one of the current
        // importance is visible.
        connect(b, &QToolButton::clicked, this, &TZInfo::ChangeImportance);
    }
    LabelImportance = new QLabel(g);
    LabelImportance->setObjectName(QStringLiteral("LabelImportance"));
    QFont bold = LabelImportance->font();
    bold.setBold(true);
    LabelImportance->setFont(bold);

    Edit1 = readOnlyEdit(g, QStringLiteral("Edit1"));
    EditGroup = readOnlyEdit(g, QStringLiteral("EditGroup"));
    Edit2 = readOnlyEdit(g, QStringLiteral("Edit2"));
    Edit3 = readOnlyEdit(g, QStringLiteral("Edit3"));
    Edit4 = readOnlyEdit(g, QStringLiteral("Edit4"));
    Edit5 = readOnlyEdit(g, QStringLiteral("Edit5"));
    Edit6 = readOnlyEdit(g, QStringLiteral("Edit6"));
    Edit7 = readOnlyEdit(g, QStringLiteral("Edit7"));
    EditCtime = readOnlyEdit(g, QStringLiteral("EditCtime"));
    Comment = new QLineEdit(g);
    Comment->setObjectName(QStringLiteral("Memo1"));
    // textEdited fires for the user's typing only, so filling the field from the request does not
    // set the flag.
    connect(Comment, &QLineEdit::textEdited, this, [this] { m_commentEdited = true; });
    ComboBox1 = new QComboBox(g);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox2 = new QComboBox(g);
    ComboBox2->setObjectName(QStringLiteral("ComboBox2"));
    ComboBox2->setMinimumContentsLength(24);

    const QIcon textIcon = commandIcon(CommandPicture::Text);
    SpeedButton6 = smallButton(g, QStringLiteral("SpeedButton6"), textIcon);
    // The description and the importance note are only read (writeBack false), while the comment
    // and processing texts can be written back.
    connect(SpeedButton6, &QToolButton::clicked, this, [this] { textCommand(QStringLiteral("TROUBLE_MAX"), false); });
    SpeedButton3 = smallButton(g, QStringLiteral("SpeedButton3"), textIcon);
    connect(SpeedButton3, &QToolButton::clicked, this, &TZInfo::commentTextClick);

    const QIcon adminIcon = commandIcon(CommandPicture::Process);
    SpeedButtonADMIN = smallButton(g, QStringLiteral("SpeedButtonADMIN"), adminIcon);
    SpeedButtonADMIN1116 = smallButton(g, QStringLiteral("SpeedButtonADMIN1116"), emptyLook(adminIcon));
    // Both looks open the processing text, so an empty one can still be written. SpeedButton22bl
    // has no connection, so an empty importance note opens nothing.
    for (QToolButton *b : {SpeedButtonADMIN, SpeedButtonADMIN1116})
        connect(b, &QToolButton::clicked, this, &TZInfo::adminTextClick);
    const QIcon impIcon = commandIcon(CommandPicture::ImportanceNote);
    SpeedButton22 = smallButton(g, QStringLiteral("SpeedButton22"), impIcon);
    SpeedButton22bl = smallButton(g, QStringLiteral("SpeedButton22bl"), emptyLook(impIcon));
    connect(SpeedButton22, &QToolButton::clicked, this, [this] { textCommand(QStringLiteral("IMP_MORE"), false); });

    BitBtn1 = new QPushButton(g);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setIcon(commandIcon(CommandPicture::Save));
    BitBtn1->setMinimumWidth(120);
    connect(BitBtn1, &QPushButton::clicked, this, &TZInfo::SaveRequest);

    AttachmentBar = new QWidget(g);
    AttachmentBar->setObjectName(QStringLiteral("AttachmentBar"));
    auto *attach = new QHBoxLayout(AttachmentBar);
    attach->setContentsMargins(0, 0, 0, 0);
    // The attachment pane checks the request with VerifyCurrentRequest() before it acts.
    m_attachments = new AttachmentPane(this, AttachmentBar, [this] { return VerifyCurrentRequest(); });

    auto *grid = new QGridLayout(g);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(8);
    grid->setColumnStretch(1, 3);
    grid->setColumnStretch(5, 2);
    int row = 0;
    auto *top = new QHBoxLayout;
    top->addWidget(LabelNumber);
    top->addStretch(1);
    top->addWidget(Label7);
    top->addWidget(image2);
    top->addWidget(image3);
    top->addWidget(Image4);
    top->addWidget(SpeedButton22);
    top->addWidget(SpeedButton22bl);
    top->addSpacing(8);
    top->addWidget(LabelImportance);
    grid->addLayout(top, row++, 0, 1, 6);
    buildLive();
    grid->addWidget(LiveBar, row++, 0, 1, 6);

    // The label goes at column c and its field from c + 1 over span columns. For example, Edit2 at
    // column 0 with span 5 fills columns 1–5.
    auto label = [&](const char *name, QWidget *field, int r, int c, int span = 1) {
        grid->addWidget(fieldLabel(g, QString::fromLatin1(name)), r, c);
        grid->addWidget(field, r, c + 1, 1, span);
    };
    label("Label1", Edit1, row, 0);
    label("Label14", EditGroup, row++, 4);
    label("Label2", Edit2, row++, 0, 5);
    label("Label3", Edit3, row++, 0, 5);
    label("Label4", Edit4, row, 0);
    label("Label6", Edit6, row++, 4);
    label("Label5", Edit5, row, 0, 4);
    grid->addWidget(SpeedButton6, row++, 5, Qt::AlignLeft);
    label("Label11", Edit7, row++, 0, 5);
    label("Label8", ComboBox1, row, 0);
    label("Label13", EditCtime, row++, 4);
    label("Label12", ComboBox2, row++, 0);
    label("Label9", Comment, row, 0, 4);
    auto *commentButtons = new QHBoxLayout;
    commentButtons->addWidget(SpeedButton3);
    commentButtons->addWidget(SpeedButtonADMIN);
    commentButtons->addWidget(SpeedButtonADMIN1116);
    commentButtons->addStretch(1);
    grid->addLayout(commentButtons, row++, 5);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(AttachmentBar);
    buttons->addStretch(1);
    buttons->addWidget(BitBtn1);
    // The stretched row stays empty and sits above the buttons. In a pane taller than its content,
    // it pushes the save button to the bottom.
    grid->setRowStretch(row, 1);
    grid->addLayout(buttons, ++row, 0, 1, 6);
}

void TZInfo::buildSplit()
{
    // List above, detail pane below, the line between them where the user leaves it. The detail pane scrolls
    // in a window lower than it (a small or scaled screen); the list keeps room for its commands.
    DetailScroll = new QScrollArea(this);
    // GroupBox1 and GroupBox2 must already exist; GroupBox2 becomes the scroll area's widget and
    // is resized with it.
    DetailScroll->setObjectName(QStringLiteral("DetailScroll"));
    DetailScroll->setFrameShape(QFrame::NoFrame);
    DetailScroll->setWidgetResizable(true);
    DetailScroll->setWidget(GroupBox2);
    DetailScroll->setFocusPolicy(Qt::NoFocus);
    SplitterList = new QSplitter(Qt::Vertical, this);
    SplitterList->setObjectName(QStringLiteral("SplitterList"));
    SplitterList->addWidget(GroupBox1);
    SplitterList->addWidget(DetailScroll);
    // Neither side can be collapsed. The stretch factors 1 and 0 give the list any height won or
    // lost when the window is resized.
    SplitterList->setChildrenCollapsible(false);
    SplitterList->setStretchFactor(0, 1);
    SplitterList->setStretchFactor(1, 0);
    GroupBox1->setMinimumHeight(272); // the column of filter boxes whole
    DetailScroll->setMinimumHeight(120);
    GroupBox1->installEventFilter(this);
    // Only a move by the user records the list height. arrange() uses it instead of the computed
    // height.
    connect(SplitterList, &QSplitter::splitterMoved, this, [this] { m_listHeight = GroupBox1->height(); });
}

void TZInfo::arrange()
{
    // The window sizes of the layout rules are outer sizes; the frame of a normal window adds this much.
    const int W = width() + WindowPlacement::kFrameWidth;
    const int H = height() + WindowPlacement::kFrameHeight;
    // resizeEvent can arrive before buildSplit() has run; there is nothing to place yet.
    if (!SplitterList)
        return;
    const int area = H - 44;
    SplitterList->setGeometry(8, 4, W - 27, area);
    // Unless the user moved the line: the detail pane as high as it needs (at most as designed), so that the
    // list and its commands with their captions get the rest. The list never below its least.
    const int handle = SplitterList->handleWidth();
    // Example at the designed outer height of 746: area is 702. With a pane hint of 380 and a
    // 5-pixel handle, the list gets 702 − 380 − 5 = 317, which lies inside 272..577, and the pane
    // gets 380.
    const int detail = std::min(kDesignedDetailHeight, GroupBox2->sizeHint().height());
    int list = m_listHeight > 0 ? m_listHeight : area - detail - handle;
    // std::clamp needs its lower bound at or below its upper bound; the std::max keeps that true
    // in a low window, where the list gets its least of 272.
    list = std::clamp(list, GroupBox1->minimumHeight(), std::max(GroupBox1->minimumHeight(), area - handle - DetailScroll->minimumHeight()));
    // std::max(0, …) keeps the pane's share from going negative.
    SplitterList->setSizes({list, std::max(0, area - handle - list)});
    arrangeList();
}

void TZInfo::arrangeList()
{
    // Every control is placed in pixels from the group box's size. The toolbar column is on the
    // left, the list and its rows of commands in the middle, and the filter column takes the right
    // 166 pixels.
    const int GW = GroupBox1->width();
    const int GH = GroupBox1->height();

    // The toolbar column is as wide as fitToolBar() returns, with 10 pixels before the list. For
    // example, with GW 1000 and 86 pixels, the list starts at 96 and is 714 wide.
    const int listLeft = fitToolBar(GH - 24) + 10;
    ToolBar1->setGeometry(6, 18, listLeft - 10, GH - 24);
    // The search row above the list: the field, the long-text check box and the export menu.
    const int listWidth = GW - 190 - listLeft;
    const int longWidth = std::min(230, std::max(120, CheckBoxFindLong->sizeHint().width()));
    const int labelWidth = std::min(80, LabelFind->sizeHint().width());
    LabelFind->setGeometry(listLeft, 20, labelWidth, 24);
    // The export button ends at the list's right edge, and the long-text box ends 6 pixels left of
    // it. The search field ends 4 pixels before that box.
    SpeedButtonExport->setGeometry(listLeft + listWidth - 27, 18, 27, 26);
    CheckBoxFindLong->setGeometry(listLeft + listWidth - 33 - longWidth, 20, longWidth, 24);
    EditFind->setGeometry(listLeft + labelWidth + 4, 20, listWidth - labelWidth - longWidth - 41, 24);
    // The list runs from y 48 down to 2 pixels above the button row at GH − 37.
    CheckListBox1->setGeometry(listLeft, 48, listWidth, GH - 87);
    const int buttonTop = GH - 37;
    BitBtn2->setGeometry(listLeft, buttonTop, 110, 28);
    // Refresh and the four small buttons are placed from the right edge, 29 pixels apart. With GW
    // 1000, refresh sits at x 697 and SpeedButton1 at 668.
    BitBtn3->setGeometry(GW - 303, buttonTop, 113, 28);
    BitBtn4->setGeometry(listLeft + 116, buttonTop, 110, 28);
    SpeedButton1->setGeometry(GW - 332, buttonTop, 27, 28);
    SpeedButton9->setGeometry(GW - 361, buttonTop, 27, 28);
    SpeedButton7->setGeometry(GW - 390, buttonTop, 27, 28);
    SpeedButton8->setGeometry(GW - 419, buttonTop, 27, 28);

    const int boxLeft = GW - 166;
    int y = 20;
    // The boxes are 22 pixels apart, and a separator before boxes 5 and 8 adds 9 pixels each. The
    // last box ends at y 257, inside the 272 pixels GroupBox1 keeps at least.
    for (int i = 0; i < 10; ++i) {
        if (i == 5 || i == 8) {
            // Box 5 gets separator 0 and box 8 gets separator 1.
            separator[i == 5 ? 0 : 1]->setGeometry(boxLeft, y + 2, 150, 4);
            y += 9;
        }
        filterBox[i]->setGeometry(boxLeft, y, 162, 21);
        filterIcon[i]->setGeometry(boxLeft - 20, y + 2, 16, 16);
        y += 22;
    }
}

QList<QToolButton *> TZInfo::toolButtons() const
{
    // This order is the order the buttons were added to the toolbar, which fitToolBar() measures.
    return {ToolButton1, ToolButton3, ToolButton2, ToolButton10, ToolButton4, ToolButton11, ToolButton8};
}

int TZInfo::fitToolBar(int available)
{
    // Captions under the icons when the column holds them all (with smaller icons if need be), else beside
    // small icons in a wider column; otherwise pictures alone, with the caption as the tooltip. Every command
    // stays on screen at the smallest size. Returns the width the column needs.
    const QList<QToolButton *> buttons = toolButtons();
    int widest = 0;
    auto needed = [&buttons, &widest, this](Qt::ToolButtonStyle style, int icon) {
        // The buttons one under the other, as the toolbar's layout (no spacing, no margins) stacks them.
        int h = 0;
        // widest is reset on each try, so the beside-icon check uses the widths of its own look.
        widest = 0;
        ToolBar1->setIconSize(QSize(icon, icon));
        ToolBar1->setToolButtonStyle(style);
        for (QToolButton *b : buttons) {
            b->setToolButtonStyle(style);
            b->setIconSize(QSize(icon, icon));
            h += b->sizeHint().height();
            widest = std::max(widest, b->sizeHint().width());
        }
        // The toolbar's layout is invalidated so that it lays the buttons out again at their new
        // sizes.
        ToolBar1->layout()->invalidate();
        const int all = h + ToolBar1->contentsMargins().top() + ToolBar1->contentsMargins().bottom();
        return all;
    };
    constexpr int kNarrow = 86;
    constexpr int kWidest = 150;
    int width = kNarrow;
    // For example, with 500 pixels available and seven buttons 60 pixels high, 420 fits, and the
    // captions stay under 22-pixel icons in the 86-pixel column.
    bool captions = needed(Qt::ToolButtonTextUnderIcon, 22) <= available;
    if (!captions)
        captions = needed(Qt::ToolButtonTextUnderIcon, 16) <= available;
    if (!captions) {
        // Only the beside-icon look widens the column, to the widest button but never below 86.
        // The icon-only look keeps 86.
        captions = needed(Qt::ToolButtonTextBesideIcon, 16) <= available && widest <= kWidest;
        if (captions)
            width = std::max(kNarrow, widest);
    }
    if (!captions)
        needed(Qt::ToolButtonIconOnly, 22);
    // Tooltips carry the caption only while the captions are hidden; otherwise they are cleared.
    for (QToolButton *b : buttons)
        b->setToolTip(captions ? QString() : b->text());
    return width;
}

} // namespace bw
