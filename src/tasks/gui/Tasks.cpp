/*
 * The task window: a form for one task (name, importance, kind, owner, optional request link,
 * start, end, reminder, notes), a column of add, delete, edit and close commands, and a filtered
 * list of the stored tasks drawn by its own delegate. TaskListModel holds the rows that FillList
 * loads, plus a per-row check flag that the delegate toggles and DeleteClick reads. Editing takes
 * two presses of SpeedButton4: the first loads the selected task and locks the other commands and
 * the list, and the second writes it back. Each show the program asks for resets the form and
 * refills the list.
 */
#include "tasks/gui/Tasks.h"

#include "base/gui/WindowPlacement.h"
#include "base/gui/AccessibleNames.h"
#include "base/AppState.h"
#include "base/gui/Icons.h"
#include "base/gui/MessageDlg.h"
#include "data/DataModule.h"
#include "data/DbError.h"
#include "base/Catalogue.h"
#include "i18n/LanguageFile.h"
#include "base/LanguageKeys.h"
#include "requests/RequestWorkspace.h"
#include "requests/gui/MemoShow.h"
#include "requests/gui/WindowTexts.h"
#include "tasks/LinkedRequest.h"
#include "tasks/gui/CalTasks.h"
#include "tasks/gui/TaskFilterToggles.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QShowEvent>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace bw {

namespace {

// The colour of selected text and of the focus frame in the list.
const QColor kMaroon(0x80, 0x00, 0x00);

// The pictures of the add and edit commands: a green plus, a pencil.
QIcon commandPicture(bool add)
{
    // Drawn at 48×48 and shown at the command buttons' 24×24 icon size.
    QPixmap pm(48, 48);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    if (add) {
        p.setPen(QPen(QColor(0x1E, 0x7B, 0x34), 2));
        p.setBrush(QColor(0x3C, 0xB3, 0x4E));
        p.drawEllipse(QRectF(5, 5, 38, 38));
        // Two white bars, each 6 by 24, crossing at the circle's centre (24, 24).
        p.fillRect(QRectF(21, 12, 6, 24), Qt::white);
        p.fillRect(QRectF(12, 21, 24, 6), Qt::white);
    } else {
        // The pencil is drawn upright around the origin and then turned 45° about the pixmap's
        // centre; body, eraser cap, wooden tip and graphite point are drawn from top to bottom.
        p.translate(24, 24);
        p.rotate(45);
        p.setPen(QPen(QColor(0x55, 0x44, 0x22), 1.5));
        p.setBrush(QColor(0xF2, 0xB1, 0x34));
        p.drawRect(QRectF(-5, -20, 10, 30));
        p.setBrush(QColor(0xE8, 0x8A, 0x8A));
        p.drawRect(QRectF(-5, -24, 10, 5));
        p.setBrush(QColor(0xF3, 0xDF, 0xB5));
        p.drawPolygon(QPolygonF{QPointF(-5, 10), QPointF(5, 10), QPointF(0, 21)});
        p.setBrush(QColor(0x33, 0x33, 0x33));
        p.drawPolygon(QPolygonF{QPointF(-2, 16.5), QPointF(2, 16.5), QPointF(0, 21)});
    }
    // Painting is finished before the pixmap is handed to QIcon.
    p.end();
    return QIcon(pm);
}

// The large buttons of the command column: 24-pixel icons in a 44×40 frame.
QToolButton *commandButton(QWidget *parent, const QString &name, const QIcon &icon)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(name);
    b->setIcon(icon);
    b->setIconSize(QSize(24, 24));
    b->setFixedSize(44, 40);
    return b;
}

// The small buttons of the form: 16-pixel icons in a 26×24 frame. The icon is set by the caller or
// later by the state setters.
QToolButton *glyphButton(QWidget *parent, const QString &name)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(name);
    b->setIconSize(QSize(16, 16));
    b->setFixedSize(26, 24);
    return b;
}

QLabel *label(QWidget *parent, const QString &name)
{
    auto *l = new QLabel(parent);
    l->setObjectName(name);
    return l;
}

} // namespace

// --- the list ---------------------------------------------------------------------------------------------

TaskListModel::TaskListModel(QObject *parent) : QAbstractListModel(parent) {}

int TaskListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: only the invisible root has children.
    return parent.isValid() ? 0 : int(m_tasks.size());
}

QVariant TaskListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_tasks.size()))
        return QVariant();
    const TaskRow &t = m_tasks[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return taskLineText(t);
    case Qt::CheckStateRole:
        // The check state lives in m_checked, which runs parallel to m_tasks, and is not part of
        // the task row.
        return m_checked[size_t(index.row())] ? Qt::Checked : Qt::Unchecked;
    case KindRole:
        return t.kind;
    case ImportanceRole:
        return t.importance;
    case CommonRole:
        // Common tasks are those stored with user id 0, which is how formInput writes them.
        return t.userId == 0;
    case ReminderRole:
        return t.reminder;
    default:
        return QVariant();
    }
}

bool TaskListModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // Only the check state is writable; any other role is refused.
    if (role != Qt::CheckStateRole || !index.isValid())
        return false;
    setChecked(index.row(), value.toInt() == Qt::Checked);
    return true;
}

