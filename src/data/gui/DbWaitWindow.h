#pragma once

#include "data/DbWorker.h"

#include <QTimer>
#include <QWidget>

class QLabel;
class QPushButton;

namespace bw {

// What the user sees while the console waits for the database server: a busy cursor after a moment and,
// when the wait goes on, a small window "Ожидание ответа сервера…" whose "Отмена" breaks the call off.
// Meanwhile the tray, its menu, this window and the windows marked to answer (the settings window, the
// console's messages) take input; the other windows repaint but hold their commands back until the
// call has ended.
class DbWaitWindow final : public QWidget, public DbWaitView
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DbWaitWindow)

public:
    explicit DbWaitWindow(QWidget *parent = nullptr);
    ~DbWaitWindow() override;

    // The window shows itself this long after the busy cursor.
    static constexpr int kWindowAfterMs = 2500;

    void waitBegins() override;
    void waitEnds() override;
    bool passesDuringWait(QObject *receiver, QEvent *event) override;

    // Marks a window whose commands stay usable while a call waits.
    static void answersDuringWait(QWidget *window);

private:
    void showWindow();
    void cancelClicked();

    QLabel *m_text;
    QPushButton *m_cancel;
    QTimer m_later;
    bool m_cursor = false;
};

} // namespace bw
