#include "requests/gui/ZInfo.h"

#include "base/AppState.h"
#include "base/Shell.h"
#include "base/gui/Icons.h"
#include "base/gui/MessageDlg.h"
#include "data/DataModule.h"
#include "base/Catalogue.h"
#include "i18n/LanguageFile.h"
#include "requests/RequestListExport.h"
#include "requests/RequestPeriod.h"
#include "requests/RequestSearch.h"
#include "requests/RequestWorkspace.h"
#include "requests/gui/AttachmentPane.h"
#include "requests/gui/MemoShow.h"
#include "requests/gui/Mess.h"
#include "requests/gui/PeriodDialog.h"
#include "requests/gui/RequestListModel.h"
#include "requests/gui/SelectImp.h"
#include "requests/gui/Statistics.h"
#include "requests/gui/WindowTexts.h"
#include "settings/Settings.h"
#include "settings/SettingsWriter.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QProgressDialog>
#include <QShortcut>
#include <QGuiApplication>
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
#include <QPushButton>
#include <QMoveEvent>
#include <QResizeEvent>
#include <QScreen>
#include <QStyle>
#include <QToolBar>
#include <QScrollBar>
#include <QTimer>
#include <QWindow>
#include <QToolButton>

#include <algorithm>

namespace bw {

namespace {

// The window sizes of the layout rules are outer sizes; the frame of a normal window adds this much.
constexpr int kFrameWidth = 16;
constexpr int kFrameHeight = 34;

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

QToolButton *smallButton(QWidget *parent, const QString &name, const QIcon &icon)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(name);
    b->setIcon(icon);
    b->setIconSize(QSize(16, 16));
    b->setAutoRaise(true);
    return b;
}

QLineEdit *readOnlyEdit(QWidget *parent, const QString &name)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setReadOnly(true);
    return e;
}

QLabel *fieldLabel(QWidget *parent, const QString &name)
{
    auto *l = new QLabel(parent);
    l->setObjectName(name);
    return l;
}

// A dimmed copy of an icon: the empty look of a two-look button.
QIcon emptyLook(const QIcon &icon)
{
    QIcon dim;
    dim.addPixmap(icon.pixmap(QSize(16, 16), QIcon::Disabled));
    return dim;
}

} // namespace

WorkspaceHooks &workspaceHooks()
{
    static WorkspaceHooks hooks;
    return hooks;
}