Qt::ItemFlags TaskListModel::flags(const QModelIndex &index) const
{
    // Rows can be selected and checked but never edited.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable : Qt::NoItemFlags;
}

void TaskListModel::setTasks(std::vector<TaskRow> &&tasks)
{
    // A full reset rather than row inserts: m_checked is resized to the new rows and cleared, so
    // every earlier check mark is dropped.
    beginResetModel();
    m_tasks = std::move(tasks);
    m_checked.assign(m_tasks.size(), false);
    endResetModel();
}

void TaskListModel::setChecked(int row, bool checked)
{
    // Rows out of range are ignored without a signal.
    if (row < 0 || row >= int(m_tasks.size()))
        return;
    m_checked[size_t(row)] = checked;
    // Only the check role changes, so views repaint just that row.
    emit dataChanged(index(row), index(row), {Qt::CheckStateRole});
}

TaskListDelegate::TaskListDelegate(QObject *parent) : QStyledItemDelegate(parent) {}

QSize TaskListDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    // Every row has the same height, which setUniformItemSizes in buildList relies on; the width
    // of 200 is only a hint.
    return QSize(200, kLineHeight);
}

void TaskListDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const bool selected = option.state & QStyle::State_Selected;
    const bool enabled = option.state & QStyle::State_Enabled;
    const QPalette &pal = option.palette;
    painter->save();
    const QRect full = option.rect;
    // The whole row is painted by hand over the base colour. The style draws only the check box,
    // so the usual selection highlight never appears.
    painter->fillRect(full, pal.base());

    QStyleOptionViewItem check(option);
    // A 13×13 box placed 2 px from the left and centred vertically: in a row 20 px high its top
    // sits 3 px down, (20 − 13) / 2.
    check.rect = QRect(full.left() + 2, full.top() + (full.height() - 13) / 2, 13, 13);
    check.state = (enabled ? QStyle::State_Enabled : QStyle::State_None) |
                  (index.data(Qt::CheckStateRole).toInt() == Qt::Checked ? QStyle::State_On : QStyle::State_Off);
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &check, painter, widget);

    const QRect area(full.left() + kCheckWidth, full.top(), full.width() - kCheckWidth, full.height());
    // A selected row shows as a white background behind its pictures and text, with the text in
    // maroon.
    painter->fillRect(area, selected ? QColor(Qt::white) : pal.color(QPalette::Base));
    const int side = area.height();
    // Four fixed slots: kind, importance, owner and reminder. A task without a reminder leaves the
    // last slot empty (-1) rather than moving the text left.
    const int pictures[4] = {
        taskKindImageIndex(index.data(TaskListModel::KindRole).toInt()),
        taskImportanceImageIndex(index.data(TaskListModel::ImportanceRole).toInt()),
        taskOwnerImageIndex(index.data(TaskListModel::CommonRole).toBool()),
        index.data(TaskListModel::ReminderRole).toBool() ? int(ImageIndex::Reminder) : -1,
    };
    for (int i = 0; i < 4; ++i) {
        if (pictures[i] < 0)
            continue;
        // Square slots as tall as the row, separated by 1 px gaps and starting 3 px in: with a
        // side of 18 they start at 3, 22, 41 and 60.
        const QRect box(area.left() + 3 + i * (side + 1), area.top(), side, side);
        painter->drawPixmap(box, imageList1(pictures[i]).pixmap(box.size(), enabled ? QIcon::Normal : QIcon::Disabled));
    }
    // The text starts 8 px after the last slot: with a side of 18 the fourth slot ends at 78 and
    // the text begins at 86.
    const int textLeft = area.left() + 4 * side + 14;
    const QRect textRect(textLeft, area.top(), area.right() - textLeft, area.height());
    painter->setFont(option.font);
    // Grey text when the row is disabled, as it is while the list is locked for editing.
    painter->setPen(!enabled   ? pal.color(QPalette::Disabled, QPalette::Text)
                    : selected ? kMaroon
                               : pal.color(QPalette::Text));
    painter->drawText(
        textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
        option.fontMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, textRect.width()));
    // The focus frame surrounds the pictures and text but not the check box.
    if (option.state & QStyle::State_HasFocus) {
        painter->setPen(QPen(kMaroon, 1, Qt::DotLine));
        painter->drawRect(area.adjusted(0, 0, -1, -1));
    }
    painter->restore();
}

bool TaskListDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                   const QModelIndex &index)
{
    // Flips the current state through the model's setData, whose dataChanged repaints the row.
    const auto toggle = [&] {
        const bool on = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
        model->setData(index, on ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
    };
    // Mouse events count only for the left button inside the check column. Anywhere else they fall
    // through to the view's own handling, such as selecting the row.
    if (event->type() == QEvent::MouseButtonRelease || event->type() == QEvent::MouseButtonDblClick) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton && mouse->position().x() < option.rect.left() + kCheckWidth) {
            // Only the release toggles. The double-click event that replaces a second press is
            // consumed without toggling, so each click of a double click toggles once, through its
            // release.
            if (event->type() == QEvent::MouseButtonRelease)
                toggle();
            return true;
        }
        return false;
    }
    // Space toggles the row that receives the key, wherever in the row the focus sits.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Space) {
        toggle();
        return true;
    }
    return false;
}

