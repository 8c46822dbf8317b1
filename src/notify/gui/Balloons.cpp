/*
 * Draws and drives the pop-up notices near the taskbar. NoticeWindow is the shared base: popUp
 * places the window, remembers who had the focus and starts a fade-in on a timer; fadedIn is
 * called when the window is opaque; the display timer counts whole seconds until the fade-out,
 * which closes the window and deletes it through WA_DeleteOnClose. It also turns a left press and
 * release into a drag or into clicked(). TBalloonZ announces a request and starts its countdown as
 * soon as it is visible, while TBalloonS is a coloured reminder that starts its countdown only
 * after the user has touched the keyboard or mouse. The free helpers paint the signs and the
 * wrapped text.
 */
#include "notify/gui/Balloons.h"

#include "base/Shell.h"
#include "base/gui/Icons.h"
#include "data/DbWorker.h"
#include "data/gui/DbWaitWindow.h"
#include "base/Catalogue.h"
#include "notify/gui/LastInput.h"
#include "notify/gui/SkipTaskbar.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QEnterEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QScreen>
#include <QTextLayout>
#include <QTimer>

namespace bw {

namespace {

// Timer intervals in milliseconds; a display tick of 1000 makes displayTime a count of seconds.
constexpr int kFadeInterval = 50;
constexpr int kDisplayInterval = 1000;
constexpr int kPresenceInterval = 1000;
// Fade bounds on the 0..255 scale used by m_opacity.
constexpr int kOpaqueFrom = 235; // the last fade-in step jumps to full opacity from here
constexpr int kGoneBelow = 20;   // ... and the last fade-out step to nothing from here

// Window opacity where the platform has it; elsewhere (offscreen, Wayland) the notice simply appears and
// disappears, without a warning per fade step.
bool platformHasOpacity()
{
    // Evaluated once per process, on the first call.
    static const bool has = [] {
        const QString name = QGuiApplication::platformName();
        return name == QLatin1String("xcb") || name == QLatin1String("windows") || name == QLatin1String("cocoa");
    }();
    return has;
}

// Screen readers take a notice for what it is, an alert, and read its title and text.
QAccessibleInterface *noticeAccessible(const QString &className, QObject *object)
{
    // Both TBalloonZ and TBalloonS match the class-name prefix; returning nullptr lets any other
    // object fall through to the other accessibility factories.
    if (auto *notice = qobject_cast<NoticeWindow *>(object); notice && className.startsWith(QLatin1String("bw::TBalloon")))
        return new QAccessibleWidget(notice, QAccessible::AlertMessage);
    return nullptr;
}

QColor mix(const QColor &a, const QColor &b, qreal t)
{
    // Linear blend channel by channel: t = 0 gives a, t = 1 gives b, and t = 0.5 gives the
    // midpoint. Alpha is dropped, so the result is always opaque.
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t));
}

// The strong colour of a reminder: amber for kind 0, green for kind 1, red-orange otherwise.
QColor reminderColour(int kind)
{
    // Any kind other than 0 or 1, including negative ones, gets the red-orange.
    switch (kind) {
    case 0:
        return QColor(0xF2, 0xA5, 0x16);
    case 1:
        return QColor(0x3D, 0xAA, 0x4F);
    default:
        return QColor(0xE5, 0x52, 0x2B);
    }
}

