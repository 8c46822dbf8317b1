/*
 * A window with two calendar pages: requests of a chosen day, and tasks of a chosen day. The
 * constructor creates the filter toggles first and hands their pointers to `buildPage`, which lays
 * out each page's calendar, toggle rows, show button, tree and count label, and fills the page's
 * member pointers through its reference parameters. The show buttons run `ShowRequests` or
 * `ShowTasks`, which read through the shared `taskdata` cache, turn the toggles into filters and
 * fill the tree under one day node. Each program-initiated show resets both calendars to today and
 * refills both pages. `calTasksWindow` keeps one instance for the process.
 */
#include "tasks/gui/CalTasks.h"

#include "base/AppState.h"
#include "base/gui/Icons.h"
#include "base/gui/MessageDlg.h"
#include "data/DataModule.h"
#include "data/DbError.h"
#include "base/Catalogue.h"
#include "i18n/LanguageFile.h"
#include "base/LanguageKeys.h"
#include "requests/gui/WindowTexts.h"
#include "tasks/gui/TaskFilterToggles.h"

#include <QCalendarWidget>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QShowEvent>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace bw {

namespace {

// The day node's picture: a calendar leaf.
QIcon dayIcon()
{
    // Drawn at 16x16 to match the other entry images.
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QColor(0x55, 0x55, 0x55));
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(1.5, 2.5, 13, 12), 1.5, 1.5);
    p.fillRect(QRectF(2, 3, 12, 3.5), QColor(0xC0, 0x30, 0x30));
    p.setPen(QColor(0x80, 0x80, 0x80));
    for (int y = 9; y <= 12; y += 3)
        for (int x = 4; x <= 11; x += 3)
            p.drawPoint(x, y);
    return QIcon(pm);
}

QIcon entryIcon(int image)
{
    switch (image) {
    case CalendarImage::RequestImportance1:
    case CalendarImage::RequestImportance2:
    case CalendarImage::RequestImportance3:
        // Request importances and the two task kinds take images from the shared list. Any other
        // value falls back to the day picture.
        return imageList1(requestImportanceImageIndex(image));
    case CalendarImage::TaskKind1:
        return imageList1(taskKindImageIndex(1));
    case CalendarImage::TaskKind0:
        return imageList1(taskKindImageIndex(0));
    default:
        return dayIcon();
    }
}

// Clears the tree and puts the entries under a new day node; nothing written to the database.
void fillTree(QTreeWidget *tree, const QString &dayText, const std::vector<CalendarEntry> &entries)
{
    tree->clear();
    auto *day = new QTreeWidgetItem(tree, QStringList{dayText});
    day->setIcon(0, dayIcon());
    for (const CalendarEntry &e : entries) {
        auto *item = new QTreeWidgetItem(day, QStringList{e.text});
        item->setIcon(0, entryIcon(e.image));
        // Keeps the request or task ID on the item; the text alone does not identify it.
        item->setData(0, Qt::UserRole, e.id);
    }
    // Expanded so the day's entries are visible without a click.
    tree->expandAll();
}

} // namespace

