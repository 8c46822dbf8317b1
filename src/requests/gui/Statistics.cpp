/*
 * Builds the non-modal statistics window: a period, a date range and a step chosen at the top,
 * then a summary, a bar chart, a line chart and six tables of name and count rows. refresh() reads
 * the data from the database into m_stats. showStatistics() turns m_stats into table rows, the
 * summary and both charts. retranslate() calls showStatistics() again once data exist, so that a
 * language change reaches what is already shown. Texts that belong to no control are kept in
 * hidden QAction children and read through phrase(). The same painted page serves printing and PDF
 * and PNG export, while XLSX export reads the tables back.
 */
#include "requests/gui/Statistics.h"

#include "base/AppState.h"
#include "base/LanguageKeys.h"
#include "base/gui/AccessibleNames.h"
#include "base/gui/Icons.h"
#include "base/gui/MessageDlg.h"
#include "base/gui/WindowPlacement.h"
#include "data/DataModule.h"
#include "data/DbError.h"
#include "print/ReportExport.h"
#include "requests/gui/WindowTexts.h"

#include <QAction>
#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeAxis>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHorizontalBarSeries>
#include <QLabel>
#include <QLineSeries>
#include <QMenu>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>

namespace bw {

namespace {

// Texts that belong to no control: actions nobody shows, set from the language file like the rest.
const char *const kPhrases[] = {
    "TextToday",    "TextWeek",         "TextMonth",    "TextQuarter",   "TextYear",      "TextCustom",
    "TextByDay",    "TextByWeek",       "TextByMonth",  "TextTabStatus", "TextTabGroup",  "TextTabExecutor",
    "TextTabTopic", "TextTabTime",      "TextTabQueue", "TextName",      "TextCount",     "TextTotal",
    "TextSolved",   "TextNoSolved",     "TextNone",     "TextDuration",  "TextLineTitle", "TextExportFailed",
    "TextSection",  "TextUnknownStatus"};

// The bar chart shows this many names at most; the tables show all.
constexpr int kMostBars = 12;

QTableWidget *countTable(QWidget *parent, const char *name)
{
    // The table starts with zero rows and two columns, name and count. Cells cannot be edited.
    auto *t = new QTableWidget(0, 2, parent);
    t->setObjectName(QString::fromLatin1(name));
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The arrow keys go from cell to cell; Tab and Shift+Tab leave the table, as in every other control.
    t->setTabKeyNavigation(false);
    t->verticalHeader()->hide();
    // The name column takes the spare width, and the count column is only as wide as its numbers.
    t->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    t->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    return t;
}

void fillTable(QTableWidget *t, const QList<std::pair<QString, int>> &rows)
{
    // The whole content is replaced each time. The row count shrinks or grows to fit the list and
    // every cell is set again, so an empty list leaves an empty table with its headers.
    t->setRowCount(int(rows.size()));
    for (int r = 0; r < rows.size(); ++r) {
        t->setItem(r, 0, new QTableWidgetItem(rows.at(r).first));
        auto *n = new QTableWidgetItem(QString::number(rows.at(r).second));
        // Counts are right-aligned so that the digits line up in the column.
        n->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        t->setItem(r, 1, n);
    }
}

} // namespace

TStatistics::TStatistics(QWidget *parent) : QDialog(parent)
{
    // The window is not modal, so it can stay open beside the rest of the program.
    setModal(false);
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    setWindowFlag(Qt::WindowMinimizeButtonHint, true);
    setWindowIcon(appIcon());
    resize(1100, 760);
    // One hidden action is made for each phrase. setUpWindowTexts finds it by object name and sets
    // its text, and the action's changed signal runs retranslate() when that text changes later.
    for (const char *name : kPhrases) {
        auto *a = new QAction(this);
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::changed, this, &TStatistics::retranslate);
    }

