/*
 * Builds one progress window with two uses. follow ties it to an AttachmentTransfer: it shows
 * bytes moved against the announced total, has a Cancel button and is modal over the owner.
 * showCentred turns it into a parentless 0 to 100 bar moved by setPosition. In transfer mode the
 * transfer's signals drive it: progress reaches setProgress, finished disconnects and hides the
 * window, and reject asks the transfer to cancel. PBar creates the single instance on first use.
 */
#include "requests/gui/PBar.h"

#include "requests/AttachmentTransfer.h"
#include "requests/gui/WindowTexts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace bw {

TPBar::TPBar(QWidget *parent) : QDialog(parent)
{
    // A tool window with a title bar but without the close button or other title-bar buttons.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);
    setFixedSize(440, 84);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    // A range of 0 to 0 shows a busy indicator instead of a fraction.
    ProgressBar1->setRange(0, 0);
    BitBtn1 = new QPushButton(this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->hide();
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BitBtn1);
    auto *main = new QVBoxLayout(this);
    main->addWidget(ProgressBar1);
    main->addLayout(buttons);
    connect(BitBtn1, &QPushButton::clicked, this, &TPBar::reject);
    setUpWindowTexts(this, QStringLiteral("PBar"));
}

void TPBar::follow(AttachmentTransfer *transfer, QWidget *owner)
{
    // The signals of a transfer still being followed are cut first, so it can no longer move or
    // hide the window.
    if (m_transfer)
        m_transfer->disconnect(this);
    m_transfer = transfer;
    connect(transfer, &AttachmentTransfer::progress, this, &TPBar::setProgress);
    connect(transfer, &AttachmentTransfer::finished, this, [this] {
        m_transfer->disconnect(this);
        m_transfer = nullptr;
        hide();
    });
    ProgressBar1->setRange(0, 0); // until the total is known
    ProgressBar1->setValue(0);
    BitBtn1->show();
    // setParent resets the window flags unless they are passed again, which would lose the tool
    // and stay-on-top flags.
    setParent(owner, windowFlags());
    // WindowModal blocks only the owner and its ancestors; with no owner the whole application is
    // blocked.
    setWindowModality(owner ? Qt::WindowModal : Qt::ApplicationModal);
    const QRect area = owner && owner->isVisible() ? owner->frameGeometry()
                                                   : (screen() ? screen()->availableGeometry() : QRect());
    if (area.isValid())
        move(area.center() - rect().center());
    show();
    raise();
}

void TPBar::showCentred()
{
    // Only a hidden window is reset, so repeated calls keep the bar's value and place.
    if (!isVisible()) {
        BitBtn1->hide();
        ProgressBar1->setRange(0, 100);
        setParent(nullptr, windowFlags());
        setWindowModality(Qt::NonModal);
        if (const QScreen *s = screen())
            move(s->availableGeometry().center() - rect().center());
    }
    show();
    raise();
}

int TPBar::position() const
{
    return ProgressBar1->value();
}

void TPBar::setPosition(int position)
{
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(position);
}

void TPBar::setProgress(qint64 done, qint64 total)
{
    // A total of zero or less counts as unknown, and the bar goes back to the busy indicator.
    if (total <= 0) {
        ProgressBar1->setRange(0, 0);
        return;
    }
    // The bar counts in ints; every length the exchange can announce fits.
    ProgressBar1->setRange(0, int(std::min<qint64>(total, 0x7FFFFFFF)));
    // done is clamped to total so the value never passes the maximum; done 1200 of a total of 1000
    // shows a full bar.
    ProgressBar1->setValue(int(std::min(done, total)));
}

void TPBar::reject()
{
    if (m_transfer)
        m_transfer->cancel(); // finished() hides the window
    else
        QDialog::reject();
}

TPBar *PBar()
{
    static TPBar *window = new TPBar;
    return window;
}

} // namespace bw