// --- the window -------------------------------------------------------------------------------------------

TTasks::TTasks(QWidget *parent) : QDialog(parent)
{
    // Modal to the workspace only: the notices, the tray menu and "Выход" keep working while it is open.
    setWindowModality(Qt::WindowModal);
    setWindowIcon(appIcon());
    // The order matters: the three group boxes must exist before the layout below places them, and
    // buildList creates the filter toggles that its own bar places.
    buildForm();
    buildCommands();
    buildList();

    auto *layout = new QHBoxLayout(scrollingPage(this));
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(GroupBox1);
    layout->addWidget(GroupBox2);
    layout->addWidget(GroupBox3, 1);

    setUpWindowTexts(this, QStringLiteral("TASKS"));
    // Rebuilds the period list. Index 0 is the whole period and indices 1 to 12 are the months, so
    // the index equals the month number that PrepareForm and AddClick select and that
    // currentFilter passes on.
    const auto fillPeriods = [this](const QStringList &texts) {
        // Keeps the selection across a language change. On the first fill the box is empty,
        // currentIndex is -1, and the first entry is chosen.
        const int keep = ComboBox1->currentIndex();
        ComboBox1->clear();
        // Without a language file the entries keep their design texts: the whole period and the months.
        const QLocale russian(QLocale::Russian, QLocale::Russia);
        for (int i = 0; i <= 12; ++i) {
            const QString text = i < texts.size() ? texts.at(i) : QString();
            if (!text.isEmpty())
                ComboBox1->addItem(text);
            else
                ComboBox1->addItem(i == 0 ? QStringLiteral("весь период")
                                          : russian.standaloneMonthName(i, QLocale::LongFormat).toLower());
        }
        ComboBox1->setCurrentIndex(keep < 0 ? 0 : keep);
        // The hints are reread as well, so they follow the new language.
        setFilterHints();
    };
    // Registered for later language changes, then run once now with the catalogue's current texts.
    LanguageRegistry::instance().addTarget(this, CatalogueTarget::TaskPeriodList, fillPeriods);
    fillPeriods(catalogueTarget(CatalogueTarget::TaskPeriodList).texts());
    // Sets the starting states of the cycling buttons and the reminder, which also gives them
    // their icons and hints.
    resetCyclingButtons();
    setReminder(false);
    resize(980, 520);
}

