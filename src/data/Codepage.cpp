/*
 * Converts between QString and the bytes of Firebird columns by character set id. A process-wide
 * legacy code page covers NONE and unknown ids. UTF-8/UNICODE_FSS and OCTETS/ASCII use direct Qt
 * conversions. The named sets go through QStringDecoder/QStringEncoder, falling back to Latin-1
 * when Qt lacks the codec. encodeCharset refuses text that would lose characters and names them
 * through unencodableCharacters.
 */
#include "data/Codepage.h"

#include "data/DbError.h"
#include "base/Catalogue.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace bw {

namespace {

// Read by every conversion of a NONE or unknown character set; setLegacyCodepage replaces it.
QByteArray g_legacy = "windows-1251";

const char *codecName(int charsetId)
{
    switch (charsetId) {
    case CsUtf8:
    case CsUnicodeFss:
        return "UTF-8";
    case CsWin1251:
        return "windows-1251";
    case CsWin1252:
        return "windows-1252";
    case CsKoi8r:
        return "KOI8-R";
    case CsOctets:
    case CsAscii:
        return "ISO-8859-1";
    default:
        // A null name makes callers use g_legacy.
        return nullptr; // NONE and anything unknown: the legacy code page
    }
}

} // namespace

void setLegacyCodepage(const QByteArray &name)
{
    g_legacy = name;
}

QByteArray legacyCodepage()
{
    return g_legacy;
}

QString decodeCharset(int charsetId, const char *data, qsizetype len)
{
    // A length of zero or below gives a null QString.
    if (len <= 0)
        return QString();
    switch (charsetId) {
    case CsUtf8:
    case CsUnicodeFss:
        return QString::fromUtf8(data, len);
    case CsOctets:
    case CsAscii:
        return QString::fromLatin1(data, len);
    default:
        break;
    }
    const char *name = codecName(charsetId);
    QStringDecoder decoder(name ? QByteArray(name) : g_legacy);
    if (!decoder.isValid())
        return QString::fromLatin1(data, len);
    return decoder.decode(QByteArrayView(data, len));
}

QByteArray encodeCharset(int charsetId, const QString &text)
{
    switch (charsetId) {
    case CsUtf8:
    case CsUnicodeFss:
        return text.toUtf8();
    case CsOctets:
    case CsAscii:
        return text.toLatin1();
    default:
        break;
    }
    const char *name = codecName(charsetId);
    QStringEncoder encoder(name ? QByteArray(name) : g_legacy);
    if (!encoder.isValid())
        return text.toLatin1();
    QByteArray bytes = encoder.encode(text);
    // Characters without a code are written as '?' by the encoder: more of them than the text holds
    // means something would be stored that nobody wrote.
    if (encoder.hasError() || bytes.count('?') != text.count(u'?')) {
        // When the check fires but no character is found that cannot be encoded, the encoded bytes
        // are returned as they are.
        const QString bad = unencodableCharacters(charsetId, text);
        if (!bad.isEmpty())
            throw DbError(consoleText("Unencodable").arg(bad), DbError::Kind::Unencodable);
    }
    return bytes;
}

QString unencodableCharacters(int charsetId, const QString &text)
{
    switch (charsetId) {
    case CsUtf8:
    case CsUnicodeFss:
        return QString();
    default:
        break;
    }
    QString bad;
    const char *name = codecName(charsetId);
    const QByteArray codec = charsetId == CsOctets || charsetId == CsAscii ? QByteArray("ISO-8859-1")
                             : name                                       ? QByteArray(name)
                                                                          : g_legacy;
    for (qsizetype i = 0; i < text.size();) {
        // A surrogate pair is tested as one character; a lone high surrogate at the end is taken
        // alone.
        const qsizetype len = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QStringView ch = QStringView(text).mid(i, len);
        i += len;
        // '?' is skipped because it maps to itself. Repeats are skipped so each bad character
        // appears once, in first-seen order.
        if (ch == u"?" || bad.contains(ch))
            continue;
        // A fresh encoder for each character keeps one failure's error state from marking the
        // next.
        QStringEncoder encoder(codec);
        // An unusable codec yields an empty result, which reads as "everything fits".
        if (!encoder.isValid())
            return QString();
        const QByteArray b = encoder.encode(ch);
        if (encoder.hasError() || b.isEmpty() || b == "?")
            bad += ch;
    }
    return bad;
}

} // namespace bw
