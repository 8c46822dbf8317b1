/*
 * Sends notice e-mails over SMTP with libcurl and reports how each attempt went.
 * installMailSenders ties two main-window timers to senderTick, which runs on the user-interface
 * thread: it takes a notice from its queue, composes it from a copy of the current settings, and
 * hands the blocking sendMail call to a detached thread. That thread logs a failure to mail.log,
 * posts the result back to the user-interface thread for noteMailResult, tells the observer, and
 * then lets the queue go on. sendThroughSmtp holds the SMTP options that every sender shares, and
 * the failure-streak flag is touched only by noteMailResult and resetMailFailureStreak.
 */
#include "notify/MailSender.h"
#include "base/UiThreadPost.h"

#include "base/AppState.h"
#include "base/Catalogue.h"
#include "base/LanguageKeys.h"
#include "base/Shell.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTimer>
#include <QUrl>

#include <curl/curl.h>

#include <cstring>
#include <mutex>
#include <thread>

namespace bw {

namespace {

// Guards g_observer, which setMailSendObserver may replace on any thread while sender threads read
// it.
std::mutex g_observerMutex;
std::function<void(const ComposedMail &, const SendResult &)> g_observer;

// curl_global_init must run before any easy handle is made; call_once lets the first caller on any
// thread run it while the others wait.
void initCurl()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Read position in a message being uploaded. data is borrowed, so the message must outlive
// curl_easy_perform.
struct Upload
{
    const QByteArray *data;
    qsizetype pos = 0;
};

// libcurl read callback: it copies at most size*count bytes from pos onward and advances pos. A
// return of 0 tells libcurl the message has ended; for example, a 10-byte message read into a
// 16384-byte buffer gives 10 and then 0.
size_t readMessage(char *buffer, size_t size, size_t count, void *userdata)
{
    auto *up = static_cast<Upload *>(userdata);
    const qsizetype room = qsizetype(size * count);
    const qsizetype left = up->data->size() - up->pos;
    const qsizetype n = std::min(room, left);
    if (n <= 0)
        return 0;
    std::memcpy(buffer, up->data->constData() + up->pos, size_t(n));
    up->pos += n;
    return size_t(n);
}

// ED1 may be a name, an IPv4 address or a bare IPv6 address.
QByteArray buildUrl(const QString &host, int port)
{
    QString h = host.trimmed();
    if (h.contains(QLatin1Char(':')) && !h.startsWith(QLatin1Char('[')))
        h = QLatin1Char('[') + h + QLatin1Char(']');
    return "smtp://" + h.toUtf8() + ':' + QByteArray::number(port) + '/';
}

void notifyObserver(const ComposedMail &mail, const SendResult &result)
{
    // The observer is copied under the lock and called outside it, so a slow observer does not
    // hold the mutex, and an observer that calls setMailSendObserver does not deadlock.
    std::function<void(const ComposedMail &, const SendResult &)> observer;
    {
        std::unique_lock lock(g_observerMutex);
        observer = g_observer;
    }
    if (observer)
        observer(mail, result);
}

MailSendContext liveContext()
{
    // Taken on the user-interface thread, so the thread that sends works from copies of the mail
    // settings and language file.
    MailSendContext c;
    c.mail = mailSettings();
    c.languageFile = appState().LanguageFile;
    return c;
}

// One sender: the notice is composed here, on the user-interface thread, from the settings of this moment;
// the thread only talks to the server and then lets the queue go on.
template <typename Queue, typename Compose>
void senderTick(QTimer *timer, Queue &queue, Compose compose)
{
    // Stopped first so that no second tick starts a parallel send for this queue while the thread
    // runs; when the queue is empty, the timer stays stopped.
    timer->stop();
    auto notice = queue.beginSending();
    if (!notice)
        return;
    const MailSendContext context = liveContext();
    ComposedMail mail = compose(*notice, context);
    SmtpServer server = SmtpServer::fromSettings(context.mail);
    const QString programDir = appState().ProgramDir;
    // mail, server and programDir are moved or copied into the thread, but queue is captured by
    // reference, so it must outlive the detached thread.
    std::thread([&queue, timer, programDir, mail = std::move(mail), server = std::move(server)] {
        const SendResult result = sendMail(mail, server);
        if (!result.sent)
            appendMailLog(programDir, mail, server, result);
        // noteMailResult uses the unguarded failure flag and the tray, so it is posted to the
        // user-interface thread with copies of result and programDir.
        postToUiThread([result, programDir] { noteMailResult(result, programDir); });
        notifyObserver(mail, result);
        // This is the last step, so anything finishSending sets off follows the full report of
        // this attempt.
        queue.finishSending();
    }).detach();
}

} // namespace

SmtpServer SmtpServer::fromSettings(const MailSettings &mail)
{
    // Settings fields are copied one to one; connectTimeoutSec and totalTimeoutSec keep their
    // defaults of 15 and 60 seconds.
    SmtpServer s;
    s.host = mail.ED1;
    s.port = mail.ED2;
    s.authenticate = mail.CB11;
    s.requireTls = mail.CB16;
    s.user = mail.ED3;
    s.password = mail.ED4;
    s.verifyCertificate = mail.CB15;
    return s;
}

namespace {

// What went wrong, as the user reads it in the tray; the log keeps libcurl's own description.
const char *reasonName(CURLcode rc)
{
    // Maps libcurl codes to catalogue keys for consoleText; any code not listed here falls to
    // MailRefused.
    switch (rc) {
    case CURLE_COULDNT_RESOLVE_HOST:
        return "MailServerNotFound";
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
        return "MailNoAnswer";
    case CURLE_LOGIN_DENIED:
    case CURLE_AUTH_ERROR:
        return "MailLoginDenied";
    case CURLE_USE_SSL_FAILED:
        return "MailNoTls";
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CACERT_BADFILE:
        return "MailCertificate";
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_SSL_CONNECT_ERROR:
        return "MailBroken";
    default:
        return "MailRefused";
    }
}

} // namespace

SendResult sendThroughSmtp(const SmtpServer &server, const QByteArray &mailFrom, const QByteArray &rcptTo,
                           const std::function<void(void *curl)> &prepare)
{
    SendResult result;
    bool ok = false;
    // The port is checked first: " 587 " parses after trimming, while "0", "70000" or "25a" are
    // rejected with MailNoServer before libcurl is touched.
    const int port = server.port.trimmed().toInt(&ok, 10);
    if (!ok || port < 1 || port > 65535) {
        result.error = QStringLiteral("invalid port: ") + server.port;
        result.reason = consoleText("MailNoServer");
        return result;
    }
    if (server.host.trimmed().isEmpty()) {
        result.error = QStringLiteral("no server");
        result.reason = consoleText("MailNoServer");
        return result;
    }
    // An empty recipient is caught here, so no connection is made for a message with nowhere to
    // go.
    if (rcptTo.isEmpty()) {
        result.error = QStringLiteral("no recipient");
        result.reason = consoleText("MailNoRecipient");
        return result;
    }
    initCurl();
    CURL *curl = curl_easy_init();
    if (!curl) {
        result.error = QStringLiteral("curl_easy_init failed");
        result.reason = consoleText("MailRefused");
        return result;
    }
    // libcurl writes its detailed message here during perform; zero-initialising it lets the code
    // below tell whether anything was written.
    char errorBuffer[CURL_ERROR_SIZE] = {};
    const QByteArray url = buildUrl(server.host, port);
    const QByteArray from = '<' + mailFrom + '>';
    const QByteArray rcpt = '<' + rcptTo + '>';
    const QByteArray user = server.user.toUtf8();
    const QByteArray password = server.password.toUtf8();
    // A one-address recipient list, freed together with the handle after perform.
    curl_slist *recipients = curl_slist_append(nullptr, rcpt.constData());

    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    // NOSIGNAL keeps libcurl from using signals for its timeouts, which matters because this runs
    // on sender threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, from.constData());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, recipients);
    // A password never travels in clear: with credentials, as with requireTls, a connection that STARTTLS did
    // not encrypt ends before anything else is said.
    const bool tlsOnly = server.requireTls || server.authenticate;
    // CURLUSESSL_TRY upgrades with STARTTLS when the server offers it and otherwise goes on in
    // clear; CURLUSESSL_ALL fails the transfer instead, and that failure is reported as MailNoTls.
    curl_easy_setopt(curl, CURLOPT_USE_SSL, long(tlsOnly ? CURLUSESSL_ALL : CURLUSESSL_TRY));
    // Peer and host checks keep libcurl's default, which is on, unless verifyCertificate is false.
    if (!server.verifyCertificate) {
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 0L);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 0L);
    }
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, long(server.connectTimeoutSec));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, long(server.totalTimeoutSec));
    if (server.authenticate) {
        curl_easy_setopt(curl, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, password.constData());
    }
    // Runs after the common options, so a caller's prepare can add to them or override any of them
    // before perform.
    prepare(curl);

    const CURLcode rc = curl_easy_perform(curl);
    if (rc == CURLE_OK) {
        result.sent = true;
    } else {
        // The detailed buffer text is preferred; if libcurl left the buffer empty, the generic
        // text for the code is used instead.
        result.error = QString::fromLocal8Bit(errorBuffer[0] ? errorBuffer : curl_easy_strerror(rc));
        result.reason = consoleText(reasonName(rc));
    }
    curl_slist_free_all(recipients);
    curl_easy_cleanup(curl);
    return result;
}