TZInfo::TZInfo(QWidget *parent) : QDialog(parent)
{
    // Not modal: the tray icon, its menu, the notices and the timers keep working while the workspace is
    // open; the main window's own commands wait until it closes (shell().workspaceOpened).
    setModal(false);
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    setWindowFlag(Qt::WindowMinimizeButtonHint, true);
    setWindowIcon(appIcon());
    setMinimumSize(kMinOuterWidth - kFrameWidth, kMinOuterHeight - kFrameHeight);
    resize(Settings::kDesignedWidth, kMinOuterHeight - kFrameHeight);

    buildListArea();
    buildDetailPane();
    if (!workspaceHooks().openMessage)
        workspaceHooks().openMessage = [] { OpenClientMessage(); };
    if (!workspaceHooks().openStatistics)
        workspaceHooks().openStatistics = [] { OpenStatistics(); };
    // The statistics window exists, its texts registered, before the language is first applied.
    Statistics();
    setUpWindowTexts(this, QStringLiteral("ZInfo"));
    LanguageRegistry::instance().addTarget(this, CatalogueTarget::RequestStatusList, [this](const QStringList &texts) {
        ComboBox1->clear();
        ComboBox1->addItems(texts);
        ComboBox1->setCurrentIndex(-1);
    });
    ComboBox1->addItems(catalogueTarget(CatalogueTarget::RequestStatusList).texts());
    ComboBox1->setCurrentIndex(-1);
    ClearRequestDetail();
    arrange();
}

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
    QStyle *st = style();
    auto tool = [this, st](const QString &name, QStyle::StandardPixmap pixmap, std::function<void()> WorkspaceHooks::*hook,
                           bool notForObservers) {
        auto *b = new QToolButton(ToolBar1);
        b->setObjectName(name);
        b->setIcon(st->standardIcon(pixmap));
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
    ToolButton1 = tool(QStringLiteral("ToolButton1"), QStyle::SP_FileDialogDetailedView, &WorkspaceHooks::openReports, false);
    ToolButton3 = tool(QStringLiteral("ToolButton3"), QStyle::SP_FileIcon, &WorkspaceHooks::printCard, false);
    ToolButton2 = tool(QStringLiteral("ToolButton2"), QStyle::SP_DialogApplyButton, &WorkspaceHooks::openTasks, true);
    ToolButton10 = tool(QStringLiteral("ToolButton10"), QStyle::SP_FileDialogInfoView, &WorkspaceHooks::openCalendar, false);
    ToolButton4 = tool(QStringLiteral("ToolButton4"), QStyle::SP_MessageBoxInformation, &WorkspaceHooks::openMessage, true);
    ToolButton11 = tool(QStringLiteral("ToolButton11"), QStyle::SP_FileDialogListView, &WorkspaceHooks::openStatistics, true);
    ToolButton8 = tool(QStringLiteral("ToolButton8"), QStyle::SP_DialogSaveButton, nullptr, false);
    connect(ToolButton8, &QToolButton::clicked, this, &TZInfo::saveViewClick);

    m_model = new RequestListModel(this);
    m_checkTimer = new QTimer(this);
    m_checkTimer->setInterval(0);
    connect(m_checkTimer, &QTimer::timeout, this, &TZInfo::checkListStep);
    m_refreshRetry = new QTimer(this);
    m_refreshRetry->setInterval(DataModule::kRetryIntervalMs);
    connect(m_refreshRetry, &QTimer::timeout, this, &TZInfo::retryRefreshAfterSave);
    CheckListBox1 = new QListView(GroupBox1);
    CheckListBox1->setObjectName(QStringLiteral("CheckListBox1"));
    CheckListBox1->setModel(m_model);
    CheckListBox1->setItemDelegate(new RequestListDelegate(CheckListBox1));
    CheckListBox1->setUniformItemSizes(true);
    CheckListBox1->setSelectionMode(QAbstractItemView::SingleSelection);
    CheckListBox1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    CheckListBox1->setLayoutMode(QListView::SinglePass);
    // A click makes the line current before it selects it, so the pane follows the selection.
    connect(CheckListBox1->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection &selected) {
                if (!m_busy && !selected.isEmpty())
                    ShowSelectedRequest();
            });

    LabelFind = new QLabel(GroupBox1);
    LabelFind->setObjectName(QStringLiteral("LabelFind"));
    EditFind = new QLineEdit(GroupBox1);
    EditFind->setObjectName(QStringLiteral("EditFind"));
    EditFind->setClearButtonEnabled(true);
    EditFind->installEventFilter(this);
    connect(EditFind, &QLineEdit::textChanged, this, &TZInfo::searchChanged);
    CheckBoxFindLong = new QCheckBox(GroupBox1);
    CheckBoxFindLong->setObjectName(QStringLiteral("CheckBoxFindLong"));
    connect(CheckBoxFindLong, &QCheckBox::toggled, this, &TZInfo::searchChanged);
    m_longSearchTimer = new QTimer(this);
    m_longSearchTimer->setSingleShot(true);
    m_longSearchTimer->setInterval(300);
    connect(m_longSearchTimer, &QTimer::timeout, this, &TZInfo::runLongTextSearch);
    auto *find = new QShortcut(QKeySequence::Find, this);
    connect(find, &QShortcut::activated, this, [this] {
        EditFind->setFocus(Qt::ShortcutFocusReason);
        EditFind->selectAll();
    });

    SpeedButtonExport = smallButton(GroupBox1, QStringLiteral("SpeedButtonExport"), st->standardIcon(QStyle::SP_DriveFDIcon));
    SpeedButtonExport->setPopupMode(QToolButton::InstantPopup);
    auto *exportMenu = new QMenu(SpeedButtonExport);
    auto exportAction = [this, exportMenu](const char *name, int format) {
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
        auto *a = new QAction(this);
        a->setObjectName(QString::fromLatin1(name));
    }

    BitBtn2 = new QPushButton(GroupBox1);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn2->setIcon(st->standardIcon(QStyle::SP_TrashIcon));
    connect(BitBtn2, &QPushButton::clicked, this, &TZInfo::DeleteCheckedRequests);
    BitBtn3 = new QPushButton(GroupBox1);
    BitBtn3->setObjectName(QStringLiteral("BitBtn3"));
    BitBtn3->setIcon(st->standardIcon(QStyle::SP_BrowserReload));
    connect(BitBtn3, &QPushButton::clicked, this, [this] { RefreshRequestList({}, true); });
    BitBtn4 = new QPushButton(GroupBox1);
    BitBtn4->setObjectName(QStringLiteral("BitBtn4"));
    BitBtn4->hide();
    connect(BitBtn4, &QPushButton::clicked, this, [] {
        if (const auto &f = workspaceHooks().openReports)
            f();
    });

    SpeedButton1 = smallButton(GroupBox1, QStringLiteral("SpeedButton1"), imageList1(ImageIndex::PeriodWeek));
    SpeedButton1->setCheckable(true);
    connect(SpeedButton1, &QToolButton::clicked, this, &TZInfo::periodClick);
    SpeedButton9 = smallButton(GroupBox1, QStringLiteral("SpeedButton9"), imageList1(ImageIndex::ClientFilter));
    SpeedButton9->setCheckable(true);
    connect(SpeedButton9, &QToolButton::clicked, this, &TZInfo::clientFilterClick);
    SpeedButton7 = smallButton(GroupBox1, QStringLiteral("SpeedButton7"), st->standardIcon(QStyle::SP_DialogYesButton));
    connect(SpeedButton7, &QToolButton::clicked, this, &TZInfo::checkAllClick);
    SpeedButton8 = smallButton(GroupBox1, QStringLiteral("SpeedButton8"), imageList1(ImageIndex::Notes));
    connect(SpeedButton8, &QToolButton::clicked, this, &TZInfo::notesClick);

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
        small.setPointSizeF(small.pointSizeF() * 0.8);
        filterBox[i]->setFont(small);
        filterIcon[i] = new QLabel(GroupBox1);
        filterIcon[i]->setPixmap(imageList1Pixmap(icons[i]));
        connect(filterBox[i], &QCheckBox::toggled, this, [this] {
            if (m_syncing)
                return;
            RequestFilterBoxes b;
            for (int k = 0; k < 5; ++k)
                b.status[size_t(k)] = filterBox[k]->isChecked();
            for (int k = 0; k < 3; ++k)
                b.importance[size_t(k)] = filterBox[5 + k]->isChecked();
            b.week = filterBox[8]->isChecked();
            b.month = filterBox[9]->isChecked();
            b.toSettings();
        });
    }
    for (QFrame *&line : separator) {
        line = new QFrame(GroupBox1);
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Sunken);
    }
}

