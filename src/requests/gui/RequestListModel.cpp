/*
 * Keeps the request list in two vectors. One holds every entry of the last rebuild, newest first.
 * The other holds the positions of the entries now shown, and these positions are the model's
 * rows. replace, append, setSearch and applyChanges recompute the shown positions through the
 * workspace's matchingRows, under a model reset unless applyChanges can work line by line. Check
 * marks live in the entries, so they survive a new search. The delegate paints each row from the
 * model's roles and toggles its check mark through setData. Every changing method first checks
 * that it runs on the model's own thread.
 */
#include "requests/gui/RequestListModel.h"

#include "base/ThreadOwner.h"

#include "base/gui/Icons.h"
#include "requests/RequestSearch.h"
#include "settings/Settings.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

#include <algorithm>

namespace bw {

RequestListModel::RequestListModel(QObject *parent) : QAbstractListModel(parent) {}

int RequestListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: only the invisible root has children.
    return parent.isValid() ? 0 : count();
}

QVariant RequestListModel::data(const QModelIndex &index, int role) const
{
    requireOwnThread(this, "RequestListModel::data");
    // An index past the shown rows gets an empty value instead of a read outside m_rows.
    if (!index.isValid() || index.row() >= count())
        return QVariant();
    const RequestEntry &e = entry(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        // The line text is looked up by ID in the workspace on each call, not stored in the entry.
        // The tooltip repeats it so a line the delegate cut short can still be read whole.
        return requestWorkspace().entryText(e.id);
    case Qt::CheckStateRole:
        return e.checked ? Qt::Checked : Qt::Unchecked;
    case IdRole:
        return e.id;
    case ImportanceRole:
        return e.importance;
    case StatusRole:
        return e.status;
    default:
        return QVariant();
    }
}

bool RequestListModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    requireOwnThread(this, "RequestListModel::setData");
    if (!index.isValid() || role != Qt::CheckStateRole)
        return false;
    // Any value other than Qt::Checked unchecks; the row is a shown row, mapped to its entry
    // through m_rows.
    setChecked(index.row(), value.toInt() == Qt::Checked);
    return true;
}

Qt::ItemFlags RequestListModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemNeverHasChildren;
}

void RequestListModel::clear()
{
    requireOwnThread(this, "RequestListModel::clear");
    beginResetModel();
    m_entries.clear();
    // shrink_to_fit gives back the memory of a large list, including the room keepRoom reserved.
    m_entries.shrink_to_fit();
    m_rows.clear();
    m_rows.shrink_to_fit();
    endResetModel();
}

std::vector<int> RequestListModel::match(const std::vector<int> *within, const QString &typed, const QSet<int> &extraIds)
{
    return requestWorkspace().matchingRows(m_entries, within, typed, extraIds);
}

void RequestListModel::replace(std::vector<RequestEntry> &&entries)
{
    requireOwnThread(this, "RequestListModel::replace");
    beginResetModel();
    m_entries = std::move(entries);
    // The search in force is applied to the new entries from scratch.
    m_rows = match(nullptr, m_search, m_extraIds);
    keepRoom();
    endResetModel();
}

void RequestListModel::keepRoom()
{
    // Lines others add while the list is open go in without moving the whole list to a larger block then.
    m_entries.reserve(m_entries.size() + 1024);
    m_rows.reserve(m_entries.size() + 1024);
}

