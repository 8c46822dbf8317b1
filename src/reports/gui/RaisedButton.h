#pragma once

class QToolButton;
class QWidget;

namespace bw {

// A picture button of the report windows that stands for an on/off choice: raised (with its frame) means
// on, included; flat (no frame) means off.
void setRaised(QToolButton *button, bool raised);
// Such a button with picture `imageIndex` of ImageList1 at 20 x 20.
QToolButton *raisedPicture(QWidget *parent, int imageIndex, bool raised);

} // namespace bw