void TZInfo::buildDetailPane()
{
    GroupBox2 = new QGroupBox(this);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    QWidget *g = GroupBox2;
    QStyle *st = style();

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
    connect(Comment, &QLineEdit::textEdited, this, [this] { m_commentEdited = true; });
    ComboBox1 = new QComboBox(g);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox2 = new QComboBox(g);
    ComboBox2->setObjectName(QStringLiteral("ComboBox2"));
    ComboBox2->setMinimumContentsLength(24);

    const QIcon textIcon = st->standardIcon(QStyle::SP_FileDialogContentsView);
    SpeedButton6 = smallButton(g, QStringLiteral("SpeedButton6"), textIcon);
    connect(SpeedButton6, &QToolButton::clicked, this, [this] { textCommand(QStringLiteral("TROUBLE_MAX"), false); });
    SpeedButton3 = smallButton(g, QStringLiteral("SpeedButton3"), textIcon);
    connect(SpeedButton3, &QToolButton::clicked, this, &TZInfo::commentTextClick);

    const QIcon adminIcon = st->standardIcon(QStyle::SP_FileDialogDetailedView);
    SpeedButtonADMIN = smallButton(g, QStringLiteral("SpeedButtonADMIN"), adminIcon);
    SpeedButtonADMIN1116 = smallButton(g, QStringLiteral("SpeedButtonADMIN1116"), emptyLook(adminIcon));
    for (QToolButton *b : {SpeedButtonADMIN, SpeedButtonADMIN1116})
        connect(b, &QToolButton::clicked, this, &TZInfo::adminTextClick);
    const QIcon impIcon = st->standardIcon(QStyle::SP_MessageBoxQuestion);
    SpeedButton22 = smallButton(g, QStringLiteral("SpeedButton22"), impIcon);
    SpeedButton22bl = smallButton(g, QStringLiteral("SpeedButton22bl"), emptyLook(impIcon));
    connect(SpeedButton22, &QToolButton::clicked, this, [this] { textCommand(QStringLiteral("IMP_MORE"), false); });

    BitBtn1 = new QPushButton(g);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setIcon(st->standardIcon(QStyle::SP_DialogSaveButton));
    BitBtn1->setMinimumWidth(120);
    connect(BitBtn1, &QPushButton::clicked, this, &TZInfo::SaveRequest);

    AttachmentBar = new QWidget(g);
    AttachmentBar->setObjectName(QStringLiteral("AttachmentBar"));
    auto *attach = new QHBoxLayout(AttachmentBar);
    attach->setContentsMargins(0, 0, 0, 0);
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
    grid->setRowStretch(row, 1);
    grid->addLayout(buttons, ++row, 0, 1, 6);
}

