/*
 * Turns the program's SVG resources into icons and pixmaps, and maps request and task field values
 * to positions in the table of image names. Every picture goes through renderSvg, which registers
 * the resources first and caches each rendering by resource, size and pixel ratio. The icon
 * builders add one such rendering per listed size. The enum-driven functions pick a resource name
 * by switch and keep a default name for a value no case lists. The index-driven ones return a null
 * icon or pixmap outside 0..18, and the mapping functions return -1 for a value with no picture.
 */
#include "base/gui/Icons.h"

#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QToolButton>

#include <array>

// Q_INIT_RESOURCE declares a function and must not be used inside a namespace.
static void initResourcesOnce()
{
    // A static local is initialised once, so Q_INIT_RESOURCE runs once however often this is
    // called.
    static const bool done = [] {
        Q_INIT_RESOURCE(resources);
        return true;
    }();
    Q_UNUSED(done);
}

namespace bw {

void ensureResources()
{
    initResourcesOnce();
}

namespace {

// Names are in ImageIndex order, so entry n is the resource of index n. The array's size is tied
// to ImageIndex::Count, and reordering the enum needs the same reordering here.
const std::array<const char *, ImageIndex::Count> kImageList1 = {
    "il00-envelope-grey",         "il01-envelope-orange",         "il02-status-rejected",
    "il03-importance-high",       "il04-importance-medium",       "il05-importance-low",
    "il06-period-week",           "il07-owner-own",               "il08-owner-common",
    "il09-task",                  "il10-done",                    "il11-task-importance-high",
    "il12-task-importance-medium", "il13-task-importance-low",    "il14-reminder",
    "il15-period-month",          "il16-client-filter",           "il17-notes",
    "il18-status-other",
};

QString iconPath(const char *name)
{
    // For example, "il03-importance-high" gives ":/icons/il03-importance-high.svg".
    return QStringLiteral(":/icons/%1.svg").arg(QLatin1String(name));
}

// An icon with pixmaps rendered at every size a tray or a button may ask for, so no size is scaled from a bitmap.
QIcon svgIcon(const QString &resource, std::initializer_list<int> sizes)
{
    QIcon icon;
    // Each size adds one pixmap of its own, so QIcon can pick a rendered size instead of scaling
    // one bitmap.
    for (int size : sizes)
    {
        icon.addPixmap(renderSvg(resource, QSize(size, size)));
    }
    return icon;
}

} // namespace

QPixmap renderSvg(const QString &resource, QSize size, qreal devicePixelRatio)
{
    // Rendering is cheap but the request list draws these icons per line; keep what was rendered.
    ensureResources();
    static QHash<QString, QPixmap> cache;
    // For example, a 16 x 16 rendering at ratio 1 is keyed
    // ":/icons/il00-envelope-grey.svg@16x16@1". A different ratio gets its own entry.
    const QString key = QStringLiteral("%1@%2x%3@%4").arg(resource).arg(size.width()).arg(size.height())
                            .arg(devicePixelRatio);
    const auto found = cache.constFind(key);
    if (found != cache.constEnd())
    {
        return *found;
    }
    QSvgRenderer renderer(resource);
    // A failed rendering is not cached, so an invalid resource or an empty size is tried again on
    // each call and gives a null pixmap.
    if (!renderer.isValid() || size.isEmpty())
    {
        return {};
    }
    // The image is sized in device pixels: 65 x 49 at ratio 1.5 gives 98 x 74, because qRound
    // rounds 97.5 and 73.5 up.
    QImage image(QSize(qRound(size.width() * devicePixelRatio), qRound(size.height() * devicePixelRatio)),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(image.size())));
    }
    // Setting the ratio keeps the pixmap's logical size at the requested size.
    image.setDevicePixelRatio(devicePixelRatio);
    QPixmap pixmap = QPixmap::fromImage(image);
    cache.insert(key, pixmap);
    return pixmap;
}

QIcon imageList1(int index)
{
    // The bounds check comes before indexing the array, which has exactly Count entries.
    if (index < 0 || index >= ImageIndex::Count)
    {
        return {};
    }
    return svgIcon(iconPath(kImageList1[static_cast<size_t>(index)]), {16, 20, 22, 24, 32, 48});
}

QToolButton *pictureToggle(QWidget *parent, const QString &name, int index, bool raised)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(name);
    b->setCheckable(true);
    b->setChecked(raised);
    b->setAutoRaise(true);
    b->setIconSize(QSize(16, 16));
    QIcon icon;
    const QPixmap on = imageList1Pixmap(index);
    icon.addPixmap(on, QIcon::Normal, QIcon::On);
    // The unchecked state shows the disabled rendering of the same picture, which is the pale look
    // of a flat toggle.
    icon.addPixmap(QIcon(on).pixmap(QSize(16, 16), QIcon::Disabled), QIcon::Normal, QIcon::Off);
    b->setIcon(icon);
    return b;
}