TCalTasks::TCalTasks(QWidget *parent) : QDialog(parent)
{
    // Modal to the workspace only: the notices, the tray menu and "Выход" keep working while it is open.
    setWindowModality(Qt::WindowModal);
    setWindowIcon(appIcon());

    // The toggles are created without a parent; adding them to a page layout in `buildPage`
    // reparents them. For example, s = 0 makes SpeedButton1.
    for (int s = 0; s < 5; ++s)
        statusToggle[s] = pictureToggle(nullptr, QStringLiteral("SpeedButton%1").arg(1 + s), statusImageIndex(s), true);
    // Named SpeedButton7 to SpeedButton9. Each button's picture follows `kRequestImpOrder`, not
    // the loop index.
    for (int i = 0; i < 3; ++i)
        requestImpToggle[i] =
            pictureToggle(nullptr, QStringLiteral("SpeedButton%1").arg(7 + i), requestImportanceImageIndex(kRequestImpOrder[i]), true);
    // Fills `scopeToggle`, `taskImpToggle`, `kindToggle`, `ownToggle` and `commonToggle`, which
    // the task page's rows use next, so this must come before `buildPage`.
    taskFilterToggles().make(nullptr, {10, 15, 16, 18, 11, 12, 13, 14});

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    // The requests page, TabSheet2, is added first and the tasks page, TabSheet1, second.
    TabSheet2 =
        buildPage(GroupBox1, MonthCalendar1, TreeView1, SpeedButton6, QStringLiteral("SpeedButton6"), Label1,
                  QStringLiteral("Label1"), {statusToggle, statusToggle + 5}, {requestImpToggle, requestImpToggle + 3});
    TabSheet2->setObjectName(QStringLiteral("TabSheet2"));
    TabSheet1 =
        buildPage(GroupBox2, MonthCalendar2, TreeView2, SpeedButton17, QStringLiteral("SpeedButton17"), Label2,
                  QStringLiteral("Label2"), {scopeToggle, kindToggle[0], kindToggle[1], ownToggle, commonToggle},
                  {taskImpToggle, taskImpToggle + 3});
    TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    // Tab captions start empty and are filled from the CALTASKS section below.
    PageControl1->addTab(TabSheet2, QString());
    PageControl1->addTab(TabSheet1, QString());
    connect(SpeedButton6, &QPushButton::clicked, this, &TCalTasks::ShowRequests);
    connect(SpeedButton17, &QPushButton::clicked, this, &TCalTasks::ShowTasks);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(PageControl1);

    setUpWindowTexts(this, QStringLiteral("CALTASKS"));
    // The page captions are tab texts, which the common registration does not reach.
    if (const WindowSection *section = findWindowSection(u"CALTASKS")) {
        for (const WindowKey &key : section->keys) {
            QWidget *sheet = key.controlName() == u"TabSheet2"   ? TabSheet2
                             : key.controlName() == u"TabSheet1" ? TabSheet1
                                                                 : nullptr;
            if (!sheet)
                continue;
            // The index is looked up at each call rather than captured, so it follows the sheet if
            // tabs move.
            const auto index = [this, sheet] { return PageControl1->indexOf(sheet); };
            PageControl1->setTabText(index(), key.design());
            // Registered so a language switch can read and set each caption like the other window
            // texts.
            LanguageRegistry::instance().add(
                this, section->sectionName(), key.keyName(), [this, index] { return PageControl1->tabText(index()); },
                [this, index](const QString &t) { PageControl1->setTabText(index(), t); });
        }
    }
    setToggleHints();
    resize(860, 500);
}

// The reference-to-pointer parameters hand the created widgets back to the caller's members. The
// left column holds the calendar, two toggle rows and the show button; the right column holds the
// tree, which takes the spare height, and the count.
QWidget *TCalTasks::buildPage(QGroupBox *&group, QCalendarWidget *&calendar, QTreeWidget *&tree, QPushButton *&view,
                              const QString &viewName, QLabel *&count, const QString &countName,
                              const std::vector<QToolButton *> &firstRow, const std::vector<QToolButton *> &secondRow)
{
    auto *page = new QWidget;
    group = new QGroupBox(page);
    calendar = new QCalendarWidget(group);
    calendar->setGridVisible(true);
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    auto *g = new QVBoxLayout(group);
    g->addWidget(calendar);

    tree = new QTreeWidget(page);
    tree->setHeaderHidden(true);
    tree->setColumnCount(1);
    tree->setRootIsDecorated(true);
    tree->setSelectionMode(QAbstractItemView::SingleSelection);
    // Long lines get a horizontal scroll bar rather than an ellipsis.
    tree->header()->setStretchLastSection(false);
    tree->header()->setSectionResizeMode(QHeaderView::ResizeToContents);

    view = new QPushButton(page);
    view->setObjectName(viewName);
    // In a dialog an auto-default button can be clicked by Enter; this button is clicked only on
    // purpose.
    view->setAutoDefault(false);
    count = new QLabel(page);
    count->setObjectName(countName);

    auto *left = new QVBoxLayout;
    left->addWidget(group);
    const auto row = [](const std::vector<QToolButton *> &buttons) {
        auto *h = new QHBoxLayout;
        h->setSpacing(2);
        for (QToolButton *b : buttons)
            h->addWidget(b);
        // The trailing stretch keeps the toggles packed to the left.
        h->addStretch(1);
        return h;
    };
    left->addLayout(row(firstRow));
    left->addLayout(row(secondRow));
    auto *viewRow = new QHBoxLayout;
    viewRow->addWidget(view);
    viewRow->addStretch(1);
    left->addLayout(viewRow);
    left->addStretch(1);

    auto *right = new QVBoxLayout;
    right->addWidget(tree, 1);
    right->addWidget(count);

    auto *h = new QHBoxLayout(page);
    h->addLayout(left);
    h->addLayout(right, 1);
    return page;
}

