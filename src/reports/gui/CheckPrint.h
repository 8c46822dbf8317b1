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

    // Controls, by the names the language files use.
    QGroupBox *GroupBox1 = nullptr;
    QRadioButton *RadioButton1 = nullptr;
    QRadioButton *RadioButton2 = nullptr;
    QRadioButton *RadioButton3 = nullptr;
    QRadioButton *RadioButton4 = nullptr;
    QRadioButton *RadioButton5 = nullptr;
    QRadioButton *RadioButton6 = nullptr;  // builder with the filters
    QRadioButton *RadioButton8 = nullptr;  // builder without the filters
    QRadioButton *RadioButton7 = nullptr;  // load a saved report
    QToolButton *SpeedButton1 = nullptr;   // period
    QToolButton *statusButton[5] = {};     // CURRENT_STATE 0..4
    QToolButton *importanceButton[3] = {}; // IMP 2, 3, 1
    QPushButton *BitBtn4 = nullptr;        // "Сформировать"

    void FormShow();
    void SpeedButton1Click();
    void BitBtn4Click();
    void FormClose();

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