void TZInfo::arrange()
{
    const int W = width() + kFrameWidth;
    const int H = height() + kFrameHeight;
    GroupBox1->setGeometry(8, 4, W - 27, H - 464);
    GroupBox2->setGeometry(8, H - 450, W - 27, 410);
    const int GW = GroupBox1->width();
    const int GH = GroupBox1->height();

    const int listLeft = 96;
    ToolBar1->setGeometry(6, 18, listLeft - 10, GH - 24);
    fitToolBar(GH - 24);
    // The search row above the list: the field, the long-text check box and the export menu.
    const int listWidth = GW - 286;
    const int longWidth = std::min(230, std::max(120, CheckBoxFindLong->sizeHint().width()));
    const int labelWidth = std::min(80, LabelFind->sizeHint().width());
    LabelFind->setGeometry(listLeft, 20, labelWidth, 24);
    SpeedButtonExport->setGeometry(listLeft + listWidth - 27, 18, 27, 26);
    CheckBoxFindLong->setGeometry(listLeft + listWidth - 33 - longWidth, 20, longWidth, 24);
    EditFind->setGeometry(listLeft + labelWidth + 4, 20, listWidth - labelWidth - longWidth - 41, 24);
    CheckListBox1->setGeometry(listLeft, 48, listWidth, GH - 87);
    const int buttonTop = GH - 37;
    BitBtn2->setGeometry(listLeft, buttonTop, 110, 28);
    BitBtn3->setGeometry(GW - 303, buttonTop, 113, 28);
    BitBtn4->setGeometry(listLeft + 116, buttonTop, 110, 28);
    SpeedButton1->setGeometry(GW - 332, buttonTop, 27, 28);
    SpeedButton9->setGeometry(GW - 361, buttonTop, 27, 28);
    SpeedButton7->setGeometry(GW - 390, buttonTop, 27, 28);
    SpeedButton8->setGeometry(GW - 419, buttonTop, 27, 28);

    const int boxLeft = GW - 166;
    int y = 20;
    for (int i = 0; i < 10; ++i) {
        if (i == 5 || i == 8) {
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
    return {ToolButton1, ToolButton3, ToolButton2, ToolButton10, ToolButton4, ToolButton11, ToolButton8};
}

void TZInfo::fitToolBar(int available)
{
    // Captions under the icons when the column holds them all (with smaller icons if need be); otherwise
    // pictures alone, with the caption as the tooltip. Every command stays on screen at the smallest size.
    const QList<QToolButton *> buttons = toolButtons();
    auto needed = [&buttons, this](Qt::ToolButtonStyle style, int icon) {
        // The buttons one under the other, as the toolbar's layout (no spacing, no margins) stacks them.
        int h = 0;
        ToolBar1->setIconSize(QSize(icon, icon));
        ToolBar1->setToolButtonStyle(style);
        for (QToolButton *b : buttons) {
            b->setToolButtonStyle(style);
            b->setIconSize(QSize(icon, icon));
            h += b->sizeHint().height();
        }
        ToolBar1->layout()->invalidate();
        const int all = h + ToolBar1->contentsMargins().top() + ToolBar1->contentsMargins().bottom();
        return all;
    };
    bool captions = needed(Qt::ToolButtonTextUnderIcon, 22) <= available;
    if (!captions)
        captions = needed(Qt::ToolButtonTextUnderIcon, 16) <= available;
    if (!captions)
        needed(Qt::ToolButtonIconOnly, 22);
    for (QToolButton *b : buttons)
        b->setToolTip(captions ? QString() : b->text());
}

void TZInfo::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    arrange();
    noteNormalPlacement();
}

void TZInfo::moveEvent(QMoveEvent *event)
{
    QDialog::moveEvent(event);
    noteNormalPlacement();
}

void TZInfo::noteNormalPlacement()
{
    if (!isVisible() || (windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)))
        return;
    if (m_pendingPlacement.isValid() && frameKnown()) {
        const QRect outer = m_pendingPlacement;
        m_pendingPlacement = QRect();
        setGeometry(outer.marginsRemoved(frameMarginsNow()));
        return; // the move and resize events note it
    }
    const QRect now = geometry().marginsAdded(frameMarginsNow());
    if (now == m_recentNormal.front())
        return;
    std::rotate(m_recentNormal.rbegin(), m_recentNormal.rbegin() + 1, m_recentNormal.rend());
    m_recentNormal.front() = now;
    m_normalPlacement = now;
}

