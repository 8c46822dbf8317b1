/*
 * Writes report pages straight into a PDF file. The constructor opens the file and writes the
 * header, add() turns one prepared page into a compressed content stream and a page object, and
 * finish() writes fonts, page tree, catalogue, document information, cross-reference table and
 * trailer, throwing on any write failure. Text uses embedded TrueType fonts addressed by glyph
 * number: each font loads on first use, gets its objects reserved on the first page using it, and
 * has its subset and widths written only in finish(), after every page has marked its glyphs.
 * Every object records its byte offset when begun, and the cross-reference table lists these
 * offsets.
 */
#include "print/PdfPages.h"

#include <QDateTime>
#include <QFile>
#include <QFontMetricsF>
#include <QImage>
#include <QPageSize>
#include <QRawFont>
#include <QStringTokenizer>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace bw {

namespace {

// Numbers of the page description with at most two decimals, written without the locale and fast.
void appendNumber(QByteArray &out, double v)
{
    // Rounds to hundredths, then prints the whole part and up to two decimals with trailing zeros
    // dropped: 12.345 gives 1235, written 12.35; 1.5 gives 150, written 1.5; 3.0 gives 3; -0.5
    // gives -0.5.
    long long n = std::llround(v * 100);
    char buf[32];
    int len = 0;
    if (n < 0) {
        buf[len++] = '-';
        n = -n;
    }
    long long whole = n / 100;
    const int cents = int(n % 100);
    char digits[24];
    int d = 0;
    // The do-while makes zero still give one digit; digits come out least significant first and
    // are reversed below.
    do {
        digits[d++] = char('0' + whole % 10);
        whole /= 10;
    } while (whole);
    while (d)
        buf[len++] = digits[--d];
    if (cents) {
        buf[len++] = '.';
        buf[len++] = char('0' + cents / 10);
        if (cents % 10)
            buf[len++] = char('0' + cents % 10);
    }
    out.append(buf, len);
}

void appendInt(QByteArray &out, long long v)
{
    out.append(QByteArray::number(v));
}

quint16 be16(const QByteArray &b, qsizetype at)
{
    // Out-of-range reads give 0 instead of touching bytes outside the table, so a truncated table
    // yields zeros, which load() rejects for units per em, glyph count and metric count.
    return at >= 0 && at + 2 <= b.size() ? quint16(quint8(b[at]) << 8 | quint8(b[at + 1])) : 0;
}

qint16 sbe16(const QByteArray &b, qsizetype at)
{
    return qint16(be16(b, at));
}

quint32 be32(const QByteArray &b, qsizetype at)
{
    return at >= 0 && at + 4 <= b.size() ? quint32(be16(b, at)) << 16 | be16(b, at + 2) : 0;
}

void put16(QByteArray &b, quint16 v)
{
    char c[2];
    qToBigEndian(v, c);
    b.append(c, 2);
}

void put32(QByteArray &b, quint32 v)
{
    char c[4];
    qToBigEndian(v, c);
    b.append(c, 4);
}

quint32 tableChecksum(const QByteArray &t)
{
    quint32 sum = 0;
    // Sums big-endian 32-bit words, zero-padding a final partial word; the unsigned sum wraps
    // modulo 2^32.
    for (qsizetype i = 0; i < t.size(); i += 4) {
        quint32 v = 0;
        for (int k = 0; k < 4; ++k)
            v = (v << 8) | (i + k < t.size() ? quint8(t[i + k]) : 0);
        sum += v;
    }
    return sum;
}

QByteArray utf16Hex(const QString &text)
{
    // A byte-order mark, then four hex digits per UTF-16 unit: "Ab" gives <FEFF00410062>.
    QByteArray out = "<FEFF";
    for (QChar c : text) {
        char h[5];
        std::snprintf(h, sizeof h, "%04X", c.unicode());
        out.append(h, 4);
    }
    out += '>';
    return out;
}

// One font of the report as the file embeds it: its TrueType outlines (only the glyphs used), the advance
// of every glyph and, for text extraction, the character each used glyph stands for.
struct EmbeddedFont
{
    // load() runs at most once per font: tried stays set even when loading fails, and ok says
    // whether the font can be used.
    bool tried = false;
    bool ok = false;
    QRawFont raw;
    QByteArray head, hhea, maxp, hmtx, loca, glyf, cvt, fpgm, prep;
    int unitsPerEm = 1000;
    int numGlyphs = 0;
    int numHMetrics = 0;
    bool longLoca = false;
    // Font size in report units, used both in the Tf operator and to turn font units into widths.
    double px = 13;
    double ascent = 0;      // in report units, as the engine measures it
    double lineSpacing = 0; // the same
    QByteArray baseName;
    std::vector<quint16> glyphOf; // by UTF-16 unit; 0xFFFF: not looked up yet
    std::vector<quint16> advance; // font units, by glyph
    // The character a used glyph was first drawn for; it becomes the glyph's entry in the
    // ToUnicode map.
    std::vector<char16_t> unicodeOf;
    // Set by appendGlyphs() for each glyph drawn on any page; decides which outlines, widths and
    // mappings finish() writes.
    std::vector<bool> used;
    int object = 0; // the Type0 font; the four objects after it belong to it too

