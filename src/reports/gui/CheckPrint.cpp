/*
 * Builds the reports window and sends its choice to a standard list report, the report builder or
 * the SQL console. Its status and importance toggles point straight at the fields of
 * reportFilters(), so a click flips the shared filter that reports and the builder read. Each
 * program-made show redraws the toggles and rereads the SQL permissions. Every close clears the
 * period, closes SQL1 and unbinds the list template. installReportWindows creates the windows and
 * fills the hooks through which makeReport opens the builder and console.
 */
#include "reports/gui/CheckPrint.h"

#include "base/AppState.h"
#include "base/Catalogue.h"
#include "base/gui/Icons.h"
#include "base/gui/MessageDlg.h"
#include "data/DataModule.h"
#include "data/DbError.h"
#include "directories/Directories.h"
#include "reports/CustomReport.h"
#include "reports/StandardReports.h"
#include "reports/gui/CheckAdvPrint.h"
#include "reports/gui/PrintCard.h"
#include "reports/gui/RaisedButton.h"
#include "reports/gui/ReportPreview.h"
#include "reports/gui/SQLPrint.h"
#include "requests/RequestPeriod.h"
#include "requests/gui/PeriodDialog.h"
#include "requests/gui/WindowTexts.h"
#include "requests/gui/ZInfo.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace bw {

// Empty until installReportWindows fills it; makeReport checks each hook before calling it.
TCheckPrint::Hooks &TCheckPrint::hooks()
{
    static Hooks h;
    return h;
}

TCheckPrint::TCheckPrint(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TCheckPrint"));
    setModal(true);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    reportsGroup = new QGroupBox(this);
    reportsGroup->setObjectName(QStringLiteral("GroupBox1"));
    auto radio = [this](const char *name) {
        auto *r = new QRadioButton(reportsGroup);
        r->setObjectName(QLatin1String(name));
        return r;
    };
    for (int i = 0; i < 5; ++i)
        standardListButton[i] = radio(("RadioButton" + QByteArray::number(i + 1)).constData());
    builderWithFiltersButton = radio("RadioButton6");
    builderWithoutFiltersButton = radio("RadioButton8");
    loadReportButton = radio("RadioButton7");
    // The first list is preselected, and makeReport also falls back to entry 1.
    standardListButton[0]->setChecked(true);

    periodButton = raisedPicture(reportsGroup, ImageIndex::PeriodMonth, false);
    periodButton->setObjectName(QStringLiteral("SpeedButton1"));
    connect(periodButton, &QToolButton::clicked, this, &TCheckPrint::togglePeriod);

    auto *grid = new QGridLayout(reportsGroup);
    const QList<QRadioButton *> radios = {standardListButton[0],       standardListButton[1], standardListButton[2],
                                          standardListButton[3],       standardListButton[4], builderWithFiltersButton,
                                          builderWithoutFiltersButton, loadReportButton};
    for (int i = 0; i < radios.size(); ++i)
        grid->addWidget(radios.at(i), i, 0);
    grid->addWidget(periodButton, 0, 1, Qt::AlignRight | Qt::AlignTop);
    grid->setColumnStretch(0, 1);

    auto *bar = new QHBoxLayout;
    // Each toggle keeps a pointer into the static filters, which stays valid for the whole run. A
    // click flips that flag and redraws the button from it.
    auto toggle = [this, bar](int imageIndex, bool *state) {
        QToolButton *b = raisedPicture(this, imageIndex, *state);
        connect(b, &QToolButton::clicked, this, [b, state] {
            *state = !*state;
            setRaised(b, *state);
        });
        bar->addWidget(b);
        return b;
    };
    ReportFilters &f = reportFilters();
    for (int s = 0; s < 5; ++s) {
        statusButton[s] = toggle(statusImageIndex(s), &f.status[s]);
        statusButton[s]->setObjectName(QStringLiteral("StatusButton%1").arg(s));
    }
    bar->addSpacing(16);
    for (int i = 0; i < 3; ++i) {
        // Toggle i stands for IMP kImportanceOrder[i], so the first button is IMP 2, named
        // ImportanceButton2.
        importanceButton[i] = toggle(requestImportanceImageIndex(kImportanceOrder[i]), &f.importance[i]);
        importanceButton[i]->setObjectName(QStringLiteral("ImportanceButton%1").arg(kImportanceOrder[i]));
    }
    bar->addStretch(1);
    makeButton = new QPushButton(this);
    makeButton->setObjectName(QStringLiteral("BitBtn4"));
    makeButton->setDefault(true);
    makeButton->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    bar->addWidget(makeButton);
    connect(makeButton, &QPushButton::clicked, this, &TCheckPrint::makeReport);

    auto *main = new QVBoxLayout(this);
    main->addWidget(reportsGroup);
    main->addLayout(bar);
    setUpWindowTexts(this, QStringLiteral("CheckPrint"));
}

