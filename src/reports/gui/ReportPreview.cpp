/*
 * A modal preview of a report. It lays the report out in slices run from zero-delay timers, so
 * pages appear while rows are still arriving and the window keeps answering. PreviewPage draws the
 * page in view using the owner's report, page and zoom. updateNavigation keeps the page label,
 * spin box, buttons and progress in step after every change of page count, page or busy state.
 * find keeps the (page, item) hit list that showPage reads to rebuild the page's highlight. Print,
 * save, export and mail act on the finished report, and installReportPreview makes every preview
 * request open this dialog.
 */
#include "reports/gui/ReportPreview.h"
#include "base/UiThreadPost.h"

#include "base/gui/AccessibleNames.h"
#include "base/gui/MessageDlg.h"
#include "print/ReportExport.h"
#include "print/ReportTexts.h"
#include "reports/ReportMail.h"
#include "reports/StandardReports.h"
#include "settings/Settings.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStandardPaths>
#include <QStyle>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace bw {

// The page on screen: white paper with a shadow, drawn by the engine's painter.
class PreviewPage final : public QWidget
{
public:
    // Created without a parent; QScrollArea::setWidget takes it over, and m_owner supplies the
    // report, page and zoom.
    explicit PreviewPage(TReportPreview *owner) : QWidget(nullptr), m_owner(owner) {}

    // Indices of the draw items on the page in view that match the search; paintPage draws them
    // highlighted.
    QSet<int> highlight;
    int current = -1; // the hit in focus, outlined

    // The widget is sized to the page in view, in report units times dpi/96 times zoom, plus the
    // border on both sides. With no page yet, the long A4 side is the width. Example: a page 794
    // units wide at 96 dpi and zoom 1.5 gives 1191 + 20 pixels.
    void refresh()
    {
        const PreparedReport &r = m_owner->report();
        const int page = m_owner->currentPage();
        QSizeF size(kA4LongUnits, kA4ShortUnits);
        if (page < r.pageCount())
            size = QSizeF(r.pages[size_t(page)].width, r.pages[size_t(page)].height);
        const double scale = logicalDpiY() / 96.0 * m_owner->zoom();
        resize(int(size.width() * scale) + 2 * kBorder, int(size.height() * scale) + 2 * kBorder);
        update();
    }

protected:
    void wheelEvent(QWheelEvent *event) override
    {
        if (event->modifiers() & Qt::ControlModifier) {
            // Each notch of Ctrl+wheel multiplies the zoom by 1.1 or divides it by 1.1; setZoom
            // clamps the result.
            m_owner->setZoom(m_owner->zoom() * (event->angleDelta().y() > 0 ? 1.1 : 1 / 1.1));
            event->accept();
            return;
        }
        // Without Ctrl the wheel falls through, so the scroll area scrolls.
        QWidget::wheelEvent(event);
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), palette().window());
        const QRect paper = rect().adjusted(kBorder, kBorder, -kBorder, -kBorder);
        // The shadow is the paper shifted 3 pixels and drawn first, so only its right and bottom
        // edges show past the white sheet.
        p.fillRect(paper.translated(3, 3), QColor(0, 0, 0, 60));
        p.fillRect(paper, Qt::white);
        p.setRenderHint(QPainter::Antialiasing);
        // paintPage draws in coordinates relative to the paper's corner.
        p.translate(paper.topLeft());
        paintPage(p, m_owner->report(), m_owner->currentPage(), m_owner->zoom(), highlight);
        const PreparedReport &r = m_owner->report();
        const int page = m_owner->currentPage();
        // The focus index can point past the items when the page has changed or is still growing,
        // so it is bounds-checked before use.
        if (current >= 0 && page < r.pageCount() && size_t(current) < r.pages[size_t(page)].items.size()) {
            const double scale = logicalDpiY() / 96.0 * m_owner->zoom();
            const QRectF box = r.pages[size_t(page)].items[size_t(current)].rect;
            p.setPen(QPen(QColor(230, 100, 0), 2));
            p.setBrush(Qt::NoBrush);
            // The outline sits one pixel outside the item's rectangle once that rectangle is
            // scaled to screen pixels.
            p.drawRect(QRectF(box.topLeft() * scale, box.size() * scale).adjusted(-1, -1, 1, 1));
        }
    }

private:
    // Margin of window colour around the paper; refresh adds it on each side.
    static constexpr int kBorder = 10;
    TReportPreview *m_owner;
};

