#pragma once

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

namespace bw {

class AttachmentTransfer;

// The progress window of a transfer: one bar with the bytes moved of the announced total, and a button
// that breaks the transfer off. It blocks the window it belongs to (one transfer at a time) while every
// other window, the tray and the timers go on.
class TPBar final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TPBar)

public:
    explicit TPBar(QWidget *parent = nullptr);

    // Shown over `owner` for the transfer, closed when it finishes; Cancel (or closing the window) breaks
    // it off.
    void follow(AttachmentTransfer *transfer, QWidget *owner);

    // The self-update's waiting indicator: a bar of 0 to 100 moved by its caller, no Cancel, not modal.
    void showCentred();
    int position() const;
    void setPosition(int position);

    QProgressBar *ProgressBar1 = nullptr;
    QPushButton *BitBtn1 = nullptr; // cancel
    // Text of the refusal of a file of 2 GB or more (from the language file; never shown in this window).
    QLabel *Label1 = nullptr;

protected:
    void reject() override;

private:
    void setProgress(qint64 done, qint64 total);

    AttachmentTransfer *m_transfer = nullptr;
};

// The progress window of the program (lives until the end).
TPBar *PBar();

} // namespace bw
