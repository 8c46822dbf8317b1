#pragma once

#include <QDialog>

class QGroupBox;
class QPushButton;
class QRadioButton;
class QToolButton;

namespace bw {

// The reports window: five standard request lists, the two ways into the report builder and the loading of
// a saved report, with status, importance and period filters.
class TCheckPrint final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TCheckPrint)

public:
    explicit TCheckPrint(QWidget *parent = nullptr);

    // The report builder (mode 1 and 2) and the loading of a saved report into the SQL console; set by the
    // module that owns those windows. While empty the entries do nothing.
    struct Hooks
    {
        std::function<void()> showBuilder;        // modal
        std::function<void()> loadAndShowConsole; // reset the definition, load a file, show the console
    };
    static Hooks &hooks();

    // Controls (their object names are the component names the language files use).
    QGroupBox *reportsGroup = nullptr;
    QRadioButton *standardListButton[5] = {};         // the five standard lists, RadioButton1..5 (report entries 1..5)
    QRadioButton *builderWithFiltersButton = nullptr; // builder with the filters
    QRadioButton *builderWithoutFiltersButton = nullptr; // builder without the filters
    QRadioButton *loadReportButton = nullptr;            // load a saved report
    QToolButton *periodButton = nullptr;                 // period
    QToolButton *statusButton[5] = {};     // CURRENT_STATE 0..4
    QToolButton *importanceButton[3] = {}; // IMP 2, 3, 1
    QPushButton *makeButton = nullptr;     // "Сформировать"

    void syncWithSettings();
    void togglePeriod();
    void makeReport();
    void resetOnClose();

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;

private:
    void syncToggles();
};

TCheckPrint *CheckPrint();
// The reports window, modally (the workspace's "Отчеты").
void showReportsWindow();
// The reports window, the preview and the request card wired into the workspace.
void installReportWindows();

} // namespace bw
