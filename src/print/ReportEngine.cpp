/*
 * Turns a report template and its data rows into pages of positioned draw items, and draws, saves,
 * loads and searches them. ReportPreparer::Impl measures every band in report units on one fixed
 * measuring image, wraps memo text, places data rows page by page with the title and header bands,
 * and collects each row's raw values as an export table. step() advances in chunks, so callers can
 * report progress or wait for rows still arriving. paintPage() replays a page with the same
 * metrics on any device and zoom, and savePrepared() and loadPrepared() write and read the same
 * fields in the same order.
 */
#include "print/ReportEngine.h"

#include "base/Catalogue.h"
#include "base/FileKinds.h"

#include "data/TableCache.h"

#include <QDataStream>
#include <QFile>
#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>
#include <QSaveFile>
#include <QStringTokenizer>
#include <QTextLayout>
#include <QtEndian>

#include <algorithm>
#include <iterator>
#include <stdexcept>

namespace bw {

namespace {

// Written first by savePrepared(); loadPrepared() rejects any stream that does not start with it,
// with a message of its own.
constexpr quint32 kPreparedMagic = 0x42575250; // "BWRP"
// A saved report is read only when its version equals this one exactly; any other value is refused
// with a separate message.
constexpr quint16 kPreparedVersion = 1;
// Checked against the file's size before a single byte is parsed.
constexpr qint64 kMostSavedReportBytes = 512LL * 1024 * 1024;

// The device every text is measured on: 96 dots per inch, one dot per report unit.
const QImage &measureDevice()
{
    // Built once on first use and shared by every measurement, so wrapping during preparation and
    // the line heights in paintPage() come from the same metrics.
    static const QImage image = [] {
        QImage img(1, 1, QImage::Format_ARGB32);
        img.setDotsPerMeterX(3780);
        img.setDotsPerMeterY(3780);
        return img;
    }();
    return image;
}

// Falls back to 96 when the painter has no device, the same density as the measuring image.
double deviceDpi(const QPaintDevice *device)
{
    return device ? device->logicalDpiY() : 96.0;
}

} // namespace

// Converts the pixel size to points for the target device, so the font covers f.px device pixels
// before any painter scaling: 16 px on a 300 dpi printer gives 3.84 pt, and paintPage()'s scale of
// 3.125 brings that back to 16 report units. Hinting and kerning are off, so a line's width is the
// sum of its characters' widths.
QFont engineFont(const PreparedFont &f, const QPaintDevice *device)
{
    QFont font(f.family);
    font.setPointSizeF(f.px * 72.0 / deviceDpi(device ? device : &measureDevice()));
    font.setBold(f.bold);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setKerning(false);
    return font;
}

// Null and invalid values show as empty text. Floats keep up to 15 significant digits without
// trailing zeros, so 0.1 stays 0.1 and 1e20 becomes 1e+20.
QString displayText(const QVariant &value, FieldKind kind)
{
    if (!value.isValid() || value.isNull())
        return QString();
    // A text that could not be read as a date stays as it was written.
    if ((kind == FieldKind::Date || kind == FieldKind::Timestamp || kind == FieldKind::Time) &&
        value.typeId() == QMetaType::QString)
        return value.toString();
    switch (kind) {
    case FieldKind::Date:
        return value.toDate().toString(QStringLiteral("dd.MM.yyyy"));
    case FieldKind::Timestamp:
        return value.toDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
    case FieldKind::Time:
        return value.toTime().toString(QStringLiteral("hh:mm:ss"));
    case FieldKind::Float:
        return QString::number(value.toDouble(), 'g', 15);
    default:
        return value.toString();
    }
}

// Copies every cell of the cache into rows and turns null cells into invalid variants, which
// displayText() renders as empty.
ReportData ReportData::fromCache(const TableCache &cache)
{
    std::vector<Column> columns;
    for (int c = 0; c < cache.fieldCount(); ++c)
        columns.push_back({cache.fieldName(c), cache.fieldKind(c)});
    ReportData data(std::move(columns));
    data.m_rows.reserve(size_t(cache.rowCount()));
    for (int r = 0; r < cache.rowCount(); ++r) {
        QVariantList row;
        row.reserve(cache.fieldCount());
        for (int c = 0; c < cache.fieldCount(); ++c)
            row.append(cache.isNullAt(r, c) ? QVariant() : cache.valueAt(r, c));
        data.m_rows.push_back(std::move(row));
    }
    return data;
}

// Rows shorter than the column list are padded with invalid values, so every row has at least one
// cell per column; longer rows are kept as given.
void ReportData::addRow(QVariantList values)
{
    while (values.size() < qsizetype(m_columns.size()))
        values.append(QVariant());
    m_rows.push_back(std::move(values));
}

// Pads each incoming row as addRow() does; when nothing is stored yet, the whole vector is taken
// over instead of its rows being moved one by one.
void ReportData::appendRows(std::vector<QVariantList> &&rows)
{
    for (QVariantList &values : rows)
        while (values.size() < qsizetype(m_columns.size()))
            values.append(QVariant());
    if (m_rows.empty()) {
        m_rows = std::move(rows);
        return;
    }
    std::move(rows.begin(), rows.end(), std::back_inserter(m_rows));
}

// Returns the first column whose name matches ignoring case, or -1; start() stores that -1 for
// fields the data lacks.
int ReportData::columnIndex(const QString &name) const
{
    for (size_t i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

// Formats the stored value by its column's kind; at() throws std::out_of_range for a column
// outside the list.
QString ReportData::text(int row, int column) const
{
    return displayText(value(row, column), m_columns.at(size_t(column)).kind);
}

// ---------------------------------------------------------------------------------------------------------

struct ReportPreparer::Impl
{
    // columnOf, tableColumns and every Cell point into the objects of this copy, so it must live
    // as long as the preparer.
    ReportTemplate tpl;
    std::shared_ptr<const ReportData> data;
    // The result being built; takeResult() moves it out.
    PreparedReport out;
    // Next data row to lay out; rowsDone() reports it as well.
    int row = 0;
    bool started = false;
    bool done = false;
    // Top of the free space on the current page, in report units.
    double y = 0;
    // A row that does not fit starts a new page only when this is above zero, so a row taller than
    // a page is split instead of leaving an empty page behind.
    int rowsOnPage = 0;

    struct FontMetrics
    {
        QFont font;
        QFontMetricsF metrics{QFont()};
        std::vector<double> charWidth; // by UTF-16 unit, -1 until measured
    };
    // Parallel to out.fonts: entry i measures font i.
    std::vector<FontMetrics> metrics;
    // Maps each data-bound memo of the master band to its data column, or to -1 when the data has
    // no such field; start() fills it.
    QHash<const ReportObject *, int> columnOf;

    double top() const { return tpl.marginMm * kUnitsPerMm; }
    double bottom() const { return tpl.pageHeight() - tpl.marginMm * kUnitsPerMm; }
    double left() const { return tpl.marginMm * kUnitsPerMm; }

    // Returns the index of an equal font in out.fonts, adding the font and its metrics when it is
    // new. Each new font gets a 65536-entry width table, one slot per UTF-16 unit.
    int fontIndex(const ReportObject &o)
    {
        const PreparedFont f{o.fontFamily, o.fontPx, o.bold};
        for (size_t i = 0; i < out.fonts.size(); ++i)
            if (out.fonts[i] == f)
                return int(i);
        out.fonts.push_back(f);
        FontMetrics m;
        m.font = engineFont(f);
        m.metrics = QFontMetricsF(m.font, &measureDevice());
        m.charWidth.assign(65536, -1.0);
        metrics.push_back(std::move(m));
        return int(out.fonts.size() - 1);
    }

    // Characters whose width in a line is their own width: kerning is off and the scripts of the
    // console's texts (Latin, Cyrillic, Greek, punctuation) neither join nor reorder.
    static bool simpleChar(char16_t c)
    {
        return (c >= 0x20 && c < 0x0530) || (c >= 0x2000 && c < 0x2070) || c == 0x2116;
    }

    double charWidth(FontMetrics &m, char16_t c)
    {
        // Measures a character once and keeps its advance in the font's table; later calls only
        // read the table.
        double &w = m.charWidth[c];
        if (w < 0)
            w = m.metrics.horizontalAdvance(QChar(c));
        return w;
    }

    // Width of one line of text: the sum of its characters' widths, measured once per character; a text with
    // other characters is measured as a whole.
    double textWidth(int font, QStringView text)
    {
        FontMetrics &m = metrics[size_t(font)];
        double w = 0;
        for (QChar ch : text) {
            // A single character outside the simple ranges makes Qt measure the whole text, so
            // joining or reordering scripts get their real width.
            if (!simpleChar(ch.unicode()))
                return m.metrics.horizontalAdvance(text.toString());
            w += charWidth(m, ch.unicode());
        }
        return w;
    }

    static bool allSimple(QStringView text)
    {
        // Decides whether wrapSimple() may wrap a paragraph or QTextLayout has to.
        for (QChar ch : text)
            if (!simpleChar(ch.unicode()))
                return false;
        return true;
    }

    // Word wrap of one paragraph: lines break after blanks, or after a hyphen between letters; a word wider
    // than the line breaks where the line ends. Lines are given without their surrounding blanks.
    void wrapSimple(QStringView para, int font, double width, QStringList &lines)
    {
        FontMetrics &m = metrics[size_t(font)];
        const qsizetype n = para.size();
        qsizetype lineStart = 0; // first character of the line being filled
        double lineWidth = 0;    // its width up to the end of its last word
        double blanks = 0;       // the blanks after that word: they count only when a word follows
        bool lineEmpty = true;
        auto endLine = [&](qsizetype end) { lines.append(para.mid(lineStart, end - lineStart).trimmed().toString()); };
        // Example: for "alpha beta" where the line holds "alpha " but not "alpha beta", the first
        // segment sets lineWidth to the width of alpha and blanks to one space. beta then
        // overflows, so the line ends at beta's start and is trimmed to "alpha", and the
        // paragraph's end emits "beta".
        qsizetype at = 0;
        while (at < n) {
            // The next segment: a word (up to a hyphen between letters, which may end a line), then its blanks.
            qsizetype wordEnd = at;
            double wordWidth = 0;
            while (wordEnd < n && para[wordEnd] != u' ') {
                wordWidth += charWidth(m, para[wordEnd].unicode());
                // In "well-known" the hyphen sits between letters, so the segment ends after
                // "well-" and "known" may begin the next line; a leading or trailing hyphen stays
                // inside its word.
                const bool hyphen = para[wordEnd] == u'-' && wordEnd > at && para[wordEnd - 1].isLetter() &&
                                    wordEnd + 1 < n && para[wordEnd + 1].isLetter();
                ++wordEnd;
                if (hyphen)
                    break;
            }
            qsizetype segEnd = wordEnd;
            double segBlanks = 0;
            while (segEnd < n && para[segEnd] == u' ') {
                segBlanks += charWidth(m, u' ');
                ++segEnd;
            }
            // Trailing blanks count only here, between a word and the next one; a word that
            // overflows a non-empty line starts a new line.
            if (!lineEmpty && lineWidth + blanks + wordWidth > width) {
                endLine(at);
                lineStart = at;
                lineWidth = 0;
                blanks = 0;
                lineEmpty = true;
            }
            if (lineEmpty && wordWidth > width) {
                // A word wider than the line: as many characters as fit on each line.
                double w = 0;
                for (qsizetype k = at; k < wordEnd; ++k) {
                    const double cw = charWidth(m, para[k].unicode());
                    // k > lineStart keeps at least one character on each line, so a character
                    // wider than the whole line still produces a non-empty line.
                    if (w + cw > width && k > lineStart) {
                        endLine(k);
                        lineStart = k;
                        w = 0;
                    }
                    w += cw;
                }
                // The last piece of the split word is all that the new line holds so far.
                lineWidth = w;
            } else {
                lineWidth += blanks + wordWidth;
            }
            lineEmpty = false;
            blanks = segBlanks;
            at = segEnd;
        }
        // The rest of the paragraph becomes its last line, so a paragraph always yields at least
        // one line.
        if (lineStart < n || lines.isEmpty())
            endLine(n);
    }

    QStringList wrap(const QString &text, int font, double width)
    {
        const QFontMetricsF &fm = metrics[size_t(font)].metrics;
        // Fast path: a single line of text that fits is returned as it is, untrimmed.
        if (!text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')) && textWidth(font, text) <= width)
            return {text};
        QStringList lines;
        QString normal = text;
        // CR LF and a lone CR both become paragraph breaks.
        normal.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
        // Empty parts are kept, so blank lines in the text stay blank lines in the cell.
        for (QStringView para : QStringView(normal).tokenize(u'\n')) {
            if (para.isEmpty() || textWidth(font, para) <= width) {
                lines.append(para.toString());
                continue;
            }
            if (allSimple(para)) {
                // The width is at least 1, so a zero or negative inner width still places one
                // character per line.
                wrapSimple(para, font, std::max(1.0, width), lines);
                continue;
            }
            const QString whole = para.toString();
            // Other scripts are wrapped by Qt's layout on the same measuring device, at word
            // boundaries or, for overlong words, anywhere.
            QTextLayout layout(whole, metrics[size_t(font)].font, const_cast<QImage *>(&measureDevice()));
            QTextOption option;
            option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
            layout.setTextOption(option);
            layout.beginLayout();
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                line.setLineWidth(std::max(1.0, width));
                lines.append(whole.mid(line.textStart(), line.textLength()).trimmed());
            }
            layout.endLayout();
        }
        Q_UNUSED(fm);
        return lines;
    }

    // One object of a band as it will be placed: a memo carries its lines and its measured box,
    // while other objects keep font 0 and no lines.
    struct Cell
    {
        const ReportObject *object;
        int font;
        QStringList lines;
        double width;
        double height;
    };

    QString cellText(const ReportObject &o, int dataRow) const
    {
        // Title and header bands pass dataRow -1 and show the memo's own text; a field the data
        // lacks shows empty.
        if (dataRow >= 0 && !o.dataField.isEmpty()) {
            const int col = columnOf.value(&o, -1);
            return col >= 0 ? data->text(dataRow, col) : QString();
        }
        return o.text;
    }

    // Measures a band; returns its height and the cells to draw.
    double measure(const ReportBand &band, int dataRow, std::vector<Cell> &cells)
    {
        // The band's own height is the least it takes; stretched memos can only make it taller.
        double height = band.height;
        for (const auto &obj : band.objects) {
            const ReportObject &o = *obj;
            if (!o.visible)
                continue;
            if (o.kind != ObjectKind::Memo) {
                cells.push_back({&o, 0, {}, o.width, o.height});
                continue;
            }
            const int font = fontIndex(o);
            const QString text = cellText(o, dataRow);
            QStringList lines;
            // Wrapping needs a fixed width; otherwise only the text's own line breaks split it.
            if (o.wordWrap && !o.autoWidth)
                lines = wrap(text, font, o.width - 2 * kCellPadX);
            else
                lines = QString(text).replace(QLatin1String("\r\n"), QLatin1String("\n")).split(QLatin1Char('\n'));
            double width = o.width;
            if (o.autoWidth) {
                double widest = 0;
                for (const QString &l : lines)
                    widest = std::max(widest, textWidth(font, l));
                // An auto-width memo is as wide as its widest line, plus padding on both sides.
                width = widest + 2 * kCellPadX;
            }
            if (!o.stretch && !o.autoWidth && o.wordWrap && lines.size() > 1) {
                // A fixed box shows the lines that fit into it.
                const qsizetype fit = qMax<qsizetype>(
                    1, qsizetype((o.height - 2 * kCellPadY) / metrics[size_t(font)].metrics.lineSpacing() + 0.01));
                // The 0.01 absorbs rounding: an inner height of exactly three line spacings that
                // computes as 2.999 still keeps three lines, and at least one line is always
                // shown.
                if (lines.size() > fit)
                    lines = lines.mid(0, fit);
            }
            double h = o.height;
            // A stretched memo grows to fit its lines: five lines at spacing 12 with padding p
            // need 60 + 2p, and the band becomes as tall as the memo's top plus that height.
            if (o.stretch)
                h = std::max(h, lines.size() * metrics[size_t(font)].metrics.lineSpacing() + 2 * kCellPadY);
            height = std::max(height, o.top + h);
            cells.push_back({&o, font, lines, width, h});
        }
        return height;
    }

    void place(const std::vector<Cell> &cells, double bandTop)
    {
        // Items go to the last page, the one newPage() opened.
        PreparedPage &page = out.pages.back();
        for (const Cell &c : cells) {
            const ReportObject &o = *c.object;
            DrawItem item;
            item.rect = QRectF(left() + o.left, bandTop + o.top, c.width, c.height);
            switch (o.kind) {
            case ObjectKind::Memo:
                // An empty memo adds no item, so findText() and the text export never see it.
                if (c.lines.size() == 1 && c.lines.first().isEmpty())
                    continue;
                item.type = DrawItem::Text;
                item.font = quint16(c.font);
                item.align = quint16(int(o.alignment));
                // A line of its own shares the text of the row.
                item.text = c.lines.size() == 1 ? c.lines.first() : c.lines.join(QLatin1Char('\n'));
                break;
            case ObjectKind::Line:
                item.type = DrawItem::Line;
                break;
            case ObjectKind::Picture:
                item.type = DrawItem::Image;
                item.image = int(out.images.size());
                // Each placement appends an entry of its own, so a picture in the page header is
                // stored once per page.
                out.images.push_back(o.image);
                break;
            }
            page.items.push_back(std::move(item));
        }
    }

    // Places a band that does not fit on an empty page: every text cell shows the lines that fit, the rest
    // continue at the top of the next page (below its page header).
    void placeSplit(std::vector<Cell> cells)
    {
        // Each pass fills the rest of the current page and opens a new page while any cell still
        // has lines. Every non-empty cell gives up at least one line per pass, so the loop ends.
        bool first = true;
        while (true) {
            std::vector<Cell> now;
            bool more = false;
            double used = 0;
            for (Cell &c : cells) {
                // On the first page the cells keep their offsets within the band; continuations
                // start at the top of the free space.
                const double top = first ? c.object->top : 0;
                if (c.object->kind != ObjectKind::Memo) {
                    // Lines and pictures are placed only with the first part.
                    if (first)
                        now.push_back(c);
                    continue;
                }
                if (c.lines.isEmpty())
                    continue;
                const double ls = metrics[size_t(c.font)].metrics.lineSpacing();
                // Counts the lines that fit between y and the page bottom, at least one. Example:
                // with 300 units left, top 0, padding 2 and spacing 12, that is (300 - 4) / 12, so
                // 24 lines.
                const qsizetype fit = std::max<qsizetype>(1, qsizetype((bottom() - y - top - 2 * kCellPadY) / ls));
                Cell part = c;
                part.lines = c.lines.mid(0, fit);
                part.height = part.lines.size() * ls + 2 * kCellPadY;
                c.lines = c.lines.mid(fit);
                more = more || !c.lines.isEmpty();
                used = std::max(used, top + part.height);
                // Continuation parts start at the band's top.
                if (!first) {
                    // splitObjects owns the copy, so the pointer passed to place() stays valid for
                    // the preparer's life.
                    ReportObject *shifted = new ReportObject(*c.object);
                    shifted->top = 0;
                    splitObjects.emplace_back(shifted);
                    part.object = shifted;
                }
                now.push_back(part);
            }
            place(now, y);
            // y moves down by the tallest part, measured from the band's top.
            y += used;
            if (!more)
                break;
            // newPage() puts the page header first, so the continuations sit below it.
            newPage();
            first = false;
        }
    }
    // Continuation copies made by placeSplit(); they live as long as the preparer.
    std::vector<std::unique_ptr<ReportObject>> splitObjects;

    void emitBand(const ReportBand *band, int dataRow)
    {
        // A template without that band emits nothing.
        if (!band)
            return;
        std::vector<Cell> cells;
        const double h = measure(*band, dataRow, cells);
        place(cells, y);
        y += h;
    }

    void newPage()
    {
        PreparedPage page;
        page.width = tpl.pageWidth();
        page.height = tpl.pageHeight();
        out.pages.push_back(std::move(page));
        y = top();
        rowsOnPage = 0;
        // The report title appears only on the first page; the page header appears on every page,
        // including the first, below the title.
        if (out.pages.size() == 1)
            emitBand(tpl.band(BandKind::ReportTitle), -1);
        emitBand(tpl.band(BandKind::PageHeader), -1);
    }

    void start()
    {
        // Runs once, from the first step().
        started = true;
        out.landscape = tpl.landscape;
        const ReportBand *master = tpl.band(BandKind::MasterData);
        const ReportBand *header = tpl.band(BandKind::PageHeader);
        // The export's title is the text of the first visible memo in the title band.
        if (const ReportBand *title = tpl.band(BandKind::ReportTitle))
            for (const auto &o : title->objects)
                if (o->kind == ObjectKind::Memo && o->visible && out.table.title.isEmpty())
                    out.table.title = o->text;
        // The column mapping is built only when the template is data-bound and has a master band
        // and data; otherwise the table stays empty and finish() exports the page texts.
        if (master && data && tpl.dataBound) {
            std::vector<const ReportObject *> shown;
            for (const auto &o : master->objects) {
                if (o->kind != ObjectKind::Memo || o->dataField.isEmpty())
                    continue;
                const int col = data->columnIndex(o->dataField);
                // Invisible memos and unknown fields are mapped too, so cellText() finds an entry,
                // possibly -1, for every bound memo.
                columnOf.insert(o.get(), col);
                if (o->visible && col >= 0)
                    shown.push_back(o.get());
            }
            // Export columns follow the memos from left to right; memos at equal positions keep
            // their template order.
            std::stable_sort(shown.begin(), shown.end(),
                             [](const ReportObject *a, const ReportObject *b) { return a->left < b->left; });
            for (const ReportObject *o : shown) {
                QString caption = o->dataField;
                // A header memo within half a unit of the column's left edge gives its caption.
                // When several match, the last one wins; when none does, the field name is used.
                if (header)
                    for (const auto &h : header->objects)
                        if (h->kind == ObjectKind::Memo && h->visible && qAbs(h->left - o->left) < 0.5)
                            caption = h->text;
                out.table.captions.append(caption);
                // The data column's kind, kept in parallel with the captions.
                out.table.kinds.push_back(data->column(columnOf.value(o)).kind);
            }
            // Only these memos feed the table rows that step() collects.
            tableColumns = shown;
        }
        newPage();
    }
    std::vector<const ReportObject *> tableColumns;

    // Zero when there is nothing to iterate, so step() never touches a missing master band.
    int total() const { return (data && tpl.dataBound && tpl.band(BandKind::MasterData)) ? data->rowCount() : 0; }

    void finish()
    {
        done = true;
        if (tableColumns.empty()) {
            // A report without data rows exports the texts of its pages, one per row.
            out.table.captions = QStringList{out.table.title};
            out.table.kinds = {FieldKind::Text};
            // Each text item becomes one row, with its lines joined by spaces.
            for (const PreparedPage &p : out.pages)
                for (const DrawItem &i : p.items)
                    if (i.type == DrawItem::Text)
                        out.table.rows.push_back({QString(i.text).replace(QLatin1Char('\n'), QLatin1Char(' '))});
        }
    }
};

// Keeps its own copy of the template; nothing is laid out until the first step().
ReportPreparer::ReportPreparer(const ReportTemplate &tpl, std::shared_ptr<const ReportData> data)
    : d(std::make_unique<Impl>())
{
    d->tpl = tpl;
    d->data = std::move(data);
}

ReportPreparer::~ReportPreparer() = default;

// Lays out up to maxRows further rows (at least one) and returns whether the report is complete.
bool ReportPreparer::step(int maxRows)
{
    if (d->done)
        return true;
    if (!d->started)
        d->start();
    const ReportBand *master = d->tpl.band(BandKind::MasterData);
    const int total = d->total();
    // end never passes total, so with no rows the loop does not run and master may be null.
    const int end = std::min(total, d->row + std::max(1, maxRows));
    std::vector<Impl::Cell> cells;
    for (; d->row < end; ++d->row) {
        cells.clear();
        const double h = d->measure(*master, d->row, cells);
        // The 0.01 tolerates rounding at the page bottom. A row that starts a page is never moved
        // on, which avoids empty pages.
        if (d->y + h > d->bottom() + 0.01 && d->rowsOnPage > 0)
            d->newPage();
        if (d->y + h > d->bottom() + 0.01) {
            // Taller than a whole page: the only row that is continued on the next page, line by line.
            d->placeSplit(cells);
        } else {
            d->place(cells, d->y);
            d->y += h;
        }
        ++d->rowsOnPage;
        // Raw values go to the table, not display texts, one per exported column.
        QVariantList values;
        values.reserve(qsizetype(d->tableColumns.size()));
        for (const ReportObject *o : d->tableColumns)
            values.append(d->data->value(d->row, d->columnOf.value(o)));
        d->out.table.rows.push_back(std::move(values));
    }
    // The report ends once all rows are laid out and no more can come: the data is complete,
    // absent or unused. Otherwise step() returns false and waitingForRows() stays true until the
    // data grows.
    if (d->row >= total && (!d->data || d->data->isComplete() || !d->tpl.dataBound))
        d->finish();
    return d->done;
}

bool ReportPreparer::finished() const
{
    return d->done;
}

bool ReportPreparer::waitingForRows() const
{
    // True when every row known so far is laid out but the data is still incomplete; it stays
    // false before the first step().
    return !d->done && d->started && d->row >= d->total();
}

int ReportPreparer::rowsDone() const
{
    return d->row;
}

int ReportPreparer::rowCount() const
{
    return d->total();
}

const PreparedReport &ReportPreparer::result() const
{
    return d->out;
}

PreparedReport ReportPreparer::takeResult()
{
    // Moves the pages out; later calls of result() see the moved-from object.
    return std::move(d->out);
}

PreparedReport prepareReport(const ReportTemplate &tpl, std::shared_ptr<const ReportData> data,
                             const std::function<bool(int, int)> &progress)
{
    ReportPreparer p(tpl, std::move(data));
    // Works in steps of 2000 rows. For 5000 rows the first two steps return false and progress
    // sees (2000, 5000) and (4000, 5000), and the third step completes. A false from progress, or
    // data still arriving, stops early and returns the pages made so far.
    while (!p.step(2000))
        if (p.waitingForRows() || (progress && !progress(p.rowsDone(), p.rowCount())))
            break;
    return p.takeResult();
}

// ---------------------------------------------------------------------------------------------------------

void paintPage(QPainter &painter, const PreparedReport &report, int pageIndex, double zoom, const QSet<int> &highlight)
{
    // An out-of-range page draws nothing.
    if (pageIndex < 0 || pageIndex >= report.pageCount())
        return;
    const PreparedPage &page = report.pages[size_t(pageIndex)];
    QPaintDevice *device = painter.device();
    // Maps report units to device pixels: 96 dpi at zoom 1 gives 1, and a 300 dpi printer at zoom
    // 2 gives 6.25.
    const double scale = deviceDpi(device) / 96.0 * zoom;
    std::vector<QFont> fonts;
    std::vector<double> lineHeights;
    std::vector<double> ascents;
    fonts.reserve(report.fonts.size());
    for (const PreparedFont &f : report.fonts) {
        fonts.push_back(engineFont(f, device));
        // Line heights and ascents come from the measuring device used for layout, so lines land
        // where the preparer counted them, whatever the device.
        const QFontMetricsF m(engineFont(f), &measureDevice());
        lineHeights.push_back(m.lineSpacing());
        ascents.push_back(m.ascent());
    }

    painter.save();
    painter.scale(scale, scale);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(QPen(Qt::black, 1.0));
    // The font is set only when an item's font differs from the last one.
    int currentFont = -1;
    for (size_t n = 0; n < page.items.size(); ++n) {
        const DrawItem &item = page.items[n];
        // highlight holds item indices of this page, in the form findText() returns them.
        if (highlight.contains(int(n)))
            painter.fillRect(item.rect, QColor(255, 230, 0));
        switch (item.type) {
        case DrawItem::Line:
            // A line object is drawn along the top edge of its box.
            painter.drawLine(item.rect.topLeft(), item.rect.topRight());
            break;
        case DrawItem::Image:
            if (item.image >= 0 && size_t(item.image) < report.images.size())
                painter.drawImage(item.rect, report.images[size_t(item.image)]);
            break;
        case DrawItem::Text: {
            // A font index beyond the report's fonts draws nothing.
            if (item.font >= fonts.size())
                break;
            if (item.font != currentFont) {
                painter.setFont(fonts[item.font]);
                currentFont = item.font;
            }
            const double lineHeight = lineHeights[item.font];
            const Qt::Alignment align = Qt::Alignment(item.align) & Qt::AlignHorizontal_Mask;
            // Each line of the item takes one line height, starting below the top padding.
            double lineTop = item.rect.top() + kCellPadY;
            for (const QString &line : item.text.split(QLatin1Char('\n'))) {
                if (align & (Qt::AlignHCenter | Qt::AlignRight)) {
                    const QRectF r(item.rect.left() + kCellPadX, lineTop, item.rect.width() - 2 * kCellPadX,
                                   lineHeight);
                    painter.drawText(r, int(align | Qt::AlignTop) | Qt::TextSingleLine | Qt::TextDontClip, line);
                } else {
                    // Left-aligned text (nearly all of it) goes straight to its baseline.
                    painter.drawText(QPointF(item.rect.left() + kCellPadX, lineTop + ascents[item.font]), line);
                }
                lineTop += lineHeight;
            }
            break;
        }
        }
    }
    painter.restore();
}

// ---------------------------------------------------------------------------------------------------------

void savePrepared(const PreparedReport &r, QIODevice &out)
{
    // A fixed stream version keeps the encoding independent of the Qt version at run time; the
    // fields below are written in the order loadPrepared() reads them.
    QDataStream s(&out);
    s.setVersion(QDataStream::Qt_6_0);
    s << kPreparedMagic << kPreparedVersion << r.landscape;
    s << quint32(r.fonts.size());
    for (const PreparedFont &f : r.fonts)
        s << f.family << f.px << f.bold;
    s << quint32(r.images.size());
    for (const QImage &i : r.images)
        s << i;
    s << quint32(r.pages.size());
    for (const PreparedPage &p : r.pages) {
        s << p.width << p.height << quint32(p.items.size());
        for (const DrawItem &i : p.items)
            s << quint8(i.type) << i.font << i.align << i.image << i.rect << i.text;
    }
    s << r.table.title << r.table.captions << quint32(r.table.kinds.size());
    for (FieldKind k : r.table.kinds)
        s << qint32(k);
    s << quint32(r.table.rows.size());
    for (const QVariantList &row : r.table.rows)
        s << row;
    // Errors surface once, at the end: a failing device leaves the stream status other than Ok.
    if (s.status() != QDataStream::Ok)
        throw std::runtime_error(consoleText("SavedReportWriteFailed").toStdString());
}

PreparedReport loadPrepared(QIODevice &in)
{
    QDataStream s(&in);
    s.setVersion(QDataStream::Qt_6_0);
    quint32 magic = 0;
    quint16 version = 0;
    s >> magic >> version;
    // A short or foreign stream gets a different message from a known format of another version.
    if (s.status() != QDataStream::Ok || magic != kPreparedMagic)
        throw std::runtime_error(consoleText("SavedReportForeign").toStdString());
    if (version != kPreparedVersion)
        throw std::runtime_error(consoleText("SavedReportVersion").toStdString());
    PreparedReport r;
    // Every count is checked against a limit no report of the console comes near and against what the file
    // can still hold (each element takes at least four bytes), and the stream after every element: a damaged
    // or hostile file ends with a message at once instead of building millions of empty elements.
    auto damaged = [] { throw std::runtime_error(consoleText("SavedReportDamaged").toStdString()); };
    // Reads a count and checks it against its limit and against the remaining bytes, at four per
    // element: a claim of 100000 pages with 1000 bytes left fails, since 400000 > 1000. Sequential
    // devices report no size, so for them only the limit applies.
    auto count = [&s, &in, &damaged](quint32 limit) {
        quint32 n = 0;
        s >> n;
        const qint64 left = in.isSequential() ? qint64(limit) * 4 : in.bytesAvailable();
        if (s.status() != QDataStream::Ok || n > limit || qint64(n) * 4 > left)
            damaged();
        return n;
    };
    auto check = [&s, &damaged] {
        if (s.status() != QDataStream::Ok)
            damaged();
    };
    // A cell holds one plain value, as the database gave it. A list or map inside a cell (nested thousands
    // deep, its reading would recurse until the stack ends) is refused before it is read.
    auto plainCell = [&in, &damaged] {
        // Peeks, without consuming it, the type id that QDataStream writes first for a QVariant,
        // as a big-endian 32-bit value.
        const QByteArray head = in.peek(4);
        if (head.size() < 4)
            damaged();
        switch (qFromBigEndian<quint32>(head.constData())) {
        // UnknownType is the invalid variant that stands for a null cell.
        case QMetaType::UnknownType:
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Double:
        case QMetaType::QString:
        case QMetaType::QByteArray:
        case QMetaType::QDate:
        case QMetaType::QTime:
        case QMetaType::QDateTime:
            return;
        default:
            damaged();
        }
    };
    // Pictures: a few logos. Each is decoded whole, so their number and size are held down.
    constexpr qint64 kMostPixels = 64LL * 1024 * 1024;
    qint64 pixels = 0;
    // Display-list items of the whole report (each costs some hundred bytes in memory).
    constexpr quint64 kMostItems = 5'000'000;
    quint64 items = 0;
    s >> r.landscape;
    for (quint32 n = count(256); n > 0; --n) {
        PreparedFont f;
        s >> f.family >> f.px >> f.bold;
        check();
        r.fonts.push_back(f);
    }
    for (quint32 n = count(64); n > 0; --n) {
        QImage i;
        s >> i;
        check();
        // Pixels are summed over all pictures, and the file is rejected once the sum passes the
        // limit.
        pixels += qint64(i.width()) * i.height();
        if (pixels > kMostPixels)
            damaged();
        r.images.push_back(i);
    }
    for (quint32 n = count(100'000); n > 0; --n) {
        PreparedPage p;
        s >> p.width >> p.height;
        check();
        for (quint32 k = count(100'000); k > 0; --k) {
            // Items are counted over all pages, not per page.
            if (++items > kMostItems)
                damaged();
            DrawItem i;
            quint8 type = 0;
            s >> type >> i.font >> i.align >> i.image >> i.rect >> i.text;
            check();
            // Unknown item types and text items naming a font not read are refused. Image indices
            // are not checked here; paintPage() ignores any that are out of range.
            if (type > DrawItem::Image || (type == DrawItem::Text && i.font >= r.fonts.size()))
                damaged();
            i.type = DrawItem::Type(type);
            p.items.push_back(std::move(i));
        }
        r.pages.push_back(std::move(p));
    }
    s >> r.table.title;
    check();
    // The captions one by one under a count of their own: a list read whole reserves room for the count it
    // states first, billions of entries in a damaged file.
    for (quint32 n = count(1000); n > 0; --n) {
        QString caption;
        s >> caption;
        check();
        r.table.captions.append(caption);
    }
    for (quint32 n = count(1000); n > 0; --n) {
        qint32 k = 0;
        s >> k;
        check();
        // Kinds outside the enum's range are clamped into it rather than refused.
        r.table.kinds.push_back(FieldKind(std::clamp<qint32>(k, 0, qint32(FieldKind::Other))));
    }
    // Allows up to ten million rows, each of at most a thousand cells.
    for (quint32 n = count(10'000'000); n > 0; --n) {
        // A row is read cell by cell: its own count is checked like the others.
        QVariantList row;
        for (quint32 c = count(1000); c > 0; --c) {
            plainCell();
            QVariant v;
            s >> v;
            check();
            row.push_back(std::move(v));
        }
        r.table.rows.push_back(std::move(row));
    }
    if (s.status() != QDataStream::Ok)
        damaged();
    return r;
}

void savePreparedFile(const PreparedReport &report, const QString &path)
{
    // Paths that isSpecialFile() flags are refused before anything is opened.
    if (isSpecialFile(path))
        throw std::runtime_error(consoleText("NotRegularFile").toStdString());
    // Complete or not at all: a failed write leaves the file that was there.
    QSaveFile f(path);
    // There is no fallback to writing in place: if the temporary file cannot be used, open() or
    // commit() fails and the old file stays.
    f.setDirectWriteFallback(false);
    if (!f.open(QIODevice::WriteOnly))
        throw std::runtime_error(f.errorString().toStdString());
    // If this throws, the uncommitted QSaveFile is discarded when it goes out of scope.
    savePrepared(report, f);
    if (!f.commit())
        throw std::runtime_error(f.errorString().toStdString());
}

PreparedReport loadPreparedFile(const QString &path)
{
    if (isSpecialFile(path))
        throw std::runtime_error(consoleText("NotRegularFile").toStdString());
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error(f.errorString().toStdString());
    // Larger than any report the console saves (a sparse file of gigabytes would be read to its end).
    if (f.size() > kMostSavedReportBytes)
        throw std::runtime_error(consoleText("SavedReportTooLarge").toStdString());
    // The size check runs before loadPrepared() reads anything; its own limits then bound each
    // count.
    return loadPrepared(f);
}

std::vector<std::pair<int, int>> findText(const PreparedReport &report, const QString &needle)
{
    std::vector<std::pair<int, int>> hits;
    // An empty needle finds nothing, rather than every item.
    if (needle.isEmpty())
        return hits;
    for (int p = 0; p < report.pageCount(); ++p) {
        const auto &items = report.pages[size_t(p)].items;
        // Wrapped lines are joined with blanks, so "total sum" is found in a cell wrapped as
        // "total" and "sum".
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i].type == DrawItem::Text && QString(items[i].text)
                                                       .replace(QLatin1Char('\n'), QLatin1Char(' '))
                                                       .contains(needle, Qt::CaseInsensitive))
                hits.emplace_back(p, int(i));
    }
    return hits;
}

} // namespace bw
