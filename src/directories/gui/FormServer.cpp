/*
 * Builds and runs the directories editor. It has five list panels (groups, topics, refinements,
 * time options, staff), each with a caption, a single-selection list and four tool buttons, laid
 * out in three columns above the save button. Button handlers, double clicks and Enter go through
 * addEntry, editEntry, deleteEntry and moveEntry. These either open one of three reusable record
 * dialogs or call directories() directly, then refill every list widget from directories() through
 * showAllLists. The chosen row in the topics list decides which refinements are listed, and the
 * refinement controls are enabled only while topics exist. A single window is kept behind a
 * guarded pointer and deleted on aboutToQuit, and each non-spontaneous show reloads the lists.
 */
#include "directories/gui/FormServer.h"

#include "base/gui/AccessibleNames.h"
#include "i18n/gui/LanguageBinding.h"
#include "base/gui/MessageDlg.h"
#include "data/DbError.h"
#include "directories/gui/AddContact.h"
#include "directories/gui/AddOther.h"
#include "directories/gui/AddUser.h"
#include "directories/gui/DirectoryUi.h"
#include "i18n/LanguageFile.h"

#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include <array>

namespace bw {

namespace {

enum class Glyph { Add, Delete, Up, Down };

// The button pictures, drawn so that they stay sharp at any scale.
QIcon glyphIcon(Glyph glyph)
{
    QIcon icon;
    // Each glyph is drawn on a 16-unit grid scaled by size/16 (1.5 at 24 pixels, 2 at 32), so the
    // icon holds three real pixmaps and Qt picks the closest one instead of stretching one bitmap.
    for (int size : {16, 24, 32}) {
        QPixmap pm(size, size);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(size / 16.0, size / 16.0);
        switch (glyph) {
        case Glyph::Add:
            p.setPen(QPen(QColor(0x1e, 0x7b, 0x34), 2.6, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(8, 3), QPointF(8, 13));
            p.drawLine(QPointF(3, 8), QPointF(13, 8));
            break;
        case Glyph::Delete:
            p.setPen(QPen(QColor(0xb7, 0x1c, 0x1c), 2.6, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(4, 4), QPointF(12, 12));
            p.drawLine(QPointF(12, 4), QPointF(4, 12));
            break;
        case Glyph::Up:
        // Up and Down share one triangle mirrored top to bottom: Up has its apex at y 3.5 and its
        // base at 11.5, and Down has its apex at 12.5 and its base at 4.5.
        case Glyph::Down: {
            QPainterPath path;
            if (glyph == Glyph::Up) {
                path.moveTo(8, 3.5);
                path.lineTo(13.5, 11.5);
                path.lineTo(2.5, 11.5);
            } else {
                path.moveTo(8, 12.5);
                path.lineTo(13.5, 4.5);
                path.lineTo(2.5, 4.5);
            }
            path.closeSubpath();
            p.setPen(QPen(QColor(0x1f, 0x4e, 0x8c), 1.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.setBrush(QColor(0x3d, 0x7b, 0xc8));
            p.drawPath(path);
            break;
        }
        }
        // The painter has to finish before the pixmap is copied into the icon; painting and
        // copying at once is not allowed.
        p.end();
        icon.addPixmap(pm);
    }
    return icon;
}

QToolButton *makeButton(QWidget *parent, int number, Glyph glyph, const QString &hint)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QStringLiteral("SpeedButton%1").arg(number));
    b->setIcon(glyphIcon(glyph));
    b->setIconSize(QSize(16, 16));
    b->setFixedSize(28, 28);
    b->setAutoRaise(true);
    // An empty hint leaves the button without a tooltip. The up and down buttons get spoken names
    // later through speakAs.
    if (!hint.isEmpty())
        b->setToolTip(hint);
    return b;
}

QListWidget *makeList(QWidget *parent, const char *name)
{
    auto *l = new QListWidget(parent);
    l->setObjectName(QString::fromLatin1(name));
    // Single selection means that every command acts on currentRow() alone.
    l->setSelectionMode(QAbstractItemView::SingleSelection);
    l->setUniformItemSizes(true);
    return l;
}

QLabel *makeLabel(QWidget *parent, const char *name, const char *text)
{
    auto *l = new QLabel(QString::fromUtf8(text), parent);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

// The parts of one directory list: its caption, the list, its add, delete, up and down buttons.
struct DirectoryPanel
{
    QLabel *&label;
    QListWidget *&list;
    QToolButton *&add;
    QToolButton *&remove;
    QToolButton *&up;
    QToolButton *&down;
};

// Makes the parts in `box`, the buttons numbered SpeedButton<numbers>: label above, list with its four buttons
// in a column beside it.
QVBoxLayout *directoryPanel(QGroupBox *box, const char *labelName, const char *caption, const char *listName,
                            std::array<int, 4> numbers, const DirectoryPanel &p)
{
    // The numbers are read in the order add, delete, up, down. For example, groups {1, 2, 15, 20}
    // makes SpeedButton1 the add button, SpeedButton2 the delete button, SpeedButton15 the up
    // button and SpeedButton20 the down button.
    p.label = makeLabel(box, labelName, caption);
    p.list = makeList(box, listName);
    p.add = makeButton(box, numbers[0], Glyph::Add, QStringLiteral("Добавить"));
    p.remove = makeButton(box, numbers[1], Glyph::Delete, QStringLiteral("Удалить"));
    p.up = makeButton(box, numbers[2], Glyph::Up, {});
    p.down = makeButton(box, numbers[3], Glyph::Down, {});

    auto *column = new QVBoxLayout;
    column->setSpacing(2);
    for (QToolButton *b : {p.add, p.remove, p.up, p.down})
        column->addWidget(b);
    column->addStretch(1);
    auto *row = new QHBoxLayout;
    row->setSpacing(4);
    row->addWidget(p.list, 1);
    row->addLayout(column);
    auto *panel = new QVBoxLayout;
    panel->setSpacing(3);
    p.label->setBuddy(p.list);
    panel->addWidget(p.label);
    panel->addLayout(row, 1);
    return panel;
}

// QPointer becomes null once the window is deleted, so instance() then makes a new window instead
// of handing back a dangling one.
QPointer<TFormServer> g_instance;

} // namespace

TFormServer::TFormServer(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("FormServer"));
    setWindowTitle(QStringLiteral("Справочники"));
    setModal(true);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    GroupBox1 = new QGroupBox(QStringLiteral("Информация об отделах/группах"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    auto *groupsLayout = new QVBoxLayout(GroupBox1);
    groupsLayout->addLayout(directoryPanel(GroupBox1, "Label1", "Отделы/группы:", "ListBox1", {1, 2, 15, 20},
                                           {Label1, ListBox1, SpeedButton1, SpeedButton2, SpeedButton15, SpeedButton20}));

    GroupBox2 = new QGroupBox(QStringLiteral("Список возможных заявок и уточнений"), this);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    QVBoxLayout *topics = directoryPanel(GroupBox2, "Label2", "Наименование заявок:", "ListBox2", {3, 4, 11, 16},
                                         {Label2, ListBox2, SpeedButton3, SpeedButton4, SpeedButton11, SpeedButton16});
    QVBoxLayout *refinements = directoryPanel(GroupBox2, "Label3", "Уточнения:", "ListBox3", {5, 6, 12, 17},
                                              {Label3, ListBox3, SpeedButton5, SpeedButton6, SpeedButton12, SpeedButton17});
    auto *topicsLayout = new QVBoxLayout(GroupBox2);
    // Within one box, the topics panel gets three parts of the height and the refinements panel
    // two.
    topicsLayout->addLayout(topics, 3);
    topicsLayout->addSpacing(6);
    topicsLayout->addLayout(refinements, 2);

    GroupBox4 = new QGroupBox(QStringLiteral("Время"), this);
    GroupBox4->setObjectName(QStringLiteral("GroupBox4"));
    auto *timeLayout = new QVBoxLayout(GroupBox4);
    timeLayout->addLayout(directoryPanel(GroupBox4, "Label4", "Время:", "ListBox4", {7, 8, 13, 18},
                                         {Label4, ListBox4, SpeedButton7, SpeedButton8, SpeedButton13, SpeedButton18}));

    GroupBox5 = new QGroupBox(QStringLiteral("Сотрудники"), this);
    GroupBox5->setObjectName(QStringLiteral("GroupBox5"));
    auto *staffLayout = new QVBoxLayout(GroupBox5);
    staffLayout->addLayout(directoryPanel(GroupBox5, "Label5", "Ф.И.О.:", "ListBox5", {9, 10, 14, 19},
                                          {Label5, ListBox5, SpeedButton9, SpeedButton10, SpeedButton14, SpeedButton19}));

    BitBtn1 = makeSaveButton(this);

    auto *right = new QVBoxLayout;
    // In the right column the time options get two parts and the staff three; the three columns
    // stretch equally.
    right->addWidget(GroupBox4, 2);
    right->addWidget(GroupBox5, 3);
    auto *columns = new QHBoxLayout;
    columns->addWidget(GroupBox1, 1);
    columns->addWidget(GroupBox2, 1);
    columns->addLayout(right, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(columns, 1);
    layout->addLayout(rightAligned(BitBtn1));
    resize(880, 540);

    // The three record dialogs are made once as children of this window and reused for every add
    // and edit.
    m_addContact = new TAddContact(this);
    m_addOther = new TAddOther(this);
    m_addUser = new TAddUser(this);

    connect(SpeedButton1, &QToolButton::clicked, this, &TFormServer::SpeedButton1Click);
    connect(SpeedButton2, &QToolButton::clicked, this, &TFormServer::SpeedButton2Click);
    connect(SpeedButton3, &QToolButton::clicked, this, &TFormServer::SpeedButton3Click);
    connect(SpeedButton4, &QToolButton::clicked, this, &TFormServer::SpeedButton4Click);
    connect(SpeedButton5, &QToolButton::clicked, this, &TFormServer::SpeedButton5Click);
    connect(SpeedButton6, &QToolButton::clicked, this, &TFormServer::SpeedButton6Click);
    connect(SpeedButton7, &QToolButton::clicked, this, &TFormServer::SpeedButton7Click);
    connect(SpeedButton8, &QToolButton::clicked, this, &TFormServer::SpeedButton8Click);
    connect(SpeedButton9, &QToolButton::clicked, this, &TFormServer::SpeedButton9Click);
    connect(SpeedButton10, &QToolButton::clicked, this, &TFormServer::SpeedButton10Click);
    connect(BitBtn1, &QPushButton::clicked, this, &TFormServer::BitBtn1Click);
    // currentRowChanged also fires when the row moves by keyboard, so arrow keys switch the listed
    // refinements too. showList blocks signals while it refills, so a refill does not trigger this
    // handler.
    connect(ListBox2, &QListWidget::currentRowChanged, this, &TFormServer::ListBox2Click);

    // The up and down buttons are numbered apart from the add and delete pairs, so this table
    // pairs each kind with its own. The loop wires the moves, edit on double click, and the event
    // filter that handles Enter.
    const struct
    {
        DirectoryKind kind;
        QToolButton *up;
        QToolButton *down;
    } moves[] = {{DirectoryKind::Groups, SpeedButton15, SpeedButton20},
                 {DirectoryKind::Topics, SpeedButton11, SpeedButton16},
                 {DirectoryKind::Refinements, SpeedButton12, SpeedButton17},
                 {DirectoryKind::TimeOptions, SpeedButton13, SpeedButton18},
                 {DirectoryKind::Staff, SpeedButton14, SpeedButton19}};
    for (const auto &m : moves) {
        // The kind is copied into a local so that each lambda captures its own value.
        const DirectoryKind kind = m.kind;
        speakAs(m.up, "A11yMoveUp");
        speakAs(m.down, "A11yMoveDown");
        connect(m.up, &QToolButton::clicked, this, [this, kind] { moveEntry(kind, true); });
        connect(m.down, &QToolButton::clicked, this, [this, kind] { moveEntry(kind, false); });
        connect(listFor(kind), &QListWidget::itemDoubleClicked, this, [this, kind] { editEntry(kind); });
        listFor(kind)->installEventFilter(this);
    }

    registerWindowTexts(this, QStringLiteral("FormServer"));
}

TFormServer::~TFormServer()
{
    // This drops every language registry entry and target owned by this window, so a later
    // applyLanguage never calls into a deleted window.
    LanguageRegistry::instance().remove(this);
}

TFormServer &TFormServer::instance()
{
    if (!g_instance) {
        // The window is made without a parent, so no widget deletes it; the aboutToQuit connection
        // below does.
        g_instance = new TFormServer;
        // Windows must go before the application object does.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] { delete g_instance.data(); });
    }
    return *g_instance;
}

void showDirectories(QWidget *parent)
{
    TFormServer &w = TFormServer::instance();
    // The window is centred only when it is not already showing and the given parent is not its Qt
    // parent. For example, a parent frame centred at (600, 400) with the 880 by 540 window puts
    // its corner at (160, 130).
    if (parent && w.parentWidget() != parent && !w.isVisible()) {
        const QPoint centre = parent->window()->frameGeometry().center();
        w.move(centre - QPoint(w.width() / 2, w.height() / 2));
    }
    // exec shows the window modally; showEvent reloads the lists before the member sees them.
    w.exec();
}

bool TFormServer::eventFilter(QObject *watched, QEvent *event)
{
    // Enter on the entry in focus edits it, as a double click does.
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Only Return or keypad Enter is handled, and no modifier but the keypad flag is allowed.
        // Shift+Return and similar keys pass on unchanged.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            && !(key->modifiers() & ~(Qt::KeypadModifier))) {
            for (DirectoryKind kind : {DirectoryKind::Groups, DirectoryKind::Topics, DirectoryKind::Refinements,
                                       DirectoryKind::TimeOptions, DirectoryKind::Staff}) {
                QListWidget *list = listFor(kind);
                // The key is handled only when the watched object is one of the five lists and
                // that list has a current item. Returning true stops the event there.
                if (watched == list && list->currentItem()) {
                    editEntry(kind);
                    return true;
                }
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

QListWidget *TFormServer::listFor(DirectoryKind kind) const
{
    // Staff leaves the switch and reaches the return below, which also serves any value the switch
    // does not name.
    switch (kind) {
    case DirectoryKind::Groups:
        return ListBox1;
    case DirectoryKind::Topics:
        return ListBox2;
    case DirectoryKind::Refinements:
        return ListBox3;
    case DirectoryKind::TimeOptions:
        return ListBox4;
    case DirectoryKind::Staff:
        break;
    }
    return ListBox5;
}

void TFormServer::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous shows come from the window system, for example restoring a minimised window.
    // Only shows the program requests, which include each exec, reload the lists.
    if (!event->spontaneous())
        reloadLists();
}

void TFormServer::reloadLists()
{
    try {
        directories().load();
    } catch (const DbError &e) {
        // Even after a failed load the widgets are refilled from whatever directories() holds, and
        // only then is the warning shown.
        showAllLists();
        ShowWarning(e.text());
        return;
    }
    showAllLists();
}

void TFormServer::showList(DirectoryKind kind, int current)
{
    QListWidget *w = listFor(kind);
    const DirectoryList &l = directories().list(kind);
    // The blocker keeps clear, addItems and setCurrentRow from firing currentRowChanged into
    // ListBox2Click.
    const QSignalBlocker blocker(w);
    w->clear();
    w->addItems(l.names);
    // For topics the row always comes from selectedTopic(), whatever `current` says, so the chosen
    // topic matches the refinements listed.
    if (kind == DirectoryKind::Topics)
        current = directories().selectedTopic();
    // A row outside the list, such as 5 after the list shrank to 3 entries, leaves nothing
    // selected.
    if (l.isValidIndex(current))
        w->setCurrentRow(current);
    else
        w->setCurrentRow(-1);
}

void TFormServer::showAllLists()
{
    for (DirectoryKind kind : {DirectoryKind::Groups, DirectoryKind::Topics, DirectoryKind::Refinements,
                               DirectoryKind::TimeOptions, DirectoryKind::Staff})
        showList(kind, listFor(kind)->currentRow());
    updateRefinementControls();
}

void TFormServer::updateRefinementControls()
{
    // Refinements belong to a topic: without any topic there is nothing to refine.
    const bool enabled = !directories().topics().isEmpty();
    for (QWidget *w : std::initializer_list<QWidget *>{ListBox3, Label3, SpeedButton5, SpeedButton6, SpeedButton12,
                                                       SpeedButton17})
        w->setEnabled(enabled);
}

void TFormServer::reportDbError(const QString &text)
{
    // The editor's lists were reloaded after the failure; show them as they now are.
    showAllLists();
    ShowWarning(text);
}

void TFormServer::addEntry(DirectoryKind kind)
{
    // A refinement needs a chosen topic; with none chosen, the add does nothing.
    if (kind == DirectoryKind::Refinements && directories().selectedTopic() < 0)
        return;
    switch (kind) {
    case DirectoryKind::Groups:
        // The dialog's current title is the fallback, so a missing catalogue text keeps the title
        // it had. DLG35 is used for adding and DLG25 for editing.
        m_addContact->setWindowTitle(catalogueTextOr(QStringLiteral("DLG35"), m_addContact->windowTitle()));
        m_addContact->prepareAdd();
        m_addContact->exec();
        break;
    case DirectoryKind::Staff:
        m_addUser->applyCaptions(false);
        m_addUser->prepareAdd();
        m_addUser->exec();
        break;
    default:
        // The second argument is false when adding; editEntry passes true.
        m_addOther->setKind(kind, false);
        m_addOther->prepareAdd();
        m_addOther->exec();
        break;
    }
    // The dialog stores its own record, so the lists are refilled after it closes however it
    // ended.
    showAllLists();
}

void TFormServer::editEntry(DirectoryKind kind)
{
    QListWidget *list = listFor(kind);
    const int index = list->currentRow();
    const DirectoryList &l = directories().list(kind);
    // With no current row (-1), or a row past the end of the list, nothing happens.
    if (!l.isValidIndex(index))
        return;
    // The row number indexes ids, which turns a list position into the record id that the dialog
    // loads.
    const int id = l.ids.at(index);
    bool found = false;
    try {
        switch (kind) {
        case DirectoryKind::Groups:
            m_addContact->setWindowTitle(catalogueTextOr(QStringLiteral("DLG25"), m_addContact->windowTitle()));
            found = m_addContact->prepareEdit(id);
            break;
        case DirectoryKind::Staff:
            m_addUser->applyCaptions(true);
            found = m_addUser->prepareEdit(id);
            break;
        default:
            m_addOther->setKind(kind, true);
            found = m_addOther->prepareEdit(id);
            break;
        }
    } catch (const DbError &e) {
        reportDbError(e.text());
        return;
    }
    if (!found) {
        // Another console removed the entry meanwhile.
        reloadLists();
        return;
    }
    // A dialog is opened only after its prepareEdit has found the record, so it never shows half
    // filled.
    switch (kind) {
    case DirectoryKind::Groups:
        m_addContact->exec();
        break;
    case DirectoryKind::Staff:
        m_addUser->exec();
        break;
    default:
        m_addOther->exec();
        break;
    }
    showAllLists();
}

void TFormServer::deleteEntry(DirectoryKind kind)
{
    const int index = listFor(kind)->currentRow();
    if (index < 0)
        return;
    DirectoryOutcome o;
    try {
        o = directories().remove(kind, index);
    } catch (const DbError &e) {
        reportDbError(e.text());
        return;
    }
    showAllLists();
    // After a successful delete the list is shown with no selection; any other outcome keeps the
    // row it had.
    if (o.code == DirectoryOutcome::Done)
        showList(kind, -1); // the deleted entry's place is not selected again
    // A message key that comes with the outcome is shown as information. catalogueTextOr is called
    // without a design text here.
    if (!o.messageKey.isEmpty())
        ShowInfo(catalogueTextOr(o.messageKey));
}

void TFormServer::moveEntry(DirectoryKind kind, bool up)
{
    const int index = listFor(kind)->currentRow();
    try {
        if (up)
            directories().moveUp(kind, index);
        else
            directories().moveDown(kind, index);
    } catch (const DbError &e) {
        reportDbError(e.text());
        return;
    }
    // The selection stays at its place; the entries under it were exchanged.
    showAllLists();
    showList(kind, index);
}

void TFormServer::SpeedButton1Click()
{
    addEntry(DirectoryKind::Groups);
}

void TFormServer::SpeedButton2Click()
{
    deleteEntry(DirectoryKind::Groups);
}

void TFormServer::SpeedButton3Click()
{
    addEntry(DirectoryKind::Topics);
}

void TFormServer::SpeedButton4Click()
{
    deleteEntry(DirectoryKind::Topics);
}

void TFormServer::SpeedButton5Click()
{
    addEntry(DirectoryKind::Refinements);
}

void TFormServer::SpeedButton6Click()
{
    deleteEntry(DirectoryKind::Refinements);
}

void TFormServer::SpeedButton7Click()
{
    addEntry(DirectoryKind::TimeOptions);
}

void TFormServer::SpeedButton8Click()
{
    deleteEntry(DirectoryKind::TimeOptions);
}

void TFormServer::SpeedButton9Click()
{
    addEntry(DirectoryKind::Staff);
}

void TFormServer::SpeedButton10Click()
{
    deleteEntry(DirectoryKind::Staff);
}

void TFormServer::ListBox2Click()
{
    const int row = ListBox2->currentRow();
    // Nothing is done when the selection is cleared or when the topic already chosen is picked
    // again, so such events make no call to directories().
    if (row < 0 || row == directories().selectedTopic())
        return;
    try {
        directories().selectTopic(row);
    } catch (const DbError &e) {
        reportDbError(e.text());
        return;
    }
    // The refinements of the newly chosen topic are listed with no selection.
    showList(DirectoryKind::Refinements, -1);
}

void TFormServer::BitBtn1Click()
{
    accept();
}

} // namespace bw
