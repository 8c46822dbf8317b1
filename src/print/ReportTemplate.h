#pragma once

#include <QImage>
#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace bw {

// Report units: 1/96 inch. A4 is 210 x 297 mm; every report page has 10 mm margins.
constexpr double kUnitsPerMm = 96.0 / 25.4;
constexpr double kA4ShortUnits = 210.0 * kUnitsPerMm; // 793.7
constexpr double kA4LongUnits = 297.0 * kUnitsPerMm;  // 1122.5
constexpr double kPageMarginUnits = 10.0 * kUnitsPerMm;

enum class ObjectKind { Memo, Line, Picture };
enum class BandKind { ReportTitle, PageHeader, MasterData };

// One object on a band, addressed by name (Memo1, DMemo3, Line2, Picture1). Geometry is in report units
// relative to the band's top-left corner.
struct ReportObject
{
    QString name;
    ObjectKind kind = ObjectKind::Memo;
    double left = 0, top = 0, width = 0, height = 0;
    bool visible = true;

    // Text cells.
    QString text;
    QString fontFamily = QStringLiteral("Arial");
    double fontPx = 13; // font size in report units (pixels at 96 dpi)
    bool bold = false;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop;
    bool autoWidth = false; // width follows the text (one line)
    bool wordWrap = false;
    bool stretch = false; // grows to the height of its text
    QString dataField;    // column of the data source shown instead of text (empty: none)

    // Pictures.
    QImage image;

    void setFontPoints(double points) { fontPx = points * 96.0 / 72.0; }
};

struct ReportBand
{
    QString name;
    BandKind kind = BandKind::MasterData;
    double height = 0;
    std::vector<std::unique_ptr<ReportObject>> objects;
};

// A banded report template: one A4 page with a title band (printed once), a page header band (every page)
// and a data band (once per row of the data source). Objects are looked up by name.
class ReportTemplate final
{
public:
    ReportTemplate();
    ReportTemplate(const ReportTemplate &other);
    ReportTemplate &operator=(const ReportTemplate &other);

    QString pageName = QStringLiteral("Page1");
    bool landscape = false;
    double marginMm = 10.0;
    // When false the data band prints no rows (the report has no data source bound).
    bool dataBound = false;

    double pageWidth() const { return landscape ? kA4LongUnits : kA4ShortUnits; }
    double pageHeight() const { return landscape ? kA4ShortUnits : kA4LongUnits; }
    double printableWidth() const { return pageWidth() - 2 * marginMm * kUnitsPerMm; }
    double printableHeight() const { return pageHeight() - 2 * marginMm * kUnitsPerMm; }

    ReportBand *addBand(const QString &name, BandKind kind, double height);
    ReportBand *band(const QString &name);
    ReportBand *band(BandKind kind);
    const ReportBand *band(BandKind kind) const;
    const std::vector<std::unique_ptr<ReportBand>> &bands() const { return m_bands; }

    ReportObject *add(const QString &bandName, ObjectKind kind, const QString &name, double left, double top,
                      double width, double height);
    // The named object, or nullptr.
    ReportObject *object(const QString &name) const;
    // The named object; throws std::out_of_range when the template has none of that name.
    ReportObject &operator[](const QString &name) const;

private:
    std::vector<std::unique_ptr<ReportBand>> m_bands;
    QMap<QString, ReportObject *> m_byName;
};

// The column template of every list report: Page1, ReportTitle1 with Memo1, PageHeader1 with Memo2..Memo7,
// Line1 and Line2, MasterData1 with DMemo1..DMemo7, in their design-time state.
ReportTemplate makeListTemplate();

// The width-fitting rule of the data cells, run directly before a list report is prepared: every data cell
// gets word wrap; each of DMemo1..DMemo6 reaches to 5 units before the next visible cell that lies to its
// right, or else to 5 units before the title's width.
void fitDataCells(ReportTemplate &t);

} // namespace bw
