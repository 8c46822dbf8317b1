// Values between the console and the client's messages: parameters bound into input messages, column
// values read out of fetched ones, blobs and the engine's dates and times.
#include "data/FbConnection.h"

#include "data/Codepage.h"
#include "data/FbApi.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <algorithm>
#include <cstring>

using namespace Firebird;

namespace bw {

namespace fb {

// Day zero of the date encoding used in this file. toIscDate counts days from it, and readValue
// adds stored day counts to it, so both directions share one base.
QDate isqlDateBase()
{
    return QDate(1858, 11, 17);
}

} // namespace fb

namespace {

// Creates a new blob in the given transaction, writes the bytes and closes it, leaving the
// engine's blob id in *id. Bytes go out in pieces of at most 32000, so 70000 bytes become segments
// of 32000, 32000 and 6000. An empty array creates a blob with no segment. Client errors throw
// through st.
void putBlob(ThrowStatusWrapper &st, IAttachment *att, ITransaction *tra, ISC_QUAD *id, const QByteArray &bytes)
{
    Released<IBlob> blob(att->createBlob(&st, tra, id, 0, nullptr));
    qsizetype pos = 0;
    while (pos < bytes.size()) {
        const unsigned chunk = unsigned(std::min<qsizetype>(bytes.size() - pos, 32000));
        blob->putSegment(&st, chunk, bytes.constData() + pos);
        pos += chunk;
    }
    blob->close(&st);
    blob.take(); // close() released it
}

// Days from the base date to d, negative for earlier dates. The base date itself gives 0 and the
// day after it gives 1.
ISC_DATE toIscDate(const QDate &d)
{
    return ISC_DATE(fb::isqlDateBase().daysTo(d));
}

// Milliseconds since midnight times 10, so the encoding counts tenths of a millisecond:
// 00:00:01.500 gives 1500 ms and then 15000.
ISC_TIME toIscTime(const QTime &t)
{
    return ISC_TIME(qint64(t.msecsSinceStartOfDay()) * 10);
}

} // namespace

// Reads a whole blob into memory through a 32 KB buffer. Results OK and SEGMENT both append what
// was received, and any other result ends the loop. The id is copied because openBlob takes a
// non-const pointer.
QByteArray readBlobBytes(IAttachment *att, ITransaction *tra, const ISC_QUAD &id)
{
    OwnedStatus st;
    QByteArray out;
    ISC_QUAD copy = id;
    try {
        Released<IBlob> blob(att->openBlob(&st, tra, &copy, 0, nullptr));
        char buf[32768];
        for (;;) {
            unsigned got = 0;
            const int rc = blob->getSegment(&st, sizeof buf, buf, &got);
            if (rc == IStatus::RESULT_OK || rc == IStatus::RESULT_SEGMENT)
                out.append(buf, got);
            else
                break;
        }
        blob->close(&st);
        blob.take(); // close() released it
    } catch (const FbException &e) {
        fb::rethrow(e);
    }
    return out;
}

// Writes one fixed-size value of the given message type at p by copying its native bytes.
// Timestamps are split into the date and time encodings above. Any type not listed returns false
// and writes nothing, which bindFast treats as "bind the general way".
bool writeScalarParameter(unsigned type, const QVariant &v, unsigned char *p)
{
    switch (type) {
    case SQL_DOUBLE: {
        const double d = v.toDouble();
        std::memcpy(p, &d, 8);
        return true;
    }
    case SQL_TIMESTAMP: {
        const QDateTime dt = v.toDateTime();
        const ISC_TIMESTAMP ts{toIscDate(dt.date()), toIscTime(dt.time())};
        std::memcpy(p, &ts, sizeof ts);
        return true;
    }
    case SQL_TYPE_DATE: {
        const ISC_DATE d = toIscDate(v.toDate());
        std::memcpy(p, &d, sizeof d);
        return true;
    }
    case SQL_TYPE_TIME: {
        const ISC_TIME t = toIscTime(v.toTime());
        std::memcpy(p, &t, sizeof t);
        return true;
    }
    case SQL_BOOLEAN: {
        const FB_BOOLEAN b = v.toBool() ? FB_TRUE : FB_FALSE;
        std::memcpy(p, &b, sizeof b);
        return true;
    }
    default:
        return false;
    }
}

// Binds params into a freshly built input message in two passes. The first pass rebuilds the
// described layout: texts become VARYING of their exact encoded length, short, long and 64-bit
// integers become INT64, FLOAT and D_FLOAT become DOUBLE, and untyped parameters become UTF-8
// text. The second pass sizes the buffer from the new metadata and writes each value and its null
// indicator at its offset. On success *outMeta owns the built metadata and the caller must release
// it. BLOB parameters are created in tra during binding, before any execution.
void bindParameters(IAttachment *att, ITransaction *tra, IMessageMetadata *described, const QVariantList &params,
                    IMessageMetadata **outMeta, std::vector<unsigned char> &buffer)
{
    OwnedStatus st;
    try {
        const unsigned count = described->getCount(&st);
        if (unsigned(params.size()) != count)
            throw DbError(
                QStringLiteral("The statement expects %1 parameters, %2 given").arg(count).arg(params.size()));

        // Text parameters get the exact length of their bytes in the character set the statement
        // expects (NONE: the legacy code page), numbers travel as 64-bit integers or doubles.
        std::vector<QByteArray> texts(count);
        Released<IMetadataBuilder> builder(described->getBuilder(&st));
        for (unsigned i = 0; i < count; ++i) {
            // The low bit of the type is the nullable flag, so masking it lets SQL_VARYING and
            // SQL_VARYING | 1 take the same case.
            const unsigned type = described->getType(&st, i) & ~1u;
            const QVariant &v = params.at(int(i));
            switch (type) {
            case SQL_TEXT:
            case SQL_VARYING:
                // Texts are encoded in the first pass because their length must be set before the
                // metadata is built, and the second pass copies these same bytes.
                texts[i] = encodeCharset(int(described->getCharSet(&st, i)), v.toString());
                builder->setType(&st, i, SQL_VARYING);
                // An empty string still gets a one-byte field, while its length prefix written
                // later stays 0.
                builder->setLength(&st, i, unsigned(std::max<qsizetype>(texts[i].size(), 1)));
                break;
            case SQL_SHORT:
            case SQL_LONG:
            case SQL_INT64:
                builder->setType(&st, i, SQL_INT64);
                builder->setLength(&st, i, 8);
                break;
            case SQL_FLOAT:
            case SQL_D_FLOAT:
                builder->setType(&st, i, SQL_DOUBLE);
                builder->setLength(&st, i, 8);
                break;
            case SQL_NULL: // "? IS NULL" and the like: send the value as text
                texts[i] = v.toString().toUtf8();
                builder->setType(&st, i, SQL_VARYING);
                builder->setCharSet(&st, i, CsUtf8);
                builder->setLength(&st, i, unsigned(std::max<qsizetype>(texts[i].size(), 1)));
                break;
            // Other types keep their described layout; the second pass either writes them or
            // rejects them as unsupported.
            default:
                break;
            }
        }
        Released<IMessageMetadata> meta(builder->getMetadata(&st));
        buffer.assign(meta->getMessageLength(&st), 0);
        for (unsigned i = 0; i < count; ++i) {
            const QVariant &v = params.at(int(i));
            unsigned char *p = buffer.data() + meta->getOffset(&st, i);
            auto *nullInd = reinterpret_cast<short *>(buffer.data() + meta->getNullOffset(&st, i));
            // A null and an invalid QVariant both bind SQL NULL (indicator -1), and the zeroed
            // data bytes stay as they are.
            if (v.isNull() || !v.isValid()) {
                *nullInd = -1;
                continue;
            }
            *nullInd = 0;
            // Type and scale come from the built metadata, so this switch sees the rewritten types
            // rather than the described ones.
            const unsigned type = meta->getType(&st, i) & ~1u;
            const int scale = meta->getScale(&st, i);
            switch (type) {
            case SQL_VARYING: {
                const QByteArray &b = texts[i];
                // VARYING data is a two-byte length followed by the bytes, within the room set in
                // the first pass.
                const auto len = static_cast<unsigned short>(b.size());
                std::memcpy(p, &len, 2);
                std::memcpy(p + 2, b.constData(), size_t(b.size()));
                break;
            }
            case SQL_INT64: {
                qint64 n;
                // A negative scale is fixed point: the value is multiplied by 10 once per scale
                // step and rounded half away from zero. With scale -1, 3.25 becomes 32.5 and then
                // 33, and -3.25 becomes -33.
                if (scale < 0) {
                    double d = v.toDouble();
                    for (int s = 0; s < -scale; ++s)
                        d *= 10;
                    n = qint64(d < 0 ? d - 0.5 : d + 0.5);
                } else {
                    // A value that does not convert directly is retried as trimmed text, so " 42 "
                    // binds 42; otherwise a DbError names the text.
                    bool ok = false;
                    n = v.toLongLong(&ok);
                    if (!ok) {
                        const QString t = v.toString().trimmed();
                        n = t.toLongLong(&ok);
                        if (!ok)
                            throw DbError(QStringLiteral("'%1' is not a valid integer value").arg(t));
                    }
                }
                std::memcpy(p, &n, 8);
                break;
            }
            case SQL_DOUBLE:
            case SQL_TIMESTAMP:
            case SQL_TYPE_DATE:
            case SQL_TYPE_TIME:
            case SQL_BOOLEAN:
                writeScalarParameter(type, v, p);
                break;
            // A QByteArray goes into the blob unchanged, and anything else as text encoded in the
            // parameter's character set. Only the new blob's id lands in the message.
            case SQL_BLOB: {
                QByteArray bytes;
                if (v.typeId() == QMetaType::QByteArray)
                    bytes = v.toByteArray();
                else
                    bytes = encodeCharset(int(meta->getCharSet(&st, i)), v.toString());
                ISC_QUAD id;
                putBlob(st, att, tra, &id, bytes);
                std::memcpy(p, &id, sizeof id);
                break;
            }
            default:
                throw DbError(QStringLiteral("Unsupported parameter type %1").arg(type));
            }
        }
        *outMeta = meta.take();
    } catch (const FbException &e) {
        fb::rethrow(e);
    } catch (...) {
        throw;
    }
}

// Converts one column of a fetched row to a QVariant, and a set null indicator gives an invalid
// QVariant. Texts are decoded by their character set except OCTETS, which stays bytes. Scaled
// integers become doubles, and dates and times are rebuilt from the base date. Blobs are read in
// full here, so tra must still be open. A blobCharset of 0 or more decodes every blob with it;
// otherwise subtype 1 blobs decode with the column's charset and all other blobs stay bytes.
QVariant readValue(IAttachment *att, ITransaction *tra, IMessageMetadata *meta, const unsigned char *buffer,
                   unsigned index, int blobCharset)
{
    OwnedStatus st;
    QVariant out;
    try {
        if (*reinterpret_cast<const short *>(buffer + meta->getNullOffset(&st, index)) != 0) {
            return QVariant();
        }
        const unsigned char *p = buffer + meta->getOffset(&st, index);
        const unsigned type = meta->getType(&st, index) & ~1u;
        const int scale = meta->getScale(&st, index);
        const int charset = int(meta->getCharSet(&st, index));
        // A negative scale divides by 10 once per step, so 1235 with scale -2 becomes the double
        // 12.35. A scale of zero or more returns the integer unchanged.
        auto scaled = [scale](qint64 n) -> QVariant {
            if (scale >= 0)
                return QVariant(n);
            double d = double(n);
            for (int s = 0; s < -scale; ++s)
                d /= 10;
            return QVariant(d);
        };
        switch (type) {
        case SQL_TEXT:
            // SQL_TEXT has a fixed length, so the full declared length is read, trailing padding
            // included.
            if (charset == CsOctets)
                out = QByteArray(reinterpret_cast<const char *>(p), int(meta->getLength(&st, index)));
            else
                out = decodeCharset(charset, reinterpret_cast<const char *>(p), meta->getLength(&st, index));
            break;
        case SQL_VARYING: {
            unsigned short len;
            std::memcpy(&len, p, 2);
            if (charset == CsOctets)
                out = QByteArray(reinterpret_cast<const char *>(p + 2), len);
            else
                out = decodeCharset(charset, reinterpret_cast<const char *>(p + 2), len);
            break;
        }
        case SQL_SHORT: {
            qint16 n;
            std::memcpy(&n, p, 2);
            out = scaled(n);
            break;
        }
        case SQL_LONG: {
            qint32 n;
            std::memcpy(&n, p, 4);
            // An unscaled LONG comes out as int, while SHORT and INT64 come out as qint64.
            out = scale >= 0 ? QVariant(int(n)) : scaled(n);
            break;
        }
        case SQL_INT64: {
            qint64 n;
            std::memcpy(&n, p, 8);
            out = scaled(n);
            break;
        }
        case SQL_FLOAT: {
            float f;
            std::memcpy(&f, p, 4);
            out = double(f);
            break;
        }
        case SQL_DOUBLE:
        case SQL_D_FLOAT: {
            double d;
            std::memcpy(&d, p, 8);
            out = d;
            break;
        }
        case SQL_TIMESTAMP: {
            ISC_TIMESTAMP ts;
            std::memcpy(&ts, p, sizeof ts);
            // The time part is divided by 10 back to milliseconds, so tenths of a millisecond are
            // dropped.
            out = QDateTime(fb::isqlDateBase().addDays(ts.timestamp_date),
                            QTime::fromMSecsSinceStartOfDay(int(ts.timestamp_time / 10)));
            break;
        }
        case SQL_TYPE_DATE: {
            ISC_DATE d;
            std::memcpy(&d, p, sizeof d);
            out = fb::isqlDateBase().addDays(d);
            break;
        }
        case SQL_TYPE_TIME: {
            ISC_TIME t;
            std::memcpy(&t, p, sizeof t);
            out = QTime::fromMSecsSinceStartOfDay(int(t / 10));
            break;
        }
        case SQL_BOOLEAN:
            // Any non-zero byte reads as true.
            out = *p != 0;
            break;
        case SQL_BLOB: {
            ISC_QUAD id;
            std::memcpy(&id, p, sizeof id);
            const QByteArray bytes = readBlobBytes(att, tra, id);
            if (blobCharset >= 0)
                out = decodeCharset(blobCharset, bytes.constData(), bytes.size());
            else if (meta->getSubType(&st, index) == 1)
                out = decodeCharset(charset, bytes.constData(), bytes.size());
            else
                out = bytes;
            break;
        }
        // Types not handled here come back as an invalid QVariant, the same as NULL.
        default:
            out = QVariant();
            break;
        }
    } catch (const FbException &e) {
        fb::rethrow(e);
    }
    return out;
}

} // namespace bw
