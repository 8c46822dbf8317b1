#pragma once

#include <QDialog>

class QGroupBox;
class QTimer;
class QPlainTextEdit;
class QPushButton;

namespace bw {

class PingRun;

// The text window: one multi-line text and "Выход". In text mode it shows the text it was given, lets the
// user edit it and hands it back however it is closed.
class TMemoShow final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TMemoShow)

public:
    explicit TMemoShow(QWidget *parent = nullptr);

    QString showText(const QString &text);
    // Ping mode: the window clears its text, writes "Ping ADDRESS, please wait..." and a moment later runs the
    // system ping, its output appended as it arrives; an empty address gets message DLG102 instead. Closing
    // the window ends a ping still running; the window then returns to text mode.
    void showPing(const QString &address);
    bool isPingMode() const { return m_pingMode; }
    PingRun *pingRun() const { return m_ping; }
    QPlainTextEdit *memo() const { return Memo1; }
    QPushButton *exitButton() const { return BitBtn2; }

private:
    QGroupBox *GroupBox1 = nullptr;
    QPlainTextEdit *Memo1 = nullptr;
    QPushButton *BitBtn2 = nullptr;

    void startPing();
    void appendText(const QString &text);
    void centre();

    PingRun *m_ping = nullptr;
    QTimer *m_pingDelay = nullptr;
    QString m_pingAddress;
    bool m_pingMode = false;
};

TMemoShow *memoShow();
// Shows the text window modally in text mode and returns its text when it is closed.
QString ShowText(const QString &text);

} // namespace bw
