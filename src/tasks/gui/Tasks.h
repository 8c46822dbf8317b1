#pragma once

#include "tasks/TaskList.h"

#include <QAbstractListModel>
#include <QDialog>
#include <QStyledItemDelegate>

#include <functional>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListView;
class QPlainTextEdit;
class QTimeEdit;
class QToolButton;

namespace bw {

struct TaskFilterToggles;

// The task list: one line per listed task, newest first, each with its check mark.
class TaskListModel final : public QAbstractListModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TaskListModel)

public:
    enum Role { KindRole = Qt::UserRole + 1, ImportanceRole, CommonRole, ReminderRole };

    explicit TaskListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    void setTasks(std::vector<TaskRow> &&tasks);
    const TaskRow &task(int row) const { return m_tasks[size_t(row)]; }
    int count() const { return int(m_tasks.size()); }
    bool isChecked(int row) const { return m_checked[size_t(row)]; }
    void setChecked(int row, bool checked);

private:
    std::vector<TaskRow> m_tasks;
    std::vector<bool> m_checked;
};

// A task line: the check mark, then four square pictures as high as the line (kind, importance, owner and,
// for a task with a reminder, the reminder), then the text. A selected line is maroon on white.
class TaskListDelegate final : public QStyledItemDelegate
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TaskListDelegate)

public:
    static constexpr int kLineHeight = 18;
    static constexpr int kCheckWidth = 18;

    explicit TaskListDelegate(QObject *parent = nullptr);
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

protected:
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;
};

// The request selected in the requests workspace, as the task form links to it.
struct SelectedRequest
{
    int id = 0;
    QString trouble;
};

// The task window of the signed-in member: the task form, the commands and the filtered task list.
class TTasks final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TTasks)

public:
    explicit TTasks(QWidget *parent = nullptr);

    // The request selected in the workspace's list, if any (filled in at installation; tests set their own).
    std::function<std::optional<SelectedRequest>()> selectedRequest;

    // Commands.
    void FillList();
    void AddClick();
    void DeleteClick();
    void EditClick();
    void ShowLinkedRequest(int row);
    // Puts the form to a blank task and fills the list, as showing the window does.
    void PrepareForm();

    bool isEditing() const { return m_editing; }
    TaskListModel *listModel() const { return m_model; }
    int selectedRow() const;
    void selectRow(int row);

    // The states of the cycling buttons (importance 0..2, kind 0..1, owner common or own) and the reminder.
    int importanceState() const { return m_importance; }
    int kindState() const { return m_kind; }
    bool commonState() const { return m_common; }

    // Controls, by the names the language files use.
    QGroupBox *GroupBox1 = nullptr; // task form
    QGroupBox *GroupBox2 = nullptr; // commands
    QGroupBox *GroupBox3 = nullptr; // task list
    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    QLabel *Label3 = nullptr;
    QLabel *Label4 = nullptr;
    QLabel *Label5 = nullptr;
    QLabel *Label6 = nullptr;
    QLabel *Label7 = nullptr;
    QLabel *Label8 = nullptr;   // why the list is empty: the year is not a number
    QLineEdit *Edit1 = nullptr; // task name
    QLineEdit *Edit2 = nullptr; // name of the linked request
    QLineEdit *Edit3 = nullptr; // year
    QCheckBox *CheckBox1 = nullptr;
    QDateEdit *DateTimePicker1 = nullptr; // start date
    QTimeEdit *DateTimePicker2 = nullptr; // start time
    QDateEdit *DateTimePicker3 = nullptr; // end date
    QTimeEdit *DateTimePicker4 = nullptr; // end time
    QPlainTextEdit *Memo1 = nullptr;      // description
    QToolButton *SpeedButton1 = nullptr;  // importance (cycles)
    QToolButton *SpeedButton3 = nullptr;  // kind (cycles)
    QToolButton *SpeedButton6 = nullptr;  // owner (cycles)
    QToolButton *SpeedButton8 = nullptr;  // reminder
    QToolButton *SpeedButton5 = nullptr;  // description in the text window
    QToolButton *SpeedButton17 = nullptr; // add
    QToolButton *SpeedButton2 = nullptr;  // delete
    QToolButton *SpeedButton4 = nullptr;  // edit (stays down while editing)
    QToolButton *SpeedButton7 = nullptr;  // close
    QListView *CheckListBox1 = nullptr;
    QToolButton *SpeedButton20 = nullptr; // refresh
    QComboBox *ComboBox1 = nullptr;       // period
    QToolButton *UpDownUp = nullptr;      // year arrows
    QToolButton *UpDownDown = nullptr;
    QToolButton *SpeedButton10 = nullptr;  // filter: reminder on only
    QToolButton *filterImportance[3] = {}; // filter: importance 0, 1, 2
    QToolButton *filterKind[2] = {};       // filter: kind 0, 1
    QToolButton *filterOwn = nullptr;      // filter: own tasks
    QToolButton *filterCommon = nullptr;   // filter: common tasks

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildForm();
    void buildCommands();
    void buildList();
    void setImportance(int state);
    void setKind(int state);
    void setCommon(bool common);
    void setReminder(bool on);
    void resetCyclingButtons();
    void setPickersToNow(bool startOnly);
    void linkFromCurrentRequest();
    void linkBoxClicked();
    void stepYear(int delta);
    void setFilterHints();
    TaskFilterToggles filterToggles();
    void leaveEditMode();
    TaskInput formInput() const;
    TaskListFilter currentFilter() const;

    TaskListModel *m_model = nullptr;
    int m_importance = 0;
    bool m_common = false;
    int m_kind = 0;
    bool m_reminder = false;
    int m_linkId = 0;         // the request the link box links to; 0: none
    bool m_linkReacts = true; // the link box fetches the workspace's request when checked
    bool m_settingForm = false;
    bool m_editing = false;
    int m_editId = 0;
    int m_editOwner = 0;
};

// The task window of the program (created on first use, lives until the end).
TTasks *tasksWindow();

} // namespace bw
