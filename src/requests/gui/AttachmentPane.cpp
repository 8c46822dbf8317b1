/*
 * Shows and runs the attachment row of a request pane: eight tool buttons in a bar, where the
 * attachment, folder and send commands each have a present and a faint empty button at one place.
 * showRequest and clear set the selected request, and refreshLooks picks which button of each pair
 * is visible from the attachment name and whether a local copy exists under ProgramDir. Each
 * command first checks isBusy, and most also call m_verify, before rereading CLIENT_AT from the
 * dataset. Fetch and store go through the shared AttachmentTransfer, whose finished signal reaches
 * a one-shot handler that warns, refreshes the looks and emits transferDone. The desktop hooks are
 * std::function members that the constructor fills with defaults and that can be replaced.
 */
#include "requests/gui/AttachmentPane.h"

#include "base/AppState.h"
#include "base/gui/DesktopOpen.h"
#include "base/gui/MessageDlg.h"
#include "data/DataModule.h"
#include "data/DbError.h"
#include "base/Catalogue.h"
#include "i18n/LanguageFile.h"
#include "base/LanguageKeys.h"
#include "requests/AttachmentTransfer.h"
#include "requests/ReplacingFile.h"
#include "requests/Attachments.h"
#include "requests/gui/MemoShow.h"
#include "requests/gui/Mess.h"
#include "requests/gui/PBar.h"
#include "settings/Settings.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QRandomGenerator>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>
#include <QToolButton>

namespace bw {

namespace {

// Used as both the D-Bus service name and the interface name of the ShowItems call. When the
// service is neither registered nor activatable, showItemOrFolder opens the folder instead.
const QString kFileManager = QStringLiteral("org.freedesktop.FileManager1");

// The pictures of the row, drawn for 20 x 20.
const char *const kPaperclip =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 20 20"><path d="M13.5 6.5 L7.2 12.8 a1.6 1.6 0 0 0 2.3 2.3 L16 8.6 a3.2 3.2 0 0 0 -4.5 -4.5 L4.8 10.8 a4.6 4.6 0 0 0 6.5 6.5 L16.5 12" fill="none" stroke="#1F5FAF" stroke-width="1.8" stroke-linecap="round"/></svg>)";
const char *const kFolder =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 20 20"><path d="M2 5 H8 L9.5 6.8 H18 V16 H2 Z" fill="#F2C14E" stroke="#A7791A" stroke-linejoin="round"/><path d="M2 8.5 H18" stroke="#A7791A"/></svg>)";
const char *const kSendBack =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 20 20"><path d="M3 12 V17 H17 V12" fill="none" stroke="#555" stroke-width="1.6" stroke-linejoin="round"/><path d="M10 14 V3.5 M5.5 8 L10 3.5 L14.5 8" fill="none" stroke="#2E8B3A" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"/></svg>)";
const char *const kAttachNew =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 20 20"><path d="M10.5 5.5 L5.2 10.8 a1.5 1.5 0 0 0 2.1 2.1 L12.8 7.4 a3 3 0 0 0 -4.2 -4.2 L3 8.8 a4.3 4.3 0 0 0 6.1 6.1" fill="none" stroke="#1F5FAF" stroke-width="1.7" stroke-linecap="round"/><path d="M15 11 V19 M11 15 H19" stroke="#2E8B3A" stroke-width="2.2" stroke-linecap="round"/></svg>)";
const char *const kPing =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 20 20"><rect x="1.5" y="9.5" width="9" height="6.5" rx="1" fill="#DDE8F5" stroke="#335"/><path d="M6 16 V18 M3.5 18 H8.5" stroke="#335" stroke-width="1.2"/><path d="M15.5 6.5 A3.5 3.5 0 0 0 12 3 M19 6.5 A7 7 0 0 0 12 -0.5" fill="none" stroke="#2E8B3A" stroke-width="1.6" stroke-linecap="round"/><circle cx="12" cy="6.5" r="1.4" fill="#2E8B3A"/></svg>)";

QIcon svgIcon(const char *svg)
{
    // The same picture is rendered at 20 and 40 pixels, so the icon has a pixmap for normal and
    // for doubled device pixel ratios. The fill is needed because a new QPixmap's content is
    // undefined.
    QSvgRenderer renderer{QByteArray(svg)};
    QIcon icon;
    for (const int size : {20, 40}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        renderer.render(&painter);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

// The empty look: the same picture, faint and grey, at the same place.
QIcon emptyLookOf(const QIcon &icon)
{
    QIcon faint;
    for (const int size : {20, 40}) {
        // Converting to ARGB32 lets each scan line be read as QRgb. Grey is 150 plus a third of
        // the pixel's grey: black gives 150 and white gives 235. Alpha keeps two fifths, so 255
        // becomes 102 and a fully transparent pixel stays transparent.
        QImage image = icon.pixmap(QSize(size, size)).toImage().convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < image.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                const int grey = 150 + qGray(line[x]) / 3;
                line[x] = qRgba(grey, grey, grey, qAlpha(line[x]) * 2 / 5);
            }
        }
        faint.addPixmap(QPixmap::fromImage(image));
    }
    return faint;
}

QToolButton *paneButton(QWidget *parent, const QString &name, const QIcon &icon)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(name);
    b->setIcon(icon);
    b->setIconSize(QSize(20, 20));
    b->setAutoRaise(true);
    // Every button starts hidden; only showRequest and refreshLooks make any of them visible.
    b->hide();
    return b;
}

bool isObserver()
{
    // The privilege is read at each call, so each check uses the current value of appState rather
    // than one stored in the pane.
    return appState().CurrentUserPriv == 2;
}

// Copies a file over another through a temporary file, so that the target is never left half written.
bool copyOver(const QString &from, const QString &to)
{
    QFile in(from);
    ReplacingFile out(to); // a link at the name is replaced, its target left alone
    // When either open fails, false is returned before anything is written.
    if (!in.open(QIODevice::ReadOnly) || !out.open())
        return false;
    while (!in.atEnd()) {
        // Reads 1 MiB at a time. An empty chunk before atEnd is a read error, and cancel then
        // drops the temporary file without touching the target.
        const QByteArray chunk = in.read(1 << 20);
        if (chunk.isEmpty() || !out.write(chunk)) {
            out.cancel();
            return false;
        }
    }
    // The result is what commit reports, so a failure to replace the target also gives false.
    return out.commit();
}

} // namespace

