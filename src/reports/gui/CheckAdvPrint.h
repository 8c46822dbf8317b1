#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QToolButton;

namespace bw {

struct ReportDefinition;

// The report builder: up to six columns over requests or tasks, each with a field, an offset and a caption,
// a title, an orientation and a sort. "SQL-запрос" turns the choices into a statement and opens the SQL
// console with it. The controls show the module-wide report definition, which they edit directly.
class TCheckAdvPrint final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TCheckAdvPrint)

public:
    explicit TCheckAdvPrint(QWidget *parent = nullptr);

    QGroupBox *columnsGroup = nullptr;
    QLabel *titleLabel = nullptr;
    QLineEdit *titleEdit = nullptr;              // title
    QRadioButton *landscapeButton = nullptr;     // landscape
    QRadioButton *portraitButton = nullptr;      // portrait
    QToolButton *requestsSourceButton = nullptr; // requests
    QToolButton *tasksSourceButton = nullptr;    // tasks
    QToolButton *sortDirectionButton = nullptr;  // sort direction
    QCheckBox *usedBox[6] = {};    // CheckBox1..6
    QComboBox *fieldList[6] = {};  // ComboBox1..6
    QSpinBox *offsetEdit[6] = {};  // SpinEdit1..6
    QLineEdit *captionEdit[6] = {}; // Edit2..7
    QCheckBox *sortBox[6] = {};    // CheckBox7..12
    QPushButton *sqlButton = nullptr;         // "SQL-запрос"
    QPushButton *closeButton = nullptr;       // "Закрыть"
    QLabel *columnWithoutFieldText = nullptr; // text of the message for a used column without a field (hidden)

    // Back to the defaults (on every show).
    void Reset();
    // Shows the definition in the controls (after a reset, a source switch or a load in the console).
    void showDefinition();

    void SourceButtonClick();
    void toggleSortDirection();
    void openInConsole();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void fillFieldLists();
    bool m_showing = false;
};

TCheckAdvPrint *CheckAdvPrint();

} // namespace bw