    void load(const PreparedFont &f)
    {
        tried = true;
        px = f.px;
        const QFont font = engineFont(f);
        // A single static 1 x 1 image with a fixed resolution is the paint device, so ascent and
        // line spacing do not depend on the screen.
        static const QImage device = [] {
            QImage img(1, 1, QImage::Format_ARGB32);
            img.setDotsPerMeterX(3780);
            img.setDotsPerMeterY(3780);
            return img;
        }();
        const QFontMetricsF m(font, &device);
        ascent = m.ascent();
        lineSpacing = m.lineSpacing();
        // Without a valid raw font ok stays false, font() returns null and add() refuses any page
        // that uses it.
        raw = QRawFont::fromFont(font);
        if (!raw.isValid())
            return;
        head = raw.fontTable("head");
        hhea = raw.fontTable("hhea");
        maxp = raw.fontTable("maxp");
        hmtx = raw.fontTable("hmtx");
        loca = raw.fontTable("loca");
        glyf = raw.fontTable("glyf");
        cvt = raw.fontTable("cvt ");
        fpgm = raw.fontTable("fpgm");
        prep = raw.fontTable("prep");
        if (head.size() < 54 || hhea.size() < 36 || maxp.size() < 6 || hmtx.isEmpty() || loca.isEmpty() ||
            glyf.isEmpty())
            return; // no TrueType outlines
        // The size checks above cover these reads: units per em at 18 and loca format at 50 in
        // head, glyph count at 4 in maxp, long metric count at 34 in hhea.
        unitsPerEm = be16(head, 18);
        longLoca = sbe16(head, 50) != 0;
        numGlyphs = be16(maxp, 4);
        numHMetrics = be16(hhea, 34);
        // loca needs numGlyphs + 1 entries, since each outline ends where the next begins; hmtx
        // needs four bytes per long metric.
        if (unitsPerEm <= 0 || numGlyphs <= 0 || numHMetrics <= 0 ||
            loca.size() < (numGlyphs + 1) * (longLoca ? 4 : 2) || hmtx.size() < numHMetrics * 4)
            return;
        advance.resize(size_t(numGlyphs));
        // Glyphs past the long metrics share the last one's advance: with 3 long metrics, glyphs
        // 3, 4, ... read it at byte 8.
        for (int g = 0; g < numGlyphs; ++g)
            advance[size_t(g)] = be16(hmtx, 4 * qsizetype(std::min(g, numHMetrics - 1)));
        // 65536 slots, so every UTF-16 unit indexes the cache directly.
        glyphOf.assign(65536, 0xFFFF);
        unicodeOf.assign(size_t(numGlyphs), 0);
        used.assign(size_t(numGlyphs), false);
        // Family name without spaces or parentheses, "Font" when nothing is left, with ",Bold"
        // added for bold fonts.
        QByteArray name = raw.familyName().toLatin1();
        name.replace(' ', "");
        name.replace('(', "");
        name.replace(')', "");
        if (name.isEmpty())
            name = "Font";
        if (f.bold)
            name += ",Bold";
        baseName = name;
        ok = true;
    }

