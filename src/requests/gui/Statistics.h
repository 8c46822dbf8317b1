#pragma once

#include "requests/RequestStatistics.h"

#include <QDialog>

class QAction;
class QComboBox;
class QDateEdit;
class QLabel;
class QPainter;
class QPushButton;
class QTableWidget;
class QTabWidget;
class QToolButton;

class QChartView;

namespace bw {

// Statistics of the requests: counts for a period by status, group, executor, topic and day/week/month,
// the time solved requests took, the current queue per executor; a bar and a line chart beside the tables.
// Executors see their own requests only; observers do not open it.
class TStatistics final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TStatistics)

public:
    explicit TStatistics(QWidget *parent = nullptr);

    // Reads the statistics of the chosen period afresh and shows them.
    void refresh();
    const RequestStatistics &statistics() const { return m_stats; }
    // The period of the choices (today as given, for tests).
    StatRange chosenRange(QDate today = QDate()) const;

    // Exports what is shown: PDF (page of charts and tables), PNG (picture of the window's content), XLSX
    // (every table on one sheet). Throws std::runtime_error when the file cannot be written.
    void exportTo(const QString &path);

    QLabel *periodLabel = nullptr;
    QComboBox *ComboBoxPeriod = nullptr;
    QLabel *fromLabel = nullptr;
    QDateEdit *DateFrom = nullptr;
    QLabel *toLabel = nullptr;
    QDateEdit *DateTo = nullptr;
    QLabel *stepChoiceLabel = nullptr;
    QComboBox *ComboBoxStep = nullptr;
    QComboBox *ComboBoxBars = nullptr; // bars by group or by executor
    QPushButton *BitBtnRefresh = nullptr;
    QPushButton *BitBtnPrint = nullptr;
    QToolButton *ButtonExport = nullptr;
    QLabel *LabelSummary = nullptr;
    QChartView *BarChart = nullptr;
    QChartView *LineChart = nullptr;
    QTabWidget *Tables = nullptr;
    QTableWidget *TableStatus = nullptr;
    QTableWidget *TableGroup = nullptr;
    QTableWidget *TableExecutor = nullptr;
    QTableWidget *TableTopic = nullptr;
    QTableWidget *TableTime = nullptr;
    QTableWidget *TableQueue = nullptr;

private:
    QString phrase(const char *name) const;
    void retranslate();
    void showStatistics();
    void fillBars();
    void fillLine();
    void printClick();
    void exportClick();
    QString durationText(qint64 seconds) const;
    QString nameOr(const QString &name) const;
    QString stepLabel(const QDate &first) const;
    QList<QTableWidget *> tables() const;
    QStringList tableTitles() const;
    QImage renderPage(QSize size);
    void paintPage(QPainter &p, QSize size);

    RequestStatistics m_stats;
    bool m_filled = false;
};

// The statistics window of the program (created on first use); opening it refreshes it.
TStatistics *Statistics();
void OpenStatistics();

} // namespace bw