void TTasks::buildForm()
{
    GroupBox1 = new QGroupBox(this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1->setFixedWidth(390);
    Label1 = label(GroupBox1, QStringLiteral("Label1"));
    Edit1 = new QLineEdit(GroupBox1);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setMaxLength(250);
    // Enter in the name field adds the task, but not while editing, when the add command is
    // disabled.
    connect(Edit1, &QLineEdit::returnPressed, this, [this] {
        if (SpeedButton17->isEnabled())
            AddClick();
    });
    SpeedButton1 = glyphButton(GroupBox1, QStringLiteral("SpeedButton1"));
    // Cycles the importance 0 → 1 → 2 → 0.
    connect(SpeedButton1, &QToolButton::clicked, this, [this] { setImportance((m_importance + 1) % 3); });
    SpeedButton3 = glyphButton(GroupBox1, QStringLiteral("SpeedButton3"));
    // Flips the kind between 0 and 1.
    connect(SpeedButton3, &QToolButton::clicked, this, [this] { setKind(1 - m_kind); });
    SpeedButton6 = glyphButton(GroupBox1, QStringLiteral("SpeedButton6"));
    connect(SpeedButton6, &QToolButton::clicked, this, [this] { setCommon(!m_common); });

    CheckBox1 = new QCheckBox(GroupBox1);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    // clicked fires only when the user clicks, not on setChecked, so the code's own link changes
    // never re-enter linkBoxClicked.
    connect(CheckBox1, &QCheckBox::clicked, this, &TTasks::linkBoxClicked);
    Label2 = label(GroupBox1, QStringLiteral("Label2"));
    Edit2 = new QLineEdit(GroupBox1);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    Edit2->setMaxLength(250);

    Label4 = label(GroupBox1, QStringLiteral("Label4"));
    Label6 = label(GroupBox1, QStringLiteral("Label6"));
    Label7 = label(GroupBox1, QStringLiteral("Label7"));
    const auto dateEdit = [this](const QString &name) {
        auto *e = new QDateEdit(GroupBox1);
        e->setObjectName(name);
        e->setCalendarPopup(true);
        e->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
        return e;
    };
    const auto timeEdit = [this](const QString &name) {
        auto *e = new QTimeEdit(GroupBox1);
        e->setObjectName(name);
        e->setDisplayFormat(QStringLiteral("HH:mm"));
        return e;
    };
    DateTimePicker1 = dateEdit(QStringLiteral("DateTimePicker1"));
    DateTimePicker2 = timeEdit(QStringLiteral("DateTimePicker2"));
    DateTimePicker3 = dateEdit(QStringLiteral("DateTimePicker3"));
    DateTimePicker4 = timeEdit(QStringLiteral("DateTimePicker4"));
    // The end follows the start as the user changes it; it can be moved on its own afterwards.
    connect(DateTimePicker1, &QDateEdit::dateChanged, this, [this](QDate d) {
        // m_settingForm stops the end from following while the code fills the pickers.
        // setPickersToNow(true) after an add must leave the end where it was, and EditClick must
        // keep a task's own end.
        if (!m_settingForm)
            DateTimePicker3->setDate(d);
    });
    connect(DateTimePicker2, &QTimeEdit::timeChanged, this, [this](QTime t) {
        if (!m_settingForm)
            DateTimePicker4->setTime(t);
    });

    Label3 = label(GroupBox1, QStringLiteral("Label3"));
    SpeedButton8 = glyphButton(GroupBox1, QStringLiteral("SpeedButton8"));
    SpeedButton8->setCheckable(true);
    // Checked, the button shows the bell; unchecked, it shows the same bell in its disabled look.
    QIcon reminder;
    const QPixmap bell = imageList1Pixmap(ImageIndex::Reminder);
    reminder.addPixmap(bell, QIcon::Normal, QIcon::On);
    reminder.addPixmap(QIcon(bell).pixmap(QSize(16, 16), QIcon::Disabled), QIcon::Normal, QIcon::Off);
    SpeedButton8->setIcon(reminder);
    connect(SpeedButton8, &QToolButton::clicked, this, [this](bool on) { setReminder(on); });

    Label5 = label(GroupBox1, QStringLiteral("Label5"));
    SpeedButton5 = glyphButton(GroupBox1, QStringLiteral("SpeedButton5"));
    SpeedButton5->setIcon(imageList1(ImageIndex::Notes));
    // The memo is replaced by whatever ShowText returns for its current text.
    connect(SpeedButton5, &QToolButton::clicked, this, [this] { Memo1->setPlainText(ShowText(Memo1->toPlainText())); });
    Memo1 = new QPlainTextEdit(GroupBox1);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    // Tab moves the focus out of the memo instead of inserting a tab.
    Memo1->setTabChangesFocus(true);

    // Three columns hold the labels, dates and times; the two picker columns share any extra
    // width.
    auto *g = new QGridLayout(GroupBox1);
    g->setVerticalSpacing(4);
    int row = 0;
    g->addWidget(Label1, row++, 0, 1, 3);
    auto *nameRow = new QHBoxLayout;
    nameRow->setSpacing(2);
    nameRow->addWidget(Edit1, 1);
    nameRow->addWidget(SpeedButton1);
    nameRow->addWidget(SpeedButton3);
    nameRow->addWidget(SpeedButton6);
    g->addLayout(nameRow, row++, 0, 1, 3);
    g->addWidget(CheckBox1, row++, 0, 1, 3);
    g->addWidget(Label2, row++, 0, 1, 3);
    g->addWidget(Edit2, row++, 0, 1, 3);
    g->addWidget(Label4, row++, 0, 1, 3);
    g->addWidget(Label6, row, 0);
    g->addWidget(DateTimePicker1, row, 1);
    g->addWidget(DateTimePicker2, row++, 2);
    g->addWidget(Label7, row, 0);
    g->addWidget(DateTimePicker3, row, 1);
    g->addWidget(DateTimePicker4, row++, 2);
    auto *reminderRow = new QHBoxLayout;
    reminderRow->addWidget(Label3);
    reminderRow->addWidget(SpeedButton8);
    reminderRow->addStretch(1);
    g->addLayout(reminderRow, row++, 0, 1, 3);
    auto *infoRow = new QHBoxLayout;
    infoRow->addWidget(Label5);
    infoRow->addStretch(1);
    infoRow->addWidget(SpeedButton5);
    g->addLayout(infoRow, row++, 0, 1, 3);
    g->addWidget(Memo1, row, 0, 1, 3);
    // The memo takes up any extra height.
    g->setRowStretch(row, 1);
    g->setColumnStretch(1, 1);
    g->setColumnStretch(2, 1);
}

void TTasks::buildCommands()
{
    GroupBox2 = new QGroupBox(this);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    QStyle *st = style();
    SpeedButton17 = commandButton(GroupBox2, QStringLiteral("SpeedButton17"), commandPicture(true));
    SpeedButton2 = commandButton(GroupBox2, QStringLiteral("SpeedButton2"), st->standardIcon(QStyle::SP_TrashIcon));
    SpeedButton4 = commandButton(GroupBox2, QStringLiteral("SpeedButton4"), commandPicture(false));
    // Checkable, so its pressed look marks edit mode. EditClick sets the checked state itself,
    // because a click has already flipped it before EditClick runs.
    SpeedButton4->setCheckable(true);
    SpeedButton7 =
        commandButton(GroupBox2, QStringLiteral("SpeedButton7"), st->standardIcon(QStyle::SP_DialogCloseButton));
    connect(SpeedButton17, &QToolButton::clicked, this, &TTasks::AddClick);
    connect(SpeedButton2, &QToolButton::clicked, this, &TTasks::DeleteClick);
    connect(SpeedButton4, &QToolButton::clicked, this, &TTasks::EditClick);
    // Closing goes through reject and so through done, which ends any edit.
    connect(SpeedButton7, &QToolButton::clicked, this, &TTasks::reject);
    auto *v = new QVBoxLayout(GroupBox2);
    for (QToolButton *b : {SpeedButton17, SpeedButton2, SpeedButton4, SpeedButton7})
        v->addWidget(b);
    v->addStretch(1);
}

void TTasks::buildList()
{
    GroupBox3 = new QGroupBox(this);
    GroupBox3->setObjectName(QStringLiteral("GroupBox3"));
    m_model = new TaskListModel(this);
    CheckListBox1 = new QListView(GroupBox3);
    CheckListBox1->setObjectName(QStringLiteral("CheckListBox1"));
    CheckListBox1->setModel(m_model);
    CheckListBox1->setItemDelegate(new TaskListDelegate(CheckListBox1));
    // Valid because the delegate gives every row the same height.
    CheckListBox1->setUniformItemSizes(true);
    CheckListBox1->setSelectionMode(QAbstractItemView::SingleSelection);
    // The list never edits; check marks change only through the delegate.
    CheckListBox1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A double click opens the text of the task's linked request, if it has one.
    connect(CheckListBox1, &QListView::doubleClicked, this,
            [this](const QModelIndex &i) { ShowLinkedRequest(i.row()); });
    // Enter on the task in focus does what a double click does.
    CheckListBox1->installEventFilter(this);

    QStyle *st = style();
    SpeedButton20 = new QToolButton(GroupBox3);
    SpeedButton20->setObjectName(QStringLiteral("SpeedButton20"));
    SpeedButton20->setIcon(st->standardIcon(QStyle::SP_BrowserReload));
    SpeedButton20->setAutoRaise(true);
    connect(SpeedButton20, &QToolButton::clicked, this, &TTasks::FillList);
    ComboBox1 = new QComboBox(GroupBox3);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    Edit3 = new QLineEdit(GroupBox3);
    Edit3->setObjectName(QStringLiteral("Edit3"));
    // The year field accepts at most 4 characters and is wide enough for five digits plus padding.
    Edit3->setMaxLength(4);
    Edit3->setFixedWidth(Edit3->fontMetrics().horizontalAdvance(QStringLiteral("00000")) + 12);
    // Enter in the year field refills the list.
    connect(Edit3, &QLineEdit::returnPressed, this, &TTasks::FillList);
    UpDownUp = new QToolButton(GroupBox3);
    UpDownUp->setObjectName(QStringLiteral("UpDownUp"));
    UpDownUp->setArrowType(Qt::UpArrow);
    UpDownUp->setFixedSize(16, 11);
    // Holding an arrow steps the year repeatedly.
    UpDownUp->setAutoRepeat(true);
    connect(UpDownUp, &QToolButton::clicked, this, [this] { stepYear(1); });
    UpDownDown = new QToolButton(GroupBox3);
    UpDownDown->setObjectName(QStringLiteral("UpDownDown"));
    UpDownDown->setArrowType(Qt::DownArrow);
    UpDownDown->setFixedSize(16, 11);
    UpDownDown->setAutoRepeat(true);
    connect(UpDownDown, &QToolButton::clicked, this, [this] { stepYear(-1); });

    // Fills SpeedButton10 (reminders only), filterImportance, filterKind, filterOwn and
    // filterCommon through references, so it must run before the bar below places them.
    // SpeedButton17 is already the add command, so the last number is 18.
    filterToggles().make(GroupBox3, {10, 11, 12, 13, 14, 15, 16, 18});
    // Spoken names for controls whose pictures carry their meaning.
    for (auto [control, text] : {std::pair<QWidget *, const char *>{SpeedButton1, "A11yTaskImportance"},
                                 {SpeedButton3, "A11yTaskKind"}, {SpeedButton6, "A11yTaskOwner"},
                                 {SpeedButton8, "A11yTaskReminder"}, {SpeedButton5, "A11yTaskText"},
                                 {SpeedButton17, "A11yTaskAdd"}, {SpeedButton2, "A11yTaskDelete"},
                                 {SpeedButton4, "A11yTaskEdit"}, {SpeedButton7, "A11yTaskClose"},
                                 {DateTimePicker2, "A11yStartTime"}, {DateTimePicker4, "A11yEndTime"},
                                 {Edit3, "A11yYear"}, {UpDownUp, "A11yYearUp"}, {UpDownDown, "A11yYearDown"}})
        speakAs(control, text);

    Label8 = label(GroupBox3, QStringLiteral("Label8"));
    Label8->setStyleSheet(QStringLiteral("color: #800000"));
    Label8->setWordWrap(true);
    // FillList shows this only while a month is chosen and the year cannot be read.
    Label8->hide();

    auto *v = new QVBoxLayout(GroupBox3);
    v->addWidget(CheckListBox1, 1);
    v->addWidget(Label8);
    auto *bar = new QHBoxLayout;
    bar->setSpacing(2);
    bar->addWidget(SpeedButton20);
    bar->addWidget(ComboBox1);
    bar->addWidget(Edit3);
    auto *arrows = new QVBoxLayout;
    arrows->setSpacing(0);
    arrows->addWidget(UpDownUp);
    arrows->addWidget(UpDownDown);
    bar->addLayout(arrows);
    bar->addSpacing(8);
    bar->addWidget(SpeedButton10);
    bar->addSpacing(6);
    for (QToolButton *b : filterImportance)
        bar->addWidget(b);
    bar->addSpacing(6);
    for (QToolButton *b : filterKind)
        bar->addWidget(b);
    bar->addSpacing(6);
    bar->addWidget(filterOwn);
    bar->addWidget(filterCommon);
    bar->addStretch(1);
    v->addLayout(bar);
}

TaskFilterToggles TTasks::filterToggles()
{
    // Binds the struct's references to these members, so make and setHints act on the window's own
    // buttons; SpeedButton10 fills the reminder role.
    return {SpeedButton10, filterImportance, filterKind, filterOwn, filterCommon};
}

void TTasks::setFilterHints()
{
    // After the catalogue hints, each form setter reapplies its current state, which rereads its
    // state-dependent hint.
    filterToggles().setHints();
    setImportance(m_importance);
    setKind(m_kind);
    setCommon(m_common);
    setReminder(m_reminder);
}

void TTasks::setImportance(int state)
{
    // The state must be 0 to 2, because it picks both the picture and the hint msg(138 + state).
    m_importance = state;
    SpeedButton1->setIcon(imageList1(taskImportanceImageIndex(state)));
    SpeedButton1->setToolTip(msg(138 + state));
}

void TTasks::setKind(int state)
{
    // The state must be 0 or 1, because it picks both the picture and the hint msg(141 + state).
    m_kind = state;
    SpeedButton3->setIcon(imageList1(taskKindImageIndex(state)));
    SpeedButton3->setToolTip(msg(141 + state));
}

void TTasks::setCommon(bool common)
{
    m_common = common;
    SpeedButton6->setIcon(imageList1(taskOwnerImageIndex(common)));
    SpeedButton6->setToolTip(msg(common ? 144 : 143));
}

void TTasks::setReminder(bool on)
{
    m_reminder = on;
    SpeedButton8->setChecked(on);
    // setChecked keeps the button in step when the state comes from code, and the hint differs
    // between on and off.
    SpeedButton8->setToolTip(msg(on ? 146 : 145));
}

void TTasks::resetCyclingButtons()
{
    // The reminder is not part of this; every caller resets it separately.
    setImportance(0);
    setKind(0);
    setCommon(false);
}

void TTasks::setPickersToNow(bool startOnly)
{
    const QDateTime now = QDateTime::currentDateTime();
    // Seconds are dropped, because the pickers show only hours and minutes.
    const QTime minute(now.time().hour(), now.time().minute());
    m_settingForm = true;
    DateTimePicker1->setDate(now.date());
    DateTimePicker2->setTime(minute);
    if (!startOnly) {
        DateTimePicker3->setDate(now.date());
        DateTimePicker4->setTime(minute);
    }
    m_settingForm = false;
}

void TTasks::linkFromCurrentRequest()
{
    // With selectedRequest unset the form stays unlinked; installTaskModule sets it to the
    // workspace's current request.
    const std::optional<SelectedRequest> r = selectedRequest ? selectedRequest() : std::nullopt;
    // A request with an empty trouble text counts as none: the box is cleared and m_linkId becomes
    // 0.
    if (r && !r->trouble.isEmpty()) {
        m_linkId = r->id;
        CheckBox1->setChecked(true);
        Edit2->setText(r->trouble);
    } else {
        m_linkId = 0;
        CheckBox1->setChecked(false);
        Edit2->clear();
    }
}

void TTasks::linkBoxClicked()
{
    // m_linkReacts is false while editing, so the box does nothing then and the task's own link
    // stays in m_linkId.
    if (!m_linkReacts)
        return;
    if (CheckBox1->isChecked())
        linkFromCurrentRequest();
    else
        Edit2->clear();
}

void TTasks::stepYear(int delta)
{
    const std::optional<int> year = parseYearField(Edit3->text());
    // An unreadable year is left as it is.
    if (!year)
        return;
    // Clamped to four digits: 9999 + 1 stays 9999, and 0 − 1 stays 0.
    Edit3->setText(QString::number(std::clamp(*year + delta, 0, 9999)));
}

void TTasks::PrepareForm()
{
    // Resets everything for a new task: both pickers to now, the period to the current month, the
    // year to the current year, an empty name and memo, default buttons and a fresh link.
    setPickersToNow(false);
    ComboBox1->setCurrentIndex(QDate::currentDate().month());
    Edit3->setText(QString::number(QDate::currentDate().year()));
    Edit1->clear();
    Memo1->clear();
    resetCyclingButtons();
    setReminder(false);
    linkFromCurrentRequest();
    // The list is filled only after the period and year are set, so it opens on the current month.
    FillList();
    Edit1->setFocus();
}

void TTasks::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Shows the system raises on its own, such as a restore, keep the form and list as the user
    // left them; only shows the program asks for reset them.
    if (event->spontaneous())
        return;
    setFilterHints();
    for (QDateEdit *e : {DateTimePicker1, DateTimePicker3})
        e->calendarWidget()->setLocale(calendarLocale());
    PrepareForm();
}