namespace {

QString lastFolder()
{
    // Returns a copy of the home folder, read once on the first call.
    static QString folder = QDir::homePath();
    return folder;
}

} // namespace

TReportPreview::TReportPreview(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TReportPreview"));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    // Room for a landscape page at 100 %, within the screen.
    resize(1200, 860);
    // Within a screen the window is at most 1200 wide and 20 less than the free width, and at most
    // 900 high and 40 less than the free height. Example: a free area of 1366 x 728 gives 1200 x
    // 688.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect free = screen->availableGeometry();
        resize(std::min(1200, free.width() - 20), std::min(900, free.height() - 40));
    }
    // Zero margins so the page fills the paper. startPreparing and setReport set the orientation,
    // and PageSetupClick replaces the whole layout.
    m_pageLayout = QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0));

    QStyle *st = style();
    m_bar = new QToolBar(this);
    m_bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_bar->setIconSize(QSize(18, 18));
    // Adds a bar action with a standard icon and no text, and connects it. retranslate gives it
    // its text later.
    auto act = [this, st](QStyle::StandardPixmap icon, auto slot) {
        QAction *a = m_bar->addAction(st->standardIcon(icon), QString());
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    m_print = act(QStyle::SP_DialogYesButton, &TReportPreview::PrintClick);
    m_setup = act(QStyle::SP_FileDialogDetailedView, &TReportPreview::PageSetupClick);
    m_bar->addSeparator();
    m_open = act(QStyle::SP_DialogOpenButton, &TReportPreview::OpenClick);
    m_save = act(QStyle::SP_DialogSaveButton, &TReportPreview::SaveClick);
    m_export = m_bar->addAction(st->standardIcon(QStyle::SP_DriveFDIcon), QString());
    auto *exportMenu = new QMenu(this);
    // One menu entry per export format, in the same order as exportFormats, so retranslate and
    // ExportClick can find each entry by its index.
    for (int i = 0; i < exportFormats().size(); ++i) {
        QAction *a = exportMenu->addAction(QString());
        connect(a, &QAction::triggered, this, [this, i] { ExportClick(i); });
        m_exportActions.append(a);
    }
    m_export->setMenu(exportMenu);
    // InstantPopup opens the format menu at the first click; the button has no action of its own.
    if (auto *b = qobject_cast<QToolButton *>(m_bar->widgetForAction(m_export)))
        b->setPopupMode(QToolButton::InstantPopup);
    m_email = act(QStyle::SP_CommandLink, &TReportPreview::EmailClick);
    m_bar->addSeparator();
    m_zoomOut = act(QStyle::SP_ArrowDown, [this] { setZoom(m_zoom / 1.25); });
    m_zoomIn = act(QStyle::SP_ArrowUp, [this] { setZoom(m_zoom * 1.25); });
    m_zoomFit = act(QStyle::SP_TitleBarMaxButton, [this] {
        const PreparedReport &r = report();
        const double w = m_page < r.pageCount() ? r.pages[size_t(m_page)].width : kA4LongUnits;
        // Fit width: the viewport width less 30 pixels, divided by the page width in pixels at
        // zoom 1. Example: 930 and 794 units at 96 dpi give 900/794, about 1.13.
        setZoom((m_scroll->viewport()->width() - 30) / (w * logicalDpiY() / 96.0));
    });
    m_zoomWhole = act(QStyle::SP_TitleBarNormalButton, [this] {
        const PreparedReport &r = report();
        const double h = m_page < r.pageCount() ? r.pages[size_t(m_page)].height : kA4ShortUnits;
        // Whole page: the same calculation, using the viewport height and the page height.
        setZoom((m_scroll->viewport()->height() - 30) / (h * logicalDpiY() / 96.0));
    });
    // These buttons show only their icon, although the bar puts text beside the icons.
    for (QAction *a : {m_setup, m_open, m_save, m_zoomFit, m_zoomWhole})
        if (auto *b = qobject_cast<QToolButton *>(m_bar->widgetForAction(a)))
            b->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // Zoom out and in are the signs themselves.
    for (QAction *a : {m_zoomOut, m_zoomIn}) {
        // The icon is dropped so that the bold sign set in retranslate is all the button shows.
        a->setIcon(QIcon());
        if (auto *b = qobject_cast<QToolButton *>(m_bar->widgetForAction(a))) {
            b->setToolButtonStyle(Qt::ToolButtonTextOnly);
            QFont f = b->font();
            f.setBold(true);
            f.setPointSizeF(f.pointSizeF() * 1.4);
            b->setFont(f);
        }
    }
    m_bar->addSeparator();
    m_first = act(QStyle::SP_MediaSkipBackward, [this] { showPage(0); });
    m_prior = act(QStyle::SP_MediaSeekBackward, [this] { showPage(m_page - 1); });
    m_pageSpin = new QSpinBox(this);
    speakAs(m_pageSpin, "A11yPreviewPage");
    m_pageSpin->setMinimum(1);
    // With keyboard tracking off, a typed page number is taken only on Enter or when focus leaves,
    // not after each digit.
    m_pageSpin->setKeyboardTracking(false);
    m_bar->addWidget(m_pageSpin);
    // The spin box counts from 1; showPage clamps the value it gets.
    connect(m_pageSpin, &QSpinBox::valueChanged, this, [this](int v) { showPage(v - 1); });
    m_next = act(QStyle::SP_MediaSeekForward, [this] { showPage(m_page + 1); });
    // On an empty report this asks for page -1, and showPage returns at once when there are no
    // pages.
    m_last = act(QStyle::SP_MediaSkipForward, [this] { showPage(report().pageCount() - 1); });
    for (QAction *a : {m_first, m_prior, m_next, m_last})
        if (auto *b = qobject_cast<QToolButton *>(m_bar->widgetForAction(a)))
            b->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_bar->addSeparator();
    m_findEdit = new QLineEdit(this);
    m_findEdit->setObjectName(QStringLiteral("FindEdit"));
    m_findEdit->setClearButtonEnabled(true);
    m_findEdit->setMaximumWidth(180);
    m_bar->addWidget(m_findEdit);
    m_findPrior = act(QStyle::SP_ArrowLeft, [this] { find(false); });
    m_findNext = act(QStyle::SP_ArrowRight, [this] { find(true); });
    for (QAction *a : {m_findPrior, m_findNext})
        if (auto *b = qobject_cast<QToolButton *>(m_bar->widgetForAction(a)))
            b->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // Enter in the find field searches forward; keyPressEvent swallows Return so that it never
    // reaches the dialog.
    connect(m_findEdit, &QLineEdit::returnPressed, this, [this] { find(true); });
    m_bar->addSeparator();
    m_close = act(QStyle::SP_DialogCloseButton, &QDialog::close);

    // The commands by keyboard: every button of the bar is in the Tab order, the common ones have their usual keys
    // (named in their tool tips). Page Up and Page Down turn pages, Escape closes (keyPressEvent, QDialog).
    m_print->setShortcut(QKeySequence::Print);
    m_open->setShortcut(QKeySequence::Open);
    m_save->setShortcut(QKeySequence::Save);
    m_zoomIn->setShortcut(QKeySequence::ZoomIn);
    m_zoomOut->setShortcut(QKeySequence::ZoomOut);
    m_findNext->setShortcut(QKeySequence(Qt::Key_F3));
    m_findPrior->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3));
    // Not on the bar; it is added to the dialog so that its shortcut works anywhere in the window.
    m_find = new QAction(this);
    m_find->setShortcut(QKeySequence::Find);
    addAction(m_find);
    connect(m_find, &QAction::triggered, this, [this] {
        m_findEdit->setFocus(Qt::ShortcutFocusReason);
        m_findEdit->selectAll();
    });
    QWidget *previous = nullptr;
    // The Tab chain follows the bar's order, skipping separators and actions without a widget.
    for (QAction *a : m_bar->actions()) {
        QWidget *w = m_bar->widgetForAction(a);
        if (!w || a->isSeparator())
            continue;
        // TabFocus lets the buttons take focus by Tab but not by a click, so a click leaves focus
        // where it was.
        if (qobject_cast<QToolButton *>(w))
            w->setFocusPolicy(Qt::TabFocus);
        if (previous)
            setTabOrder(previous, w);
        previous = w;
    }

    m_scroll = new QScrollArea(this);
    speakAs(m_scroll, "A11yPreviewPages");
    m_scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_scroll->setBackgroundRole(QPalette::Dark);
    m_view = new PreviewPage(this);
    m_scroll->setWidget(m_view);
    // The filter lets Page Down and Page Up at the ends of the scroll range turn the page
    // (eventFilter).
    m_scroll->installEventFilter(this);

    m_pageLabel = new QLabel(this);
    m_status = new QLabel(this);
    m_progress = new QProgressBar(this);
    m_progress->setMaximumWidth(300);
    m_cancel = new QPushButton(this);
    // Not auto-default, so Enter never presses Cancel.
    m_cancel->setAutoDefault(false);
    connect(m_cancel, &QPushButton::clicked, this, &TReportPreview::CancelClick);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(m_pageLabel);
    bottom->addSpacing(20);
    bottom->addWidget(m_status, 1);
    bottom->addWidget(m_progress);
    bottom->addWidget(m_cancel);

    // The chain runs from the last bar widget to the page and then to Cancel.
    setTabOrder(previous, m_scroll);
    setTabOrder(m_scroll, m_cancel);

    auto *main = new QVBoxLayout(this);
    main->setContentsMargins(4, 4, 4, 4);
    main->addWidget(m_bar);
    main->addWidget(m_scroll, 1);
    main->addLayout(bottom);
    // Texts are set here and again on every show; updateNavigation then fills the page label and
    // the spin range.
    retranslate();
    updateNavigation();
}