    periodLabel = new QLabel(this);
    periodLabel->setObjectName(QStringLiteral("Label1"));
    ComboBoxPeriod = new QComboBox(this);
    ComboBoxPeriod->setObjectName(QStringLiteral("ComboBoxPeriod"));
    // Six empty items are added in StatPeriod order, and retranslate() gives them their texts. The
    // period starts at Month.
    for (int i = 0; i < 6; ++i)
        ComboBoxPeriod->addItem(QString());
    ComboBoxPeriod->setCurrentIndex(int(StatPeriod::Month));
    fromLabel = new QLabel(this);
    fromLabel->setObjectName(QStringLiteral("Label2"));
    // For the Custom period, the dates default to the last 30 days, ending today.
    DateFrom = new QDateEdit(QDate::currentDate().addDays(-30), this);
    DateFrom->setObjectName(QStringLiteral("DateFrom"));
    DateFrom->setCalendarPopup(true);
    DateFrom->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    toLabel = new QLabel(this);
    toLabel->setObjectName(QStringLiteral("Label3"));
    DateTo = new QDateEdit(QDate::currentDate(), this);
    DateTo->setObjectName(QStringLiteral("DateTo"));
    DateTo->setCalendarPopup(true);
    DateTo->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    stepChoiceLabel = new QLabel(this);
    stepChoiceLabel->setObjectName(QStringLiteral("Label4"));
    ComboBoxStep = new QComboBox(this);
    ComboBoxStep->setObjectName(QStringLiteral("ComboBoxStep"));
    // Three items in StatStep order: day, week and month, as retranslate() labels them.
    for (int i = 0; i < 3; ++i)
        ComboBoxStep->addItem(QString());
    ComboBoxBars = new QComboBox(this);
    ComboBoxBars->setObjectName(QStringLiteral("ComboBoxBars"));
    // Item 0 shows bars by group and item 1 shows bars by executor, as fillBars() reads them.
    ComboBoxBars->addItem(QString());
    ComboBoxBars->addItem(QString());
    BitBtnRefresh = new QPushButton(this);
    BitBtnRefresh->setObjectName(QStringLiteral("BitBtnRefresh"));
    BitBtnRefresh->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    BitBtnPrint = new QPushButton(this);
    BitBtnPrint->setObjectName(QStringLiteral("BitBtnPrint"));
    BitBtnPrint->setIcon(style()->standardIcon(QStyle::SP_FileIcon));
    ButtonExport = new QToolButton(this);
    ButtonExport->setObjectName(QStringLiteral("ButtonExport"));
    ButtonExport->setIcon(style()->standardIcon(QStyle::SP_DriveFDIcon));
    ButtonExport->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    connect(ButtonExport, &QToolButton::clicked, this, &TStatistics::exportClick);

    // The date fields are enabled only for the Custom period. Every other period works out its
    // range from today.
    auto syncCustom = [this] {
        const bool custom = ComboBoxPeriod->currentIndex() == int(StatPeriod::Custom);
        for (QWidget *w : std::initializer_list<QWidget *>{fromLabel, DateFrom, toLabel, DateTo})
            w->setEnabled(custom);
    };
    connect(ComboBoxPeriod, &QComboBox::currentIndexChanged, this, [this, syncCustom](int index) {
        syncCustom();
        // A step that suits the period: days up to a month, weeks for a quarter, months for a year. The step
        // follows quietly: the period's choice reads the statistics once, with that step.
        {
            const QSignalBlocker quiet(ComboBoxStep);
            if (index == int(StatPeriod::Quarter))
                ComboBoxStep->setCurrentIndex(int(StatStep::Week));
            else if (index == int(StatPeriod::Year))
                ComboBoxStep->setCurrentIndex(int(StatStep::Month));
            else if (index != int(StatPeriod::Custom))
                ComboBoxStep->setCurrentIndex(int(StatStep::Day));
        }
        // A change made while the window is hidden does not query the database. OpenStatistics
        // refreshes after showing the window.
        if (isVisible())
            refresh();
    });
    // This applies the first enabled state, because setCurrentIndex(Month) ran before the signal
    // was connected.
    syncCustom();
    connect(ComboBoxStep, &QComboBox::currentIndexChanged, this, [this] {
        if (isVisible())
            refresh();
    });
    // Changing the bar choice only redraws from m_stats and makes no query.
    connect(ComboBoxBars, &QComboBox::currentIndexChanged, this, &TStatistics::fillBars);
    connect(BitBtnRefresh, &QPushButton::clicked, this, &TStatistics::refresh);
    connect(BitBtnPrint, &QPushButton::clicked, this, &TStatistics::printClick);

