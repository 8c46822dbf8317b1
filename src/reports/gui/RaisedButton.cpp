/*
 * Makes and toggles the on/off picture buttons; the state is stored twice, as the inverse of
 * autoRaise and as the "raised" property a style sheet can match.
 */
#include "reports/gui/RaisedButton.h"

#include "base/gui/Icons.h"

#include <QToolButton>

namespace bw {

void setRaised(QToolButton *button, bool raised)
{
    button->setAutoRaise(!raised);
    button->setProperty("raised", raised);
}

QToolButton *raisedPicture(QWidget *parent, int imageIndex, bool raised)
{
    auto *button = new QToolButton(parent);
    button->setIcon(imageList1(imageIndex));
    button->setIconSize(QSize(20, 20));
    setRaised(button, raised);
    return button;
}

} // namespace bw