TReportPreview::~TReportPreview() = default;

void TReportPreview::retranslate()
{
    setWindowTitle(reportText("PreviewCaption"));
    const std::pair<QAction *, const char *> captions[] = {
        {m_print, "Print"},     {m_setup, "PageSetup"},     {m_open, "Open"},         {m_save, "Save"},
        {m_export, "Export"},   {m_email, "Email"},         {m_zoomIn, "ZoomIn"},     {m_zoomOut, "ZoomOut"},
        {m_zoomFit, "ZoomFit"}, {m_zoomWhole, "ZoomWhole"}, {m_first, "First"},       {m_prior, "Prior"},
        {m_next, "Next"},       {m_last, "Last"},           {m_findNext, "FindNext"}, {m_findPrior, "FindPrior"},
        {m_close, "Close"},
    };
    for (const auto &[a, key] : captions) {
        a->setText(reportText(key));
        a->setToolTip(reportText(key));
    }
    // The zoom buttons show a minus sign and a plus instead of their translated captions; those
    // captions stay in the tool tips.
    m_zoomOut->setText(QStringLiteral("\u2212"));
    m_zoomIn->setText(QStringLiteral("+"));
    m_print->setToolTip(reportText("PrintHint"));
    m_open->setToolTip(reportText("OpenHint"));
    m_save->setToolTip(reportText("SaveHint"));
    m_export->setToolTip(reportText("ExportHint"));
    m_email->setToolTip(reportText("EmailHint"));
    m_findEdit->setPlaceholderText(reportText("Find"));
    // The key of a command follows its tool tip.
    const auto withKey = [](const QString &tip, const QKeySequence &key) {
        // Appends the key in native text, for example "Print (Ctrl+P)"; with an empty key sequence
        // the tip is unchanged.
        return key.isEmpty() ? tip : tip + QStringLiteral(" (") + key.toString(QKeySequence::NativeText) + u')';
    };
    // The caption loop above has just reset each captioned tip, so repeated calls don't add the
    // key twice.
    for (QAction *a : m_bar->actions())
        a->setToolTip(withKey(a->toolTip(), a->shortcut()));
    m_prior->setToolTip(withKey(m_prior->toolTip(), QKeySequence(Qt::Key_PageUp)));
    m_next->setToolTip(withKey(m_next->toolTip(), QKeySequence(Qt::Key_PageDown)));
    m_close->setToolTip(withKey(m_close->toolTip(), QKeySequence(Qt::Key_Escape)));
    m_findEdit->setToolTip(withKey(reportText("FindHint"), m_find->shortcut()));
    for (int i = 0; i < m_exportActions.size(); ++i)
        m_exportActions[i]->setText(reportText(exportFormats().at(i).key));
    m_cancel->setText(reportText("Cancel"));
    updateNavigation();
}