void TZInfo::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange)
        return;
    if (windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)) {
        // The window system may move and resize the window before it reports the new state: the normal
        // placement is the newest one seen that has neither the new size nor the new position.
        const QRect now = geometry().marginsAdded(frameMarginsNow());
        for (const QRect &r : m_recentNormal) {
            if (r.isValid() && r.size() != now.size() && r.topLeft() != now.topLeft()) {
                m_normalPlacement = r;
                break;
            }
        }
    } else {
        noteNormalPlacement();
    }
}

bool TZInfo::frameKnown() const
{
    // Asked of the window system each time: the widget's own copy is refreshed only by later moves.
    return windowHandle() && !windowHandle()->frameMargins().isNull();
}

QMargins TZInfo::frameMarginsNow() const
{
    if (frameKnown())
        return windowHandle()->frameMargins();
    // Not framed yet: the frame a normal window has.
    return {kFrameWidth / 2, kFrameHeight - kFrameWidth / 2, kFrameWidth / 2, kFrameWidth / 2};
}

QRect fitPlacement(const QRect &outer, const QRect &available, const QSize &minimum)
{
    if (!available.isValid())
        return outer;
    QRect r = outer;
    // Not larger than the screen's free area (but not below the window's smallest size).
    r.setWidth(std::max(minimum.width(), std::min(r.width(), available.width())));
    r.setHeight(std::max(minimum.height(), std::min(r.height(), available.height())));
    // Wholly on it where it fits, the title bar always.
    const int x = std::clamp(r.left(), available.left(), std::max(available.left(), available.right() - r.width() + 1));
    const int y = std::clamp(r.top(), available.top(), std::max(available.top(), available.bottom() - r.height() + 1));
    r.moveTo(x, y);
    return r;
}

void TZInfo::applySavedPlacement()
{
    const Settings &s = settings();
    m_placed = true;
    if (s.Width <= 0 || s.Height <= 0)
        return;
    QRect outer(s.Left, s.Top, s.Width, s.Height);
    const QScreen *screen = QGuiApplication::screenAt(outer.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen)
        outer = fitPlacement(outer, screen->availableGeometry(), QSize(kMinOuterWidth, kMinOuterHeight));
    // The stored rectangle is the frame's; the client area inside it is placed. Until the window manager
    // has framed the window its frame is a guess, corrected once known (noteNormalPlacement).
    winId();
    setGeometry(outer.marginsRemoved(frameMarginsNow()));
    // Until the window is framed its frame is a guess; the size is corrected once the frame is known.
    m_pendingPlacement = frameKnown() ? QRect() : outer;
    m_normalPlacement = outer;
    m_recentNormal.fill(QRect());
    m_recentNormal.front() = outer;
    if (s.State != 0)
        setWindowState(windowState() | Qt::WindowMaximized);
}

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

void TZInfo::applyRights()
{
    const int priv = appState().CurrentUserPriv;
    if (priv == 2)
        BitBtn1->setEnabled(false);
    BitBtn2->setEnabled(priv == 0);
    ComboBox1->setEnabled(priv != 2);
    ComboBox2->setEnabled(priv == 0);
    Comment->setReadOnly(priv == 2);
    for (QToolButton *b : {image2, image3, Image4}) {
        b->setAutoRaise(true);
        b->setCursor(priv == 1 ? Qt::ArrowCursor : Qt::PointingHandCursor);
    }
    const WorkspaceHooks &h = workspaceHooks();
    ToolButton1->setEnabled(bool(h.openReports));
    ToolButton3->setEnabled(bool(h.printCard));
    ToolButton2->setEnabled(bool(h.openTasks));
    ToolButton10->setEnabled(bool(h.openCalendar));
    ToolButton4->setEnabled(bool(h.openMessage));
    ToolButton11->setEnabled(bool(h.openStatistics) && priv != 2);
}

