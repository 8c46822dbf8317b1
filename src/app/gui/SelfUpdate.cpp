#include "app/gui/SelfUpdate.h"

#include "base/AppState.h"
#include "base/Shell.h"
#include "app/UpdateFiles.h"
#include "app/gui/FormMain.h"
#include "base/gui/MessageDlg.h"
#include "requests/gui/PBar.h"
#include "data/DataModule.h"
#include "base/Catalogue.h"
#include "i18n/LanguageFile.h"
#include "settings/Settings.h"

#include <QDir>
#include <QHostInfo>
#include <QLoggingCategory>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <optional>
#include <stdexcept>

Q_LOGGING_CATEGORY(lcSelfUpdate, "bw.update")

namespace bw {

namespace {

// After a notice that a transfer failed, further failures within this time are only logged.
constexpr qint64 kFailureQuietMs = 60000;

// The offer's lines about the received file, so that the member can tell it from one put there by
// somebody else; empty when the file is not there as a file of its own.
QString installerFactsText(const QString &dir, const QString &fileName)
{
    const std::optional<InstallerFacts> facts = installerFacts(QDir(dir).filePath(fileName));
    if (!facts)
        return QString();
    return consoleText("UpdateInstallerFacts")
        .arg(fileName)
        .arg(facts->size)
        .arg(facts->received.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
        .arg(QString::fromLatin1(facts->sha256));
}

} // namespace

SelfUpdate::SelfUpdate(TFormMain *mainWindow, std::function<void()> terminate, QObject *parent)
    : QObject(parent), m_main(mainWindow), m_terminate(std::move(terminate)),
      m_failedText(QStringLiteral("Не удалось получить обновление программы. Программа ожидает повторной передачи."))
{
    MainTimers &t = mainTimers();
    connect(t.UPDATECHECK, &QTimer::timeout, this, &SelfUpdate::UPDATECHECKTimer);
    connect(t.TimerUPDATE, &QTimer::timeout, this, &SelfUpdate::TimerUPDATETimer);
    connect(t.TimerUPDATE2, &QTimer::timeout, this, &SelfUpdate::TimerUPDATE2Timer);
    connect(t.UPDATEEMULATE, &QTimer::timeout, this, &SelfUpdate::UPDATEEMULATETimer);
    connect(&m_listener, &UpdateListener::finished, this, &SelfUpdate::connectionEnded);
    m_listener.setFileName(QString::fromLatin1(kInstallerFileName));
    m_listener.setPort(kUpdatePort);
    m_firstAttemptMs = t.TimerUPDATE->interval();
    PBar(); // the progress window exists, with its texts, before any language is applied
    LanguageRegistry::instance().add(
        this, QStringLiteral("MainWindow"), QStringLiteral("UpdateFailed"), [this] { return m_failedText; },
        [this](const QString &text) { m_failedText = text; });
}

SelfUpdate::~SelfUpdate()
{
    LanguageRegistry::instance().remove(this);
}

bool SelfUpdate::PendingUpdateCheck()
{
    const QString dir = appState().ProgramDir;
    PendingUpdate pending;
    try {
        pending = readPendingUpdate(dir);
    } catch (const std::runtime_error &e) {
        // An unreadable upd.ini announces nothing; the console starts as usual.
        ReportError(QString::fromUtf8(e.what()));
        return false;
    }
    if (!pending.pending)
        return false;
    QString offer = msg(165);
    const QString facts = installerFactsText(dir, pending.fileName);
    if (!facts.isEmpty())
        offer += QStringLiteral("\n\n") + facts;
    const int answer = ShowDlg(offer, msg(167), msg(168), msg(169), msg(166), true, true, false, 0, 0);
    if (answer == LeftButtonCode) {
        QString error;
        if (!launchInstaller(dir, pending.fileName, &error))
            ReportError(QStringLiteral("%1: %2").arg(pending.fileName, error));
    }
    m_terminate();
    return true;
}

void SelfUpdate::UPDATECHECKTimer()
{
    MainTimers &t = mainTimers();
    // 1. INFO cannot be read yet: the next tick tries again.
    TableCache &info = dm().tupdate;
    try {
        info.openTable(QStringLiteral("INFO"));
    } catch (const DbError &) {
        return;
    }
    // 2.
    t.UPDATECHECK->stop();
    // 3. The installed version, from the current directory.
    QString local;
    try {
        local = readLocalVersion();
    } catch (const std::runtime_error &e) {
        ReportError(QString::fromUtf8(e.what()));
        return;
    }
    // 4.
    info.first();
    const QString published = info.isEmpty() ? QString() : info.asString(QStringLiteral("VERSION_ADMIN"));
    if (!versionIsNewer(published, local))
        return;
    // 5.-6.
    m_asking = true;
    const int answer =
        ShowDlg(msg(160), msg(73), msg(74), dialogText(QStringLiteral("DLG51")), msg(52), true, true, false, 1, 0);
    m_asking = false;
    if (answer != LeftButtonCode) {
        m_terminate();
        return;
    }
    // 7.
    TPBar *bar = PBar();
    bar->setPosition(0);
    bar->showCentred();
    t.UPDATEEMULATE->start();
    setButtonsEnabled(false);
    RequestUpdate();
}

void SelfUpdate::RequestUpdate()
{
    const Settings &s = settings();
    // 1.-2. The request for the peer. When it cannot be written nobody will send an installer:
    // the console stops waiting and reports the error.
    try {
        registerUpdateRequest(dm().tupdate, s.ED4);
    } catch (const DbError &e) {
        stopProgress();
        setButtonsEnabled(true);
        m_waiting = false;
        ReportError(e.text());
        return;
    }
    m_waiting = true;
    // 3. The listener: this computer, and its own address unless that is the loopback; never every
    // local address, which would let any machine of the network (or any account of this one, when
    // 127.0.0.1 is taken) hand over an installer.
    m_listener.deactivate();
    m_listener.clearBindings();
    for (const QHostAddress &a : listenerBindings(s.ED4))
        m_listener.addBinding(a);
    m_listener.setTargetDir(appState().ProgramDir);
    // Installers are taken only from this computer and from the machine that services the database.
    m_listener.setAllowedPeers({});
    const QString host = databaseHost(appState().DatabaseLocation);
    if (!host.isEmpty()) {
        const QHostAddress literal(host);
        if (!literal.isNull())
            m_listener.setAllowedPeers({literal});
        else
            QHostInfo::lookupHost(host, this,
                                  [this](const QHostInfo &info) { m_listener.setAllowedPeers(info.addresses()); });
    }
    // 4.
    m_bindFailureShown = false;
    m_lastBindError.clear();
    mainTimers().TimerUPDATE->start(m_firstAttemptMs);
}

void SelfUpdate::TimerUPDATETimer()
{
    QTimer *timer = mainTimers().TimerUPDATE;
    timer->stop();
    const bool listening = m_listener.activateWherePossible();
    const QString error = m_listener.errorString();
    if (error != m_lastBindError) {
        if (!error.isEmpty())
            qCWarning(lcSelfUpdate) << "update listener:" << error
                                    << (listening ? "- listening on the other addresses" : "- nothing is listened on");
        m_lastBindError = error;
    }
    if (listening) {
        timer->setInterval(m_firstAttemptMs);
        return;
    }
    // Nothing could be bound: most likely another program holds the port. Trying again every few
    // milliseconds would only burn the processor; the member is told once which port it is.
    timer->start(m_bindRetryMs);
    if (!m_bindFailureShown) {
        m_bindFailureShown = true;
        ShowWarning(consoleText("UpdatePortUnavailable")
                        .arg(m_listener.port())
                        .arg(error)
                        .arg(std::max(1, m_bindRetryMs / 1000)));
    }
}

void SelfUpdate::connectionEnded(const UpdateReceipt &receipt)
{
    if (receipt.result == UpdateReceipt::Refused)
        return; // logged by the listener, which goes on waiting
    m_receipt = receipt;
    mainTimers().TimerUPDATE2->start();
}

void SelfUpdate::TimerUPDATE2Timer()
{
    mainTimers().TimerUPDATE2->stop();
    const QString dir = m_listener.targetDir();
    if (m_receipt.result == UpdateReceipt::Received) {
        QString error;
        if (writePendingUpdate(dir, QString::fromLatin1(kInstallerFileName), &error)) {
            m_listener.deactivate();
            stopProgress();
            ShowInfo(msg(161));
            setButtonsEnabled(true);
            m_waiting = false;
            m_terminate();
            return;
        }
        qCWarning(lcSelfUpdate) << "upd.ini could not be written:" << error;
    }
    // Nothing is announced; the peer may try again. One notice stands for a run of failures: a peer
    // (or anybody else) breaking connection after connection gets no modal warning for each.
    stopProgress();
    setButtonsEnabled(true);
    if (m_lastFailureNotice.isValid() && m_lastFailureNotice.elapsed() < kFailureQuietMs) {
        ++m_failuresNotShown;
        qCWarning(lcSelfUpdate) << "update transfer failed again;" << m_failuresNotShown
                                << "failure(s) since the last notice";
    } else {
        QString text = m_failedText;
        if (m_failuresNotShown > 0)
            text += u'\n' + consoleText("UpdateFailedRepeated").arg(m_failuresNotShown);
        m_failuresNotShown = 0;
        ShowWarning(text);
        m_lastFailureNotice.start(); // the quiet time counts from the notice's closing
    }
    m_listener.resumeAccepting();
}

void SelfUpdate::UPDATEEMULATETimer()
{
    TPBar *bar = PBar();
    bar->setPosition(bar->position() >= 100 ? 0 : bar->position() + 1);
}

void SelfUpdate::restartVersionCheck()
{
    if (m_asking || m_waiting)
        return;
    mainTimers().UPDATECHECK->start();
}

void SelfUpdate::setButtonsEnabled(bool enabled)
{
    if (!m_main)
        return;
    for (QToolButton *b : {m_main->SpeedButton1, m_main->SpeedButton2, m_main->SpeedButton3, m_main->SpeedButton4})
        b->setEnabled(enabled);
}

void SelfUpdate::stopProgress()
{
    mainTimers().UPDATEEMULATE->stop();
    TPBar *bar = PBar();
    bar->hide();
    bar->setPosition(0);
}

} // namespace bw