QAction *TReportPreview::exportAction(int formatIndex) const
{
    // value() gives nullptr for an index outside the list.
    return m_exportActions.value(formatIndex);
}

void TReportPreview::startPreparing(const ReportTemplate &tpl, std::shared_ptr<const ReportData> data)
{
    // Kept only for its failure text, which prepareSlice checks before every slice.
    m_data = data;
    m_preparer = std::make_unique<ReportPreparer>(tpl, std::move(data));
    m_page = 0;
    m_hits.clear();
    m_view->highlight.clear();
    m_status->clear();
    // The first slice is laid out at once, so that the first page is there when the window shows.
    m_preparer->step(200);
    // When a single step finishes the whole layout, the result is taken at once and no timer is
    // started.
    if (m_preparer->finished()) {
        m_report = m_preparer->takeResult();
        m_preparer.reset();
    } else {
        // Otherwise the rest is laid out from the event loop, so exec can start and the first page
        // is painted.
        QTimer::singleShot(0, this, &TReportPreview::prepareSlice);
    }
    // Printing and page setup use this orientation through m_pageLayout.
    m_pageLayout.setOrientation(tpl.landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    updateNavigation();
    m_view->refresh();
}

void TReportPreview::prepareSlice()
{
    if (!m_preparer)
        return;
    // A read failure ends the preview before any further layout.
    if (m_data && !m_data->failure().isEmpty()) {
        readFailed();
        return;
    }
    const int pagesBefore = report().pageCount();
    // Each later step is larger than the first; the loop keeps going until step reports the layout
    // complete.
    const bool done = m_preparer->step(1500);
    if (done) {
        m_report = m_preparer->takeResult();
        m_preparer.reset();
    } else {
        // Rows still on their way: look again shortly, the window answering meanwhile.
        QTimer::singleShot(m_preparer->waitingForRows() ? 15 : 0, this, &TReportPreview::prepareSlice);
    }
    // Example: with 3 pages before the step and page index 2 in view, 2 >= 2 holds and the view is
    // refreshed; with page 0 in view nothing is redrawn.
    updateNavigation();
    // The last page in view may have grown.
    if (done || m_page >= pagesBefore - 1)
        m_view->refresh();
}

void TReportPreview::readFailed()
{
    // Part of a report is no report: nothing of it stays in view, to be printed or saved as if it were whole.
    const QString why = m_data->failure();
    // The preparer goes first, so any timer still pending finds it null and stops.
    m_preparer.reset();
    m_report = PreparedReport();
    m_page = 0;
    updateNavigation();
    m_view->refresh();
    showError(why);
    // reject ends exec in the preview hook, so the window closes after the warning.
    reject();
}

void TReportPreview::setReport(PreparedReport report)
{
    // Replaces any layout in progress with a finished report, as OpenClick does; with m_data
    // cleared no failure check applies.
    m_preparer.reset();
    m_data.reset();
    m_report = std::move(report);
    m_page = 0;
    m_hits.clear();
    m_view->highlight.clear();
    m_pageLayout.setOrientation(m_report.landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    updateNavigation();
    m_view->refresh();
}

void TReportPreview::CancelClick()
{
    if (!m_preparer)
        return;
    // What has been laid out so far becomes the report, so the pages already built can still be
    // viewed, printed and saved.
    m_report = m_preparer->takeResult();
    m_preparer.reset();
    m_status->setText(reportText("Cancelled"));
    updateNavigation();
}

void TReportPreview::updateNavigation()
{
    // At least 1, so the spin box keeps a valid range when the report is empty; the label shows
    // the real count.
    const int pages = std::max(1, report().pageCount());
    const bool busy = bool(m_preparer);
    m_pageLabel->setText(reportText("PageOf").arg(m_page + 1).arg(report().pageCount()));
    {
        // Blocked so that setting the value doesn't call showPage again through valueChanged.
        const QSignalBlocker block(m_pageSpin);
        m_pageSpin->setMaximum(pages);
        m_pageSpin->setValue(m_page + 1);
    }
    m_first->setEnabled(m_page > 0);
    m_prior->setEnabled(m_page > 0);
    m_next->setEnabled(m_page + 1 < report().pageCount());
    m_last->setEnabled(m_page + 1 < report().pageCount());
    // Output needs a finished report with at least one page; these actions read m_report, which is
    // complete only when nothing is being prepared.
    for (QAction *a : {m_print, m_save, m_export, m_email})
        a->setEnabled(!busy && report().pageCount() > 0);
    m_progress->setVisible(busy);
    m_cancel->setVisible(busy);
    if (busy) {
        // While rows are still arriving the count is of the rows in so far.
        m_progress->setMaximum(std::max(1, m_preparer->rowCount()));
        m_progress->setValue(m_preparer->rowsDone());
        m_status->setText(reportText("Preparing").arg(m_preparer->rowsDone()).arg(m_preparer->rowCount()));
    } else if (m_status->text().startsWith(reportText("Preparing").section(QLatin1Char(':'), 0, 0))) {
        m_status->clear();
    }
}

void TReportPreview::setZoom(double zoom)
{
    // Limited to between 0.1 and 8, so repeated zooming stops at either end.
    m_zoom = std::clamp(zoom, 0.1, 8.0);
    m_view->refresh();
}

void TReportPreview::showPage(int page)
{
    // An empty report keeps m_page as it is.
    if (report().pageCount() == 0)
        return;
    // Clamped, so Prior on the first page and Next on the last are harmless.
    page = std::clamp(page, 0, report().pageCount() - 1);
    // Staying on the same page keeps the highlight, focus and scroll position; only navigation and
    // size are refreshed.
    if (page != m_page) {
        m_page = page;
        m_view->highlight.clear();
        m_view->current = -1;
        // The highlight is rebuilt from the hits that fall on the new page.
        for (const auto &[p, item] : m_hits)
            if (p == m_page)
                m_view->highlight.insert(item);
        // A new page starts at its top.
        m_scroll->verticalScrollBar()->setValue(0);
    }
    updateNavigation();
    m_view->refresh();
}

bool TReportPreview::find(bool forward)
{
    const QString needle = m_findEdit->text().trimmed();
    if (needle.isEmpty())
        return false;
    // A new search text searches the whole report again.
    if (needle != m_hitNeedle) {
        m_hits = findText(report(), needle);
        m_hitNeedle = needle;
        // Start from the page in view: the first hit on it or after it comes next, the one before it prior.
        int at = int(m_hits.size());
        for (size_t i = 0; i < m_hits.size(); ++i)
            if (m_hits[i].first >= m_page) {
                at = int(i);
                break;
            }
        // m_hit is set one place before the starting hit because the step below advances it.
        // Example: hits on pages 0, 2, 3 with page 2 in view give at = 1; forward lands on page 2,
        // backward on page 0. With no hit at or after the page, forward wraps to the first hit and
        // backward goes to the last.
        m_hit = forward ? at - 1 : at;
    } else if (m_preparer) {
        // Pages keep coming: search again and stay at the hit in focus.
        const auto focus = m_hit >= 0 && size_t(m_hit) < m_hits.size() ? m_hits[size_t(m_hit)] : std::pair(-1, -1);
        m_hits = findText(report(), needle);
        const auto it = std::find(m_hits.begin(), m_hits.end(), focus);
        m_hit = it == m_hits.end() ? -1 : int(it - m_hits.begin());
    }
    if (m_hits.empty()) {
        m_view->highlight.clear();
        m_view->current = -1;
        m_view->update();
        m_status->setText(reportText("NotFound"));
        return false;
    }
    m_status->clear();
    const int n = int(m_hits.size());
    // Wraps around at both ends of the list.
    m_hit = forward ? (m_hit + 1) % n : (m_hit - 1 + n) % n;
    const auto [page, item] = m_hits[size_t(m_hit)];
    // Resetting m_page makes showPage treat the hit's page as new even when it is already in view,
    // which clears the old focus and scrolls to the top before ensureVisible.
    m_page = -1;
    showPage(page);
    m_view->highlight.clear();
    for (const auto &[p, i] : m_hits)
        if (p == page)
            m_view->highlight.insert(i);
    m_view->current = item;
    // Bring the current hit into view.
    const DrawItem &d = report().pages[size_t(page)].items[size_t(item)];
    const double scale = logicalDpiY() / 96.0 * m_zoom;
    // Scrolls so that the centre of the hit, in view pixels, has 50 pixels of margin to the sides
    // and 80 above and below.
    m_scroll->ensureVisible(int(d.rect.center().x() * scale), int(d.rect.center().y() * scale), 50, 80);
    m_view->update();
    return true;
}

void TReportPreview::PrintClick()
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(m_pageLayout);
    // Full page, so paintPage's coordinates start at the edge of the paper.
    printer.setFullPage(true);
    // By default the dialog offers every page, counting from 1.
    printer.setFromTo(1, report().pageCount());
    QPrintDialog dialog(&printer, this);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The dialog counts pages from 1; they are converted to indices and clipped to the report.
    // Example: 2 to 9 on a 5-page report prints indices 1 to 4.
    int from = 0, to = report().pageCount() - 1;
    if (printer.printRange() == QPrinter::PageRange) {
        from = std::max(0, printer.fromPage() - 1);
        to = std::min(to, printer.toPage() - 1);
    } else if (printer.printRange() == QPrinter::CurrentPage) {
        from = to = m_page;
    }
    // printPages returns false when the painter cannot begin, or when end() reports a failure.
    if (!printPages(printer, from, to))
        showError(reportText("SaveError") + QLatin1Char(' ') + printer.outputFileName());
}

bool TReportPreview::printPages(QPrinter &printer, int from, int to)
{
    printer.setFullPage(true);
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    for (int p = from; p <= to; ++p) {
        // A new page goes between pages, never before the first.
        if (p > from)
            printer.newPage();
        paintPage(painter, report(), p);
    }
    return painter.end();
}

void TReportPreview::PageSetupClick()
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(m_pageLayout);
    QPageSetupDialog dialog(&printer, this);
    // The layout changes only when the dialog is accepted, and the next print uses it.
    if (dialog.exec() == QDialog::Accepted)
        m_pageLayout = printer.pageLayout();
}

