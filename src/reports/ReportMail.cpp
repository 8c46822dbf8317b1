/*
 * Sends a report by e-mail as a plain UTF-8 text part plus the PDF as an attachment, through
 * sendThroughSmtp. A blank sender address or a missing PDF fails before any connection is made.
 * The header lines are built here as byte arrays, and the callback hands them and a two-part MIME
 * body to the curl handle. The header list and MIME structure are freed only after the send has
 * returned.
 */
#include "reports/ReportMail.h"

#include "notify/MailComposer.h"
#include "notify/MailSender.h"

#include <QDateTime>
#include <QFile>
#include <QLocale>

#include <curl/curl.h>

namespace bw {

SendResult sendReportMail(const ReportMail &mail, const SmtpServer &server)
{
    if (mail.from.trimmed().isEmpty()) {
        SendResult result;
        result.error = QStringLiteral("no address");
        return result;
    }
    if (!QFile::exists(mail.pdfPath)) {
        SendResult result;
        result.error = QStringLiteral("no attachment");
        return result;
    }
    const QByteArray from = mail.from.trimmed().toUtf8();
    const QByteArray to = mail.to.trimmed().toUtf8();

    // Headers; libcurl writes the MIME structure of the text and the attachment.
    const QByteArray date =
        "Date: " +
        QLocale::c().toString(QDateTime::currentDateTime(), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss t")).toLatin1();
    // The sender name goes through encodeHeaderText as UTF-8 so non-ASCII names survive the
    // header; the address itself goes in angle brackets.
    const QByteArray fromHeader = "From: " + encodeHeaderText(mail.fromName.toUtf8(), "utf-8") + " <" + from + '>';
    const QByteArray toHeader = "To: <" + to + '>';
    const QByteArray subject = "Subject: " + encodeHeaderText(mail.subject.toUtf8(), "utf-8");
    const QByteArray body = mail.body.toUtf8();
    const QByteArray path = QFile::encodeName(mail.pdfPath);
    const QByteArray name = mail.attachmentName.isEmpty() ? QByteArray("report.pdf") : mail.attachmentName.toUtf8();
    // Declared outside the callback so they can be freed after the transfer; they stay null if the
    // callback never runs, and libcurl's free calls accept null.
    curl_slist *headers = nullptr;
    curl_mime *mime = nullptr;
    const SendResult result = sendThroughSmtp(server, from, to, [&](void *curl) {
        for (const QByteArray *h : {&date, &fromHeader, &toHeader, &subject})
            headers = curl_slist_append(headers, h->constData());
        mime = curl_mime_init(curl);
        curl_mimepart *text = curl_mime_addpart(mime);
        // Quoted-printable keeps the UTF-8 text within 7-bit lines.
        curl_mime_data(text, body.constData(), size_t(body.size()));
        curl_mime_type(text, "text/plain; charset=utf-8");
        curl_mime_encoder(text, "quoted-printable");
        curl_mimepart *file = curl_mime_addpart(mime);
        // The file is read while the transfer runs, so it must still exist until sendThroughSmtp
        // returns.
        curl_mime_filedata(file, path.constData());
        curl_mime_type(file, "application/pdf");
        curl_mime_encoder(file, "base64");
        curl_mime_filename(file, name.constData());
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(curl, CURLOPT_MIMEPOST, mime);
    });
    // Freed only after the send, because curl uses both during the transfer.
    curl_mime_free(mime);
    curl_slist_free_all(headers);
    return result;
}

} // namespace bw