    LabelSummary = new QLabel(this);
    LabelSummary->setObjectName(QStringLiteral("LabelSummary"));
    LabelSummary->setWordWrap(true);
    LabelSummary->setTextInteractionFlags(Qt::TextSelectableByMouse);

    BarChart = new QChartView(new QChart, this);
    BarChart->setObjectName(QStringLiteral("BarChart"));
    BarChart->setRenderHint(QPainter::Antialiasing);
    BarChart->setMinimumSize(360, 220);
    LineChart = new QChartView(new QChart, this);
    LineChart->setObjectName(QStringLiteral("LineChart"));
    LineChart->setRenderHint(QPainter::Antialiasing);
    LineChart->setMinimumSize(360, 220);
    speakAs(BarChart, "A11yBarChart");
    speakAs(LineChart, "A11yLineChart");

    Tables = new QTabWidget(this);
    Tables->setObjectName(QStringLiteral("Tables"));
    TableStatus = countTable(Tables, "TableStatus");
    TableGroup = countTable(Tables, "TableGroup");
    TableExecutor = countTable(Tables, "TableExecutor");
    TableTopic = countTable(Tables, "TableTopic");
    TableTime = countTable(Tables, "TableTime");
    TableQueue = countTable(Tables, "TableQueue");
    // Tabs are added in the order of tables(), which is also the order of tableTitles().
    for (QTableWidget *t : tables())
        Tables->addTab(t, QString());

    auto *top = new QHBoxLayout;
    top->addWidget(periodLabel);
    top->addWidget(ComboBoxPeriod);
    top->addSpacing(8);
    top->addWidget(fromLabel);
    top->addWidget(DateFrom);
    top->addWidget(toLabel);
    top->addWidget(DateTo);
    top->addSpacing(8);
    top->addWidget(stepChoiceLabel);
    top->addWidget(ComboBoxStep);
    top->addStretch(1);
    top->addWidget(BitBtnRefresh);
    top->addWidget(BitBtnPrint);
    top->addWidget(ButtonExport);

    auto *charts = new QVBoxLayout;
    auto *barsRow = new QHBoxLayout;
    barsRow->addStretch(1);
    barsRow->addWidget(ComboBoxBars);
    charts->addLayout(barsRow);
    charts->addWidget(BarChart, 1);
    charts->addWidget(LineChart, 1);
    auto *middle = new QHBoxLayout;
    middle->addLayout(charts, 3);
    middle->addWidget(Tables, 2);

    auto *all = new QVBoxLayout(scrollingPage(this));
    all->addLayout(top);
    all->addWidget(LabelSummary);
    all->addLayout(middle, 1);

    setUpWindowTexts(this, QStringLiteral("Statistics"));
    // Fills the combo items and headers from the phrases set just above. m_filled is still false
    // here, so nothing is drawn.
    retranslate();
}

QString TStatistics::phrase(const char *name) const
{
    // Looks up the hidden action of that name. A name with no action gives an empty string.
    const auto *a = findChild<QAction *>(QString::fromLatin1(name));
    return a ? a->text() : QString();
}

QList<QTableWidget *> TStatistics::tables() const
{
    // This order must match tableTitles(): paintPage and exportTo pair each table with its title
    // by index.
    return {TableStatus, TableGroup, TableExecutor, TableTopic, TableTime, TableQueue};
}

QStringList TStatistics::tableTitles() const
{
    return {phrase("TextTabStatus"), phrase("TextTabGroup"), phrase("TextTabExecutor"),
            phrase("TextTabTopic"),  phrase("TextTabTime"),  phrase("TextTabQueue")};
}