void TReportPreview::SaveClick()
{
    const QString filter = reportText("PreparedFilter") + QStringLiteral(" (*.bwr)");
    QString path = QFileDialog::getSaveFileName(this, reportText("Save"), lastFolder(), filter);
    if (path.isEmpty())
        return;
    // .bwr is added only when the name has no suffix at all; a name that already has one is kept
    // as typed.
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".bwr");
    try {
        savePreparedFile(m_report, path);
    } catch (const std::exception &e) {
        showError(reportText("SaveError") + QLatin1Char('\n') + QString::fromStdString(e.what()));
    }
}

void TReportPreview::OpenClick()
{
    const QString filter = reportText("PreparedFilter") + QStringLiteral(" (*.bwr)");
    const QString path = QFileDialog::getOpenFileName(this, reportText("Open"), lastFolder(), filter);
    if (path.isEmpty())
        return;
    try {
        setReport(loadPreparedFile(path));
    } catch (const std::exception &e) {
        showError(reportText("LoadError") + QLatin1Char('\n') + QDir::toNativeSeparators(path) + QLatin1Char('\n') +
                  QString::fromStdString(e.what()));
    }
}

void TReportPreview::ExportClick(int formatIndex)
{
    // The index comes from the menu built from exportFormats, so it is within range.
    const ExportFormatInfo &f = exportFormats().at(formatIndex);
    const QString suffix = QLatin1String(f.suffix);
    QString path = QFileDialog::getSaveFileName(this, reportText(f.key), lastFolder(),
                                                reportText(f.key) + QStringLiteral(" (*.") + suffix + QLatin1Char(')'));
    if (path.isEmpty())
        return;
    if (QFileInfo(path).suffix().isEmpty())
        path += QLatin1Char('.') + suffix;
    // The wait cursor is restored on both the error path and the normal path.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        exportReport(m_report, f.format, path);
    } catch (const std::exception &e) {
        QApplication::restoreOverrideCursor();
        showError(reportText("SaveError") + QLatin1Char('\n') + QString::fromStdString(e.what()));
        return;
    }
    QApplication::restoreOverrideCursor();
}