void TTasks::done(int result)
{
    // Ends the edit like leaveEditMode but without resetting the form or refilling the list,
    // because PrepareForm at the next show does both.
    if (m_editing) {
        // Closing discards the edit.
        m_editing = false;
        SpeedButton4->setChecked(false);
        for (QWidget *w : std::initializer_list<QWidget *>{SpeedButton17, SpeedButton2, SpeedButton20, CheckListBox1})
            w->setEnabled(true);
        m_linkReacts = true;
    }
    // The task dataset is closed at every close; FillList reads it again at the next show.
    dm().taskdata.close();
    QDialog::done(result);
}

TaskListFilter TTasks::currentFilter() const
{
    TaskListFilter f;
    // The current user decides which tasks count as own.
    f.userId = appState().CurrentUserId;
    f.own = filterOwn->isChecked();
    f.common = filterCommon->isChecked();
    for (int i = 0; i < 3; ++i)
        f.importance[size_t(i)] = filterImportance[i]->isChecked();
    for (int k = 0; k < 2; ++k)
        f.kind[size_t(k)] = filterKind[k]->isChecked();
    f.reminderOnly = SpeedButton10->isChecked();
    // The box reports -1 while it is being refilled, and that becomes the whole period.
    f.period = std::max(0, ComboBox1->currentIndex());
    // An unreadable year is passed on as no year.
    f.year = parseYearField(Edit3->text());
    return f;
}