void TStatistics::retranslate()
{
    // The keys are listed in the order of the combo items, which is StatPeriod order.
    const char *periods[] = {"TextToday", "TextWeek", "TextMonth", "TextQuarter", "TextYear", "TextCustom"};
    for (int i = 0; i < 6; ++i)
        ComboBoxPeriod->setItemText(i, phrase(periods[i]));
    const char *steps[] = {"TextByDay", "TextByWeek", "TextByMonth"};
    for (int i = 0; i < 3; ++i)
        ComboBoxStep->setItemText(i, phrase(steps[i]));
    ComboBoxBars->setItemText(0, phrase("TextTabGroup"));
    ComboBoxBars->setItemText(1, phrase("TextTabExecutor"));
    const QStringList titles = tableTitles();
    // titles.at(i) relies on the six tabs the constructor adds, one for each title.
    for (int i = 0; i < Tables->count(); ++i)
        Tables->setTabText(i, titles.at(i));
    for (QTableWidget *t : tables())
        t->setHorizontalHeaderLabels({phrase("TextName"), phrase("TextCount")});
    // Redraws the data already read, so the summary, table texts and chart titles take the new
    // wording. Before the first refresh there is nothing to redraw.
    if (m_filled)
        showStatistics();
}

StatRange TStatistics::chosenRange(QDate today) const
{
    // An invalid date, which is the default argument, means today.
    if (!today.isValid())
        today = QDate::currentDate();
    return statRange(StatPeriod(ComboBoxPeriod->currentIndex()), today, DateFrom->date(), DateTo->date());
}

void TStatistics::refresh()
{
    // A user with privilege 1 gets only the requests where they are the executor. Any other
    // privilege passes 0.
    const int executor = appState().CurrentUserPriv == 1 ? appState().CurrentUserId : 0;
    try {
        m_stats =
            computeStatistics(dm().SQLConnection1, chosenRange(), StatStep(ComboBoxStep->currentIndex()), executor);
    } catch (const DbError &e) {
        // On a database error, m_stats and the display keep the previous result.
        ReportError(e.text());
        return;
    }
    // From now on, retranslate() redraws the shown data.
    m_filled = true;
    showStatistics();
}

QString TStatistics::nameOr(const QString &name) const
{
    // An empty name shows as the phrase for none, so a blank group or executor still has a
    // readable row.
    return name.isEmpty() ? phrase("TextNone") : name;
}

QString TStatistics::durationText(qint64 seconds) const
{
    // Seconds are cut to whole minutes and then split into days, hours and minutes. For example,
    // 93784 s is 1563 minutes, which gives 1 (1563/1440), 2 (1563/60 = 26, and 26 % 24) and 3
    // (1563 % 60).
    const qint64 minutes = seconds / 60;
    return phrase("TextDuration").arg(minutes / 1440).arg(minutes / 60 % 24).arg(minutes % 60);
}

QString TStatistics::stepLabel(const QDate &first) const
{
    // A month row shows month and year. Day and week rows show the date of their first day.
    switch (StatStep(ComboBoxStep->currentIndex())) {
    case StatStep::Month:
        return first.toString(QStringLiteral("MM.yyyy"));
    case StatStep::Week:
    case StatStep::Day:
        break;
    }
    return first.toString(QStringLiteral("dd.MM.yyyy"));
}

void TStatistics::showStatistics()
{
    // A status code is used as an index into the current language's status list. A code outside
    // that list, for example 7 when the list has five entries, shows the unknown-status phrase
    // with the number.
    const QStringList statusTexts = catalogueTarget(CatalogueTarget::RequestStatusList).texts();
    QList<NamedCount> status;
    for (const auto &[code, n] : m_stats.byStatus)
        status.append(
            {code >= 0 && code < statusTexts.size() ? statusTexts.at(code) : phrase("TextUnknownStatus").arg(code), n});
    fillTable(TableStatus, status);
    auto withNames = [this](const QList<NamedCount> &rows) {
        QList<NamedCount> out;
        for (const auto &[name, n] : rows)
            out.append({nameOr(name), n});
        return out;
    };
    fillTable(TableGroup, withNames(m_stats.byGroup));
    fillTable(TableExecutor, withNames(m_stats.byExecutor));
    fillTable(TableTopic, withNames(m_stats.byTopic));
    QList<NamedCount> time;
    for (const auto &[first, n] : m_stats.perStep)
        time.append({stepLabel(first), n});
    fillTable(TableTime, time);
    fillTable(TableQueue, withNames(m_stats.queue));

    // The range is worked out again from the current controls. Its end is treated as exclusive, so
    // one day is taken off to show the last day included.
    const StatRange r = chosenRange();
    QString summary = phrase("TextTotal")
                          .arg(r.from.date().toString(QStringLiteral("dd.MM.yyyy")),
                               r.to.date().addDays(-1).toString(QStringLiteral("dd.MM.yyyy")))
                          .arg(m_stats.total);
    summary += u'\n';
    // The solved line needs both the median and the 90th percentile. If either is missing, the
    // no-solved phrase is shown instead.
    if (m_stats.medianSeconds && m_stats.p90Seconds)
        summary += phrase("TextSolved")
                       .arg(m_stats.solvedTimed)
                       .arg(durationText(*m_stats.medianSeconds), durationText(*m_stats.p90Seconds));
    else
        summary += phrase("TextNoSolved");
    LabelSummary->setText(summary);
    fillBars();
    fillLine();
}