void TReportPreview::EmailClick()
{
    const MailSettings &mail = mailSettings();
    // A blank ED1 in the mail settings stops everything before anything is asked.
    if (mail.ED1.trimmed().isEmpty()) {
        showError(reportText("EmailNoServer"));
        return;
    }
    QDialog ask(this);
    ask.setWindowTitle(reportText("EmailCaption"));
    auto *to = new QLineEdit(&ask);
    // The subject starts as the report's table title.
    auto *subject = new QLineEdit(report().table.title, &ask);
    auto *form = new QFormLayout(&ask);
    form->addRow(reportText("EmailTo"), to);
    form->addRow(reportText("EmailSubject"), subject);
    auto *buttons = new QDialogButtonBox(&ask);
    buttons->addButton(reportText("EmailSend"), QDialogButtonBox::AcceptRole);
    buttons->addButton(reportText("Cancel"), QDialogButtonBox::RejectRole);
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, &ask, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &ask, &QDialog::reject);
    ask.resize(420, ask.sizeHint().height());
    // A cancelled dialog or an empty recipient sends nothing and shows no message.
    if (ask.exec() != QDialog::Accepted || to->text().trimmed().isEmpty())
        return;

    // Held by a shared_ptr that the thread's lambda copies, so the PDF and its folder last until
    // the send is over; QTemporaryDir deletes them when destroyed.
    auto dir = std::make_shared<QTemporaryDir>();
    ReportMail m;
    m.from = mail.ED6;
    m.fromName = mail.ED5;
    m.to = to->text().trimmed();
    m.subject = subject->text();
    m.body = reportText("EmailBody");
    m.attachmentName = QStringLiteral("report.pdf");
    m.pdfPath = dir->filePath(m.attachmentName);
    try {
        exportPdf(m_report, m.pdfPath);
    } catch (const std::exception &e) {
        showError(reportText("EmailFailed") + QLatin1Char('\n') + QString::fromStdString(e.what()));
        return;
    }
    SmtpServer server = SmtpServer::fromSettings(mail);
    m_email->setEnabled(false);
    // The conversation runs on its own thread; the window stays responsive and hears the outcome.
    QPointer<TReportPreview> self(this);
    // The lambda copies the message, server and folder. The QPointer lets the result be dropped
    // when the window has gone before sending ends.
    QThread *thread = QThread::create([self, m, server, dir] {
        const SendResult r = sendReportMail(m, server);
        // The outcome is handled on the UI thread, where the mail button is enabled again.
        postToUiThread([self, r] {
            if (!self)
                return;
            self->m_email->setEnabled(true);
            if (r.sent)
                ShowInfo(reportText("EmailSent"));
            else
                self->showError(reportText("EmailFailed") + QLatin1Char('\n') + r.error);
        });
    });
    // The thread object deletes itself once it has finished.
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