    // The glyph of a UTF-16 unit; 0 when the font has none.
    quint16 glyph(char16_t c)
    {
        // Looked up once per unit; a surrogate, a failed lookup or an index past the glyph count
        // caches 0, which shape() treats as missing.
        quint16 &g = glyphOf[c];
        if (g == 0xFFFF) {
            const QChar ch(c);
            quint32 index = 0;
            int n = 1;
            if (!ch.isSurrogate() && raw.glyphIndexesForChars(&ch, 1, &index, &n) && n == 1 &&
                index < quint32(numGlyphs))
                g = quint16(index);
            else
                g = 0;
        }
        return g;
    }

    qsizetype glyphOffset(int g) const
    {
        // Short loca stores offsets halved, hence the factor 2; long loca stores them as they are.
        return longLoca ? qsizetype(be32(loca, 4 * qsizetype(g))) : qsizetype(be16(loca, 2 * qsizetype(g))) * 2;
    }

    // A TrueType font with every glyph number kept and the outlines of the glyphs not used left empty.
    QByteArray subset() const
    {
        // Glyph 0 is kept whatever the pages used.
        std::vector<bool> keep = used;
        keep[0] = true;
        // Composite glyphs bring the glyphs they are made of.
        std::vector<int> todo;
        for (int g = 0; g < numGlyphs; ++g)
            if (keep[size_t(g)])
                todo.push_back(g);
        // Worklist over kept glyphs: a negative contour count marks a composite glyph, and each
        // component it names is marked and queued, so nested components are followed; glyphs
        // already kept are not queued again.
        while (!todo.empty()) {
            const int g = todo.back();
            todo.pop_back();
            const qsizetype start = glyphOffset(g), end = glyphOffset(g + 1);
            if (end - start < 10 || end > glyf.size() || sbe16(glyf, start) >= 0)
                continue;
            qsizetype at = start + 10;
            while (at + 4 <= end) {
                const quint16 flags = be16(glyf, at);
                const quint16 part = be16(glyf, at + 2);
                if (part < numGlyphs && !keep[part]) {
                    keep[part] = true;
                    todo.push_back(part);
                }
                // A component record is flags and glyph index, then two arguments of 2 bytes each
                // with flag 0x0001 or 1 byte each without, then a transform of 2, 4 or 8 bytes for
                // flags 0x0008, 0x0040 or 0x0080; flag 0x0020 means another record follows.
                at += 4 + ((flags & 0x0001) ? 4 : 2);
                if (flags & 0x0008)
                    at += 2;
                else if (flags & 0x0040)
                    at += 4;
                else if (flags & 0x0080)
                    at += 8;
                if (!(flags & 0x0020))
                    break;
            }
        }
        QByteArray newGlyf;
        QByteArray newLoca;
        // Every glyph keeps its number: a dropped glyph's entry equals the next one, giving an
        // empty outline, and kept outlines are padded to four bytes. The new loca is long, hence
        // the flag changed in head below.
        for (int g = 0; g < numGlyphs; ++g) {
            put32(newLoca, quint32(newGlyf.size()));
            if (!keep[size_t(g)])
                continue;
            const qsizetype start = glyphOffset(g), end = glyphOffset(g + 1);
            if (end > start && end <= glyf.size())
                newGlyf.append(glyf.constData() + start, end - start);
            while (newGlyf.size() % 4)
                newGlyf.append('\0');
        }
        put32(newLoca, quint32(newGlyf.size()));
        QByteArray newHead = head;
        qToBigEndian<quint32>(0, newHead.data() + 8); // checkSumAdjustment
        qToBigEndian<qint16>(1, newHead.data() + 50); // long offsets in loca

        // Tags are listed in ascending order, as the table directory expects; empty tables are
        // dropped below.
        std::vector<std::pair<QByteArray, QByteArray>> tables = {
            {"cvt ", cvt},  {"fpgm", fpgm},    {"glyf", newGlyf}, {"head", newHead}, {"hhea", hhea},
            {"hmtx", hmtx}, {"loca", newLoca}, {"maxp", maxp},    {"prep", prep},
        };
        tables.erase(std::remove_if(tables.begin(), tables.end(), [](const auto &t) { return t.second.isEmpty(); }),
                     tables.end());
        const quint16 count = quint16(tables.size());
        // power is the largest power of two not above count. With 9 tables: power 8, log2 3,
        // search range 128, range shift 144 - 128 = 16.
        quint16 power = 1, log2 = 0;
        while (power * 2 <= count) {
            power *= 2;
            ++log2;
        }
        QByteArray out;
        put32(out, 0x00010000);
        put16(out, count);
        put16(out, quint16(power * 16));
        put16(out, log2);
        put16(out, quint16(count * 16 - power * 16));
        // Data starts after the 12-byte header and 16 bytes per directory entry, 156 for 9 tables;
        // each table starts on a four-byte boundary, matching the padding below.
        quint32 offset = 12 + 16 * count;
        for (const auto &[tag, data] : tables) {
            out.append(tag.constData(), 4);
            put32(out, tableChecksum(data));
            put32(out, offset);
            put32(out, quint32(data.size()));
            offset += quint32((data.size() + 3) & ~3);
        }
        for (const auto &[tag, data] : tables) {
            out.append(data);
            while (out.size() % 4)
                out.append('\0');
        }
        return out;
    }
};

} // namespace