SendResult sendMail(const ComposedMail &mail, const SmtpServer &server)
{
    // upload lives in this frame, which lasts until perform has finished inside sendThroughSmtp,
    // so the read callback never outlives it.
    Upload upload{&mail.message};
    return sendThroughSmtp(server, mail.mailFrom, mail.rcptTo, [&](void *curl) {
        curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(curl, CURLOPT_READFUNCTION, readMessage);
        curl_easy_setopt(curl, CURLOPT_READDATA, &upload);
        // A declared size lets libcurl send exactly message.size() bytes.
        curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, curl_off_t(mail.message.size()));
    });
}

QString mailLogPath(const QString &programDir)
{
    return QDir(programDir).filePath(QStringLiteral("mail.log"));
}

void appendMailLog(const QString &programDir, const ComposedMail &mail, const SmtpServer &server,
                   const SendResult &result)
{
    // Without a program folder there is no path for the log, so nothing is written.
    if (programDir.isEmpty())
        return;
    // Serialises the sender threads of both queues so their lines do not interleave in the file.
    static std::mutex logMutex;
    const std::unique_lock lock(logMutex);
    QFile f(mailLogPath(programDir));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    // One line per failure: when, to whom, through which server, and why.
    QString line = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) + u'\t' +
                   QString::fromUtf8(mail.rcptTo) + u'\t' + server.host + u':' + server.port + u'\t' + result.error;
    // Line breaks in the error text are flattened so that each failure stays one CRLF-ended line.
    line.replace(u'\r', u' ').replace(u'\n', u' ');
    f.write(line.toUtf8() + "\r\n");
}

