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
    GroupBox1 = named(new QGroupBox(this), QStringLiteral("GroupBox1"));
    Label19 = named(new QLabel(GroupBox1), QStringLiteral("Label19"));
    Edit1 = named(new QLineEdit(GroupBox1), QStringLiteral("Edit1"));
    Label19->setBuddy(Edit1);
    connect(Edit1, &QLineEdit::textEdited, this, [](const QString &t) { reportDefinition().title = t; });

    RadioButton1 = named(new QRadioButton(GroupBox1), QStringLiteral("RadioButton1"));
    RadioButton2 = named(new QRadioButton(GroupBox1), QStringLiteral("RadioButton2"));
    auto orientation = [this](bool landscape) {
        if (m_showing)
            return;
        reportDefinition().setLandscape(landscape);
        showDefinition();
    };
    connect(RadioButton1, &QRadioButton::clicked, this, [orientation] { orientation(true); });
    connect(RadioButton2, &QRadioButton::clicked, this, [orientation] { orientation(false); });

    SpeedButton1 = named(new QToolButton(GroupBox1), QStringLiteral("SpeedButton1"));
    SpeedButton2 = named(new QToolButton(GroupBox1), QStringLiteral("SpeedButton2"));
    for (QToolButton *b : {SpeedButton1, SpeedButton2}) {
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        b->setMinimumWidth(90);
        connect(b, &QToolButton::clicked, this, &TCheckAdvPrint::SourceButtonClick);
    }
    SpeedButton3 = named(new QToolButton(GroupBox1), QStringLiteral("SpeedButton3"));
    speakAs(SpeedButton3, "A11ySortDirection");
    SpeedButton3->setMinimumWidth(90);
    connect(SpeedButton3, &QToolButton::clicked, this, &TCheckAdvPrint::SpeedButton3Click);

    auto *top = new QGridLayout;
    top->addWidget(Label19, 0, 0);
    top->addWidget(Edit1, 0, 1, 1, 3);
    top->addWidget(RadioButton1, 1, 0);
    top->addWidget(RadioButton2, 1, 1);
    auto *sourceBar = new QHBoxLayout;
    sourceBar->addStretch(1);
    sourceBar->addWidget(SpeedButton1);
    sourceBar->addWidget(SpeedButton2);
    top->addLayout(sourceBar, 1, 2, 1, 2);
    top->setColumnStretch(3, 1);

    auto *rows = new QGridLayout;
    auto *sortLabel = named(new QLabel(GroupBox1), QStringLiteral("Label20"));
    rows->addWidget(sortLabel, 0, 7, Qt::AlignCenter);
    for (int i = 0; i < 6; ++i) {
        const int n = i + 1;
        usedBox[i] = named(new QCheckBox(QString::number(n), GroupBox1), QStringLiteral("CheckBox%1").arg(n));
        auto *dataLabel = named(new QLabel(GroupBox1), QStringLiteral("Label%1").arg(n));
        fieldList[i] = named(new QComboBox(GroupBox1), QStringLiteral("ComboBox%1").arg(n));
        fieldList[i]->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        fieldList[i]->setMinimumContentsLength(26);
        auto *offsetLabel = named(new QLabel(GroupBox1), QStringLiteral("Label%1").arg(n + 6));
        offsetEdit[i] = named(new QSpinBox(GroupBox1), QStringLiteral("SpinEdit%1").arg(n));
        offsetEdit[i]->setRange(0, 2000);
        auto *captionLabel = named(new QLabel(GroupBox1), QStringLiteral("Label%1").arg(n + 12));
        captionEdit[i] = named(new QLineEdit(GroupBox1), QStringLiteral("Edit%1").arg(n + 1));
        captionEdit[i]->setMinimumWidth(160);
        sortBox[i] = named(new QCheckBox(GroupBox1), QStringLiteral("CheckBox%1").arg(n + 6));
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

        connect(usedBox[i], &QCheckBox::toggled, this, [this, i](bool on) {
            if (m_showing)
                return;
            reportDefinition().slot[size_t(i)].used = on;
            sortBox[i]->setEnabled(on); // the sort key keeps its value while the column is off
        });
        connect(fieldList[i], &QComboBox::activated, this, [this, i](int index) {
            reportDefinition().chooseField(i, index);
            showDefinition();
        });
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
    sortBar->addWidget(SpeedButton3);
    rows->addLayout(sortBar, 7, 0, 1, 8);

    auto *group = new QVBoxLayout(GroupBox1);
    group->addLayout(top);
    group->addSpacing(6);
    group->addLayout(rows);

    BitBtn4 = named(new QPushButton(this), QStringLiteral("BitBtn4"));
    BitBtn4->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    BitBtn4->setDefault(true);
    connect(BitBtn4, &QPushButton::clicked, this, &TCheckAdvPrint::BitBtn4Click);
    BitBtn1 = named(new QPushButton(this), QStringLiteral("BitBtn1"));
    BitBtn1->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::reject);
    LabelErr1 = named(new QLabel(this), QStringLiteral("LabelErr1"));
    LabelErr1->hide();

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BitBtn4);
    buttons->addWidget(BitBtn1);
    auto *main = new QVBoxLayout(this);
    main->addWidget(GroupBox1);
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
    if (!event->spontaneous())
        Reset();
}

