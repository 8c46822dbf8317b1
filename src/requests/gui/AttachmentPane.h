#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>

class QToolButton;
class QWidget;

namespace bw {

class AttachmentTransfer;
struct TransferResult;

// The attachment row of the request detail pane: the attached file (fetch and open), its folder, sending
// a changed local copy back, attaching a new file, and the ping of the requester's computer. The
// attachment, folder and send buttons have a present and an empty look at one place.
class AttachmentPane final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AttachmentPane)

public:
    // The buttons go into `bar`; `verify` checks that the current request still exists (and shows the
    // message and rebuilds the list when it does not).
    AttachmentPane(QWidget *window, QWidget *bar, std::function<bool()> verify);

    // No request selected: every button hidden.
    void clear();
    // A request was selected: looks and visibility for its attachment name and the member's role.
    void showRequest(int requestId, const QString &clientAt);

    void FetchAttachment();
    void ShowAttachmentFolder();
    void SendChangedAttachment();
    void ReplaceAttachment();
    void PingRequester();

    bool isBusy() const;
    AttachmentTransfer *transfer() const { return m_transfer; }
    const QString &clientAt() const { return m_clientAt; }

    // Controls, by the names the language files use.
    QToolButton *SpeedButtonFILE1 = nullptr;     // attachment, present
    QToolButton *SpeedButtonFILE11108 = nullptr; // attachment, empty
    QToolButton *SpeedButtonFILE2 = nullptr;     // folder, present
    QToolButton *SpeedButtonFILE21104 = nullptr; // folder, empty
    QToolButton *SpeedButton4 = nullptr;         // send the changed file, present
    QToolButton *SpeedButton5 = nullptr;         // send the changed file, empty
    QToolButton *SpeedButtonSAVE = nullptr;      // attach a new file
    QToolButton *SpeedButtonPING = nullptr;      // ping

    // The server program's port; the desktop's "open"; showing a file selected in the file manager; the
    // open-file dialog. Tests and unattended runs put their own in.
    quint16 port;
    std::function<bool(const QUrl &)> openUrl;
    std::function<void(const QString &path)> showInFileManager;
    std::function<QString()> pickFile;

signals:
    // A transfer ended (after its messages and the new looks).
    void transferDone(const bw::TransferResult &result);

private:
    void refreshLooks();
    void openLocal(const QString &path);
    void showItemOrFolder(const QString &path);
    QString chooseFile();
    bool startStore(const QString &name, const QString &source);
    void storeRefused();
    void fetched(const TransferResult &r);
    void replaced(const TransferResult &r, const QString &picked);
    void sent(const TransferResult &r);

    QWidget *m_window;
    std::function<bool()> m_verify;
    AttachmentTransfer *m_transfer;
    int m_requestId = 0;
    QString m_clientAt;
    bool m_shown = false;
    QString m_dialogTitle;
    QString m_dialogFilter;
};

} // namespace bw