// A warning triangle with an exclamation mark: amber with a dark mark, or red with a white one.
void drawWarningSign(QPainter &p, const QRectF &r, bool red)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // An inset of 8 percent of the width keeps the thick rim pens below inside the rectangle.
    const qreal m = r.width() * 0.08;
    QPainterPath tri;
    tri.moveTo(r.center().x(), r.top() + m + 1);
    tri.lineTo(r.right() - m, r.bottom() - m - 2);
    tri.lineTo(r.left() + m, r.bottom() - m - 2);
    tri.closeSubpath();

    // A soft shadow and a white rim keep the sign readable on the strong end of the background.
    p.setPen(QPen(QColor(0, 0, 0, 45), 7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // The shadow is the same path moved 1.5 pixels down, drawn before the white rim so the rim
    // covers all of it except that offset.
    p.drawPath(tri.translated(0, 1.5));
    p.setPen(QPen(Qt::white, 7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(tri);

    QLinearGradient fill(r.topLeft(), r.bottomLeft());
    const QColor top = red ? QColor(0xF4, 0x6A, 0x45) : QColor(0xFF, 0xD8, 0x4D);
    const QColor bottom = red ? QColor(0xC4, 0x2B, 0x12) : QColor(0xF0, 0x9A, 0x00);
    fill.setColorAt(0, top);
    fill.setColorAt(1, bottom);
    p.setBrush(fill);
    // The outline is drawn a little darker than the bottom of the fill, over the white rim,
    // leaving only the outer half of the rim visible.
    p.setPen(QPen(bottom.darker(112), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(tri);

    const QColor mark = red ? Qt::white : QColor(0x3A, 0x2A, 0x00);
    const qreal cx = r.center().x();
    const qreal barW = r.width() * 0.1;
    // The bar spans 36 to 64 percent of the height, and the dot sits at 73 percent, below the
    // bar's end.
    const QRectF bar(cx - barW / 2, r.top() + r.height() * 0.36, barW, r.height() * 0.28);
    p.setPen(Qt::NoPen);
    p.setBrush(mark);
    p.drawRoundedRect(bar, barW / 2, barW / 2);
    p.drawEllipse(QPointF(cx, r.top() + r.height() * 0.73), barW * 0.62, barW * 0.62);
    p.restore();
}

// A blue disc with a white "i".
void drawInformationSign(QPainter &p, const QRectF &r)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The disc is inset 4 pixels; the shadow and the white rim grow back out from it by 2 and 2.5
    // pixels.
    const QRectF disc = r.adjusted(4, 4, -4, -4);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 45));
    p.drawEllipse(disc.translated(0, 1.5).adjusted(-2, -2, 2, 2));
    p.setBrush(Qt::white);
    p.drawEllipse(disc.adjusted(-2.5, -2.5, 2.5, 2.5));
    // The gradient's centre is moved up and left from the disc's centre to give a highlight.
    QRadialGradient fill(disc.center() - QPointF(disc.width() * 0.2, disc.height() * 0.25), disc.width() * 0.8);
    fill.setColorAt(0, QColor(0x6F, 0xB8, 0xFF));
    fill.setColorAt(1, QColor(0x17, 0x63, 0xC6));
    p.setBrush(fill);
    p.drawEllipse(disc);

    const qreal cx = disc.center().x();
    const qreal w = disc.width() * 0.13;
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(cx, disc.top() + disc.height() * 0.27), w * 0.65, w * 0.65);
    p.drawRoundedRect(QRectF(cx - w / 2, disc.top() + disc.height() * 0.42, w, disc.height() * 0.37), w / 3, w / 3);
    p.restore();
}

QFont pixelFont(const QFont &base, int px, bool bold = false)
{
    QFont f = base;
    f.setPixelSize(px);
    f.setBold(bold);
    return f;
}

// Word-wrapped text in whole lines: what does not fit ends the last line that fits with an ellipsis.
void drawWrappedText(QPainter &p, const QRect &box, const QString &text)
{
    const QFontMetrics fm = p.fontMetrics();
    const int lineHeight = fm.lineSpacing();
    // At least one line is always drawn; for example, with a line spacing of 15, the 62-pixel body
    // box holds 4 lines.
    const int maxLines = qMax(1, box.height() / lineHeight);
    struct Line
    {
        QString text;
        // Kept so that the last visible line can be replaced by all the text left from there on,
        // elided to the width.
        QString rest; // this line and everything after it
    };
    QList<Line> lines;
    const QStringList paragraphs = text.split(QLatin1Char('\n'));
    for (int i = 0; i < paragraphs.size(); ++i) {
        const QString &para = paragraphs.at(i);
        // The following paragraphs are joined with spaces, so an ellipsis on the last line can run
        // across a paragraph break.
        const QString after = paragraphs.mid(i + 1).join(QLatin1Char(' '));
        QTextLayout layout(para, p.font());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(box.width());
            // textStart and textLength are read after setLineWidth, because only then has the
            // layout decided where this line breaks.
            const QString rest = para.mid(line.textStart()) + (after.isEmpty() ? QString() : QLatin1Char(' ') + after);
            lines.append({para.mid(line.textStart(), line.textLength()).trimmed(), rest});
        }
        layout.endLayout();
        // An empty paragraph keeps a blank line, so a double newline shows as a gap.
        if (para.isEmpty())
            lines.append({QString(), after});
    }
    // Trailing blank lines are dropped so they neither take room nor cause a needless ellipsis.
    while (!lines.isEmpty() && lines.last().text.isEmpty())
        lines.removeLast();
    for (int i = 0; i < lines.size() && i < maxLines; ++i) {
        QString shown = lines.at(i).text;
        // The ellipsis appears only when lines are left over beyond maxLines, and only on the last
        // visible line.
        if (i == maxLines - 1 && lines.size() > maxLines)
            shown = fm.elidedText(lines.at(i).rest.simplified(), Qt::ElideRight,
                                  box.width());
        p.drawText(QRect(box.left(), box.top() + i * lineHeight, box.width(), lineHeight),
                   Qt::AlignLeft | Qt::AlignVCenter, shown);
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------

NoticeButton::NoticeButton(Glyph glyph, QWidget *parent)
    : QAbstractButton(parent)
    , m_glyph(glyph)
{
    // Clicking a button never moves the keyboard focus into the notice.
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
}

void NoticeButton::enterEvent(QEnterEvent *event)
{
    m_hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void NoticeButton::leaveEvent(QEvent *event)
{
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void NoticeButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);

    if (m_glyph == Glyph::Close) {
        // The close cross gets a grey plate on hover, darker while pressed.
        if (isDown() || m_hover) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0, 0, 0, isDown() ? 55 : 28));
            p.drawRoundedRect(r, 4, 4);
        }
        const QPointF c = r.center();
        const qreal h = 4.0;
        p.setPen(QPen(QColor(0x45, 0x45, 0x45), 1.7, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(c + QPointF(-h, -h), c + QPointF(h, h));
        p.drawLine(c + QPointF(-h, h), c + QPointF(h, -h));
        return;
    }

    // The confirm button: a raised white plate on hover, a green check mark and, if given, a caption.
    if (isDown() || m_hover) {
        p.setPen(QPen(QColor(0, 0, 0, 45), 1));
        p.setBrush(QColor(255, 255, 255, isDown() ? 120 : 190));
        p.drawRoundedRect(r, 5, 5);
    }
    const QString caption = text();
    // Without a caption the check fills up to 26 pixels, centred; with one it is 16 pixels at the
    // left and the caption fills the rest.
    const qreal side = caption.isEmpty() ? qMin(r.height(), 26.0) : 16.0;
    QRectF mark(0, 0, side, side * 0.8);
    if (caption.isEmpty())
        mark.moveCenter(r.center());
    else
        mark.moveTopLeft(QPointF(r.left() + 1, r.center().y() - mark.height() / 2));
    QPainterPath check;
    check.moveTo(mark.left() + mark.width() * 0.18, mark.top() + mark.height() * 0.55);
    check.lineTo(mark.left() + mark.width() * 0.42, mark.top() + mark.height() * 0.82);
    check.lineTo(mark.left() + mark.width() * 0.85, mark.top() + mark.height() * 0.18);
    // While pressed, the check is drawn 1 pixel lower, so it looks pushed in.
    const qreal dy = isDown() ? 1 : 0;
    p.setBrush(Qt::NoBrush);
    // A wide white stroke under the green one outlines the check against the coloured background.
    p.setPen(QPen(QColor(255, 255, 255, 220), 6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(check.translated(0, dy));
    p.setPen(QPen(QColor(0x25, 0x96, 0x38), 3.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(check.translated(0, dy));
    if (!caption.isEmpty()) {
        p.setFont(pixelFont(font(), 11));
        p.setPen(QColor(0x1F, 0x1F, 0x1F));
        const QRectF textRect(mark.right(), r.top(), r.right() - mark.right() - 1, r.height());
        p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                   p.fontMetrics().elidedText(caption, Qt::ElideRight, int(textRect.width())));
    }
}

// ---------------------------------------------------------------------------------------------------------------

NoticeWindow::NoticeWindow(QSize size, int displayTime)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus)
    , m_fadeIn(new QTimer(this))
    , m_display(new QTimer(this))
    , m_fadeOut(new QTimer(this))
    , m_close(new NoticeButton(NoticeButton::Glyph::Close, this))
    , m_displayTime(displayTime)
{
    // A notice is a passer-by: it never takes the focus, never ends the program when it closes and has no
    // taskbar button, so a hidden main window stays out of sight.
    setAttribute(Qt::WA_DeleteOnClose);
    // With WA_ShowWithoutActivating, show() does not take the activation away from the window the
    // user is in.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_QuitOnClose, false);
    setAttribute(Qt::WA_X11NetWmWindowTypeNotification);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(size);
    // The accessibility factory is installed on the first construction only.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(noticeAccessible);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    m_close->setAccessibleName(consoleText("NoticeClose"));

    m_fadeIn->setObjectName(QStringLiteral("fadeIn"));
    m_fadeIn->setInterval(kFadeInterval);
    m_display->setObjectName(QStringLiteral("display"));
    m_display->setInterval(kDisplayInterval);
    m_fadeOut->setObjectName(QStringLiteral("fadeOut"));
    m_fadeOut->setInterval(kFadeInterval);
    connect(m_fadeIn, &QTimer::timeout, this, &NoticeWindow::fadeInTick);
    connect(m_display, &QTimer::timeout, this, &NoticeWindow::displayTick);
    connect(m_fadeOut, &QTimer::timeout, this, &NoticeWindow::fadeOutTick);

    m_close->setFixedSize(22, 22);
    // Closing deletes the window, because WA_DeleteOnClose is set.
    connect(m_close, &QAbstractButton::clicked, this, &QWidget::close);

    // A notice fades and closes also while the console waits for the database server.
    for (QObject *timer : {m_fadeIn, m_display, m_fadeOut})
        runsDuringWait(timer);
    DbWaitWindow::answersDuringWait(this);
}

NoticeWindow::~NoticeWindow() = default;

QPoint NoticeWindow::noticePosition(QSize size)
{
    // The available area ends where the taskbar (panel) begins; its bottom right corner is where the notices
    // rise from, wherever the panel sits.
    const QScreen *screen = QGuiApplication::primaryScreen();
    // Without a primary screen, a 1024 x 768 area is assumed.
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    // The window is 4 pixels in from the corner: a 200 x 100 notice on an area of 0,0,1920,1040 is
    // placed at 1716,936.
    return {area.x() + area.width() - size.width() - 4, area.y() + area.height() - size.height() - 4};
}

void NoticeWindow::popUp()
{
    move(noticePosition(size()));
    QWidget *active = QApplication::activeWindow();
    // When another notice is active, its remembered owner is taken, so a series of notices still
    // hands the focus back to a real window.
    if (auto *other = qobject_cast<NoticeWindow *>(active))
        active = other->m_focusOwner;
    m_focusOwner = active;
    // The opacity is set to zero before showing, so the window is never seen at full opacity
    // before its fade.
    setOpacityLevel(0);
    keepOutOfTaskbar(this);
    QWidget::show();
    m_fadeIn->start();
    // A notice never takes the focus, so a screen reader hears of it only through this.
    QAccessibleEvent alert(this, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}

void NoticeWindow::describe(const QString &title, const QString &text)
{
    setAccessibleName(title);
    setAccessibleDescription(text);
}

void NoticeWindow::setOpacityLevel(int level)
{
    // Clamped to 0..255; m_opacity is kept even where the platform cannot show it, so the fade
    // timing is the same everywhere.
    m_opacity = qBound(0, level, 255);
    if (platformHasOpacity())
        setWindowOpacity(m_opacity / 255.0);
}

void NoticeWindow::fadeInTick()
{
    // Steps by kFadeStep until kOpaqueFrom is reached, then jumps to 255 and calls fadedIn exactly
    // once.
    setOpacityLevel(m_opacity + kFadeStep);
    if (m_opacity >= kOpaqueFrom) {
        setOpacityLevel(255);
        m_fadeIn->stop();
        fadedIn();
    }
}

void NoticeWindow::displayTick()
{
    ++m_displayCount;
    // A displayTime of 0 never starts the fade-out; such a notice stays until it is closed.
    if (m_displayTime > 0 && m_displayCount >= m_displayTime) {
        m_displayCount = 0;
        m_display->stop();
        m_fadeOut->start();
    }
}

void NoticeWindow::fadeOutTick()
{
    setOpacityLevel(m_opacity - kFadeStep);
    // At or below kGoneBelow it drops to 0, stops both timers and closes, which deletes the
    // window.
    if (m_opacity <= kGoneBelow) {
        setOpacityLevel(0);
        m_fadeOut->stop();
        m_display->stop();
        close();
    }
}

void NoticeWindow::paintFrame(QPainter &p, const QColor &border) const
{
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setBrush(Qt::NoBrush);
    p.setPen(border);
    // The rectangle is shrunk by 1 so the 1-pixel pen stays inside the widget.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    // A faint inner light line gives the edge some depth.
    p.setPen(QColor(255, 255, 255, 110));
    p.drawRect(rect().adjusted(1, 1, -2, -2));
}

void NoticeWindow::changeEvent(QEvent *event)
{
    // Where the window system activates the notice in spite of its no-focus hint, the activation goes straight
    // back to the window that had it, and with it the keyboard focus.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && m_focusOwner && m_focusOwner->isVisible())
        m_focusOwner->activateWindow();
    QWidget::changeEvent(event);
}

void NoticeWindow::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        // The global press point and the window position are stored, so a move is the press offset
        // added to the old position.
        m_dragging = true;
        m_dragFrom = event->globalPosition().toPoint();
        m_dragOrigin = pos();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void NoticeWindow::mouseMoveEvent(QMouseEvent *event)
{
    if (m_dragging && (event->buttons() & Qt::LeftButton)) {
        move(m_dragOrigin + (event->globalPosition().toPoint() - m_dragFrom));
        event->accept();
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void NoticeWindow::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && m_dragging) {
        m_dragging = false;
        const QPoint moved = event->globalPosition().toPoint() - m_dragFrom;
        // Movement shorter than the platform's drag distance counts as a click; a longer move ends
        // the drag, and the release goes on to QWidget.
        if (moved.manhattanLength() < QApplication::startDragDistance()) {
            event->accept();
            clicked();
            return;
        }
    }
    QWidget::mouseReleaseEvent(event);
}

// ---------------------------------------------------------------------------------------------------------------

TBalloonZ::TBalloonZ(const QString &text, int requestId, const QString &topic)
    : NoticeWindow(QSize(kWidth, kHeight), kDisplaySeconds)
    , m_text(text)
    , m_requestId(requestId)
{
    setObjectName(QStringLiteral("BalloonZ"));
    // The close button sits in the top right corner.
    m_close->move(150, 7);
    // Without a positive request ID there is no detail line, no hand cursor and no tooltip, and
    // clicking does nothing.
    if (requestId > 0) {
        m_detail = topic.isEmpty() ? consoleText("NoticeNumber").arg(requestId)
                                   : consoleText("NoticeRequest").arg(requestId).arg(topic);
        setCursor(Qt::PointingHandCursor);
        setToolTip(consoleText("NoticeOpen"));
    }
    describe(m_text, m_detail);
}

void TBalloonZ::clicked()
{
    if (m_requestId <= 0 || !shell().openRequest)
        return;
    // The ID is copied to a local before close(), because closing leads to the window's deletion.
    const int id = m_requestId;
    close();
    shell().openRequest(id);
}

void TBalloonZ::show()
{
    popUp();
}

void TBalloonZ::fadedIn()
{
    // The countdown starts only once the notice is fully opaque.
    m_display->start();
}

void TBalloonZ::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QRectF r = rect();

    QLinearGradient bg(r.topLeft(), r.bottomLeft());
    bg.setColorAt(0.0, QColor(0xFF, 0xFD, 0xEC));
    bg.setColorAt(0.55, QColor(0xFF, 0xF6, 0xCC));
    bg.setColorAt(1.0, QColor(0xFC, 0xEA, 0xA6));
    p.fillRect(r, bg);

    // A soft glow behind the envelope.
    p.setRenderHint(QPainter::Antialiasing);
    // The envelope pixmap's rectangle; the glow ellipse is centred on it.
    const QRectF envelope(59, 37, 65, 49);
    QRadialGradient glow(envelope.center(), 52);
    glow.setColorAt(0.0, QColor(255, 255, 255, 200));
    glow.setColorAt(1.0, QColor(255, 255, 255, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawEllipse(envelope.center(), 56, 46);
    p.drawPixmap(envelope.topLeft(), noticeEnvelope());

    const QRect line(11, 96, 158, 16);
    // The largest of a few sizes that holds the whole line; a longer text is cut with an ellipsis.
    for (int px = 12; px >= 10; --px) {
        p.setFont(pixelFont(font(), px, true));
        if (p.fontMetrics().horizontalAdvance(m_text) <= line.width())
            break;
    }
    p.setPen(QColor(0x5B, 0x44, 0x05));
    p.drawText(line, Qt::AlignCenter, p.fontMetrics().elidedText(m_text, Qt::ElideRight, line.width()));
    if (!m_detail.isEmpty()) {
        const QRect below(11, 116, 158, 15);
        p.setFont(pixelFont(font(), 11));
        p.drawText(below, Qt::AlignCenter, p.fontMetrics().elidedText(m_detail, Qt::ElideRight, below.width()));
    }

    paintFrame(p, QColor(0xD2, 0xAE, 0x45));
}

// ---------------------------------------------------------------------------------------------------------------

TBalloonS::TBalloonS(const QString &text, const QString &confirmCaption, const QString &title,
                     const QString &subtitle, bool showConfirm, int pictureKind, int kind)
    : NoticeWindow(QSize(kWidth, kHeight), displaySeconds(kind))
    , m_text(text)
    , m_title(title)
    , m_subtitle(subtitle)
    , m_pictureKind(pictureKind)
    , m_kind(kind)
    , m_presence(new QTimer(this))
    , m_confirm(new NoticeButton(NoticeButton::Glyph::Confirm, this))
{
    setObjectName(QStringLiteral("BalloonS"));
    m_close->move(320, 6);
    m_presence->setObjectName(QStringLiteral("presence"));
    m_presence->setInterval(kPresenceInterval);
    connect(m_presence, &QTimer::timeout, this, &TBalloonS::presenceTick);

    // The confirm button sits below the separator line at y = 106; it closes the notice just as
    // the cross does.
    m_confirm->setGeometry(296, 112, 38, 30);
    m_confirm->setText(confirmCaption);
    m_confirm->setVisible(showConfirm);
    connect(m_confirm, &QAbstractButton::clicked, this, &QWidget::close);
    // The subtitle, when present, is read before the text.
    describe(title, subtitle.isEmpty() ? text : subtitle + QLatin1String(". ") + text);
}

int TBalloonS::displaySeconds(int kind)
{
    // Kind 0 shows for 30 seconds, kind 1 for 10 and kind 2 for 120; any other kind gets 0 and so
    // stays until closed.
    switch (kind) {
    case 0:
        return 30;
    case 1:
        return 10;
    case 2:
        return 120;
    default:
        return 0;
    }
}

void TBalloonS::show()
{
    // The baseline input time, so that only input after the notice appears counts as presence.
    m_lastInput = lastInputTime();
    m_userPresent = false;
    popUp();
    m_presence->start();
}

void TBalloonS::fadedIn()
{
    // The countdown waits for the user (presenceTick).
}

void TBalloonS::presenceTick()
{
    const qint64 now = lastInputTime();
    // A change in the last-input time larger than kSameInputTolerance means the user is at the
    // machine; the countdown then starts once and the presence checks stop.
    if (qAbs(now - m_lastInput) > kSameInputTolerance) {
        m_userPresent = true;
        m_display->start();
        m_presence->stop();
    }
    // The baseline moves each second, so the check looks for new input since the previous tick
    // rather than since show().
    m_lastInput = now;
}

void TBalloonS::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QRectF r = rect();
    const QColor strong = reminderColour(m_kind);
    const QColor paper(0xFF, 0xFF, 0xFD);

    // A horizontal band: full colour at the left edge, fading almost to paper by the middle.
    QLinearGradient bg(r.topLeft(), r.topRight());
    bg.setColorAt(0.0, strong);
    bg.setColorAt(0.19, mix(strong, paper, 0.5));
    bg.setColorAt(0.45, mix(strong, paper, 0.9));
    bg.setColorAt(1.0, mix(strong, paper, 0.97));
    p.fillRect(r, bg);
    // A light sheen over the upper half.
    QLinearGradient sheen(r.topLeft(), r.bottomLeft());
    sheen.setColorAt(0.0, QColor(255, 255, 255, 70));
    sheen.setColorAt(0.5, QColor(255, 255, 255, 0));
    p.fillRect(r, sheen);

    const QRectF icon(8, 8, 49, 49);
    // Picture kinds 1 and 4 get the information sign; any other gets the warning sign, red unless
    // the kind is 0.
    if (m_pictureKind == 1 || m_pictureKind == 4)
        drawInformationSign(p, icon);
    else
        drawWarningSign(p, icon, m_kind != 0);

    const int textLeft = 74;
    // 320 - 74 - 4 = 242 pixels, so the title and subtitle stop short of the close button at x =
    // 320.
    const int lineWidth = 320 - textLeft - 4; // up to the close button
    p.setPen(QColor(0x1C, 0x1C, 0x1C));
    p.setFont(pixelFont(font(), 12, true));
    p.drawText(QRect(textLeft, 6, lineWidth, 16), Qt::AlignLeft | Qt::AlignVCenter,
               p.fontMetrics().elidedText(m_title, Qt::ElideRight, lineWidth));
    p.setPen(QColor(0x55, 0x55, 0x55));
    p.setFont(pixelFont(font(), 11));
    p.drawText(QRect(textLeft, 22, lineWidth, 15), Qt::AlignLeft | Qt::AlignVCenter,
               p.fontMetrics().elidedText(m_subtitle, Qt::ElideRight, lineWidth));
    p.setPen(QColor(0x26, 0x26, 0x26));
    p.setFont(pixelFont(font(), 12));
    const QRect body(textLeft, 39, 260, 62);
    drawWrappedText(p, body, m_text);

    p.setPen(QPen(mix(strong, QColor(0x40, 0x40, 0x40), 0.35), 1));
    p.drawLine(textLeft, 106, textLeft + 260, 106);

    paintFrame(p, strong.darker(135));
}

// ---------------------------------------------------------------------------------------------------------------

TBalloonZ *ShowRequestNotice(int requestId, const QString &topic)
{
    // The returned pointer is valid only until the notice closes, because the window deletes
    // itself then.
    auto *notice = new TBalloonZ(msg(162), requestId, topic);
    notice->show();
    return notice;
}

TBalloonS *ShowTaskNotice(const QString &text, const QString &confirmCaption, const QString &title,
                          const QString &subtitle, bool showConfirm, int pictureKind, int kind)
{
    // Same lifetime rule as above: the window is deleted when it closes.
    auto *notice = new TBalloonS(text, confirmCaption, title, subtitle, showConfirm, pictureKind, kind);
    notice->show();
    return notice;
}

} // namespace bw