void TZInfo::fillExecutorList()
{
    ComboBox2->clear();
    ComboBox2->addItems(requestWorkspace().staff().names);
    ComboBox2->setCurrentIndex(-1);
}

void TZInfo::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    if (!m_placed)
        applySavedPlacement();
    arrange();
    // The window manager tells the frame some time after the window is mapped.
    for (int ms : {0, 100, 400, 1000})
        QTimer::singleShot(ms, this, &TZInfo::noteNormalPlacement);
    syncFilterBoxes();
    SpeedButton9->setChecked(requestWorkspace().clientFilter && !requestWorkspace().filterReset);
    SpeedButton1->setChecked(periodState().PeriodSet);
    applyRights();
    try {
        requestWorkspace().loadStaffList();
    } catch (const DbError &e) {
        ReportError(e.text());
        return;
    }
    fillExecutorList();
    QCoreApplication::processEvents();
    RebuildRequestList();
    BitBtn3->setFocus();
}

void TZInfo::done(int result)
{
    if (m_busy)
        return; // the list is being rebuilt; closing waits for it
    // The next opening rebuilds the list: what it holds is given back meanwhile.
    m_checkTimer->stop();
    m_refreshRetry->stop();
    m_pendingRefresh.clear();
    m_model->clear();
    requestWorkspace().forgetList();
    try {
        CountQueuedRequests();
    } catch (const DbError &e) {
        ReportError(e.text());
    }
    if (workspaceOpenMode() == 2 && shell().hideMainWindow)
        shell().hideMainWindow();
    setWorkspaceOpenMode(0);
    QDialog::done(result);
    if (shell().workspaceOpened)
        shell().workspaceOpened(false);
}

bool TZInfo::readList(const std::function<void()> &read, const std::function<void(const DbError &)> &failed)
{
    m_busy = true;
    ClearRequestDetail();
    m_haveSelection = false;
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
    // Whatever a save left to be read is in the list now (a rebuild reads everything; a refresh reads the
    // pending requests with its own).
    m_pendingRefresh.clear();
    m_refreshRetry->stop();
    return true;
}

void TZInfo::RebuildRequestList()
{
    if (m_busy)
        return;
    readList([this] {
        m_model->clear();
        ModelSink sink(m_model);
        requestWorkspace().rebuild(sink);
        m_model->append(sink.take());
    });
}

void TZInfo::RefreshRequestList(const std::vector<int> &touched, bool everything)
{
    refreshList(touched, everything, {});
}

bool TZInfo::refreshList(const std::vector<int> &touched, bool everything,
                         const std::function<void(const DbError &)> &failed)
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
    if (!everything) {
        // What other consoles changed meanwhile follows in small steps.
        requestWorkspace().beginCheck();
        m_checkTimer->start();
    }
    return true;
}

bool TZInfo::refreshAfterSave(const std::vector<int> &touched)
{
    m_refreshRetry->stop();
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
    });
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
        // Closed for servicing or lost: the list stays as it is until the next rebuild or refresh.
        m_checkTimer->stop();
        return;
    }
    try {
        if (!ws.checkStep())
            return;
        m_checkTimer->stop();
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
        ReportError(e.text());
    }
}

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
    m_commentEdited = false;
    ComboBox1->setCurrentIndex(-1);
    ComboBox2->setCurrentIndex(-1);
    BitBtn1->setEnabled(false);
    m_attachments->clear();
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

void TZInfo::setTwoLook(QToolButton *present, QToolButton *empty, bool isPresent)
{
    present->setVisible(isPresent);
    empty->setVisible(!isPresent);
}

void TZInfo::showImportance(int importance)
{
    if (importance < 1 || importance > 3)
        return;
    image2->setVisible(importance == 1);
    image3->setVisible(importance == 2);
    Image4->setVisible(importance == 3);
    LabelImportance->setText(msg(44 + importance));
}

