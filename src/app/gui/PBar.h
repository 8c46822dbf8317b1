#pragma once

#include <QWidget>

class QProgressBar;

namespace bw {

// The transfer progress window: one bar of 0 to 100, a tool window without system buttons, always
// on top, centred. Shown without being modal; the self-update uses it as a busy indicator.
class TPBar final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TPBar)

public:
    explicit TPBar(QWidget *parent = nullptr);

    QProgressBar *bar() const { return ProgressBar1; }
    int position() const;
    void setPosition(int position);
    // Shows the window centred on the screen (it keeps its position while shown).
    void showCentred();

private:
    QProgressBar *ProgressBar1 = nullptr;
};

// The one progress window of the console, created with its texts registered on first use.
TPBar *pBar();

} // namespace bw