void TStatistics::fillBars()
{
    QChart *chart = BarChart->chart();
    // Series and axes from the last fill are removed. The axes are also deleted, because
    // removeAxis gives their ownership back to the caller.
    chart->removeAllSeries();
    for (QAbstractAxis *axis : chart->axes())
        chart->removeAxis(axis), delete axis;
    const bool byExecutor = ComboBoxBars->currentIndex() == 1;
    const QList<NamedCount> &rows = byExecutor ? m_stats.byExecutor : m_stats.byGroup;
    chart->setTitle(ComboBoxBars->currentText());
    BarChart->setAccessibleName(chart->title());
    auto *set = new QBarSet(phrase("TextCount"));
    QStringList names;
    int most = 0;
    // Only the first kMostBars rows are used, in the order computeStatistics returned them: with
    // 15 groups, the last 3 get no bar.
    for (int i = 0; i < rows.size() && i < kMostBars; ++i) {
        QString name = nameOr(rows.at(i).first);
        // Long names are cut to 28 characters: a name of 40 characters becomes its first 27 plus
        // an ellipsis.
        if (name.size() > 28)
            name = name.left(27) + QChar(0x2026);
        names << name;
        *set << rows.at(i).second;
        most = std::max(most, rows.at(i).second);
    }
    // Sideways bars: the names stay readable on the left, the most at the top.
    std::reverse(names.begin(), names.end());
    // A horizontal bar series draws its first category at the bottom. The values are reversed in
    // the same way as the names so that each bar keeps its own name. The first set was never added
    // to a series, so it is deleted here.
    QBarSet *topDown = new QBarSet(set->label());
    for (int i = set->count() - 1; i >= 0; --i)
        *topDown << set->at(i);
    delete set;
    auto *series = new QHorizontalBarSeries;
    series->append(topDown);
    series->setLabelsVisible(true);
    chart->addSeries(series);
    auto *y = new QBarCategoryAxis;
    y->append(names);
    chart->addAxis(y, Qt::AlignLeft);
    series->attachAxis(y);
    auto *x = new QValueAxis;
    // The top is at least 1, so a chart with no rows or only zero counts still gets a valid range.
    x->setRange(0, std::max(1, most));
    x->setLabelFormat(QStringLiteral("%d"));
    x->applyNiceNumbers();
    chart->addAxis(x, Qt::AlignBottom);
    series->attachAxis(x);
    chart->legend()->hide();
}