AttachmentPane::AttachmentPane(QWidget *window, QWidget *bar, std::function<bool()> verify)
    : QObject(window), port(kAttachmentPort), m_window(window), m_verify(std::move(verify)),
      m_transfer(new AttachmentTransfer(this))
{
    const QIcon file = svgIcon(kPaperclip);
    const QIcon folder = svgIcon(kFolder);
    const QIcon send = svgIcon(kSendBack);
    SpeedButtonFILE1 = paneButton(bar, QStringLiteral("SpeedButtonFILE1"), file);
    SpeedButtonFILE11108 = paneButton(bar, QStringLiteral("SpeedButtonFILE11108"), emptyLookOf(file));
    SpeedButtonFILE2 = paneButton(bar, QStringLiteral("SpeedButtonFILE2"), folder);
    SpeedButtonFILE21104 = paneButton(bar, QStringLiteral("SpeedButtonFILE21104"), emptyLookOf(folder));
    SpeedButton4 = paneButton(bar, QStringLiteral("SpeedButton4"), send);
    SpeedButton5 = paneButton(bar, QStringLiteral("SpeedButton5"), emptyLookOf(send));
    SpeedButtonSAVE = paneButton(bar, QStringLiteral("SpeedButtonSAVE"), svgIcon(kAttachNew));
    SpeedButtonPING = paneButton(bar, QStringLiteral("SpeedButtonPING"), svgIcon(kPing));
    // An existing horizontal layout of the bar is reused; otherwise a new one is created on the
    // bar.
    auto *row = qobject_cast<QHBoxLayout *>(bar->layout());
    if (!row)
        row = new QHBoxLayout(bar);
    // The order of insertion is the order on screen. Each present/empty pair sits next to the
    // other, and refreshLooks shows at most one of each pair, so the pair appears at one place.
    for (QToolButton *b : {SpeedButtonFILE1, SpeedButtonFILE11108, SpeedButtonFILE2, SpeedButtonFILE21104, SpeedButton4,
                           SpeedButton5, SpeedButtonSAVE, SpeedButtonPING})
        row->addWidget(b);
    // The empty looks do nothing.
    connect(SpeedButtonFILE1, &QToolButton::clicked, this, &AttachmentPane::FetchAttachment);
    connect(SpeedButtonFILE2, &QToolButton::clicked, this, &AttachmentPane::ShowAttachmentFolder);
    connect(SpeedButton4, &QToolButton::clicked, this, &AttachmentPane::SendChangedAttachment);
    connect(SpeedButtonSAVE, &QToolButton::clicked, this, &AttachmentPane::ReplaceAttachment);
    connect(SpeedButtonPING, &QToolButton::clicked, this, &AttachmentPane::PingRequester);

    // The open-file dialog's title and filters (no control of their own to carry them).
    m_dialogFilter = designTextOf(u"ZInfo", "OD1");
    m_dialogTitle = designTextOf(u"ZInfo", "OD2");
    LanguageRegistry &reg = LanguageRegistry::instance();
    // The registry gets a getter and a setter for each text, so a language applied later changes
    // the dialog's filter and title without rebuilding anything.
    reg.add(this, QStringLiteral("ZInfo"), QStringLiteral("OD1"), [this] { return m_dialogFilter; },
            [this](const QString &t) { m_dialogFilter = t; });
    reg.add(this, QStringLiteral("ZInfo"), QStringLiteral("OD2"), [this] { return m_dialogTitle; },
            [this](const QString &t) { m_dialogTitle = t; });

    // The default reports success whatever openWithDesktop does.
    openUrl = [](const QUrl &url) {
        openWithDesktop(url.toLocalFile());
        return true;
    };
    // Both defaults capture this and go through the private helpers, so a replacement set after
    // construction bypasses them completely.
    showInFileManager = [this](const QString &path) { showItemOrFolder(path); };
    pickFile = [this] { return chooseFile(); };

    // The windows of these commands exist before the language is first applied.
    PBar();
    Mess();
}

