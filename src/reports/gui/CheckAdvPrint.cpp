/*
 * Builds the report builder dialog and keeps its controls and the shared reportDefinition() in
 * step. Each control's handler writes straight into the definition. showDefinition copies the
 * definition back into every control with m_showing raised, so handlers fired by those
 * programmatic changes do not write back. Reset runs on each program-made show: it resets the
 * definition, rebuilds the field lists for its source and shows it. openInConsole turns the
 * definition into a statement, runs the shared SQL console modally over the dialog and then shows
 * the definition again.
 */
#include "reports/gui/CheckAdvPrint.h"

#include "base/gui/AccessibleNames.h"
#include "base/AppState.h"
#include "base/gui/MessageDlg.h"
#include "base/Catalogue.h"
#include "reports/CustomReport.h"
#include "reports/gui/RaisedButton.h"
#include "reports/gui/SQLPrint.h"
#include "requests/RequestPeriod.h"
#include "requests/gui/WindowTexts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace bw {

namespace {

// Sets the object name and returns the same pointer, so a widget is created and named in one
// expression.
template <typename W>
W *named(W *w, const QString &name)
{
    w->setObjectName(name);
    return w;
}

} // namespace

TCheckAdvPrint::TCheckAdvPrint(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TCheckAdvPrint"));
    setModal(true);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    columnsGroup = named(new QGroupBox(this), QStringLiteral("GroupBox1"));
    titleLabel = named(new QLabel(columnsGroup), QStringLiteral("Label19"));
    titleEdit = named(new QLineEdit(columnsGroup), QStringLiteral("Edit1"));
    titleLabel->setBuddy(titleEdit);
    // textEdited fires only when the user types, not on setText in showDefinition, so this handler
    // needs no m_showing guard.
    connect(titleEdit, &QLineEdit::textEdited, this, [](const QString &t) { reportDefinition().title = t; });

    landscapeButton = named(new QRadioButton(columnsGroup), QStringLiteral("RadioButton1"));
    portraitButton = named(new QRadioButton(columnsGroup), QStringLiteral("RadioButton2"));
    // Both radio buttons share this handler. It returns while showDefinition sets the buttons;
    // otherwise it stores the orientation and redraws every control from the definition.
    auto orientation = [this](bool landscape) {
        if (m_showing)
            return;
        reportDefinition().setLandscape(landscape);
        showDefinition();
    };
    connect(landscapeButton, &QRadioButton::clicked, this, [orientation] { orientation(true); });
    connect(portraitButton, &QRadioButton::clicked, this, [orientation] { orientation(false); });

    requestsSourceButton = named(new QToolButton(columnsGroup), QStringLiteral("SpeedButton1"));
    tasksSourceButton = named(new QToolButton(columnsGroup), QStringLiteral("SpeedButton2"));
    for (QToolButton *b : {requestsSourceButton, tasksSourceButton}) {
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        b->setMinimumWidth(90);
        // Either source button calls SourceButtonClick, which switches the source rather than
        // choosing the one clicked.
        connect(b, &QToolButton::clicked, this, &TCheckAdvPrint::SourceButtonClick);
    }
    sortDirectionButton = named(new QToolButton(columnsGroup), QStringLiteral("SpeedButton3"));
    speakAs(sortDirectionButton, "A11ySortDirection");
    sortDirectionButton->setMinimumWidth(90);
    connect(sortDirectionButton, &QToolButton::clicked, this, &TCheckAdvPrint::toggleSortDirection);

    auto *top = new QGridLayout;
    top->addWidget(titleLabel, 0, 0);
    top->addWidget(titleEdit, 0, 1, 1, 3);
    top->addWidget(landscapeButton, 1, 0);
    top->addWidget(portraitButton, 1, 1);
    auto *sourceBar = new QHBoxLayout;
    sourceBar->addStretch(1);
    sourceBar->addWidget(requestsSourceButton);
    sourceBar->addWidget(tasksSourceButton);
    top->addLayout(sourceBar, 1, 2, 1, 2);
    top->setColumnStretch(3, 1);

    auto *rows = new QGridLayout;
    auto *sortLabel = named(new QLabel(columnsGroup), QStringLiteral("Label20"));
    rows->addWidget(sortLabel, 0, 7, Qt::AlignCenter);
    // Grid row i+1 holds column n = i+1 as use box, field list, offset, caption and sort box.
    // Object names continue the numbering, e.g. column 2 has Label2, Label8 and Label14.
    for (int i = 0; i < 6; ++i) {
        const int n = i + 1;
        usedBox[i] = named(new QCheckBox(QString::number(n), columnsGroup), QStringLiteral("CheckBox%1").arg(n));
        auto *dataLabel = named(new QLabel(columnsGroup), QStringLiteral("Label%1").arg(n));
        fieldList[i] = named(new QComboBox(columnsGroup), QStringLiteral("ComboBox%1").arg(n));
        fieldList[i]->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        fieldList[i]->setMinimumContentsLength(26);
        auto *offsetLabel = named(new QLabel(columnsGroup), QStringLiteral("Label%1").arg(n + 6));
        offsetEdit[i] = named(new QSpinBox(columnsGroup), QStringLiteral("SpinEdit%1").arg(n));
        // Offsets are kept to 0..2000 here, but the definition stores them as text.
        offsetEdit[i]->setRange(0, 2000);
        auto *captionLabel = named(new QLabel(columnsGroup), QStringLiteral("Label%1").arg(n + 12));
        captionEdit[i] = named(new QLineEdit(columnsGroup), QStringLiteral("Edit%1").arg(n + 1));
        captionEdit[i]->setMinimumWidth(160);
        sortBox[i] = named(new QCheckBox(columnsGroup), QStringLiteral("CheckBox%1").arg(n + 6));
        dataLabel->setBuddy(fieldList[i]);
        offsetLabel->setBuddy(offsetEdit[i]);
        captionLabel->setBuddy(captionEdit[i]);

        int c = 0;
        rows->addWidget(usedBox[i], i + 1, c++);
        rows->addWidget(dataLabel, i + 1, c++);
        rows->addWidget(fieldList[i], i + 1, c++);
        rows->addWidget(offsetLabel, i + 1, c++);
        rows->addWidget(offsetEdit[i], i + 1, c++);
        rows->addWidget(captionLabel, i + 1, c++);
        rows->addWidget(captionEdit[i], i + 1, c++);
        rows->addWidget(sortBox[i], i + 1, c++, Qt::AlignCenter);

        // Returns while showDefinition sets the box; showDefinition sets the sort box's enabled
        // state itself.
        connect(usedBox[i], &QCheckBox::toggled, this, [this, i](bool on) {
            if (m_showing)
                return;
            reportDefinition().slot[size_t(i)].used = on;
            sortBox[i]->setEnabled(on); // the sort key keeps its value while the column is off
        });
        // activated fires only on a user choice, not on setCurrentIndex, so no guard is needed.
        // Showing the whole definition again brings whatever chooseField changed into the
        // controls.
        connect(fieldList[i], &QComboBox::activated, this, [this, i](int index) {
            reportDefinition().chooseField(i, index);
            showDefinition();
        });
        // valueChanged also fires for setValue in showDefinition, hence the guard. The number is
        // stored as text, e.g. 120 as "120".
        connect(offsetEdit[i], &QSpinBox::valueChanged, this, [this, i](int v) {
            if (!m_showing)
                reportDefinition().slot[size_t(i)].offset = QString::number(v);
        });
        connect(captionEdit[i], &QLineEdit::textEdited, this,
                [i](const QString &t) { reportDefinition().slot[size_t(i)].caption = t; });
        connect(sortBox[i], &QCheckBox::toggled, this, [this, i](bool on) {
            if (!m_showing)
                reportDefinition().slot[size_t(i)].sortKey = on;
        });
    }
    rows->setColumnStretch(6, 1);
    auto *sortBar = new QHBoxLayout;
    sortBar->addStretch(1);
    sortBar->addWidget(sortDirectionButton);
    // The sort direction button gets its own row under the six column rows, spanning all eight
    // grid columns.
    rows->addLayout(sortBar, 7, 0, 1, 8);

    auto *group = new QVBoxLayout(columnsGroup);
    group->addLayout(top);
    group->addSpacing(6);
    group->addLayout(rows);

    sqlButton = named(new QPushButton(this), QStringLiteral("BitBtn4"));
    sqlButton->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    sqlButton->setDefault(true);
    connect(sqlButton, &QPushButton::clicked, this, &TCheckAdvPrint::openInConsole);
    closeButton = named(new QPushButton(this), QStringLiteral("BitBtn1"));
    closeButton->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
    connect(closeButton, &QPushButton::clicked, this, &QDialog::reject);
    // Holds the warning text with a %1 for the column number. It stays hidden, and openInConsole
    // only reads its text.
    columnWithoutFieldText = named(new QLabel(this), QStringLiteral("LabelErr1"));
    columnWithoutFieldText->hide();

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(sqlButton);
    buttons->addWidget(closeButton);
    auto *main = new QVBoxLayout(this);
    main->addWidget(columnsGroup);
    main->addLayout(buttons);

    setUpWindowTexts(this, QStringLiteral("CheckAdvPrint"));
    // Design-time field captions of the request fields until the first reset gives the catalogue's.
    for (int i = 0; i < 6; ++i)
        for (const ReportField &f : reportFields(ReportSource::Requests))
            if (*f.designLong)
                fieldList[i]->addItem(QString::fromUtf8(f.designLong));
}