void TCalTasks::setToggleHints()
{
    const QStringList statuses = catalogueTarget(CatalogueTarget::RequestStatusList).texts();
    // Only as many hints are set as the catalogue has statuses, at most 5.
    for (int s = 0; s < 5 && s < statuses.size(); ++s)
        statusToggle[s]->setToolTip(statuses.at(s));
    for (int i = 0; i < 3; ++i)
        requestImpToggle[i]->setToolTip(msg(44 + kRequestImpOrder[i]));
    taskFilterToggles().setHints();
}

TaskFilterToggles TCalTasks::taskFilterToggles()
{
    return {scopeToggle, taskImpToggle, kindToggle, ownToggle, commonToggle};
}

CalendarRequestToggles TCalTasks::requestToggles() const
{
    CalendarRequestToggles t;
    for (int s = 0; s < 5; ++s)
        t.status[size_t(s)] = statusToggle[s]->isChecked();
    for (int i = 0; i < 3; ++i)
        t.importance[size_t(kRequestImpOrder[i] - 1)] = requestImpToggle[i]->isChecked();
    return t;
}

CalendarTaskToggles TCalTasks::taskToggles() const
{
    CalendarTaskToggles t;
    t.remindersOnly = scopeToggle->isChecked();
    for (int k = 0; k < 2; ++k)
        t.kind[size_t(k)] = kindToggle[k]->isChecked();
    t.own = ownToggle->isChecked();
    t.common = commonToggle->isChecked();
    for (int i = 0; i < 3; ++i)
        t.importance[size_t(i)] = taskImpToggle[i]->isChecked();
    return t;
}

void TCalTasks::ShowRequests()
{
    const QDate day = MonthCalendar1->selectedDate();
    // The tree is cleared before the read, so a failed read leaves it empty rather than showing
    // the previous day.
    TreeView1->clear();
    std::vector<CalendarEntry> entries;
    try {
        entries =
            requestsOfDay(dm().taskdata, day, requestToggles(), appState().CurrentUserId, appState().CurrentUserPriv);
    } catch (const DbError &e) {
        ReportError(e.text());
        return;
    }
    fillTree(TreeView1, msg(119) + u' ' + shortDateText(day), entries);
    Label1->setText(msg(137) + u' ' + QString::number(entries.size()));
}

void TCalTasks::ShowTasks()
{
    const QDate day = MonthCalendar2->selectedDate();
    TreeView2->clear();
    std::vector<CalendarEntry> entries;
    try {
        // All of TASKS is read on each click; `tasksOfDay` then picks the day and applies the
        // toggles.
        entries = tasksOfDay(loadTasks(dm().taskdata), day, taskToggles(), appState().CurrentUserId);
    } catch (const DbError &e) {
        ReportError(e.text());
        return;
    }
    fillTree(TreeView2, msg(118) + u' ' + shortDateText(day), entries);
    Label2->setText(msg(136) + u' ' + QString::number(entries.size()));
}

void TCalTasks::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Shows that come from the window system, such as restoring a minimized window, keep the
    // chosen days. Only a show by the program resets them to today.
    if (event->spontaneous())
        return;
    setToggleHints();
    // Set on every show, since the interface language can change while the window is hidden.
    MonthCalendar1->setLocale(calendarLocale());
    MonthCalendar2->setLocale(calendarLocale());
    const QDate today = QDate::currentDate();
    MonthCalendar1->setSelectedDate(today);
    MonthCalendar2->setSelectedDate(today);
    ShowRequests();
    ShowTasks();
}

QLocale calendarLocale()
{
    // Russian for the Russian interface; English (UK) for any other.
    if (currentLanguageName() == QStringLiteral("Русский"))
        return QLocale(QLocale::Russian, QLocale::Russia);
    return QLocale(QLocale::English, QLocale::UnitedKingdom);
}

TCalTasks *calTasksWindow()
{
    // Created on first call, with no parent, and kept until the process ends.
    static TCalTasks *window = new TCalTasks;
    return window;
}

} // namespace bw
