/*
 * Encodes and decodes the parts of the attachment exchange: CRLF-ended lines, 4-byte big-endian
 * lengths, and text in the legacy code page with Latin-1 as the fallback. ProtocolReader keeps one
 * buffer and hands out a line, a length or body bytes only when the caller asks for that part and
 * it is complete, so the caller's order of calls follows the exchange. Helpers also derive the
 * local and replacement file names and the ping arguments.
 */
#include "requests/AttachmentProtocol.h"

#include "data/Codepage.h"

#include <QFileInfo>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QStringList>
#include <QtEndian>

#include <utility>

namespace bw {

QByteArray protocolLine(const QByteArray &text)
{
    return text + "\r\n";
}

QByteArray protocolLength(qint32 length)
{
    // Example: 1000 becomes the bytes 00 00 03 E8.
    QByteArray bytes(4, '\0');
    qToBigEndian(length, bytes.data());
    return bytes;
}

QByteArray protocolText(const QString &text)
{
    QStringEncoder encode(legacyCodepage().constData());
    // When the code page name is unknown to the encoder, Latin-1 is used, and characters outside
    // it become '?'.
    if (!encode.isValid())
        return text.toLatin1();
    return encode(text);
}

QString fromProtocolText(const QByteArray &bytes)
{
    QStringDecoder decode(legacyCodepage().constData());
    if (!decode.isValid())
        return QString::fromLatin1(bytes);
    return decode(bytes);
}

std::optional<QByteArray> ProtocolReader::takeLine()
{
    // Example: with "abc\r\ndef" buffered, the call returns "abc" and leaves "def". Without an LF
    // the buffer stays untouched.
    const qsizetype lf = m_buffer.indexOf('\n');
    if (lf < 0)
        return std::nullopt;
    QByteArray line = m_buffer.left(lf);
    m_buffer.remove(0, lf + 1);
    if (line.endsWith('\r'))
        line.chop(1);
    return line;
}

bool ProtocolReader::lineTooLong() const
{
    // True only while no LF is waiting: 4097 buffered bytes with no LF returns true.
    return m_buffer.indexOf('\n') < 0 && m_buffer.size() > kLongestLine;
}

std::optional<qint32> ProtocolReader::takeLength()
{
    if (m_buffer.size() < 4)
        return std::nullopt;
    // The value is read as signed, so FF FF FF FF gives -1, and the caller rejects it.
    const qint32 n = qFromBigEndian<qint32>(m_buffer.constData());
    m_buffer.remove(0, 4);
    return n;
}

QByteArray ProtocolReader::takeBytes(qint64 max)
{
    if (max <= 0 || m_buffer.isEmpty())
        return QByteArray();
    // When max covers the whole buffer, the buffer itself is handed over and replaced by an empty
    // one.
    if (max >= m_buffer.size())
        return std::exchange(m_buffer, QByteArray());
    QByteArray head = m_buffer.left(qsizetype(max));
    m_buffer.remove(0, qsizetype(max));
    return head;
}

QString safeAttachmentName(const QString &answered)
{
    QString name = answered;
    name.replace(u'\\', u'/');
    // Examples: "C:\docs\..\x.jpg" gives "x.jpg", and "a.txt:s" gives "s". Trimming only serves
    // the checks, so the returned name keeps its spaces.
    name = name.mid(name.lastIndexOf(u'/') + 1);
    name = name.mid(name.lastIndexOf(u':') + 1); // a drive ("C:x") or a stream suffix
    const QString bare = name.trimmed();
    if (bare.isEmpty() || bare == u"." || bare == u"..")
        return QString();
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return QString();
    }
    return name;
}

QString attachmentExtension(const QString &fileName)
{
    // Only the last path component is searched, so a dot in a folder name is never taken for the
    // extension.
    const QString name = QFileInfo(fileName).fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? QString() : name.mid(dot + 1);
}

QString replacementName(const QString &clientAt, const QString &pickedFile, qint64 highestId, int random,
                        const QString &ownAddress)
{
    const QString ext = attachmentExtension(pickedFile);
    QString stem;
    if (!clientAt.isEmpty()) {
        const qsizetype dot = clientAt.lastIndexOf(u'.');
        // Only the last extension is replaced: "archive.tar.gz" keeps the stem "archive.tar".
        stem = dot < 0 ? clientAt : clientAt.left(dot);
    } else {
        stem = QString::number(highestId) + QString::number(random);
        if (!ownAddress.isEmpty())
            stem += ownAddress.back();
    }
    return ext.isEmpty() ? stem : stem + u'.' + ext;
}

std::optional<QStringList> pingArguments(const QString &address)
{
    const QString a = address.trimmed();
    if (a.isEmpty() || a.startsWith(u'-'))
        return std::nullopt;
    // Four echo requests; an address starting with "-" was refused above, so it cannot be read as
    // an option.
    return QStringList{QStringLiteral("-c"), QStringLiteral("4"), a};
}

} // namespace bw