void TZInfo::ShowSelectedRequest()
{
    if (m_busy)
        return;
    const int row = selectedRow();
    if (row < 0)
        return;
    const int id = m_model->entry(row).id;
    for (QLineEdit *e : {Edit1, EditGroup, Edit2, Edit3, Edit4, Edit5, Edit6, Edit7, EditCtime, Comment})
        e->clear();
    BitBtn1->setEnabled(true);
    applyRights();
    std::optional<RequestDetail> d;
    try {
        d = requestWorkspace().selectRequest(id);
    } catch (const DbError &e) {
        ReportError(e.text());
        return;
    }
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
    m_attachments->showRequest(d->id, dm().maindata.asString(QStringLiteral("CLIENT_AT")));

    LabelNumber->setText(QStringLiteral("N ") + QString::number(d->id));
    Edit1->setText(d->intime);
    Edit2->setText(d->trouble);
    Edit3->setText(d->troubleMore);
    Edit4->setText(d->troubleWhen);
    Edit5->setText(d->troubleMax);
    Edit6->setText(d->contact);
    Edit7->setText(d->systemInfo);
    for (QLineEdit *e : {Edit1, Edit2, Edit3, Edit4, Edit5, Edit6, Edit7})
        e->setCursorPosition(0);
    ComboBox1->setCurrentIndex(d->status >= 0 && d->status < ComboBox1->count() ? d->status : -1);
    Comment->setText(d->comment);
    Comment->setCursorPosition(0);
    m_commentEdited = false;
    ComboBox2->setCurrentIndex(-1);
    ComboBox2->setCurrentIndex(d->executorIndex);
    showImportance(d->importance);
    EditCtime->setText(d->ctime);
    EditGroup->setText(d->group);
}