void TStatistics::fillLine()
{
    QChart *chart = LineChart->chart();
    chart->removeAllSeries();
    for (QAbstractAxis *axis : chart->axes())
        chart->removeAxis(axis), delete axis;
    chart->setTitle(phrase("TextLineTitle") + QStringLiteral(" (") + ComboBoxStep->currentText() + u')');
    LineChart->setAccessibleName(chart->title());
    // Every step of the period, empty ones as zero, so that the line runs through quiet days too.
    const StatRange r = chosenRange();
    const StatStep step = StatStep(ComboBoxStep->currentIndex());
    QMap<QDate, int> counts;
    for (const auto &[first, n] : m_stats.perStep)
        counts.insert(first, n);
    auto *series = new QLineSeries;
    series->setPointsVisible(true);
    // The first point is moved to the start of its step: the Monday of the week or the first of
    // the month. For example, a Wednesday (dayOfWeek 3) moves back 2 days. Counts are looked up by
    // exact date, so each point must fall on a step start.
    QDate d = r.from.date();
    if (step == StatStep::Week)
        d = d.addDays(1 - d.dayOfWeek());
    else if (step == StatStep::Month)
        d = QDate(d.year(), d.month(), 1);
    int most = 0;
    QDate first = d, last = d;
    // Up to today: the days still to come of the period have no requests yet.
    const QDate end = std::min(r.to.date(), QDate::currentDate().addDays(1));
    // A step with no entry counts as zero through QMap::value. The guard stops the loop after 5000
    // points.
    for (int guard = 0; d < end && guard < 5000; ++guard) {
        const int n = counts.value(d);
        series->append(double(QDateTime(d, QTime(0, 0)).toMSecsSinceEpoch()), n);
        most = std::max(most, n);
        last = d;
        d = step == StatStep::Day ? d.addDays(1) : step == StatStep::Week ? d.addDays(7) : d.addMonths(1);
    }
    chart->addSeries(series);
    auto *x = new QDateTimeAxis;
    x->setFormat(step == StatStep::Month ? QStringLiteral("MM.yyyy") : QStringLiteral("dd.MM"));
    // A single point would give an empty range, so the axis is widened to one day after it.
    x->setRange(QDateTime(first, QTime(0, 0)), QDateTime(last == first ? first.addDays(1) : last, QTime(0, 0)));
    // The number of ticks follows the number of points, kept between 2 and 8.
    x->setTickCount(std::clamp(int(series->count()), 2, 8));
    chart->addAxis(x, Qt::AlignBottom);
    series->attachAxis(x);
    auto *y = new QValueAxis;
    y->setRange(0, std::max(1, most));
    y->setLabelFormat(QStringLiteral("%d"));
    y->applyNiceNumbers();
    chart->addAxis(y, Qt::AlignLeft);
    series->attachAxis(y);
    chart->legend()->hide();
}

QImage TStatistics::renderPage(QSize size)
{
    QImage page(size, QImage::Format_ARGB32);
    // The picture is filled with white so that the page has a white background in PNG.
    page.fill(Qt::white);
    QPainter p(&page);
    paintPage(p, size);
    p.end();
    return page;
}

void TStatistics::paintPage(QPainter &p, QSize size)
{
    // The summary, the two charts and every table, drawn at the size asked.
    const int w = size.width();
    // Everything scales with the width: at 1600 px the margin is 53 px and the font 22 px. The
    // font never goes below 10 px.
    const int margin = w / 30;
    QFont f = font();
    f.setPixelSize(std::max(10, w / 70));
    p.setFont(f);
    const int lineH = QFontMetrics(f).height();
    int y = margin;
    const QString summary = LabelSummary->text();
    // The summary gets three lines of height, enough for its two lines and some wrapping.
    const QRect summaryRect(margin, y, w - 2 * margin, lineH * 3);
    p.drawText(summaryRect, Qt::TextWordWrap, summary);
    y += lineH * 3;
    const int chartW = (w - 3 * margin) / 2;
    // The two charts sit side by side, each two thirds as high as it is wide. At 1600 px each is
    // 720 by 480.
    const int chartH = chartW * 2 / 3;
    BarChart->render(&p, QRectF(margin, y, chartW, chartH));
    LineChart->render(&p, QRectF(2 * margin + chartW, y, chartW, chartH));
    y += chartH + margin;
    // The tables in two columns, as far as they fit.
    const QStringList titles = tableTitles();
    const QList<QTableWidget *> list = tables();
    const int colW = (w - 3 * margin) / 2;
    int colY[2] = {y, y};
    for (int i = 0; i < list.size(); ++i) {
        // Each table goes to whichever column is shorter at that point, the left one on a tie, so
        // the six tables spread over both columns.
        const int c = colY[0] <= colY[1] ? 0 : 1;
        const int x = margin + c * (colW + margin);
        int &ty = colY[c];
        QFont bold = f;
        bold.setBold(true);
        p.setFont(bold);
        p.drawText(QRect(x, ty, colW, lineH), Qt::AlignLeft, titles.at(i));
        ty += lineH;
        p.setFont(f);
        const QTableWidget *t = list.at(i);
        // Rows stop when the next one would reach the bottom margin, and the rest of that table is
        // left out.
        for (int r = 0; r < t->rowCount() && ty + lineH < size.height() - margin; ++r) {
            // The name gets four fifths of the column and is elided to fit. The count is
            // right-aligned across the full column, so it lands in the last fifth.
            p.drawText(QRect(x, ty, colW * 4 / 5, lineH), Qt::AlignLeft | Qt::TextSingleLine,
                       QFontMetrics(f).elidedText(t->item(r, 0)->text(), Qt::ElideRight, colW * 4 / 5));
            p.drawText(QRect(x, ty, colW, lineH), Qt::AlignRight, t->item(r, 1)->text());
            ty += lineH;
        }
        ty += lineH / 2;
    }
}