struct PdfPages::Impl
{
    QFile file;
    qint64 written = 0;
    bool writeFailed = false;
    // Index 0 is the free entry of the cross-reference table; offsets[n] is set when object n is
    // begun.
    std::vector<qint64> offsets{0, 0, 0, 0}; // object numbers from 1; 1 catalogue, 2 page tree, 3 document info
    std::vector<int> pageObjects;
    std::vector<EmbeddedFont> fonts;
    QString title;
    QByteArray text;  // the page being described: its text ...
    QByteArray rules; // ... and its lines
    // Glyphs of the line last shaped; appendGlyphs() reads them, so it must follow a successful
    // shape() of the same line.
    std::vector<quint16> glyphs;

    void write(const QByteArray &bytes)
    {
        // After the first short write nothing more is written, and finish() reports the failure at
        // the end.
        if (writeFailed)
            return;
        if (file.write(bytes) != bytes.size())
            writeFailed = true;
        written += bytes.size();
    }

    int reserve()
    {
        offsets.push_back(0);
        return int(offsets.size() - 1);
    }

    void begin(int object)
    {
        offsets[size_t(object)] = written;
        QByteArray b;
        appendInt(b, object);
        b += " 0 obj\n";
        write(b);
    }

    // /Length is the size of the data as passed, so callers pass bytes already compressed.
    void stream(int object, const QByteArray &dictionary, const QByteArray &data)
    {
        begin(object);
        QByteArray b = "<<";
        b += dictionary;
        b += " /Length ";
        appendInt(b, data.size());
        b += ">>\nstream\n";
        write(b);
        write(data);
        write("\nendstream\nendobj\n");
    }

    static QByteArray deflated(const QByteArray &data)
    {
        // qCompress puts the length in front of the zlib stream; the file wants the stream alone.
        return qCompress(data, 1).mid(4);
    }

    // Font entries grow on demand up to the index asked for; entries never asked for stay without
    // an object, and page resources and finish() skip them. Null for an index outside the report
    // or a font that failed to load.
    EmbeddedFont *font(const PreparedReport &report, int index)
    {
        if (index < 0 || size_t(index) >= report.fonts.size())
            return nullptr;
        if (fonts.size() <= size_t(index))
            fonts.resize(size_t(index) + 1);
        EmbeddedFont &f = fonts[size_t(index)];
        if (!f.tried)
            f.load(report.fonts[size_t(index)]);
        return f.ok ? &f : nullptr;
    }

    // One line of a text item: its glyphs and its width in report units; false when a character has no glyph.
    bool shape(EmbeddedFont &f, QStringView line, double &width)
    {
        glyphs.clear();
        long units = 0;
        for (QChar ch : line) {
            char16_t c = ch.unicode();
            if (c < 0x20)
                c = u' '; // a tab or another control character shows as a space
            const quint16 g = f.glyph(c);
            if (g == 0)
                return false;
            glyphs.push_back(g);
            units += f.advance[g];
        }
        width = double(units) * f.px / f.unitsPerEm;
        return true;
    }