void TReportPreview::showError(const QString &text)
{
    ShowWarning(text);
}

void TReportPreview::showEvent(QShowEvent *event)
{
    // Texts are set again on every show, so a change of language applies to the next preview.
    retranslate();
    QDialog::showEvent(event);
}

void TReportPreview::keyPressEvent(QKeyEvent *event)
{
    // Page keys turn pages, Ctrl with plus and minus zooms; Enter belongs to the find field.
    switch (event->key()) {
    case Qt::Key_PageDown:
        showPage(m_page + 1);
        return;
    case Qt::Key_PageUp:
        showPage(m_page - 1);
        return;
    case Qt::Key_Home:
        if (event->modifiers() & Qt::ControlModifier) {
            showPage(0);
            return;
        }
        break;
    case Qt::Key_End:
        if (event->modifiers() & Qt::ControlModifier) {
            showPage(report().pageCount() - 1);
            return;
        }
        break;
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        if (event->modifiers() & Qt::ControlModifier) {
            setZoom(m_zoom * 1.25);
            return;
        }
        break;
    case Qt::Key_Minus:
        if (event->modifiers() & Qt::ControlModifier) {
            setZoom(m_zoom / 1.25);
            return;
        }
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Return and Enter are swallowed so that QDialog doesn't accept and close the window; the
        // find field has already handled them through returnPressed.
        return;
    default:
        break;
    }
    // Other keys, Escape among them, go to QDialog.
    QDialog::keyPressEvent(event);
}

