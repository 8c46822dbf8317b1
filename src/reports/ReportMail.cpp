#include "reports/ReportMail.h"

#include "notify/MailComposer.h"

#include <QDateTime>
#include <QFile>
#include <QLocale>

#include <curl/curl.h>

namespace bw {

namespace {

QByteArray smtpUrl(const QString &host, int port)
{
    QString h = host.trimmed();
    if (h.contains(QLatin1Char(':')) && !h.startsWith(QLatin1Char('[')))
        h = QLatin1Char('[') + h + QLatin1Char(']');
    return "smtp://" + h.toUtf8() + ':' + QByteArray::number(port) + '/';
}

} // namespace

SendResult sendReportMail(const ReportMail &mail, const SmtpServer &server)
{
    SendResult result;
    bool ok = false;
    const int port = server.port.trimmed().toInt(&ok, 10);
    if (!ok || port < 1 || port > 65535) {
        result.error = QStringLiteral("invalid port: ") + server.port;
        return result;
    }
    if (server.host.trimmed().isEmpty() || mail.to.trimmed().isEmpty() || mail.from.trimmed().isEmpty()) {
        result.error = server.host.trimmed().isEmpty() ? QStringLiteral("no server") : QStringLiteral("no address");
        return result;
    }
    if (!QFile::exists(mail.pdfPath)) {
        result.error = QStringLiteral("no attachment");
        return result;
    }
    CURL *curl = curl_easy_init();
    if (!curl) {
        result.error = QStringLiteral("curl_easy_init failed");
        return result;
    }
    char errorBuffer[CURL_ERROR_SIZE] = {};
    const QByteArray url = smtpUrl(server.host, port);
    const QByteArray from = '<' + mail.from.trimmed().toUtf8() + '>';
    const QByteArray rcpt = '<' + mail.to.trimmed().toUtf8() + '>';
    const QByteArray user = server.user.toUtf8();
    const QByteArray password = server.password.toUtf8();
    curl_slist *recipients = curl_slist_append(nullptr, rcpt.constData());

    // Headers; libcurl writes the MIME structure of the text and the attachment.
    const QByteArray date =
        "Date: " +
        QLocale::c().toString(QDateTime::currentDateTime(), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss t")).toLatin1();
    const QByteArray fromHeader = "From: " + encodeHeaderText(mail.fromName.toUtf8(), "utf-8") + ' ' + from;
    const QByteArray toHeader = "To: " + rcpt;
    const QByteArray subject = "Subject: " + encodeHeaderText(mail.subject.toUtf8(), "utf-8");
    curl_slist *headers = nullptr;
    for (const QByteArray *h : {&date, &fromHeader, &toHeader, &subject})
        headers = curl_slist_append(headers, h->constData());

    curl_mime *mime = curl_mime_init(curl);
    curl_mimepart *text = curl_mime_addpart(mime);
    const QByteArray body = mail.body.toUtf8();
    curl_mime_data(text, body.constData(), size_t(body.size()));
    curl_mime_type(text, "text/plain; charset=utf-8");
    curl_mime_encoder(text, "quoted-printable");
    curl_mimepart *file = curl_mime_addpart(mime);
    const QByteArray path = QFile::encodeName(mail.pdfPath);
    curl_mime_filedata(file, path.constData());
    curl_mime_type(file, "application/pdf");
    curl_mime_encoder(file, "base64");
    const QByteArray name = mail.attachmentName.isEmpty() ? QByteArray("report.pdf") : mail.attachmentName.toUtf8();
    curl_mime_filename(file, name.constData());

    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, from.constData());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, recipients);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_MIMEPOST, mime);
    curl_easy_setopt(curl, CURLOPT_USE_SSL, long(CURLUSESSL_TRY));
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, long(server.connectTimeoutSec));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, long(server.totalTimeoutSec));
    if (server.authenticate) {
        curl_easy_setopt(curl, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, password.constData());
    }
    const CURLcode rc = curl_easy_perform(curl);
    if (rc == CURLE_OK)
        result.sent = true;
    else
        result.error = QString::fromLocal8Bit(errorBuffer[0] ? errorBuffer : curl_easy_strerror(rc));
    curl_mime_free(mime);
    curl_slist_free_all(headers);
    curl_slist_free_all(recipients);
    curl_easy_cleanup(curl);
    return result;
}

} // namespace bw