void TCheckAdvPrint::Reset()
{
    reportDefinition().reset();
    fillFieldLists();
    showDefinition();
    Edit1->setFocus();
}

void TCheckAdvPrint::fillFieldLists()
{
    const auto fields = reportFields(reportDefinition().source);
    for (QComboBox *list : fieldList) {
        list->clear();
        for (const ReportField &f : fields) {
            QString text = msg(f.longMessage);
            if (text.isEmpty())
                text = QString::fromUtf8(f.designLong);
            list->addItem(text);
        }
        list->setProperty("source", int(reportDefinition().source));
    }
}

void TCheckAdvPrint::showDefinition()
{
    const ReportDefinition &def = reportDefinition();
    m_showing = true;
    if (fieldList[0]->property("source").toInt() != int(def.source) || fieldList[0]->count() == 0)
        fillFieldLists();
    Edit1->setText(def.title);
    RadioButton1->setChecked(def.landscape);
    RadioButton2->setChecked(!def.landscape);
    setRaised(SpeedButton1, def.source == ReportSource::Requests);
    setRaised(SpeedButton2, def.source == ReportSource::Tasks);
    SpeedButton3->setText(msg(def.descending ? 363 : 364));
    for (int i = 0; i < 6; ++i) {
        const ReportSlot &s = def.slot[size_t(i)];
        usedBox[i]->setChecked(s.used);
        // An expression from a file that is not in the field table shows no choice but is kept.
        fieldList[i]->setCurrentIndex(s.field);
        bool ok = false;
        const int offset = s.offset.trimmed().toInt(&ok);
        if (ok)
            offsetEdit[i]->setValue(offset);
        captionEdit[i]->setText(s.caption);
        sortBox[i]->setChecked(s.sortKey);
        sortBox[i]->setEnabled(s.used);
    }
    m_showing = false;
}

void TCheckAdvPrint::SourceButtonClick()
{
    reportDefinition().switchSource();
    showDefinition();
}

void TCheckAdvPrint::SpeedButton3Click()
{
    reportDefinition().descending = !reportDefinition().descending;
    showDefinition();
}

void TCheckAdvPrint::BitBtn4Click()
{
    const ReportDefinition &def = reportDefinition();
    if (const int n = slotWithoutField(def)) {
        ShowWarning(LabelErr1->text().arg(n));
        return;
    }
    const AppState &s = appState();
    const QString sql = customReportSql(def, CustomReportMode(), reportFilters(), periodState(), s.CurrentUserPriv,
                                        s.CurrentUserId);
    TSQLPrint *console = SQLPrint();
    console->Memo1->setPlainText(sql);
    console->setParent(this, Qt::Dialog);
    console->exec();
    // A report loaded in the console shows here.
    showDefinition();
}

TCheckAdvPrint *CheckAdvPrint()
{
    static TCheckAdvPrint *window = new TCheckAdvPrint;
    return window;
}

} // namespace bw