void TTasks::FillList()
{
    const TaskListFilter filter = currentFilter();
    // A chosen month without a readable year shows the warning, yet the list is still filled and
    // listedTasks decides what it keeps.
    const bool yearUnusable = filter.period != 0 && !filter.year;
    Label8->setVisible(yearUnusable);
    std::vector<TaskRow> rows;
    try {
        // All tasks are loaded and then filtered in memory by listedTasks.
        rows = loadTasks(dm().taskdata);
    } catch (const DbError &e) {
        // On a database error the list is emptied rather than left showing stale rows.
        m_model->setTasks({});
        ReportError(e.text());
        return;
    }
    m_model->setTasks(listedTasks(rows, filter));
}

int TTasks::selectedRow() const
{
    const QModelIndex current = CheckListBox1->currentIndex();
    // Being current is not enough: the row must also be selected, otherwise the result is -1.
    if (!current.isValid() || !CheckListBox1->selectionModel()->isSelected(current))
        return -1;
    return current.row();
}

void TTasks::selectRow(int row)
{
    if (row < 0 || row >= m_model->count())
        return;
    // ClearAndSelect makes the row the current one and the only one selected.
    CheckListBox1->selectionModel()->setCurrentIndex(m_model->index(row), QItemSelectionModel::ClearAndSelect);
}