namespace {
MailFailureTexts builtinFailureTexts()
{
    return MailFailureTexts{designTextOf(u"Email", "ErrTitle"), designTextOf(u"Email", "ErrText")};
}
} // namespace

std::function<MailFailureTexts()> &mailFailureTexts()
{
    // A replaceable provider: assigning to the returned reference changes the texts for every
    // later balloon.
    static std::function<MailFailureTexts()> texts = builtinFailureTexts;
    return texts;
}

namespace {
bool g_failing = false;
}

// A success clears the flag; the first failure sets it and shows one balloon; later failures stay
// silent until a success or resetMailFailureStreak clears it.
void noteMailResult(const SendResult &result, const QString &programDir)
{
    if (result.sent) {
        g_failing = false;
        return;
    }
    if (g_failing)
        return;
    g_failing = true;
    if (shell().showTrayBalloon) {
        // If the provider has been emptied, the built-in texts are used. The user's wording is
        // shown when present, and libcurl's text only when reason is empty.
        const MailFailureTexts t = mailFailureTexts() ? mailFailureTexts()() : builtinFailureTexts();
        const QString why = result.reason.isEmpty() ? result.error : result.reason;
        shell().showTrayBalloon(t.title, t.text.arg(why, QDir::toNativeSeparators(mailLogPath(programDir))));
    }
}

void resetMailFailureStreak()
{
    g_failing = false;
}

void installMailSenders()
{
    // Guards against connecting twice, which would give each timer two handlers per tick.
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    initCurl();
    MainTimers &t = mainTimers();
    QObject::connect(t.emailT, &QTimer::timeout, t.emailT,
                     [timer = t.emailT] { senderTick(timer, MailQueue(), composeExecutorMail); });
    QObject::connect(t.emailT_CLIENT, &QTimer::timeout, t.emailT_CLIENT,
                     [timer = t.emailT_CLIENT] { senderTick(timer, ClientMailQueue(), composeRequesterMail); });
}

void setMailSendObserver(std::function<void(const ComposedMail &, const SendResult &)> observer)
{
    std::unique_lock lock(g_observerMutex);
    g_observer = std::move(observer);
}

} // namespace bw