bool RequestListModel::applyChanges(const std::vector<RequestWorkspace::ListChange> &changes)
{
    requireOwnThread(this, "RequestListModel::applyChanges");
    // Entries are newest (highest ID) first.
    auto positionOf = [this](int id) {
        // Binary search over descending IDs, giving the first entry whose ID is not above the key:
        // the ID's own place, or where it would be inserted. Example: IDs 9, 7, 4 and key 5 give
        // position 2.
        return size_t(std::lower_bound(m_entries.begin(), m_entries.end(), id,
                                       [](const RequestEntry &e, int key) { return e.id > key; }) -
                      m_entries.begin());
    };
    // Line by line only when no search is in force and every entry is shown, so a row number
    // equals a position in m_entries and each insert or removal can be reported to the view
    // directly.
    const bool lineByLine = m_search.isEmpty() && m_extraIds.isEmpty() && m_rows.size() == m_entries.size();
    if (!lineByLine)
        beginResetModel();
    for (const RequestWorkspace::ListChange &c : changes) {
        const size_t at = positionOf(c.id);
        const bool found = at < m_entries.size() && m_entries[at].id == c.id;
        const int row = int(at);
        // Only importance and status are copied, so the entry's check mark stays.
        if (c.entry && found) {
            RequestEntry &e = m_entries[at];
            e.importance = c.entry->importance;
            e.status = c.entry->status;
            if (lineByLine)
                Q_EMIT dataChanged(index(row), index(row));
        } else if (c.entry) {
            if (lineByLine)
                beginInsertRows(QModelIndex(), row, row);
            m_entries.insert(m_entries.begin() + qsizetype(at), *c.entry);
            if (lineByLine) {
                // With every entry shown, m_rows is 0..n-1, so adding the next number at the end
                // keeps it so for the grown list.
                m_rows.push_back(int(m_rows.size()));
                endInsertRows();
            }
        } else if (found) {
            if (lineByLine)
                beginRemoveRows(QModelIndex(), row, row);
            m_entries.erase(m_entries.begin() + qsizetype(at));
            if (lineByLine) {
                // Dropping the last number keeps m_rows as 0..n-1 for the shrunk list.
                m_rows.pop_back();
                endRemoveRows();
            }
        }
    }
    if (!lineByLine) {
        // Under a reset, the shown rows are matched again only once, after all changes.
        m_rows = match(nullptr, m_search, m_extraIds);
        endResetModel();
    }
    // true tells the caller the view was reset, and it must restore selection and place itself.
    return !lineByLine;
}

void RequestListModel::append(std::vector<RequestEntry> &&entries)
{
    requireOwnThread(this, "RequestListModel::append");
    if (entries.empty())
        return;
    // The search stays as it was: the new entries are shown when they match it.
    beginResetModel();
    if (m_entries.empty()) {
        // Into an empty list the vector is taken over whole, without moving its elements one by
        // one.
        m_entries = std::move(entries);
    } else {
        // The new entries go after the existing ones, in the order given.
        m_entries.insert(m_entries.end(), std::make_move_iterator(entries.begin()),
                         std::make_move_iterator(entries.end()));
    }
    m_rows = match(nullptr, m_search, m_extraIds);
    keepRoom();
    endResetModel();
}

void RequestListModel::setSearch(const QString &typed, const QSet<int> &extraIds)
{
    requireOwnThread(this, "RequestListModel::setSearch");
    // Typing on narrows what is shown already: only those rows need a look.
    const QString before = searchFold(m_search);
    const QString now = searchFold(typed);
    // The search narrows when the old folded text is non-empty, lies inside the new one and the
    // extra IDs are unchanged. Then only the rows shown now are tested. Example: "net" to
    // "network" tests only the rows "net" let through, while "net" to "ne" tests every entry.
    const bool narrower = !before.isEmpty() && now.contains(before) && extraIds == m_extraIds;
    beginResetModel();
    m_rows = narrower ? match(&m_rows, typed, extraIds) : match(nullptr, typed, extraIds);
    m_search = typed;
    m_extraIds = extraIds;
    endResetModel();
}

int RequestListModel::rowOfId(int id) const
{
    // A linear walk over the shown rows; gives -1 when the ID is hidden by the search or not in
    // the list.
    for (size_t i = 0; i < m_rows.size(); ++i) {
        if (m_entries[size_t(m_rows[i])].id == id)
            return int(i);
    }
    return -1;
}

QList<int> RequestListModel::checkedIds() const
{
    QList<int> ids;
    // Entries hidden by the search are left out even when they carry a check mark.
    for (int i : m_rows) {
        if (m_entries[size_t(i)].checked)
            ids << m_entries[size_t(i)].id;
    }
    return ids;
}

void RequestListModel::setAllChecked(bool checked)
{
    requireOwnThread(this, "RequestListModel::setAllChecked");
    // With no shown rows there is no index range to report.
    if (m_rows.empty())
        return;
    // Only shown entries change; entries hidden by the search keep their marks.
    for (int i : m_rows)
        m_entries[size_t(i)].checked = checked;
    emit dataChanged(index(0), index(count() - 1), {Qt::CheckStateRole});
}