bool TZInfo::VerifyCurrentRequest()
{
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
    if (m_busy || !m_haveSelection)
        return;
    SaveInput in;
    in.executorIndex = ComboBox2->currentIndex();
    in.newStatus = ComboBox1->currentIndex();
    in.statusText = ComboBox1->currentText();
    in.commentEdited = m_commentEdited;
    in.comment = Comment->text();
    const int row = selectedRow();
    const int id = row >= 0 ? m_model->entry(row).id : requestWorkspace().currentRequestId();
    SaveResult r;
    try {
        r = requestWorkspace().save(in);
    } catch (const DbError &e) {
        ReportError(e.text());
        return;
    }
    switch (r.outcome) {
    case SaveOutcome::NoExecutor:
        ShowInfo(msg(76));
        return;
    case SaveOutcome::ExecutorGone:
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
    ShowInfo(msg(42));
    if (!refreshAfterSave({id}))
        return;
    const int again = m_model->rowOfId(id);
    if (again >= 0)
        selectRow(again); // shows it through the selection
}

void TZInfo::ChangeImportance()
{
    if (appState().CurrentUserPriv == 1 || !m_haveSelection)
        return;
    if (!ShowQuestion(msg(48), msg(49), msg(50), msg(52)))
        return;
    const int choice = ChooseImportance();
    if (choice == 0)
        return;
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
    showImportance(choice);
    ShowInfo(msg(53));
}

void TZInfo::DeleteCheckedRequests()
{
    if (m_busy || appState().CurrentUserPriv != 0)
        return;
    if (requestWorkspace().deleteRequests(m_model->checkedIds()))
        RebuildRequestList();
}

void TZInfo::textCommand(const QString &field, bool writeBack)
{
    if (m_busy || !VerifyCurrentRequest())
        return;
    QString text;
    try {
        text = dm().maindataTEST.asString(field);
    } catch (const DbError &e) {
        ReportError(e.text());
        return;
    }
    QString back = ShowText(text);
    if (!writeBack || appState().CurrentUserPriv == 2)
        return;
    const int id = requestWorkspace().currentRequestId();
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
    if (appState().CurrentUserPriv == 2 || !m_haveSelection || selectedRow() < 0)
        return;
    textCommand(QStringLiteral("M_INFO"), true);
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

WorkspaceGeometry TZInfo::currentGeometry() const
{
    WorkspaceGeometry g;
    g.notNormal = isMaximized() || isMinimized() || isFullScreen();
    // A maximised or minimised window stores its normal placement, which the next start restores
    // before maximising again.
    const QRect outer =
        g.notNormal ? m_normalPlacement : geometry().marginsAdded(frameMarginsNow());
    g.left = outer.x();
    g.top = outer.y();
    g.width = outer.width();
    g.height = outer.height();
    return g;
}

void TZInfo::saveViewClick()
{
    saveSettings(appState().ProgramDir, currentGeometry());
}

TZInfo *ZInfo()
{
    static TZInfo *window = new TZInfo;
    return window;
}

void OpenRequestWorkspace(int mode)
{
    TZInfo *w = ZInfo();
    shell().raiseWorkspace = [w] {
        if (w->isMinimized())
            w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
        w->raise();
        w->activateWindow();
    };
    if (w->isVisible()) {
        shell().raiseWorkspace();
        return;
    }
    requestWorkspace().filterReset = true;
    setWorkspaceOpenMode(mode);
    if (shell().workspaceOpened)
        shell().workspaceOpened(true);
    w->show();
    w->raise();
    w->activateWindow();
}

QString TZInfo::phrase(const char *name) const
{
    const auto *a = findChild<QAction *>(QString::fromLatin1(name));
    return a ? a->text() : QString();
}

bool TZInfo::eventFilter(QObject *watched, QEvent *event)
{
    // Esc in a search field that holds text clears it; an empty one leaves Esc to the window.
    if (watched == EditFind && (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress)) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier && !EditFind->text().isEmpty()) {
            if (event->type() == QEvent::KeyPress)
                EditFind->clear();
            event->accept();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TZInfo::searchChanged()
{
    const QString typed = EditFind->text();
    const bool longTexts = CheckBoxFindLong->isChecked() && !typed.trimmed().isEmpty();
    if (!longTexts) {
        m_longSearchTimer->stop();
        m_longTextIds.clear();
        m_longTextFor.clear();
    } else if (m_longTextFor != typed.trimmed()) {
        m_longSearchTimer->start();
    }
    // What was found in the long texts for an earlier text stays until the database answers for this one.
    applySearch(m_longTextIds);
}

void TZInfo::runLongTextSearch()
{
    m_longSearchTimer->stop();
    const QString typed = EditFind->text().trimmed();
    if (!CheckBoxFindLong->isChecked() || typed.isEmpty())
        return;
    try {
        m_longTextIds = findInLongTexts(dm().SQLConnection1, typed);
        m_longTextFor = typed;
    } catch (const DbError &e) {
        ReportError(e.text());
        return;
    }
    applySearch(m_longTextIds);
}

void TZInfo::applySearch(const QSet<int> &longTextIds)
{
    // The selected request stays selected while it is shown; the pane keeps it when it is not.
    const int row = selectedRow();
    const int id = row >= 0 ? m_model->entry(row).id : 0;
    const bool wasBusy = m_busy;
    m_busy = true;
    m_model->setSearch(EditFind->text(), longTextIds);
    if (id) {
        const int again = m_model->rowOfId(id);
        if (again >= 0) {
            const QModelIndex index = m_model->index(again);
            CheckListBox1->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
            CheckListBox1->scrollTo(index);
        }
    }
    m_busy = wasBusy;
}

bool TZInfo::exportShownList(int format, const QString &path)
{
    RequestListTexts texts;
    texts.title = phrase("TextExportTitle");
    for (const char *name : {"TextNumber", "TextReceived", "TextChanged", "TextGroup", "TextTopic", "TextRefinement",
                             "TextStatus", "TextExecutor", "TextImportance", "TextContact"})
        texts.captions << phrase(name);
    texts.statusTexts = catalogueTarget(CatalogueTarget::RequestStatusList).texts();
    for (int imp = 1; imp <= 3; ++imp)
        texts.importanceTexts << msg(44 + imp);
    QList<int> ids;
    ids.reserve(m_model->count());
    for (int row = 0; row < m_model->count(); ++row)
        ids << m_model->entry(row).id;

    QProgressDialog progress(phrase("TextExporting"), phrase("TextCancel"), 0, std::max(1, int(ids.size())), this);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    try {
        const auto data = requestListData(dm().SQLConnection1, ids, texts);
        return exportRequestList(data, texts, ExportFormat(format), path, [&progress](int done, int total) {
            progress.setMaximum(std::max(1, total));
            progress.setValue(done);
            return !progress.wasCanceled();
        });
    } catch (const DbError &e) {
        ReportError(e.text());
    } catch (const std::exception &e) {
        ShowWarning(phrase("TextExportFailed") + QStringLiteral("\n") + QString::fromStdString(e.what()));
    }
    return false;
}

void TZInfo::exportClick(int format)
{
    const char *suffix = "xlsx";
    for (const ExportFormatInfo &f : exportFormats())
        if (int(f.format) == format)
            suffix = f.suffix;
    const QString filter = QStringLiteral("*.%1").arg(QString::fromLatin1(suffix));
    QString path = QFileDialog::getSaveFileName(this, SpeedButtonExport->toolTip(), QString(), filter);
    if (path.isEmpty())
        return;
    if (QFileInfo(path).suffix().isEmpty())
        path += u'.' + QString::fromLatin1(suffix);
    exportShownList(format, path);
}

} // namespace bw
