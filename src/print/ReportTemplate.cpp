/*
 * Holds a banded report layout and builds the standard list layout from it. Bands own their
 * objects through unique_ptr, and m_byName maps each object name to a raw pointer into those
 * bands. Every path that adds or copies objects must therefore keep the map in step with the
 * bands. makeListTemplate gives the design-time layout, and fitDataCells then changes the data
 * cells' widths in place once their positions are set.
 */
#include "print/ReportTemplate.h"

#include <stdexcept>

namespace bw {

ReportTemplate::ReportTemplate() = default;

ReportTemplate::ReportTemplate(const ReportTemplate &other)
{
    *this = other;
}

// Deep copy: each band and object of other is recreated, and m_byName is rebuilt to point at the
// new objects, so lookups on the copy never reach other's objects. The self-assignment check
// matters because clearing m_bands first would destroy the very objects being copied.
ReportTemplate &ReportTemplate::operator=(const ReportTemplate &other)
{
    if (this == &other)
        return *this;
    pageName = other.pageName;
    landscape = other.landscape;
    marginMm = other.marginMm;
    dataBound = other.dataBound;
    m_bands.clear();
    m_byName.clear();
    for (const auto &b : other.m_bands) {
        ReportBand *copy = addBand(b->name, b->kind, b->height);
        for (const auto &o : b->objects) {
            copy->objects.push_back(std::make_unique<ReportObject>(*o));
            m_byName.insert(o->name, copy->objects.back().get());
        }
    }
    return *this;
}

// Band names are not checked for duplicates; band(name) then finds the first band added under a
// name.
ReportBand *ReportTemplate::addBand(const QString &name, BandKind kind, double height)
{
    auto b = std::make_unique<ReportBand>();
    b->name = name;
    b->kind = kind;
    b->height = height;
    m_bands.push_back(std::move(b));
    return m_bands.back().get();
}

ReportBand *ReportTemplate::band(const QString &name)
{
    for (auto &b : m_bands)
        if (b->name == name)
            return b.get();
    return nullptr;
}

ReportBand *ReportTemplate::band(BandKind kind)
{
    for (auto &b : m_bands)
        if (b->kind == kind)
            return b.get();
    return nullptr;
}

const ReportBand *ReportTemplate::band(BandKind kind) const
{
    for (const auto &b : m_bands)
        if (b->kind == kind)
            return b.get();
    return nullptr;
}

// Throws std::out_of_range when no band has bandName. A name already in use is replaced in
// m_byName by the new object: both objects stay in the band, but lookups by name reach only the
// newest.
ReportObject *ReportTemplate::add(const QString &bandName, ObjectKind kind, const QString &name, double left,
                                  double top, double width, double height)
{
    ReportBand *b = band(bandName);
    if (!b)
        throw std::out_of_range("no band " + bandName.toStdString());
    auto o = std::make_unique<ReportObject>();
    o->name = name;
    o->kind = kind;
    o->left = left;
    o->top = top;
    o->width = width;
    o->height = height;
    b->objects.push_back(std::move(o));
    m_byName.insert(name, b->objects.back().get());
    return b->objects.back().get();
}

ReportObject *ReportTemplate::object(const QString &name) const
{
    return m_byName.value(name, nullptr);
}

ReportObject &ReportTemplate::operator[](const QString &name) const
{
    ReportObject *o = object(name);
    if (!o)
        throw std::out_of_range("no report object " + name.toStdString());
    return *o;
}

ReportTemplate makeListTemplate()
{
    ReportTemplate t;
    t.addBand(QStringLiteral("ReportTitle1"), BandKind::ReportTitle, 30.24);
    t.addBand(QStringLiteral("PageHeader1"), BandKind::PageHeader, 25.02);
    t.addBand(QStringLiteral("MasterData1"), BandKind::MasterData, 15.87);

    ReportObject *title =
        t.add(QStringLiteral("ReportTitle1"), ObjectKind::Memo, QStringLiteral("Memo1"), 226.77, 1.78, 260.79, 22.90);
    title->text = QStringLiteral("Информация о заявках");
    title->fontPx = 16;
    title->bold = true;
    title->alignment = Qt::AlignHCenter | Qt::AlignTop;

    const double headerLefts[6] = {3.78, 60.47, 117.17, 173.86, 230.55, 287.24};
    for (int i = 0; i < 6; ++i) {
        ReportObject *h = t.add(QStringLiteral("PageHeader1"), ObjectKind::Memo, QStringLiteral("Memo%1").arg(i + 2),
                                headerLefts[i], 1, 50, 18.90);
        h->text = QStringLiteral("Текст1");
        h->fontPx = 12;
        h->bold = true;
        h->autoWidth = true;
    }
    t.add(QStringLiteral("PageHeader1"), ObjectKind::Line, QStringLiteral("Line1"), 0, 0, 368, 0);
    t.add(QStringLiteral("PageHeader1"), ObjectKind::Line, QStringLiteral("Line2"), 0, 21, 368, 0);

    // DMemo7 is created hidden, so fitDataCells lets DMemo6 reach to the title width unless DMemo7
    // is later made visible to its right.
    for (int i = 1; i <= 7; ++i) {
        ReportObject *d = t.add(QStringLiteral("MasterData1"), ObjectKind::Memo, QStringLiteral("DMemo%1").arg(i),
                                i == 7 ? -36 : 0, 0, 40, 15.87);
        d->stretch = true;
        d->visible = i != 7;
    }
    return t;
}

// Only the cell numbered next decides the right edge. Example: DMemo1 at 0 with a visible DMemo2
// at 120 gets width 120 - 0 - 5 = 115; with DMemo2 hidden, or not to its right, DMemo1 reaches to
// the title width minus 5. Hidden cells are resized too. operator[] throws if Memo1 or any of
// DMemo1..DMemo7 is missing from the template.
void fitDataCells(ReportTemplate &t)
{
    for (int i = 1; i <= 7; ++i)
        t[QStringLiteral("DMemo%1").arg(i)].wordWrap = true;
    const double titleWidth = t[QStringLiteral("Memo1")].width;
    for (int i = 1; i <= 6; ++i) {
        ReportObject &cell = t[QStringLiteral("DMemo%1").arg(i)];
        const ReportObject &next = t[QStringLiteral("DMemo%1").arg(i + 1)];
        const double right = (next.visible && next.left > cell.left) ? next.left : titleWidth;
        cell.autoWidth = false;
        cell.width = right - cell.left - 5;
    }
}

} // namespace bw
