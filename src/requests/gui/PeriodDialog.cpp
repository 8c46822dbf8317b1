/*
 * Builds the modal dialog that picks a start day and an end day on two calendars and stores them
 * in the shared periodState. Each showing resets both calendars to today and clears PeriodSet.
 * Closing the dialog any way other than its button therefore leaves the period marked as not set.
 * The button writes StartDate and EndDate and sets PeriodSet. periodDialog creates the single
 * instance on first use.
 */
#include "requests/gui/PeriodDialog.h"

#include "requests/RequestPeriod.h"
#include "i18n/LanguageFile.h"
#include "requests/gui/WindowTexts.h"

#include <QCalendarWidget>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace bw {

Tcalendar::Tcalendar(QWidget *parent) : QDialog(parent)
{
    setModal(true);
    GroupBox1 = new QGroupBox(this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    Label1 = new QLabel(GroupBox1);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label2 = new QLabel(GroupBox1);
    Label2->setObjectName(QStringLiteral("Label2"));
    m_start = new QCalendarWidget(GroupBox1);
    m_start->setObjectName(QStringLiteral("MonthCalendar1"));
    m_end = new QCalendarWidget(GroupBox1);
    m_end->setObjectName(QStringLiteral("MonthCalendar2"));
    // Both calendars get the same grid lines and drop the week-number column.
    for (QCalendarWidget *c : {m_start, m_end}) {
        c->setGridVisible(true);
        c->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    }
    BitBtn1 = new QPushButton(this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    // As the default button it answers Enter.
    BitBtn1->setDefault(true);

    auto *grid = new QGridLayout(GroupBox1);
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(Label2, 0, 1);
    grid->addWidget(m_start, 1, 0);
    grid->addWidget(m_end, 1, 1);
    auto *main = new QVBoxLayout(this);
    main->addWidget(GroupBox1);
    main->addWidget(BitBtn1, 0, Qt::AlignRight);

    connect(BitBtn1, &QPushButton::clicked, this, &Tcalendar::BitBtn1Click);
    setUpWindowTexts(this, QStringLiteral("Calendar"));
}

void Tcalendar::showEvent(QShowEvent *event)
{
    // Month and day names in the language of the interface, not of the system.
    for (QCalendarWidget *c : {m_start, m_end})
        c->setLocale(currentLanguageLocale());
    const QDate today = QDate::currentDate();
    m_start->setSelectedDate(today);
    m_end->setSelectedDate(today);
    // Cleared on every showing, so a caller reading PeriodSet after exec learns whether the button
    // was used this time.
    periodState().PeriodSet = false;
    QDialog::showEvent(event);
}

void Tcalendar::BitBtn1Click()
{
    PeriodState &p = periodState();
    // The first calendar's day becomes the start through periodStartOf, and the second's becomes
    // the end through periodEndOf.
    p.StartDate = periodStartOf(m_start->selectedDate());
    p.EndDate = periodEndOf(m_end->selectedDate());
    p.PeriodSet = true;
    accept();
}

Tcalendar *periodDialog()
{
    static Tcalendar *dialog = new Tcalendar;
    return dialog;
}

} // namespace bw
