#pragma once

#include "notify/MailComposer.h"

#include <QByteArray>
#include <QString>

#include <functional>

namespace bw {

// Where and how a message is handed over: the SMTP settings of mail.ini at the moment a sender starts.
struct SmtpServer
{
    QString host;               // ED1
    QString port;               // ED2, as typed; anything but a decimal number 1..65535 cannot be used
    bool authenticate = false;  // CB11
    QString user;               // ED3
    QString password;           // ED4
    bool verifyCertificate = false; // CB15: reject a server whose certificate cannot be verified
    bool requireTls = false;        // CB16: send nothing unless STARTTLS encrypted the connection
    int connectTimeoutSec = 15;
    int totalTimeoutSec = 60;

    static SmtpServer fromSettings(const MailSettings &mail);
};

struct SendResult
{
    bool sent = false;
    QString error;  // libcurl's description when not sent (for mail.log)
    QString reason; // the same in the console's words (for the user)
};

// Hands one message to the SMTP server (blocking; for sender threads). STARTTLS is used when the server
// offers it, as mail servers do between themselves: the certificate is checked only with verifyCertificate
// (LAN mail servers often have self-signed or internal ones). Credentials only with authenticate, and only
// over a connection STARTTLS encrypted: a server that does not offer it, or refuses it, gets no password and
// no message (nor does any server with requireTls).
SendResult sendMail(const ComposedMail &mail, const SmtpServer &server);

// The SMTP conversation every sender shares: the port and server checked, then one message from mailFrom to
// rcptTo (both bare addresses) with the rules above; prepare() gives the message itself to the libcurl easy
// handle (an upload, or a MIME structure).
SendResult sendThroughSmtp(const SmtpServer &server, const QByteArray &mailFrom, const QByteArray &rcptTo,
                           const std::function<void(void *curl)> &prepare);

// Connects the sender timers emailT (MailQueue) and emailT_CLIENT (ClientMailQueue). Each tick stops its
// timer, takes the oldest notice, composes it with the live e-mail settings and hands it to a short-lived
// thread; when that thread is done and notices remain, the timer starts again. Once per process.
void installMailSenders();

// Failed sends are visible: each failure is appended to the mail log in the program folder, and the first
// failure after a success (or since the start) shows one tray message; the next success ends the streak.
QString mailLogPath(const QString &programDir);
void appendMailLog(const QString &programDir, const ComposedMail &mail, const SmtpServer &server,
                   const SendResult &result);
// Texts of the tray message, read when it is shown; %1 is the reason, %2 the log file. The built-in texts of
// the e-mail settings window's section unless the program hands out that window's translated ones.
struct MailFailureTexts
{
    QString title;
    QString text;
};
std::function<MailFailureTexts()> &mailFailureTexts();
// Called on the user-interface thread after each attempt: ends or starts a failure streak.
void noteMailResult(const SendResult &result, const QString &programDir);
void resetMailFailureStreak();

// Called in the sender thread after every attempt (tests watch delivery failures with it); empty by default.
void setMailSendObserver(std::function<void(const ComposedMail &, const SendResult &)> observer);

} // namespace bw