void TCheckAdvPrint::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Non-spontaneous shows come from the program (exec or show), not from the window system
    // re-exposing the window, so the reset happens once per opening.
    if (!event->spontaneous())
        Reset();
}

void TCheckAdvPrint::Reset()
{
    // The lists are filled for the reset source before showDefinition selects indexes in them.
    reportDefinition().reset();
    fillFieldLists();
    showDefinition();
    titleEdit->setFocus();
}

void TCheckAdvPrint::fillFieldLists()
{
    // A combo's item index equals the field's position in reportFields(source), the same index a
    // slot's field holds.
    const auto fields = reportFields(reportDefinition().source);
    for (QComboBox *list : fieldList) {
        list->clear();
        for (const ReportField &f : fields) {
            // The catalogue text wins; a field without one falls back to its design-time caption.
            QString text = msg(f.longMessage);
            if (text.isEmpty())
                text = QString::fromUtf8(f.designLong);
            list->addItem(text);
        }
        // Stamps each list with the source it was filled for, so showDefinition refills only after
        // a source switch or while a list is empty.
        list->setProperty("source", int(reportDefinition().source));
    }
}

void TCheckAdvPrint::showDefinition()
{
    const ReportDefinition &def = reportDefinition();
    // Raised for the whole update so the toggled and valueChanged handlers fired by the setters
    // below leave the definition alone.
    m_showing = true;
    if (fieldList[0]->property("source").toInt() != int(def.source) || fieldList[0]->count() == 0)
        fillFieldLists();
    titleEdit->setText(def.title);
    landscapeButton->setChecked(def.landscape);
    portraitButton->setChecked(!def.landscape);
    setRaised(requestsSourceButton, def.source == ReportSource::Requests);
    setRaised(tasksSourceButton, def.source == ReportSource::Tasks);
    // Catalogue 363 when descending, 364 otherwise.
    sortDirectionButton->setText(msg(def.descending ? 363 : 364));
    for (int i = 0; i < 6; ++i) {
        const ReportSlot &s = def.slot[size_t(i)];
        usedBox[i]->setChecked(s.used);
        // An expression from a file that is not in the field table shows no choice but is kept.
        fieldList[i]->setCurrentIndex(s.field);
        bool ok = false;
        // The stored text is trimmed and parsed: " 75 " shows 75. Text that is not a number leaves
        // the spin box at its previous value.
        const int offset = s.offset.trimmed().toInt(&ok);
        if (ok)
            offsetEdit[i]->setValue(offset);
        captionEdit[i]->setText(s.caption);
        sortBox[i]->setChecked(s.sortKey);
        // Set here because the usedBox handler is muted while showing.
        sortBox[i]->setEnabled(s.used);
    }
    m_showing = false;
}