QPixmap imageList1Pixmap(int index)
{
    if (index < 0 || index >= ImageIndex::Count)
    {
        return {};
    }
    return renderSvg(iconPath(kImageList1[static_cast<size_t>(index)]), QSize(16, 16));
}

int statusImageIndex(int status)
{
    switch (status)
    {
    case 0: return ImageIndex::EnvelopeOrange;
    case 1: return ImageIndex::EnvelopeGrey;
    case 2: return ImageIndex::Done;
    case 3: return ImageIndex::StatusRejected;
    case 4: return ImageIndex::StatusOther;
    default: return -1;
    }
}

int requestImportanceImageIndex(int importance)
{
    switch (importance)
    {
    case 1: return ImageIndex::ImportanceHigh;
    case 2: return ImageIndex::ImportanceMedium;
    case 3: return ImageIndex::ImportanceLow;
    default: return -1;
    }
}

int taskImportanceImageIndex(int importance)
{
    switch (importance)
    {
    // Task importance runs 2, 0, 1 from high to low, unlike the 1..3 order of request importance.
    case 2: return ImageIndex::TaskImportanceHigh;
    case 0: return ImageIndex::TaskImportanceMedium;
    case 1: return ImageIndex::TaskImportanceLow;
    default: return -1;
    }
}

int taskKindImageIndex(int kind)
{
    switch (kind)
    {
    case 0: return ImageIndex::TaskKind0;
    case 1: return ImageIndex::Done;
    default: return -1;
    }
}

int taskOwnerImageIndex(bool common)
{
    return common ? ImageIndex::TaskCommonOwner : ImageIndex::TaskOwnOwner;
}

QIcon appIcon()
{
    return svgIcon(QStringLiteral(":/icons/app.svg"), {16, 24, 32, 48, 64, 128, 256});
}

QPixmap dialogPicture(DialogPicture picture, int size)
{
    // The initial name stays in use for a value outside the enum's cases.
    const char *name = "dlg-warning";
    switch (picture)
    {
    case DialogPicture::Warning: name = "dlg-warning"; break;
    case DialogPicture::Information: name = "dlg-information"; break;
    case DialogPicture::Question: name = "dlg-question"; break;
    }
    // Without a QGuiApplication the ratio falls back to 1.0, so rendering still works.
    const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    return renderSvg(iconPath(name), QSize(size, size), ratio);
}

QIcon mainButtonIcon(MainButton button)
{
    const char *name = "btn-exit";
    switch (button)
    {
    case MainButton::Directories: name = "btn-directories"; break;
    case MainButton::Requests: name = "btn-requests"; break;
    case MainButton::Settings: name = "btn-settings"; break;
    case MainButton::Exit: name = "btn-exit"; break;
    }
    // The sizes run from 24 to 64 for the big buttons of the main window.
    return svgIcon(iconPath(name), {24, 32, 40, 48, 64});
}

QIcon commandIcon(CommandPicture picture)
{
    // As with the dialog pictures, the initial name covers any value the switch does not list.
    const char *name = "btn-text";
    switch (picture)
    {
    case CommandPicture::Reports: name = "tb-reports"; break;
    case CommandPicture::Card: name = "tb-card"; break;
    case CommandPicture::Tasks: name = "tb-tasks"; break;
    case CommandPicture::Calendar: name = "tb-calendar"; break;
    case CommandPicture::Message: name = "tb-message"; break;
    case CommandPicture::Statistics: name = "tb-statistics"; break;
    case CommandPicture::SaveView: name = "tb-saveview"; break;
    case CommandPicture::Save: name = "btn-save"; break;
    case CommandPicture::Delete: name = "btn-delete"; break;
    case CommandPicture::Refresh: name = "btn-refresh"; break;
    case CommandPicture::Export: name = "btn-export"; break;
    case CommandPicture::Text: name = "btn-text"; break;
    case CommandPicture::CheckAll: name = "btn-check-all"; break;
    case CommandPicture::ImportanceNote: name = "btn-importance-note"; break;
    case CommandPicture::Process: name = "btn-process"; break;
    }
    return svgIcon(iconPath(name), {16, 22, 24, 32, 44, 48});
}

QPixmap noticeEnvelope()
{
    const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    // At ratio 2 this renders 130 x 98 device pixels while keeping the logical size of 65 x 49.
    return renderSvg(iconPath("notice-envelope"), QSize(65, 49), ratio);
}

} // namespace bw
