#pragma once

#include "print/ReportEngine.h"

#include <QDialog>
#include <QPageLayout>

#include <memory>

class QAction;
class QPrinter;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QSpinBox;
class QToolBar;
class QToolButton;

namespace bw {

class PreviewPage;

// The report preview: one page at a time at a zoom (100 % at opening), page navigation, find, print with
// the system dialogs, export, sending as PDF by e-mail, saving and loading prepared reports. A report still
// being prepared shows its first pages at once and grows while a progress bar runs; Cancel stops it.
class TReportPreview final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TReportPreview)

public:
    explicit TReportPreview(QWidget *parent = nullptr);
    ~TReportPreview() override;

    // Lays out the template over the rows in slices between events. Rows still arriving (see ReportFeed) are
    // laid out as they come; when their reading fails, the preview says so and closes without a report.
    void startPreparing(const ReportTemplate &tpl, std::shared_ptr<const ReportData> data);
    // Shows an already prepared report (a loaded one, for example).
    void setReport(PreparedReport report);

    // The report in view: the pages laid out so far while preparing.
    const PreparedReport &report() const { return m_preparer ? m_preparer->result() : m_report; }
    bool isPreparing() const { return bool(m_preparer); }
    int currentPage() const { return m_page; }
    double zoom() const { return m_zoom; }
    void setZoom(double zoom);
    void showPage(int page);
    // Finds the next (or previous) item holding the text of the find field; false when there is none.
    bool find(bool forward = true);
    QLineEdit *findField() const { return m_findEdit; }
    QLabel *pageLabel() const { return m_pageLabel; }
    QProgressBar *progress() const { return m_progress; }
    QPushButton *cancelButton() const { return m_cancel; }
    QAction *exportAction(int formatIndex) const;

    // The engine texts of the window (after a language change).
    void retranslate();

    // Pages from..to (0-based) on a printer whose page layout is set; false when it cannot print.
    bool printPages(QPrinter &printer, int from, int to);

    // Commands of the toolbar.
    void PrintClick();
    void PageSetupClick();
    void SaveClick();
    void OpenClick();
    void ExportClick(int formatIndex);
    void EmailClick();
    void CancelClick();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void prepareSlice();
    void updateNavigation();
    void showError(const QString &text);

    void readFailed();

    PreparedReport m_report;
    std::unique_ptr<ReportPreparer> m_preparer;
    std::shared_ptr<const ReportData> m_data; // the rows being laid out (they may still be arriving)
    int m_page = 0;
    double m_zoom = 1.0;
    std::vector<std::pair<int, int>> m_hits;
    int m_hit = -1;
    QString m_hitNeedle;

    QToolBar *m_bar = nullptr;
    QAction *m_print = nullptr, *m_setup = nullptr, *m_open = nullptr, *m_save = nullptr, *m_export = nullptr,
            *m_email = nullptr, *m_zoomIn = nullptr, *m_zoomOut = nullptr, *m_zoomFit = nullptr, *m_zoomWhole = nullptr,
            *m_first = nullptr, *m_prior = nullptr, *m_next = nullptr, *m_last = nullptr, *m_findNext = nullptr,
            *m_findPrior = nullptr, *m_close = nullptr, *m_find = nullptr;
    QList<QAction *> m_exportActions;
    QSpinBox *m_pageSpin = nullptr;
    QLabel *m_pageLabel = nullptr;
    QLineEdit *m_findEdit = nullptr;
    QScrollArea *m_scroll = nullptr;
    PreviewPage *m_view = nullptr;
    QProgressBar *m_progress = nullptr;
    QPushButton *m_cancel = nullptr;
    QLabel *m_status = nullptr;
    QPageLayout m_pageLayout;
};

// Installs the preview as the way every report of the console is shown (modal, returns when closed).
void installReportPreview();

} // namespace bw
