#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace bw {

// The exchanges with the server program on its TCP port: lines of single-byte text (CR LF going out; a
// line coming in ends at LF, a CR before it is dropped) and lengths as 4-byte signed big-endian integers
// followed by exactly that many bytes of file content.
//
// Fetch:  "LF#", this computer's address, the attachment name  ->  stored name, length, content.
// Store:  the file name, length, content (no answer).
inline constexpr quint16 kAttachmentPort = 3051;
// The largest file the 4-byte length can announce; larger files are never sent.
inline constexpr qint64 kLargestTransfer = 0x7FFFFFFF;
// An answered line longer than this is not a file name: the exchange is given up.
inline constexpr qsizetype kLongestLine = 4096;

QByteArray protocolLine(const QByteArray &text);
QByteArray protocolLength(qint32 length);
// Names and addresses travel in the 8-bit code page the database's texts are stored in.
QByteArray protocolText(const QString &text);
QString fromProtocolText(const QByteArray &bytes);

// Collects received bytes and hands out lines and lengths as soon as they are complete.
class ProtocolReader final
{
public:
    void append(const QByteArray &bytes) { m_buffer.append(bytes); }
    // A whole line without its end, or nothing yet.
    std::optional<QByteArray> takeLine();
    std::optional<qint32> takeLength();
    // Up to max bytes of what has arrived.
    QByteArray takeBytes(qint64 max);
    qsizetype buffered() const { return m_buffer.size(); }
    // True when the bytes waiting for a line end are already more than a line may hold.
    bool lineTooLong() const;

private:
    QByteArray m_buffer;
};

// The name a fetched file is stored under in the local folder: the server program's answer reduced to
// its last component (folders, "..", drive letters and absolute paths dropped); empty when nothing
// usable is left, and the fetch is then refused.
QString safeAttachmentName(const QString &answered);

// Extension of a picked file: the text after the last "."; empty when the name has none.
QString attachmentExtension(const QString &fileName);

// Name of a file attached in place of the request's attachment. With an attachment the old stem is kept
// and the picked file's extension put on it (report.doc + scan.pdf -> report.pdf, report + README ->
// report). Without one: highest request ID, the random number 0..99999, the last character of this
// computer's address (when it has one), and the extension: "128" "4711" "5" ".pdf".
QString replacementName(const QString &clientAt, const QString &pickedFile, qint64 highestId, int random,
                        const QString &ownAddress);

// Arguments of the system ping for an address; nothing for an empty address or one that would read as
// an option.
std::optional<QStringList> pingArguments(const QString &address);

} // namespace bw
