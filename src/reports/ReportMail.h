#pragma once

#include "notify/MailSender.h"

#include <QString>

namespace bw {

// A report sent by e-mail: a short text and the report's PDF as an attachment, through the SMTP server of
// the e-mail settings (the port time-out of the notices, 60 s in all). Blocking: call it off the window thread.
struct ReportMail
{
    QString from;     // sender address (ED6)
    QString fromName; // sender name (ED5)
    QString to;
    QString subject;
    QString body;
    QString pdfPath; // the file attached
    QString attachmentName;
};

SendResult sendReportMail(const ReportMail &mail, const SmtpServer &server);

} // namespace bw
