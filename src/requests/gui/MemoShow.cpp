/*
 * Builds one modal text window with two uses. showText loads a text, lets the user edit it and
 * returns it, while showPing fills the window with a ping's output as it arrives. On the ping
 * path, a single-shot 10 ms timer calls startPing, which starts PingRun, and PingRun's output
 * signal feeds appendText. A single instance lives behind memoShow, so showPing must make the
 * editor writable again and leave ping mode after exec returns.
 */
#include "requests/gui/MemoShow.h"

#include "base/Catalogue.h"
#include "requests/AttachmentProtocol.h"
#include "requests/Attachments.h"
#include "requests/gui/WindowTexts.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace bw {

TMemoShow::TMemoShow(QWidget *parent) : QDialog(parent)
{
    setModal(true);
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    resize(560, 420);
    GroupBox1 = new QGroupBox(this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    Memo1 = new QPlainTextEdit(GroupBox1);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto *inner = new QVBoxLayout(GroupBox1);
    inner->addWidget(Memo1);
    BitBtn2 = new QPushButton(this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn2->setMinimumWidth(110);
    auto *main = new QVBoxLayout(this);
    main->addWidget(GroupBox1, 1);
    main->addWidget(BitBtn2, 0, Qt::AlignRight);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::accept);
    setUpWindowTexts(this, QStringLiteral("MemoShow"));

    // The ping runner and its delay timer are children of the window, so they live as long as it
    // does.
    m_ping = new PingRun(this);
    connect(m_ping, &PingRun::output, this, &TMemoShow::appendText);
    m_pingDelay = new QTimer(this);
    m_pingDelay->setSingleShot(true);
    // The timer is started just before exec and fires from inside the dialog's event loop, so the
    // waiting line is on screen before the ping command is started.
    m_pingDelay->setInterval(10);
    connect(m_pingDelay, &QTimer::timeout, this, &TMemoShow::startPing);
}

void TMemoShow::centre()
{
    // Centres the window on the screen it is on; with no screen the window stays where it was.
    if (QScreen *screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
}

void TMemoShow::showPing(const QString &address)
{
    m_pingMode = true;
    m_pingAddress = address;
    Memo1->setReadOnly(true);
    Memo1->setPlainText(QStringLiteral("Ping ") + address + QStringLiteral(", ") + msg(101) + QStringLiteral("..."));
    centre();
    BitBtn2->setFocus();
    m_pingDelay->start();
    exec();
    // Runs after exec returns, however the window was closed: a start still pending is dropped and
    // a running ping is ended, so no more output reaches the memo.
    m_pingDelay->stop();
    m_ping->stop();
    Memo1->setReadOnly(false);
    m_pingMode = false;
}

void TMemoShow::startPing()
{
    // No command for an empty address, nor for one the command would take for an option.
    if (!pingArguments(m_pingAddress) || !m_ping->start(m_pingAddress))
        appendText(u'\n' + msg(102));
    else
        appendText(QStringLiteral("\n"));
}

void TMemoShow::appendText(const QString &text)
{
    QScrollBar *bar = Memo1->verticalScrollBar();
    // Follows the end only when the reader was already at the bottom; a user who scrolled up keeps
    // their place while output arrives.
    const bool atEnd = bar->value() == bar->maximum();
    // A separate cursor inserts at the end without moving the user's own cursor or selection.
    QTextCursor c(Memo1->document());
    c.movePosition(QTextCursor::End);
    c.insertText(text);
    if (atEnd)
        bar->setValue(bar->maximum());
}

QString TMemoShow::showText(const QString &text)
{
    Memo1->setPlainText(text);
    Memo1->moveCursor(QTextCursor::Start);
    centre();
    Memo1->setFocus();
    exec();
    // The editor works with bare line feeds; texts stored with CR LF get theirs back, so an unedited text
    // is handed back exactly as it was given.
    QString result = Memo1->toPlainText();
    if (text.contains(QStringLiteral("\r\n")))
        result.replace(u'\n', QStringLiteral("\r\n"));
    QString plain = text;
    plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    plain.replace(u'\r', u'\n');
    QString back = Memo1->toPlainText();
    // An unedited text equals the original with its line endings folded to line feeds, and then
    // the original is returned exactly, lone CRs included. Example: "a\r\nb" unedited comes back
    // as "a\r\nb"; edited to "a\nbc" it comes back as "a\r\nbc".
    return back == plain ? text : result;
}

TMemoShow *memoShow()
{
    // Created on first use with no parent and never deleted, so it lasts until the program ends.
    static TMemoShow *window = new TMemoShow;
    return window;
}

QString ShowText(const QString &text)
{
    return memoShow()->showText(text);
}

} // namespace bw
