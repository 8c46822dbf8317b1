#include "reports/gui/CheckPrint.h"

#include "base/AppState.h"
#include "base/gui/Icons.h"
#include "base/gui/MessageDlg.h"
#include "data/DataModule.h"
#include "data/DbError.h"
#include "base/Catalogue.h"
#include "reports/CustomReport.h"
#include "reports/StandardReports.h"
#include "reports/gui/CheckAdvPrint.h"
#include "reports/gui/RaisedButton.h"
#include "reports/gui/PrintCard.h"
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
    GroupBox1 = new QGroupBox(this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    auto radio = [this](const char *name) {
        auto *r = new QRadioButton(GroupBox1);
        r->setObjectName(QLatin1String(name));
        return r;
    };
    RadioButton1 = radio("RadioButton1");
    RadioButton2 = radio("RadioButton2");
    RadioButton3 = radio("RadioButton3");
    RadioButton4 = radio("RadioButton4");
    RadioButton5 = radio("RadioButton5");
    RadioButton6 = radio("RadioButton6");
    RadioButton8 = radio("RadioButton8");
    RadioButton7 = radio("RadioButton7");
    RadioButton1->setChecked(true);

    SpeedButton1 = raisedPicture(GroupBox1, ImageIndex::PeriodMonth, false);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    connect(SpeedButton1, &QToolButton::clicked, this, &TCheckPrint::SpeedButton1Click);

    auto *grid = new QGridLayout(GroupBox1);
    const QList<QRadioButton *> radios = {RadioButton1, RadioButton2, RadioButton3, RadioButton4,
                                          RadioButton5, RadioButton6, RadioButton8, RadioButton7};
    for (int i = 0; i < radios.size(); ++i)
        grid->addWidget(radios.at(i), i, 0);
    grid->addWidget(SpeedButton1, 0, 1, Qt::AlignRight | Qt::AlignTop);
    grid->setColumnStretch(0, 1);

    auto *bar = new QHBoxLayout;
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
        importanceButton[i] = toggle(requestImportanceImageIndex(kImportanceOrder[i]), &f.importance[i]);
        importanceButton[i]->setObjectName(QStringLiteral("ImportanceButton%1").arg(kImportanceOrder[i]));
    }
    bar->addStretch(1);
    BitBtn4 = new QPushButton(this);
    BitBtn4->setObjectName(QStringLiteral("BitBtn4"));
    BitBtn4->setDefault(true);
    BitBtn4->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    bar->addWidget(BitBtn4);
    connect(BitBtn4, &QPushButton::clicked, this, &TCheckPrint::BitBtn4Click);

    auto *main = new QVBoxLayout(this);
    main->addWidget(GroupBox1);
    main->addLayout(bar);
    setUpWindowTexts(this, QStringLiteral("CheckPrint"));
}

void TCheckPrint::syncToggles()
{
    const ReportFilters &f = reportFilters();
    for (int s = 0; s < 5; ++s) {
        setRaised(statusButton[s], f.status[s]);
        statusButton[s]->setToolTip(msg(54 + s));
    }
    for (int i = 0; i < 3; ++i) {
        setRaised(importanceButton[i], f.importance[i]);
        // Hints as the workspace names the importances (filter boxes for IMP 1, 2, 3).
        if (QCheckBox *box = ZInfo()->filterBox[5 + kImportanceOrder[i] - 1])
            importanceButton[i]->setToolTip(box->text());
    }
    setRaised(SpeedButton1, periodState().PeriodSet);
}

void TCheckPrint::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TCheckPrint::FormShow()
{
    syncToggles();
    try {
        readSqlPermissions();
    } catch (const DbError &e) {
        ReportError(e.text());
    }
}

void TCheckPrint::SpeedButton1Click()
{
    if (SpeedButton1->autoRaise()) {
        periodDialog()->exec();
        setRaised(SpeedButton1, periodState().PeriodSet);
    } else {
        periodState().PeriodSet = false;
        setRaised(SpeedButton1, false);
    }
}

void TCheckPrint::BitBtn4Click()
{
    if (RadioButton6->isChecked()) {
        CustomReportMode() = 1;
        if (hooks().showBuilder)
            hooks().showBuilder();
        return;
    }
    if (RadioButton8->isChecked()) {
        CustomReportMode() = 2;
        if (hooks().showBuilder)
            hooks().showBuilder();
        return;
    }
    if (RadioButton7->isChecked()) {
        if (sqlPermissions().denysql) {
            ShowInfo(msg(84));
            return;
        }
        CustomReportMode() = 0;
        if (hooks().loadAndShowConsole)
            hooks().loadAndShowConsole();
        return;
    }
    const QList<QRadioButton *> entries = {RadioButton1, RadioButton2, RadioButton3, RadioButton4, RadioButton5};
    int entry = 1;
    for (int i = 0; i < entries.size(); ++i)
        if (entries.at(i)->isChecked())
            entry = i + 1;
    const AppState &s = appState();
    try {
        runStandardReport(entry, reportFilters(), periodState(), s.CurrentUserPriv, s.CurrentUserId);
    } catch (const DbError &e) {
        ReportError(e.text());
    }
}

void TCheckPrint::FormClose()
{
    periodState().PeriodSet = false;
    setRaised(SpeedButton1, false);
    dm().SQL1.close();
    unbindTemplate(frxReport1());
}

void TCheckPrint::done(int result)
{
    FormClose();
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
    w->setParent(ZInfo(), Qt::Dialog);
    w->exec();
}

void installReportWindows()
{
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
        console->BitBtn2Click();
        console->exec();
    };
    WorkspaceHooks &h = workspaceHooks();
    h.openReports = [] { showReportsWindow(); };
    h.printCard = [] { PrintCard()->PrintRequestCard(); };
}

} // namespace bw
