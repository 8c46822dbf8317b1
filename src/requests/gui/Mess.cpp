/*
 * Builds the modal window that writes one message to the client programs and sends it through
 * sendClientMessage over the data module's connection. limitLength caps the text at
 * kClientMessageLength on every change, and the event filter turns Ctrl+Tab into a focus move.
 * Sending first checks the text's characters against the STR column of TEX. A database error is
 * reported without closing the window, which closes only after a successful send. One instance is
 * reached through Mess.
 */
#include "requests/gui/Mess.h"

#include "base/AppState.h"
#include "base/Catalogue.h"
#include "base/gui/MessageDlg.h"
#include "data/DataModule.h"
#include "data/DbError.h"
#include "requests/Attachments.h"
#include "requests/RequestWorkspace.h"
#include "requests/gui/WindowTexts.h"

#include <QGroupBox>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace bw {

TMess::TMess(QWidget *parent) : QDialog(parent)
{
    setModal(true);
    resize(540, 300);
    GroupBox1 = new QGroupBox(this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    Memo1 = new QPlainTextEdit(GroupBox1);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    // A message has no use for tab characters: Tab goes on to "Отправить" (Ctrl+Tab too, as in other text fields).
    Memo1->setTabChangesFocus(true);
    // The dialog sees the editor's key presses before the editor does, so eventFilter can handle
    // Ctrl+Tab itself.
    Memo1->installEventFilter(this);
    auto *inner = new QVBoxLayout(GroupBox1);
    inner->addWidget(Memo1);
    BitBtn1 = new QPushButton(this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setMinimumWidth(110);
    auto *main = new QVBoxLayout(this);
    main->addWidget(GroupBox1, 1);
    main->addWidget(BitBtn1, 0, Qt::AlignRight);
    connect(Memo1, &QPlainTextEdit::textChanged, this, &TMess::limitLength);
    connect(BitBtn1, &QPushButton::clicked, this, &TMess::BitBtn1Click);
    setUpWindowTexts(this, QStringLiteral("Message"));
}

bool TMess::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Memo1 && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) && (key->modifiers() & Qt::ControlModifier)) {
            // Tab without Shift moves forward; Backtab, or Tab with Shift, moves back.
            focusNextPrevChild(key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier));
            // Returning true consumes the key, so the editor does nothing more with it.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TMess::limitLength()
{
    const QString text = Memo1->toPlainText();
    // Returns at once within the limit; this also ends the second textChanged that the
    // setPlainText below raises.
    if (text.size() <= kClientMessageLength)
        return;
    QTextCursor c = Memo1->textCursor();
    // The cursor keeps its place, clamped to the new end. Example: with a limit of 500, a paste
    // that leaves 510 characters and the cursor at 510 is cut to 500 characters with the cursor at
    // 500.
    const int at = std::min(c.position(), kClientMessageLength);
    Memo1->setPlainText(text.left(kClientMessageLength));
    c = Memo1->textCursor();
    c.setPosition(at);
    Memo1->setTextCursor(c);
}

void TMess::openWindow()
{
    // A privilege value of 2 gets no window, and the previous text is not cleared either.
    if (appState().CurrentUserPriv == 2)
        return;
    Memo1->clear();
    if (QScreen *s = screen())
        move(s->availableGeometry().center() - rect().center());
    Memo1->setFocus();
    exec();
}

void TMess::BitBtn1Click()
{
    const QString text = Memo1->toPlainText();
    if (text.isEmpty())
        return;
    // Characters the message table cannot store (an emoji in a Windows-1251 database) are named before
    // anything is sent; the message stays in the window to be corrected.
    const QString bad = unencodableFor(QStringLiteral("TEX"), QStringLiteral("STR"), text);
    if (!bad.isEmpty()) {
        ShowInfo(consoleText("Unencodable").arg(bad));
        return;
    }
    try {
        // On a database failure the text stays in the open window, so the user can send again.
        sendClientMessage(dm().SQLConnection1, text);
    } catch (const DbError &e) {
        ReportError(e.text());
        return;
    }
    accept();
}

TMess *Mess()
{
    static TMess *window = new TMess;
    return window;
}

void OpenClientMessage()
{
    Mess()->openWindow();
}

} // namespace bw