void TCheckAdvPrint::SourceButtonClick()
{
    reportDefinition().switchSource();
    showDefinition();
}

void TCheckAdvPrint::toggleSortDirection()
{
    reportDefinition().descending = !reportDefinition().descending;
    showDefinition();
}

void TCheckAdvPrint::openInConsole()
{
    const ReportDefinition &def = reportDefinition();
    // slotWithoutField gives 0 when every used column has a field; otherwise it gives a column
    // number, which fills the message's %1, and no statement is built.
    if (const int n = slotWithoutField(def)) {
        ShowWarning(columnWithoutFieldText->text().arg(n));
        return;
    }
    const AppState &s = appState();
    // The statement takes the builder mode set in the reports window along with the shared
    // filters, period and signed-in member.
    const QString sql = customReportSql(def, CustomReportMode(), reportFilters(), periodState(), s.CurrentUserPriv,
                                        s.CurrentUserId);
    TSQLPrint *console = SQLPrint();
    console->statementEdit->setPlainText(sql);
    // The shared console is reparented as a dialog over the builder, so exec keeps it modal above
    // it.
    console->setParent(this, Qt::Dialog);
    console->exec();
    // A report loaded in the console shows here.
    showDefinition();
}

TCheckAdvPrint *CheckAdvPrint()
{
    // Created without a parent on the first call; callers reparent it before exec.
    static TCheckAdvPrint *window = new TCheckAdvPrint;
    return window;
}

} // namespace bw
