#pragma once

#include "requests/RequestWorkspace.h"

#include <QAbstractListModel>
#include <QSet>
#include <QStyledItemDelegate>

#include <vector>

namespace bw {

// The request list: one line per entry, kept in display order. Entries are plain values so that a list of
// a hundred thousand requests costs one small record each; their texts come from the workspace's rows
// (RequestWorkspace::entryText), and so does the search (RequestWorkspace::matchingRows).
class RequestListModel final : public QAbstractListModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RequestListModel)

public:
    enum Role
    {
        IdRole = Qt::UserRole + 1,
        ImportanceRole,
        StatusRole
    };

    explicit RequestListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    void clear();
    void append(std::vector<RequestEntry> &&entries);
    // Every entry anew (the search stays).
    void replace(std::vector<RequestEntry> &&entries);
    // Single entries changed, added or gone (what others changed): line by line, so that the view keeps its
    // selection and place; check marks stay. With a search in force the shown rows are matched again (a
    // reset: the caller restores selection and place then). Returns whether it was a reset.
    bool applyChanges(const std::vector<RequestWorkspace::ListChange> &changes);
    // Rows are the shown entries: every entry of the rebuild, or those the search lets through.
    const RequestEntry &entry(int row) const { return m_entries[size_t(m_rows[size_t(row)])]; }
    int count() const { return int(m_rows.size()); }
    int rowOfId(int id) const;
    // The shown entries that are checked.
    QList<int> checkedIds() const;
    void setAllChecked(bool checked);
    void setChecked(int row, bool checked);

    // Narrows the shown rows to the entries matching the text (or among extraIds); an empty text shows all.
    void setSearch(const QString &typed, const QSet<int> &extraIds = {});
    const QString &searchText() const { return m_search; }
    // Every entry of the rebuild, shown or not.
    int totalCount() const { return int(m_entries.size()); }

private:
    std::vector<int> match(const std::vector<int> *within, const QString &typed, const QSet<int> &extraIds);
    void keepRoom();

    std::vector<RequestEntry> m_entries;
    std::vector<int> m_rows; // positions in m_entries of the shown rows, in list order
    QString m_search;
    QSet<int> m_extraIds;
};

// Draws an entry the way the console always has: a check mark, the status picture at the left edge of the
// line and the text 34 pixels in, coloured by importance, status and selection.
class RequestListDelegate final : public QStyledItemDelegate
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RequestListDelegate)

public:
    static constexpr int kLineHeight = 16;
    static constexpr int kCheckWidth = 18;

    explicit RequestListDelegate(QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

protected:
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;
};

} // namespace bw