bool TReportPreview::eventFilter(QObject *watched, QEvent *event)
{
    // In the page itself Page Down and Page Up scroll it, and turn the page at its end.
    if (watched == m_scroll && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const QScrollBar *bar = m_scroll->verticalScrollBar();
        // Page Down turns the page only when the scroll is already at the bottom; otherwise the
        // scroll area scrolls. The new page opens at its top, because showPage resets the scroll.
        if (key->modifiers() == Qt::NoModifier && key->key() == Qt::Key_PageDown && bar->value() >= bar->maximum()
            && m_page + 1 < report().pageCount()) {
            showPage(m_page + 1);
            return true;
        }
        if (key->modifiers() == Qt::NoModifier && key->key() == Qt::Key_PageUp && bar->value() <= bar->minimum()
            && m_page > 0) {
            showPage(m_page - 1);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TReportPreview::closeEvent(QCloseEvent *event)
{
    // Dropping the preparer stops any pending slice from running after the window closes.
    m_preparer.reset();
    QDialog::closeEvent(event);
}

void installReportPreview()
{
    // Each request opens a new preview, parented to the active window, starts the layout and
    // blocks until the window closes; the dialog is destroyed when the call returns.
    reportPreviewHook() = [](const ReportTemplate &tpl, std::shared_ptr<const ReportData> data) {
        TReportPreview preview(QApplication::activeWindow());
        preview.startPreparing(tpl, std::move(data));
        preview.exec();
    };
}

} // namespace bw