TaskInput TTasks::formInput() const
{
    TaskInput in;
    // Common tasks are stored with user id 0, which CommonRole checks for.
    in.userId = m_common ? 0 : appState().CurrentUserId;
    in.name = Edit1->text();
    in.info = Memo1->toPlainText();
    in.importance = m_importance;
    in.kind = m_kind;
    in.date = DateTimePicker1->date();
    in.time = DateTimePicker2->time();
    in.date2 = DateTimePicker3->date();
    in.time2 = DateTimePicker4->time();
    in.reminder = m_reminder;
    int linkId = m_linkId;
    // If the box is checked but no request was captured, for example when the user checks it while
    // editing a task that had no link, the workspace's current request is taken at save time.
    // Edit2 keeps whatever text is shown.
    if (linkId == 0 && CheckBox1->isChecked() && selectedRequest) {
        if (const std::optional<SelectedRequest> r = selectedRequest())
            linkId = r->id;
    }
    // Unlinked when the box is unchecked or no id was found; refId and refName then keep their
    // defaults.
    in.linked = CheckBox1->isChecked() && linkId != 0;
    if (in.linked) {
        in.refId = linkId;
        in.refName = Edit2->text();
    }
    return in;
}

void TTasks::AddClick()
{
    // Blank or whitespace-only names add nothing, and neither does anything during an edit.
    if (m_editing || Edit1->text().trimmed().isEmpty())
        return;
    try {
        addTask(dm().connection(), formInput());
    } catch (const DbError &e) {
        ReportError(e.text());
        return;
    }
    FillList();
    ShowInfo(msg(133));
    // Only the start moves to now; the end keeps its value because m_settingForm is set.
    setPickersToNow(true);
    linkFromCurrentRequest();
    // The period and year go back to today only after the list has been refilled, so the list
    // keeps the user's earlier filter until the next refill.
    ComboBox1->setCurrentIndex(QDate::currentDate().month());
    Edit3->setText(QString::number(QDate::currentDate().year()));
    Edit1->clear();
    Memo1->clear();
    resetCyclingButtons();
    setReminder(false);
    Edit1->setFocus();
}