bool AttachmentPane::isBusy() const
{
    // Every command tests this first, so only one transfer runs at a time and the one-shot
    // finished handler belongs to it.
    return m_transfer->isRunning();
}

void AttachmentPane::clear()
{
    // With m_shown false, refreshLooks does nothing until the next showRequest.
    m_shown = false;
    m_requestId = 0;
    m_clientAt.clear();
    for (QToolButton *b : {SpeedButtonFILE1, SpeedButtonFILE11108, SpeedButtonFILE2, SpeedButtonFILE21104, SpeedButton4,
                           SpeedButton5, SpeedButtonSAVE, SpeedButtonPING})
        b->hide();
}

void AttachmentPane::showRequest(int requestId, const QString &clientAt)
{
    m_shown = true;
    m_requestId = requestId;
    m_clientAt = clientAt;
    // Observers see neither the attach-new button nor the ping button.
    SpeedButtonSAVE->setVisible(!isObserver());
    SpeedButtonPING->setVisible(!isObserver());
    refreshLooks();
}

void AttachmentPane::refreshLooks()
{
    if (!m_shown)
        return;
    // The present look depends only on a non-empty name, and the local look on a file under
    // ProgramDir. For example, a name with no local copy shows the paperclip, the faint folder and
    // the faint send button.
    const bool present = !m_clientAt.isEmpty();
    const bool local = localCopyExists(appState().ProgramDir, m_clientAt);
    SpeedButtonFILE1->setVisible(present);
    SpeedButtonFILE11108->setVisible(!present);
    SpeedButtonFILE2->setVisible(local);
    SpeedButtonFILE21104->setVisible(!local);
    // For observers both send looks stay hidden.
    SpeedButton4->setVisible(local && !isObserver());
    SpeedButton5->setVisible(!local && !isObserver());
}

void AttachmentPane::openLocal(const QString &path)
{
    // Opened by the desktop, a launcher or a program would run as this member: it is only shown in its folder,
    // when asked.
    if (isLaunchable(path)) {
        // The file is shown in its folder only when ShowQuestion returns true and a
        // showInFileManager hook is set; otherwise nothing is opened.
        if (ShowQuestion(consoleText("LaunchableAttachment").arg(QFileInfo(path).fileName()),
                         consoleText("ShowInFolder"), consoleText("NoticeClose"), QString(), 2, 1) &&
            showInFileManager)
            showInFileManager(path);
        return;
    }
    // With no openUrl hook, the path is not opened.
    if (openUrl)
        openUrl(QUrl::fromLocalFile(path));
}

