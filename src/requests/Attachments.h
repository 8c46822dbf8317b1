#pragma once

#include <QObject>
#include <QString>
#include <QStringDecoder>

class QProcess;

namespace bw {

class FbConnection;

// The folder of local copies of attachments: "attach" in the program folder.
QString attachFolder(const QString &programDir);
// The name an attachment is kept under in that folder, from a name the client program recorded or the
// server program answered: its last component only (see safeAttachmentName), without C1 control
// characters (U+0080..U+009F) and without blanks at its end. Empty when no usable name is left.
QString storedAttachmentName(const QString &answered);
// The local copy of an attachment: the file of that folder bearing the attachment's stored name. Empty
// when there is no usable name.
QString localCopyPath(const QString &programDir, const QString &clientAt);
// Whether the desktop's opener would run the file rather than show it: a desktop entry (by name or by content),
// a program (ELF, a Windows executable, a script with "#!"), anything marked executable. Such a file is never
// handed to the opener.
bool isLaunchable(const QString &path);
// Whether that file is there as a file of its own. A symbolic link bearing the name is no local copy:
// the link itself is removed (what it points at is left as it is), so that neither opening, sending
// nor fetching the attachment afterwards reaches whatever it points at.
bool localCopyExists(const QString &programDir, const QString &clientAt);

// Highest ID of all requests, 0 when there are none.
qint64 highestRequestId(FbConnection &conn);
// Records the attachment name of a request. Throws DbError (RecordChanged when the request is gone).
void writeAttachmentName(FbConnection &conn, int requestId, const QString &name);

// The message to the active client programs: TEX afterwards holds one row with this text. The old rows
// and the new one go to the database in one transaction; a console sending at the same moment makes it
// try again. An empty text sends nothing (false).
bool sendClientMessage(FbConnection &conn, const QString &text);
inline constexpr int kClientMessageLength = 500;

// The system ping of a requester's computer, its output handed on as it arrives.
class PingRun final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PingRun)

public:
    explicit PingRun(QObject *parent = nullptr);
    ~PingRun() override;

    // "ping" unless set otherwise (tests).
    static void setProgram(const QString &program);
    // Starts "ping -c 4 ADDRESS" (the address one argument, no shell). False, and nothing started, for an
    // empty address or one beginning with "-".
    bool start(const QString &address);
    bool isRunning() const;
    // Ends a running ping (the window was closed).
    void stop();

signals:
    void output(const QString &text);
    void finished();

private:
    void readOutput();

    QProcess *m_process = nullptr;
    QStringDecoder m_decoder{QStringDecoder::System};
};

} // namespace bw