void TTasks::DeleteClick()
{
    // A selected row is required, but what gets deleted is every checked row, each one named by
    // its id and owner.
    if (m_editing || selectedRow() < 0)
        return;
    QList<std::pair<int, int>> checked;
    for (int row = 0; row < m_model->count(); ++row) {
        if (m_model->isChecked(row))
            checked.append({m_model->task(row).id, m_model->task(row).userId});
    }
    try {
        // With nothing checked this is called with an empty list, and no notice follows.
        deleteTasks(dm().connection(), checked);
    } catch (const DbError &e) {
        ReportError(e.text());
        // The list is refilled after an error so that it matches what remains stored.
        FillList();
        return;
    }
    if (!checked.isEmpty())
        ShowInfo(msg(134));
    FillList();
}

void TTasks::EditClick()
{
    if (!m_editing) {
        const int row = selectedRow();
        // The click has already checked the button; it stays unchecked until the task has loaded.
        SpeedButton4->setChecked(false);
        if (row < 0)
            return;
        const TaskRow &line = m_model->task(row);
        std::optional<TaskRow> t;
        try {
            // The task is read again from the database by id and owner, because the list row may
            // be out of date.
            t = readTask(dm().connection(), line.id, line.userId);
        } catch (const DbError &e) {
            ReportError(e.text());
            return;
        }
        // If the task no longer exists, the list is refreshed and no edit starts.
        if (!t) {
            FillList();
            return;
        }
        m_editing = true;
        m_editId = t->id;
        m_editOwner = t->userId;
        SpeedButton4->setChecked(true);
        // Locks add, delete, refresh and the list, so the rows and selection stay fixed during the
        // edit.
        for (QWidget *w : std::initializer_list<QWidget *>{SpeedButton17, SpeedButton2, SpeedButton20, CheckListBox1})
            w->setEnabled(false);
        m_linkReacts = false;

        Edit1->setText(t->name);
        // The link stays with the task's own request, whatever the workspace has selected.
        m_linkId = t->linked ? t->refId : 0;
        CheckBox1->setChecked(t->linked);
        Edit2->setText(t->linked ? t->refName : QString());
        m_settingForm = true;
        // An invalid stored date or time leaves that picker as it was.
        if (t->date.isValid())
            DateTimePicker1->setDate(t->date);
        if (t->time.isValid())
            DateTimePicker2->setTime(t->time);
        if (t->date2.isValid())
            DateTimePicker3->setDate(t->date2);
        if (t->time2.isValid())
            DateTimePicker4->setTime(t->time2);
        m_settingForm = false;
        setReminder(t->reminder);
        Memo1->setPlainText(t->info);
        // Clamped so that stored values out of range still pick a valid picture and hint.
        setImportance(std::clamp(t->importance, 0, 2));
        setKind(std::clamp(t->kind, 0, 1));
        setCommon(t->userId == 0);
        return;
    }

    bool saved = false;
    try {
        // The task is addressed by the id and owner captured when the edit began, while formInput
        // carries the new values, owner included.
        saved = updateTask(dm().connection(), m_editId, m_editOwner, formInput());
    } catch (const DbError &e) {
        ReportError(e.text()); // the edit stays open: nothing was written
        // The click has just unchecked the button; it is checked again to show that the edit is
        // still open.
        SpeedButton4->setChecked(true);
        return;
    }
    // If updateTask returns false no notice appears, but edit mode is still left.
    if (saved)
        ShowInfo(msg(135));
    leaveEditMode();
}

void TTasks::leaveEditMode()
{
    // Resets the form for a new task with both pickers at now and relinks to the workspace's
    // request; the link box reacts again only after that.
    m_editing = false;
    SpeedButton4->setChecked(false);
    for (QWidget *w : std::initializer_list<QWidget *>{SpeedButton17, SpeedButton2, SpeedButton20, CheckListBox1})
        w->setEnabled(true);
    resetCyclingButtons();
    setReminder(false);
    setPickersToNow(false);
    Edit1->clear();
    Memo1->clear();
    linkFromCurrentRequest();
    m_linkReacts = true;
    FillList();
    Edit1->setFocus();
}

bool TTasks::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == CheckListBox1 && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Return or Enter, from either keyboard, with no other modifier held.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            && !(key->modifiers() & ~Qt::KeypadModifier) && CheckListBox1->currentIndex().isValid()) {
            ShowLinkedRequest(CheckListBox1->currentIndex().row());
            return true;
        }
    }
    // Every other event takes the normal path.
    return QDialog::eventFilter(watched, event);
}

void TTasks::ShowLinkedRequest(int row)
{
    // Rows without a link do nothing.
    if (row < 0 || row >= m_model->count() || !m_model->task(row).linked)
        return;
    std::optional<QString> text;
    try {
        text = linkedRequestText(m_model->task(row).refId, requestWorkspace().staff());
    } catch (const DbError &e) {
        ReportError(e.text());
        return;
    }
    // Nothing is shown when no text comes back.
    if (text)
        ShowText(*text);
}

TTasks *tasksWindow()
{
    // Created without a parent on the first call and never deleted; openAboveWorkspace in
    // installTaskModule moves it under the workspace when it is opened.
    static TTasks *window = new TTasks;
    return window;
}

} // namespace bw