void AttachmentPane::FetchAttachment()
{
    // m_verify runs only when no transfer is under way, so its message never appears during a
    // transfer.
    if (isBusy() || !m_verify())
        return;
    // The name is reread from the dataset's current record, so a change made since showRequest is
    // picked up.
    m_clientAt = dm().maindataTEST.asString(QStringLiteral("CLIENT_AT"));
    if (m_clientAt.isEmpty()) {
        refreshLooks();
        return;
    }
    const QString programDir = appState().ProgramDir;
    const QString local = localCopyPath(programDir, m_clientAt);
    const bool haveLocal = localCopyExists(programDir, m_clientAt);
    // Observers never fetch: they open the local copy if there is one. Other members who have a
    // local copy are asked first, and a false answer keeps the local copy.
    if (isObserver() || haveLocal) {
        // The local copy is used unless the member asks to fetch it again (the safer answer has the focus).
        if (isObserver() || !ShowQuestion(msg(96), msg(97), msg(98), msg(99), 1, 1)) {
            if (haveLocal)
                openLocal(local);
            refreshLooks();
            return;
        }
    }
    const Settings &s = settings();
    // A false return means nothing started, so no finished handler is connected and the warning is
    // shown at once.
    if (!m_transfer->fetch(s.ED3, port, s.ED4, m_clientAt, attachFolder(programDir))) {
        ShowWarning(msg(100));
        refreshLooks();
        return;
    }
    PBar()->follow(m_transfer, m_window);
    // The connection lives on context, and deleting it on the first signal disconnects it. The
    // handler therefore runs once, and finished signals of later transfers do not reach it.
    QObject *context = new QObject(this);
    connect(m_transfer, &AttachmentTransfer::finished, context, [this, context](const TransferResult &r) {
        delete context;
        fetched(r);
    });
}

void AttachmentPane::fetched(const TransferResult &r)
{
    // Done opens the file and Failed warns; any other outcome only refreshes the looks and emits
    // the signal.
    if (r.outcome == TransferOutcome::Done)
        openLocal(r.path);
    else if (r.outcome == TransferOutcome::Failed)
        ShowWarning(msg(100));
    refreshLooks();
    emit transferDone(r);
}

void AttachmentPane::showItemOrFolder(const QString &path)
{
    const QString folder = QFileInfo(path).absolutePath();
    QDBusConnection bus = QDBusConnection::sessionBus();
    QDBusConnectionInterface *iface = bus.isConnected() ? bus.interface() : nullptr;
    // Both bus queries are synchronous calls. The service counts when it is running now or can be
    // started on demand.
    const bool manager = iface && (iface->isServiceRegistered(kFileManager).value() ||
                                   iface->activatableServiceNames().value().contains(kFileManager));
    if (!manager) {
        openUrl(QUrl::fromLocalFile(folder));
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kFileManager, QStringLiteral("/org/freedesktop/FileManager1"),
                                                       kFileManager, QStringLiteral("ShowItems"));
    // ShowItems takes a list of file URIs and a startup id, which is empty here.
    call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
    auto *watch = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watch, &QDBusPendingCallWatcher::finished, this, [this, watch, folder] {
        // A failed call falls back to opening the folder, and the watcher is then deleted.
        if (watch->isError())
            openUrl(QUrl::fromLocalFile(folder));
        watch->deleteLater();
    });
}

void AttachmentPane::ShowAttachmentFolder()
{
    if (isBusy() || !m_verify())
        return;
    m_clientAt = dm().maindataTEST.asString(QStringLiteral("CLIENT_AT"));
    const QString programDir = appState().ProgramDir;
    // A local copy is shown selected in its folder. Otherwise the attachment folder is created
    // (mkpath succeeds if it already exists) so that the desktop has a folder to open.
    if (localCopyExists(programDir, m_clientAt)) {
        showInFileManager(localCopyPath(programDir, m_clientAt));
    } else {
        const QString folder = attachFolder(programDir);
        QDir().mkpath(folder);
        openUrl(QUrl::fromLocalFile(folder));
    }
    refreshLooks();
}

void AttachmentPane::storeRefused()
{
    // For TooLarge the warning repeats the text of Label1 in PBar(); any other refusal gets the
    // general message.
    if (m_transfer->result().fault == TransferFault::TooLarge)
        ShowWarning(PBar()->Label1->text());
    else
        ShowWarning(msg(100));
}

bool AttachmentPane::startStore(const QString &name, const QString &source)
{
    const Settings &s = settings();
    // On refusal the transfer's result holds the fault that storeRefused inspects.
    if (!m_transfer->store(s.ED3, port, name, source)) {
        storeRefused();
        return false;
    }
    PBar()->follow(m_transfer, m_window);
    return true;
}