    void appendGlyphs(EmbeddedFont &f, QStringView line)
    {
        // A literal string of two bytes per glyph; the bytes PDF reads otherwise are escaped.
        text += '(';
        // i walks the line in step with glyphs, which holds because shape() produced exactly one
        // glyph per UTF-16 unit.
        qsizetype i = 0;
        for (quint16 g : glyphs) {
            // The first character drawn with a glyph becomes its text mapping; later characters
            // with the same glyph keep that first one.
            if (!f.used[g]) {
                f.used[g] = true;
                char16_t c = line[i].unicode();
                f.unicodeOf[g] = c < 0x20 ? u' ' : c;
            }
            ++i;
            // Each glyph is written as two bytes, high first, as the Identity-H encoding reads
            // them.
            for (const char b : {char(g >> 8), char(g & 0xFF)}) {
                switch (b) {
                case '(':
                case ')':
                case '\\':
                    text += '\\';
                    text += b;
                    break;
                // Escaped so the exact byte survives; a raw end of line inside a literal string is
                // read as a newline.
                case '\r':
                    text += "\\r";
                    break;
                case '\n':
                    text += "\\n";
                    break;
                default:
                    text += b;
                }
            }
        }
        text += ")Tj\n";
    }

    // Writes the five reserved objects in number order: Type0 font, CIDFont, descriptor,
    // compressed subset and ToUnicode map.
    void writeFont(const EmbeddedFont &f, int index)
    {
        const int type0 = f.object, cid = f.object + 1, descriptor = f.object + 2, program = f.object + 3,
                  toUnicode = f.object + 4;
        const QByteArray name = "BWRP" + QByteArray(1, char('A' + index % 26)) + "A+" + f.baseName;
        // Font units to the 1000-unit glyph space: 1229 units at 2048 per em give 600.
        auto scaled = [&f](double v) { return std::lround(v * 1000.0 / f.unitsPerEm); };

        QByteArray b;
        begin(type0);
        b = "<</Type /Font /Subtype /Type0 /BaseFont /" + name + " /Encoding /Identity-H /DescendantFonts [";
        appendInt(b, cid);
        b += " 0 R] /ToUnicode ";
        appendInt(b, toUnicode);
        b += " 0 R>>\nendobj\n";
        write(b);

        begin(cid);
        b = "<</Type /Font /Subtype /CIDFontType2 /BaseFont /" + name +
            " /CIDSystemInfo <</Registry (Adobe) /Ordering (Identity) /Supplement 0>> /FontDescriptor ";
        appendInt(b, descriptor);
        // The Identity map makes each two-byte code a glyph number, which is why the subset keeps
        // glyph numbers; DW is glyph 0's width and /W lists each used glyph singly.
        b += " 0 R /CIDToGIDMap /Identity /DW ";
        appendInt(b, scaled(f.advance.empty() ? 0 : f.advance[0]));
        b += " /W [";
        for (int g = 0; g < f.numGlyphs; ++g) {
            if (!f.used[size_t(g)])
                continue;
            appendInt(b, g);
            b += " [";
            appendInt(b, scaled(f.advance[size_t(g)]));
            b += "] ";
        }
        b += "]>>\nendobj\n";
        write(b);

        begin(descriptor);
        b = "<</Type /FontDescriptor /FontName /" + name + " /Flags 32 /FontBBox [";
        for (int k = 0; k < 4; ++k) {
            // Font box from head at 36 to 42; ascent and descent come from hhea at 4 and 6.
            appendInt(b, scaled(sbe16(f.head, 36 + 2 * k)));
            b += k < 3 ? " " : "";
        }
        b += "] /ItalicAngle 0 /Ascent ";
        appendInt(b, scaled(sbe16(f.hhea, 4)));
        b += " /Descent ";
        appendInt(b, scaled(sbe16(f.hhea, 6)));
        b += " /CapHeight ";
        appendInt(b, scaled(sbe16(f.hhea, 4)));
        b += " /StemV 80 /FontFile2 ";
        appendInt(b, program);
        b += " 0 R>>\nendobj\n";
        write(b);

        const QByteArray font = f.subset();
        // /Length1 is the subset's size before compression.
        QByteArray dict = " /Filter /FlateDecode /Length1 ";
        appendInt(dict, font.size());
        stream(program, dict, deflated(font));

        QByteArray cmap = "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                          "/CIDSystemInfo <</Registry (Adobe) /Ordering (UCS) /Supplement 0>> def\n"
                          "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
                          "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
        std::vector<int> mapped;
        for (int g = 0; g < f.numGlyphs; ++g)
            if (f.used[size_t(g)])
                mapped.push_back(g);
        // At most 100 entries per beginbfchar block: 250 used glyphs give blocks of 100, 100 and
        // 50.
        for (size_t at = 0; at < mapped.size(); at += 100) {
            const size_t n = std::min<size_t>(100, mapped.size() - at);
            appendInt(cmap, qint64(n));
            cmap += " beginbfchar\n";
            for (size_t k = at; k < at + n; ++k) {
                char line[24];
                std::snprintf(line, sizeof line, "<%04X> <%04X>\n", unsigned(mapped[k]),
                              unsigned(f.unicodeOf[size_t(mapped[k])]));
                cmap += line;
            }
            cmap += "endbfchar\n";
        }
        cmap += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
        stream(toUnicode, " /Filter /FlateDecode", deflated(cmap));
    }
};

