#pragma once

#include "app/UpdateListener.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <functional>

namespace bw {

class TFormMain;

// The console's own update: the version check (UPDATECHECK), the update request and the listener
// that receives the installer (TimerUPDATE, TimerUPDATE2, UPDATEEMULATE with the progress window),
// and the offer to run a received installer at the next start.
class SelfUpdate final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SelfUpdate)

public:
    // terminate ends the process (the answer "Выйти", a received installer, the offer at start).
    SelfUpdate(TFormMain *mainWindow, std::function<void()> terminate, QObject *parent = nullptr);
    ~SelfUpdate() override;

    // Start-up: upd.ini announces a received installer. Offers to run it and ends the process
    // (returns true), or returns false when nothing is pending.
    bool PendingUpdateCheck();

    // UPDATECHECK: compares INFO with the local version and asks for the update.
    void UPDATECHECKTimer();
    // Registers the request in UPDATE and starts the listener.
    void RequestUpdate();
    // TimerUPDATE: activates the listener on its bindings only. When none of them can be bound (the
    // port is taken) the member is told once, and the timer tries again on a slow cadence.
    void TimerUPDATETimer();
    // TimerUPDATE2: a connection has ended: announce the installer and end, or say it failed. Failures
    // close after one another make one notice: those within the quiet time after a notice are logged
    // and counted into the next one.
    void TimerUPDATE2Timer();
    // UPDATEEMULATE: the busy indicator.
    void UPDATEEMULATETimer();

    // Starts UPDATECHECK again (after maintenance), unless the question is open or an installer
    // is already awaited.
    void restartVersionCheck();
    bool asking() const { return m_asking; }
    bool waitingForInstaller() const { return m_waiting; }
    UpdateListener &listener() { return m_listener; }
    // The text shown when a connection ended without a whole installer.
    QString failedText() const { return m_failedText; }
    // How often a taken update port is tried again (30 s unless set otherwise).
    void setBindRetryInterval(int ms) { m_bindRetryMs = ms; }
    int bindRetryInterval() const { return m_bindRetryMs; }

private:
    void connectionEnded(const UpdateReceipt &receipt);
    void setButtonsEnabled(bool enabled);
    void stopProgress();

    TFormMain *m_main;
    std::function<void()> m_terminate;
    UpdateListener m_listener;
    UpdateReceipt m_receipt;
    QString m_failedText;
    bool m_asking = false;
    bool m_waiting = false;
    int m_firstAttemptMs = 0; // TimerUPDATE's own interval
    int m_bindRetryMs = 30000;
    bool m_bindFailureShown = false;
    QString m_lastBindError;
    QElapsedTimer m_lastFailureNotice;
    int m_failuresNotShown = 0;
};

} // namespace bw