void TCheckPrint::syncToggles()
{
    const ReportFilters &f = reportFilters();
    for (int s = 0; s < 5; ++s) {
        setRaised(statusButton[s], f.status[s]);
        // Status hints are catalogue 54..58 for states 0..4.
        statusButton[s]->setToolTip(msg(54 + s));
    }
    // Toggle 0 is IMP 2 and takes its hint from filterBox[6]; a missing box leaves the hint
    // unchanged.
    for (int i = 0; i < 3; ++i) {
        setRaised(importanceButton[i], f.importance[i]);
        // Hints as the workspace names the importances (filter boxes for IMP 1, 2, 3).
        if (QCheckBox *box = ZInfo()->filterBox[5 + kImportanceOrder[i] - 1])
            importanceButton[i]->setToolTip(box->text());
    }
    setRaised(periodButton, periodState().PeriodSet);
}

void TCheckPrint::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Only program-made shows resync, so a window-system re-expose keeps what is on screen.
    if (!event->spontaneous())
        syncWithSettings();
}

void TCheckPrint::syncWithSettings()
{
    syncToggles();
    try {
        // A read failure is reported without stopping the window; the permission flags then keep
        // their earlier values.
        readSqlPermissions();
    } catch (const DbError &e) {
        ReportError(e.text());
    }
}

void TCheckPrint::togglePeriod()
{
    // With autoRaise on, the period dialog opens and the button then follows whether a period was
    // set; otherwise the click clears the period.
    if (periodButton->autoRaise()) {
        periodDialog()->exec();
        setRaised(periodButton, periodState().PeriodSet);
    } else {
        periodState().PeriodSet = false;
        setRaised(periodButton, false);
    }
}

void TCheckPrint::makeReport()
{
    // A report of one's own runs a statement of its own, and only administrators run those.
    const bool ownReport = builderWithFiltersButton->isChecked() || builderWithoutFiltersButton->isChecked() ||
                           loadReportButton->isChecked();
    // This check comes before any mode is set, so a refused member changes nothing.
    if (ownReport && appState().CurrentUserPriv != RoleAdministrator) {
        ShowInfo(consoleText("SqlAdminsOnly"));
        return;
    }
    if (builderWithFiltersButton->isChecked()) {
        // Modes 1 and 2 tell the builder's statement whether the window's filters apply.
        CustomReportMode() = 1;
        if (hooks().showBuilder)
            hooks().showBuilder();
        return;
    }
    if (builderWithoutFiltersButton->isChecked()) {
        CustomReportMode() = 2;
        if (hooks().showBuilder)
            hooks().showBuilder();
        return;
    }
    if (loadReportButton->isChecked()) {
        // Loading a saved report is refused even to administrators when DSQL denies SQL; the
        // message is catalogue 84.
        if (sqlPermissions().denysql) {
            ShowInfo(msg(84));
            return;
        }
        CustomReportMode() = 0;
        if (hooks().loadAndShowConsole)
            hooks().loadAndShowConsole();
        return;
    }
    int entry = 1;
    // The checked list button gives entry i+1; the radios share one parent, so only one is
    // checked.
    for (int i = 0; i < 5; ++i)
        if (standardListButton[i]->isChecked())
            entry = i + 1;
    const AppState &s = appState();
    try {
        runStandardReport(entry, reportFilters(), periodState(), s.CurrentUserPriv, s.CurrentUserId);
    } catch (const DbError &e) {
        ReportError(e.text());
    }
}

void TCheckPrint::resetOnClose()
{
    // The period is cleared on every close, while the filter toggles keep their state for the next
    // opening.
    periodState().PeriodSet = false;
    setRaised(periodButton, false);
    dm().SQL1.close();
    unbindTemplate(listTemplate());
}

void TCheckPrint::done(int result)
{
    // done is reached by accept, reject and the close box alike, so the cleanup runs however the
    // window ends.
    resetOnClose();
    QDialog::done(result);
}

TCheckPrint *CheckPrint()
{
    static TCheckPrint *window = new TCheckPrint;
    return window;
}

void showReportsWindow()
{
    TCheckPrint *w = CheckPrint();
    // Reparented as a dialog over the workspace window, so exec blocks it modally.
    w->setParent(ZInfo(), Qt::Dialog);
    w->exec();
}

void installReportWindows()
{
    // Each accessor call creates its window now, before any hook can open it.
    installReportPreview();
    CheckPrint();
    CheckAdvPrint();
    SQLPrint();
    PrintCard();
    TCheckPrint::Hooks &reports = TCheckPrint::hooks();
    reports.showBuilder = [] {
        TCheckAdvPrint *builder = CheckAdvPrint();
        builder->setParent(CheckPrint(), Qt::Dialog);
        builder->exec();
    };
    reports.loadAndShowConsole = [] {
        // The console opens also when the file choice was cancelled, with the text it held.
        reportDefinition().reset();
        TSQLPrint *console = SQLPrint();
        console->setParent(CheckPrint(), Qt::Dialog);
        console->loadFromChosenFile();
        console->exec();
    };
    WorkspaceHooks &h = workspaceHooks();
    h.openReports = [] { showReportsWindow(); };
    h.printCard = [] { PrintCard()->PrintRequestCard(); };
}

} // namespace bw