void TStatistics::exportTo(const QString &path)
{
    // The suffix picks the format, in any letter case. Any suffix other than png or pdf is written
    // as a workbook.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("png")) {
        // The picture is 1600 by 2260, close to the proportions of the A4 page used for PDF.
        if (!renderPage(QSize(1600, 2260)).save(path, "PNG"))
            throw std::runtime_error("the picture could not be written");
        return;
    }
    if (suffix == QLatin1String("pdf")) {
        QPdfWriter pdf(path);
        pdf.setPageSize(QPageSize(QPageSize::A4));
        pdf.setResolution(150);
        // With zero margins the viewport covers the whole page, and paintPage adds its own
        // margins.
        pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter p;
        if (!p.begin(&pdf))
            throw std::runtime_error("the PDF file could not be written");
        paintPage(p, p.viewport().size());
        p.end();
        return;
    }
    // A workbook: every table under its title, one sheet.
    PreparedReport report;
    report.table.title = windowTitle();
    report.table.captions = QStringList{phrase("TextSection"), phrase("TextName"), phrase("TextCount")};
    report.table.kinds = {FieldKind::Text, FieldKind::Text, FieldKind::Integer};
    const QStringList titles = tableTitles();
    const QList<QTableWidget *> list = tables();
    for (int i = 0; i < list.size(); ++i)
        for (int r = 0; r < list.at(i)->rowCount(); ++r)
            report.table.rows.push_back(
                {titles.at(i), list.at(i)->item(r, 0)->text(), list.at(i)->item(r, 1)->text().toInt()});
    exportXlsx(report, path);
}

void TStatistics::exportClick()
{
    QString selected;
    QString path = QFileDialog::getSaveFileName(this, ButtonExport->text(), QString(),
                                                QStringLiteral("PDF (*.pdf);;PNG (*.png);;XLSX (*.xlsx)"), &selected);
    if (path.isEmpty())
        return;
    // A name typed without a suffix takes the first word of the chosen filter in lower case: 'PDF
    // (*.pdf)' adds '.pdf'.
    if (QFileInfo(path).suffix().isEmpty())
        path += u'.' + selected.left(selected.indexOf(u' ')).toLower();
    try {
        exportTo(path);
    } catch (const std::exception &e) {
        // Write errors from exportTo arrive here as std::exception and are shown after the
        // export-failed phrase.
        ShowWarning(phrase("TextExportFailed") + u'\n' + QString::fromStdString(e.what()));
    }
}

void TStatistics::printClick()
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageSize(QPageSize(QPageSize::A4));
    QPrintDialog dialog(&printer, this);
    // A cancelled print dialog prints nothing.
    if (dialog.exec() != QDialog::Accepted)
        return;
    QPainter p;
    // If the printer cannot be started, nothing is printed and no message is shown.
    if (!p.begin(&printer))
        return;
    paintPage(p, p.viewport().size());
    p.end();
}

TStatistics *Statistics()
{
    // The window is made on the first call and kept, so its choices and data stay between
    // openings.
    static TStatistics *window = new TStatistics;
    return window;
}

void OpenStatistics()
{
    // A user with privilege 2 does not get the window at all.
    if (appState().CurrentUserPriv == 2)
        return;
    TStatistics *w = Statistics();
    w->show();
    w->raise();
    w->activateWindow();
    // Refresh comes after show, because the combo handlers skip refreshing while the window is
    // hidden.
    w->refresh();
}

} // namespace bw
