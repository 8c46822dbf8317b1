#pragma once

#include "tasks/CalendarDay.h"

#include <QDialog>
#include <QLocale>

class QCalendarWidget;
class QGroupBox;
class QLabel;
class QPushButton;
class QTabWidget;
class QToolButton;
class QTreeWidget;
class QWidget;

namespace bw {

struct TaskFilterToggles;

// The calendar: for a chosen day, the requests received that day and the tasks planned for it, each page a
// tree under a day node, with toggles that take effect at the next "Просмотр". Read-only.
class TCalTasks final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TCalTasks)

public:
    explicit TCalTasks(QWidget *parent = nullptr);

    // "Просмотр" of each page.
    void ShowRequests();
    void ShowTasks();

    CalendarRequestToggles requestToggles() const;
    CalendarTaskToggles taskToggles() const;

    QTabWidget *PageControl1 = nullptr;
    QWidget *TabSheet2 = nullptr; // requests of the day (first page)
    QWidget *TabSheet1 = nullptr; // tasks of the day
    QGroupBox *GroupBox1 = nullptr;
    QGroupBox *GroupBox2 = nullptr;
    QCalendarWidget *MonthCalendar1 = nullptr; // requests page
    QCalendarWidget *MonthCalendar2 = nullptr; // tasks page
    QTreeWidget *TreeView1 = nullptr;          // requests
    QTreeWidget *TreeView2 = nullptr;          // tasks
    QPushButton *SpeedButton6 = nullptr;       // "Просмотр", requests page
    QPushButton *SpeedButton17 = nullptr;      // "Просмотр", tasks page
    QLabel *Label1 = nullptr;                  // count of requests
    QLabel *Label2 = nullptr;                  // count of tasks
    QToolButton *statusToggle[5] = {};         // CURRENT_STATE 0..4
    QToolButton *requestImpToggle[3] = {};     // left to right: IMP 2, 3, 1
    QToolButton *scopeToggle = nullptr;        // raised: only tasks with a reminder
    QToolButton *kindToggle[2] = {};           // TYPE 0, 1
    QToolButton *ownToggle = nullptr;
    QToolButton *commonToggle = nullptr;
    QToolButton *taskImpToggle[3] = {}; // IMP 0, 1, 2

    // The importance shown by each toggle of the requests page's second row.
    static constexpr int kRequestImpOrder[3] = {2, 3, 1};

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *buildPage(QGroupBox *&group, QCalendarWidget *&calendar, QTreeWidget *&tree, QPushButton *&view,
                       const QString &viewName, QLabel *&count, const QString &countName,
                       const std::vector<QToolButton *> &firstRow, const std::vector<QToolButton *> &secondRow);
    void setToggleHints();
    TaskFilterToggles taskFilterToggles();
};

// The locale of the month calendars: Russian month and day names while the language is Russian.
QLocale calendarLocale();

// The calendar window of the program (created on first use, lives until the end).
TCalTasks *calTasksWindow();

} // namespace bw
