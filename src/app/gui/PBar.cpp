/*
 * Builds the transfer progress window: a fixed-size tool window with one textless bar from 0 to
 * 100, its texts registered under "PBar". pBar() creates the single window on first call and never
 * deletes it.
 */
#include "app/gui/PBar.h"

#include "app/gui/LanguageBinding.h"

#include <QGuiApplication>
#include <QProgressBar>
#include <QScreen>
#include <QVBoxLayout>

namespace bw {

TPBar::TPBar(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("TPBar"));
    setWindowTitle(QStringLiteral("Передача файла"));
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->addWidget(ProgressBar1);
    setFixedSize(360, 48);
    registerWindowTexts(this, QStringLiteral("PBar"));
}

int TPBar::position() const
{
    return ProgressBar1->value();
}

void TPBar::setPosition(int position)
{
    ProgressBar1->setValue(position);
}

void TPBar::showCentred()
{
    // Only a hidden window is moved; one already shown keeps its place, e.g. when the busy
    // indicator restarts.
    if (!isVisible()) {
        // Falls back to the primary screen when the window has no screen yet.
        if (const QScreen *s = screen() ? screen() : QGuiApplication::primaryScreen())
            move(s->availableGeometry().center() - rect().center());
    }
    show();
    raise();
}

TPBar *pBar()
{
    static TPBar *window = new TPBar;
    return window;
}

} // namespace bw