// Truncates the file and throws std::runtime_error with its error text when it cannot be opened.
PdfPages::PdfPages(const QString &path, const QString &title, bool) : d(std::make_unique<Impl>())
{
    d->title = title;
    d->file.setFileName(path);
    if (!d->file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error(d->file.errorString().toStdString());
    d->write("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
}

PdfPages::~PdfPages() = default;

int PdfPages::pageCount() const
{
    return int(d->pageObjects.size());
}

bool PdfPages::add(const PreparedReport &report, int pageIndex)
{
    // An index outside the report gives false without writing anything.
    if (pageIndex < 0 || pageIndex >= report.pageCount())
        return false;
    const PreparedPage &page = report.pages[size_t(pageIndex)];
    // The paper in whole points, as the printing system names A4.
    const QSizeF paper = QPageSize(QPageSize::A4).sizePoints();
    const bool wide = page.width > page.height;
    const double width = wide ? paper.height() : paper.width();
    const double height = wide ? paper.width() : paper.height();

    QByteArray &text = d->text;
    QByteArray &rules = d->rules;
    text.clear();
    rules.clear();
    // Resets per page, so each page's content selects its fonts afresh.
    int current = -1;
    for (const DrawItem &item : page.items) {
        switch (item.type) {
        // A false return writes nothing of the page, but fonts reserved and glyphs marked before
        // that point stay and are written by finish().
        case DrawItem::Image:
            return false;
        case DrawItem::Line:
            // A line item is a horizontal stroke along its rect's top edge; all strokes are
            // painted together after the text.
            appendNumber(rules, item.rect.left());
            rules += ' ';
            appendNumber(rules, item.rect.top());
            rules += " m ";
            appendNumber(rules, item.rect.right());
            rules += ' ';
            appendNumber(rules, item.rect.top());
            rules += " l\n";
            break;
        case DrawItem::Text: {
            EmbeddedFont *f = d->font(report, item.font);
            if (!f)
                return false;
            // The resource name /F<index> matches the /Font entries of the page dictionary below.
            if (item.font != current) {
                text += "/F";
                appendInt(text, item.font);
                text += ' ';
                appendNumber(text, f->px);
                text += " Tf\n";
                current = item.font;
                // The first page using a font reserves five consecutive numbers for its objects.
                if (!f->object) {
                    f->object = d->reserve();
                    for (int k = 0; k < 4; ++k)
                        d->reserve();
                }
            }
            const Qt::Alignment align = Qt::Alignment(item.align) & Qt::AlignHorizontal_Mask;
            // Lines start below the cell's top padding and move down by the line spacing; empty
            // lines still advance.
            double lineTop = item.rect.top() + kCellPadY;
            for (QStringView line : QStringView(item.text).tokenize(u'\n')) {
                double advance = 0;
                if (!d->shape(*f, line, advance))
                    return false;
                // Centre with padding p: x = left + p + (width - 2p - advance) / 2; right: the
                // line ends at rect right minus padding.
                double x = item.rect.left() + kCellPadX;
                if (align & Qt::AlignHCenter)
                    x += (item.rect.width() - 2 * kCellPadX - advance) / 2;
                else if (align & Qt::AlignRight)
                    x = item.rect.right() - kCellPadX - advance;
                if (!line.isEmpty()) {
                    // The content matrix flips y, so the text matrix flips it back to keep glyphs
                    // upright; the baseline lies one ascent below the line's top.
                    text += "1 0 0 -1 ";
                    appendNumber(text, x);
                    text += ' ';
                    appendNumber(text, lineTop + f->ascent);
                    text += " Tm ";
                    d->appendGlyphs(*f, line);
                }
                lineTop += f->lineSpacing;
            }
            break;
        }
        }
    }

    // Report units (1/96 inch) from the top-left corner, as the pages are laid out.
    QByteArray content = "0.75 0 0 -0.75 0 ";
    // Scale 0.75 turns report units into points (72 / 96), and the negative y scale offset by the
    // page height puts report y 0 at the top of the page.
    appendNumber(content, height);
    content += " cm\n";
    if (!text.isEmpty()) {
        content += "BT\n";
        content += text;
        content += "ET\n";
    }
    if (!rules.isEmpty()) {
        // Line width 1 report unit with projecting square caps; one S strokes every path collected
        // in rules.
        content += "1 w 2 J\n";
        content += rules;
        content += "S\n";
    }
    // The contents stream is written before the page object that refers to it.
    const int contents = d->reserve();
    const int pageObject = d->reserve();
    d->stream(contents, " /Filter /FlateDecode", Impl::deflated(content));
    d->begin(pageObject);
    QByteArray b = "<</Type /Page /Parent 2 0 R /MediaBox [0 0 ";
    appendNumber(b, width);
    b += ' ';
    appendNumber(b, height);
    b += "] /Resources <</ProcSet [/PDF /Text] /Font <<";
    // Lists every font with objects so far, including fonts first used on earlier pages.
    for (size_t i = 0; i < d->fonts.size(); ++i) {
        if (!d->fonts[i].object)
            continue;
        b += "/F";
        appendInt(b, qint64(i));
        b += ' ';
        appendInt(b, d->fonts[i].object);
        b += " 0 R ";
    }
    b += ">> >> /Contents ";
    appendInt(b, contents);
    b += " 0 R>>\nendobj\n";
    d->write(b);
    d->pageObjects.push_back(pageObject);
    return true;
}

void PdfPages::finish()
{
    // Fonts first, now that all pages have marked their glyphs.
    for (size_t i = 0; i < d->fonts.size(); ++i)
        if (d->fonts[i].object)
            d->writeFont(d->fonts[i], int(i));

    QByteArray b;
    // Objects 1 to 3 were numbered from the start and are written last; the page tree lists pages
    // in the order add() accepted them.
    d->begin(2);
    b = "<</Type /Pages /Count ";
    appendInt(b, qint64(d->pageObjects.size()));
    b += " /Kids [";
    for (int p : d->pageObjects) {
        appendInt(b, p);
        b += " 0 R ";
    }
    b += "]>>\nendobj\n";
    d->write(b);

    d->begin(1);
    d->write("<</Type /Catalog /Pages 2 0 R>>\nendobj\n");

    d->begin(3);
    b = "<</Title " + utf16Hex(d->title) + " /Creator " + utf16Hex(QStringLiteral("Brindlewick Help Desk")) +
        " /CreationDate (D:" + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1() +
        "Z)>>\nendobj\n";
    d->write(b);

    // startxref must name the byte offset where the xref keyword begins.
    const qint64 xref = d->written;
    b = "xref\n0 ";
    appendInt(b, qint64(d->offsets.size()));
    // Entry 0 heads the free list; every other object gets a 20-byte line with its ten-digit
    // offset and generation 0.
    b += "\n0000000000 65535 f \n";
    for (size_t i = 1; i < d->offsets.size(); ++i) {
        char line[24];
        std::snprintf(line, sizeof line, "%010lld 00000 n \n", static_cast<long long>(d->offsets[i]));
        b += line;
    }
    b += "trailer\n<</Size ";
    appendInt(b, qint64(d->offsets.size()));
    b += " /Root 1 0 R /Info 3 0 R>>\nstartxref\n";
    appendInt(b, xref);
    b += "\n%%EOF\n";
    d->write(b);
    // A failed flush counts as a write failure; the file is closed before the exception is thrown.
    if (!d->file.flush())
        d->writeFailed = true;
    d->file.close();
    if (d->writeFailed)
        throw std::runtime_error(d->file.errorString().toStdString());
}

} // namespace bw
