/*
 * Builds the request card's template once, with the program's emblem painted into its picture, and
 * keeps it for the whole run. PrintRequestCard fills that template from the workspace's current
 * request and passes it to the report preview hook.
 */
#include "reports/gui/PrintCard.h"

#include "base/gui/Icons.h"
#include "base/gui/MessageDlg.h"
#include "data/DbError.h"
#include "reports/RequestCard.h"
#include "reports/StandardReports.h"
#include "requests/gui/ZInfo.h"
#include <QPainter>

namespace bw {

TPrintCard::TPrintCard(QObject *parent) : QObject(parent), m_template(makeCardTemplate())
{
    // The card's picture: the program's emblem on a 64 x 48 field.
    QImage picture(128, 96, QImage::Format_ARGB32);
    picture.fill(Qt::white);
    {
        QPainter p(&picture);
        p.drawPixmap(QRect(24, 8, 80, 80), appIcon().pixmap(80, 80));
    }
    m_template[QStringLiteral("Picture1")].image = picture;
}

void TPrintCard::PrintRequestCard()
{
    TZInfo *w = ZInfo();
    // No selected row means no card, and the check is skipped.
    if (w->selectedRow() < 0)
        return;
    if (!w->VerifyCurrentRequest())
        return;
    CardData card;
    try {
        card = readCurrentCard();
    } catch (const DbError &e) {
        ReportError(e.text());
        return;
    }
    fillCard(m_template, card);
    // While no preview hook is installed, the card is filled but never shown.
    if (const ReportPreviewHook &show = reportPreviewHook())
        show(m_template, nullptr);
}

TPrintCard *PrintCard()
{
    // Built on the first call with no parent, so it lives until the program ends.
    static TPrintCard *holder = new TPrintCard;
    return holder;
}

} // namespace bw