void AttachmentPane::SendChangedAttachment()
{
    // Observers are turned away before m_verify, so they never see its message.
    if (isBusy() || isObserver() || !m_verify())
        return;
    m_clientAt = dm().maindataTEST.asString(QStringLiteral("CLIENT_AT"));
    const QString programDir = appState().ProgramDir;
    if (!localCopyExists(programDir, m_clientAt)) {
        refreshLooks();
        return;
    }
    // The upload uses the current name, so the server's file of that name receives the local
    // content.
    if (!startStore(m_clientAt, localCopyPath(programDir, m_clientAt))) {
        refreshLooks();
        return;
    }
    QObject *context = new QObject(this);
    connect(m_transfer, &AttachmentTransfer::finished, context, [this, context](const TransferResult &r) {
        delete context;
        sent(r);
    });
}

void AttachmentPane::sent(const TransferResult &r)
{
    if (r.outcome == TransferOutcome::Failed)
        ShowWarning(msg(100));
    refreshLooks();
    emit transferDone(r);
}

QString AttachmentPane::chooseFile()
{
    // "*.*" means every file, also one without an extension (README): Qt reads it as names with a dot.
    QString filter = toQtFileFilter(m_dialogFilter);
    filter.replace(QStringLiteral("(*.*)"), QStringLiteral("(*)"));
    return QFileDialog::getOpenFileName(m_window, m_dialogTitle, QString(), filter);
}

void AttachmentPane::ReplaceAttachment()
{
    if (isBusy() || isObserver() || !m_verify())
        return;
    // A missing picker or an empty answer, such as a cancelled dialog, only refreshes the looks.
    const QString picked = pickFile ? pickFile() : QString();
    if (picked.isEmpty()) {
        refreshLooks();
        return;
    }
    m_clientAt = dm().maindataTEST.asString(QStringLiteral("CLIENT_AT"));
    qint64 highest = 0;
    // The highest request id is queried only when the request has no attachment name yet. A
    // DbError ends the command without refreshing the looks.
    if (m_clientAt.isEmpty()) {
        try {
            highest = highestRequestId(dm().SQLConnection1);
        } catch (const DbError &e) {
            ReportError(e.text());
            return;
        }
    }
    // bounded(100000) gives a value from 0 to 99999, which is passed with the other inputs to
    // replacementName.
    const QString name = replacementName(m_clientAt, picked, highest,
                                         int(QRandomGenerator::global()->bounded(100000)), settings().ED4);
    if (!startStore(name, picked)) {
        refreshLooks();
        return;
    }
    QObject *context = new QObject(this);
    // The picked path is captured by value because replaced needs it to refresh a local copy.
    connect(m_transfer, &AttachmentTransfer::finished, context, [this, context, picked](const TransferResult &r) {
        delete context;
        replaced(r, picked);
    });
}

void AttachmentPane::replaced(const TransferResult &r, const QString &picked)
{
    if (r.outcome == TransferOutcome::Failed)
        ShowWarning(msg(100));
    if (r.outcome == TransferOutcome::Done) {
        try {
            // The database row changes only after the server reported Done. If writing it throws,
            // m_clientAt keeps the old name and the local copy is left as it was.
            writeAttachmentName(dm().SQLConnection1, m_requestId, r.name);
            m_clientAt = r.name;
            // A local copy under the same name would now differ from the server program's file, and sending
            // it back would undo the replacement: it takes the new content.
            const QString programDir = appState().ProgramDir;
            if (localCopyExists(programDir, r.name))
                copyOver(picked, localCopyPath(programDir, r.name));
        } catch (const DbError &e) {
            ReportError(e.text());
        }
    }
    refreshLooks();
    emit transferDone(r);
}

void AttachmentPane::PingRequester()
{
    // Ping needs a shown request but does not call m_verify.
    if (isBusy() || isObserver() || !m_shown)
        return;
    QString address;
    try {
        // The address comes from maindata, not from maindataTEST, which the other commands read. A
        // DbError there is reported and nothing is shown.
        address = dm().maindata.asString(QStringLiteral("IPADR"));
    } catch (const DbError &e) {
        ReportError(e.text());
        return;
    }
    memoShow()->showPing(address);
}

} // namespace bw