void RequestListModel::setChecked(int row, bool checked)
{
    requireOwnThread(this, "RequestListModel::setChecked");
    if (row < 0 || row >= count())
        return;
    m_entries[size_t(m_rows[size_t(row)])].checked = checked;
    emit dataChanged(index(row), index(row), {Qt::CheckStateRole});
}

RequestListDelegate::RequestListDelegate(QObject *parent) : QStyledItemDelegate(parent) {}

QSize RequestListDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // Every line has the same fixed height; the width 200 is only a hint.
    return QSize(200, kLineHeight);
}

void RequestListDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const int imp = index.data(RequestListModel::ImportanceRole).toInt();
    const int status = index.data(RequestListModel::StatusRole).toInt();
    const bool selected = option.state & QStyle::State_Selected;
    const QPalette &pal = option.palette;

    painter->save();
    // The check mark, at the left of the line, outside the drawn area.
    const QRect full = option.rect;
    // The strip is filled with the base colour, so the selection colour never shows behind the
    // box.
    painter->fillRect(QRect(full.left(), full.top(), kCheckWidth, full.height()), pal.base());
    QStyleOptionViewItem check(option);
    // A 13-pixel box 2 pixels in, centred vertically; on a 16-pixel line its top is 1 pixel down.
    check.rect = QRect(full.left() + 2, full.top() + (full.height() - 13) / 2, 13, 13);
    check.state = QStyle::State_Enabled |
                  (index.data(Qt::CheckStateRole).toInt() == Qt::Checked ? QStyle::State_On : QStyle::State_Off);
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &check, painter, widget);

    const QRect area(full.left() + kCheckWidth, full.top(), full.width() - kCheckWidth, full.height());
    static const QColor green(0x00, 0x80, 0x00);
    static const QColor maroon(0x80, 0x00, 0x00);
    static const QColor lightBlue(0xEA, 0xF2, 0xFF);
    QColor background = pal.color(QPalette::Base);
    QColor text = pal.color(QPalette::Text);
    bool bold = false;
    // Status 2 comes before importance: green text, or white on green when selected. Importance 1
    // gives maroon text, bold when the CB2 setting is on, on light blue when selected. Any other
    // selected line is black on light blue.
    if (status == 2) {
        background = selected ? green : background;
        text = selected ? QColor(Qt::white) : green;
    } else if (imp == 1) {
        background = selected ? lightBlue : background;
        text = maroon;
        bold = settings().CB2;
    } else if (selected) {
        background = lightBlue;
        text = QColor(Qt::black);
    }
    painter->fillRect(area, background);

    const int picture = statusImageIndex(status);
    if (picture >= 0) {
        // The picture is a square as tall as the line.
        const int side = area.height();
        painter->drawPixmap(QRect(area.left(), area.top(), side, side), imageList1Pixmap(picture));
    }
    QFont font = option.font;
    font.setBold(bold);
    painter->setFont(font);
    painter->setPen(text);
    // The text starts two line heights plus two pixels into the area, which on 16-pixel lines is 2
    // × (16 + 1) = 34 pixels.
    const int textLeft = area.left() + 2 * (area.height() + 1);
    const QRect textRect(textLeft, area.top(), area.right() - textLeft, area.height());
    const QString line = index.data(Qt::DisplayRole).toString();
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      QFontMetrics(font).elidedText(line, Qt::ElideRight, textRect.width()));
    if (option.state & QStyle::State_HasFocus) {
        painter->setPen(QPen(pal.color(QPalette::Highlight), 1, Qt::DotLine));
        painter->drawRect(area.adjusted(0, 0, -1, -1));
    }
    painter->restore();
}

bool RequestListDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                      const QModelIndex &index)
{
    if (event->type() == QEvent::MouseButtonRelease || event->type() == QEvent::MouseButtonDblClick) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // A left click inside the check strip toggles the mark on release. A double click there is
        // consumed too, so the view does not act on it.
        if (mouse->button() == Qt::LeftButton && mouse->position().x() < option.rect.left() + kCheckWidth) {
            if (event->type() == QEvent::MouseButtonRelease) {
                const bool on = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
                model->setData(index, on ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
            }
            return true;
        }
        // Clicks elsewhere go on to the view, for example for selection.
        return false;
    }
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Space toggles the mark of the current row.
        if (key->key() == Qt::Key_Space) {
            const bool on = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
            model->setData(index, on ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
            return true;
        }
    }
    return false;
}

} // namespace bw
