#pragma once

// A SERVER_ALL row and inbox rows as the client program writes them; shared by the client program's
// filing, the demo database and the request generator.
#include "data/ClientRequests.h"
#include "data/PreparedStatement.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

#include <map>
#include <memory>

namespace bw::filing {

extern const QString kInsertRequest;

QVariant textOrNull(const QString &s);

// One SERVER_ALL row as it is written.
struct RequestRow
{
    int id = 0;
    QString idClient;
    QDateTime data;
    int clientGroup = 0;
    QString trouble, troubleMore, troubleWhen, troubleMax, contact;
    int imp = 2;
    QString impMore;
    bool thisComp = true;
    QString os, proc, memory, ip, email, attachment;
    int state = 0;
    QString textState;
    int admin = 0;
    QString currentInfo;
    QDateTime ctime; // invalid: never saved by the console
    QString adminText, mInfo;

    QVariantList params() const
    {
        return {id,
                textOrNull(idClient),
                data,
                intimeText(data),
                clientGroup,
                trouble,
                troubleMore,
                troubleWhen,
                textOrNull(troubleMax),
                contact,
                imp,
                textOrNull(impMore),
                thisComp,
                os,
                proc,
                memory,
                ip,
                textOrNull(email),
                textOrNull(attachment),
                state,
                textOrNull(textState),
                admin,
                textOrNull(currentInfo),
                ctime.isValid() ? QVariant(ctimeText(ctime)) : QVariant(),
                textOrNull(adminText),
                textOrNull(mInfo)};
    }
};

// Receipt and save times are shown to the second; the stored moment matches what is shown.
QDateTime wholeSeconds(const QDateTime &t);

// Appends inbox rows, numbering each table's rows from its largest ID + 1.
class InboxWriter final
{
public:
    InboxWriter(FbConnection &conn, FbConnection::Transaction &tra) : m_conn(conn), m_tra(tra) {}

    void add(int userId, int requestId);

private:
    struct Table
    {
        std::unique_ptr<PreparedStatement> insert;
        int nextId = 1;
    };
    FbConnection &m_conn;
    FbConnection::Transaction &m_tra;
    std::map<QString, Table> m_tables;
};

} // namespace bw::filing
