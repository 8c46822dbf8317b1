#pragma once

#include <QDialog>

class QGroupBox;
class QPlainTextEdit;
class QPushButton;

namespace bw {

// The message to the active client programs: one text of at most 500 characters and "Отправить", which
// puts it into TEX in place of any earlier message and closes the window. An empty text sends nothing.
class TMess final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TMess)

public:
    explicit TMess(QWidget *parent = nullptr);

    // Empties the text and shows the window modally; observers cannot open it.
    void openWindow();
    void BitBtn1Click();

    QGroupBox *GroupBox1 = nullptr;
    QPlainTextEdit *Memo1 = nullptr;
    QPushButton *BitBtn1 = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void limitLength();
};

TMess *Mess();
// The workspace's "Сообщение".
void OpenClientMessage();

} // namespace bw
