/*
 * Fills a database with generated requests and changes how the engine writes a database file.
 * generateRequests reads the topics, times, groups and inbox-holding staff from the database,
 * replacing demo defaults where the database has its own. It then inserts the requests in
 * committed slices through a PreparedStatement and an InboxWriter, drawing every random value from
 * one Dice seeded by the caller. setDatabaseWriteMode applies its settings by attaching once with
 * a parameter block and detaching again.
 */
#include "data/RequestGenerator.h"

#include "data/DemoContent.h"
#include "data/FbApi.h"

#include <QSet>

#include <algorithm>
#include <memory>

namespace bw {

using namespace filing;
using namespace demo;

void generateRequests(FbConnection &conn, int count, quint32 seed)
{
    if (count <= 0)
        return;
    Dice dice(seed);

    // Use the database's own directories where it has them, so the requests match its lists.
    Directories dirs = demoDirectories();
    // Topics are replaced only when P_MAIN has rows. Each topic gets the P_2 names whose ID_MAIN
    // equals its ID. demoTopic is set to the index of the demo topic with the same name, the last
    // match winning, and keeps its default when no name matches.
    const std::vector<QVariantList> topicRows = conn.select(QStringLiteral("SELECT ID, NAME FROM P_MAIN ORDER BY \"ord\""));
    if (!topicRows.empty()) {
        const std::vector<QVariantList> refRows =
            conn.select(QStringLiteral("SELECT ID_MAIN, NAME FROM P_2 ORDER BY \"ord\""));
        dirs.topics.clear();
        for (const QVariantList &t : topicRows) {
            Directories::TopicRef ref;
            ref.name = t.at(1).toString();
            for (const QVariantList &r : refRows) {
                if (r.at(0).toInt() == t.at(0).toInt())
                    ref.refinements << r.at(1).toString();
            }
            for (size_t i = 0; i < topics().size(); ++i) {
                if (ref.name == topics()[i].name)
                    ref.demoTopic = int(i);
            }
            dirs.topics.push_back(ref);
        }
    }
    const std::vector<QVariantList> whenRows = conn.select(QStringLiteral("SELECT NAME FROM P_WHEN ORDER BY \"ord\""));
    if (!whenRows.empty()) {
        dirs.times.clear();
        for (const QVariantList &w : whenRows)
            dirs.times << w.at(0).toString();
    }
    // Group IDs are always read from the table, and an empty GROUPS table leaves the single value
    // 0.
    const std::vector<QVariantList> groupRows = conn.select(QStringLiteral("SELECT GROUP_ID FROM GROUPS ORDER BY \"ord\""));
    dirs.groupIds.clear();
    for (const QVariantList &g : groupRows)
        dirs.groupIds.push_back(g.at(0).toInt());
    if (dirs.groupIds.empty())
        dirs.groupIds.push_back(0);

    // Only staff members with an inbox table can be given a queued request.
    QSet<QString> tables;
    // A user counts only if a table named after its number exists; user 7 needs a table named "7".
    // PRIV 1 makes an executor and PRIV 0 a dispatcher, while other values make neither. With no
    // executors at all, the dispatchers take their place.
    for (const QVariantList &t :
         conn.select(QStringLiteral("SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS WHERE RDB$SYSTEM_FLAG = 0")))
        tables.insert(t.at(0).toString());
    std::vector<int> executors;
    std::vector<int> dispatchers;
    for (const QVariantList &u : conn.select(QStringLiteral("SELECT USER_ID, PRIV FROM USERS ORDER BY USER_ID"))) {
        const int id = u.at(0).toInt();
        if (!tables.contains(QString::number(id)))
            continue;
        if (u.at(1).toInt() == 1)
            executors.push_back(id);
        else if (u.at(1).toInt() == 0)
            dispatchers.push_back(id);
    }
    if (executors.empty())
        executors = dispatchers;

    RequestMaker maker(dice, dirs, makePeople(dice, 400));
    const QDateTime now = wholeSeconds(QDateTime::currentDateTime());
    // start lies count quarter-hours before now, so request i falls between start + 900·i and
    // start + 900·i + 899 seconds. With count 4, start is now − 3600 s and the last request lands
    // between now − 900 and now − 1.
    const QDateTime start = now.addSecs(-qint64(count) * 900);

    // Committed in slices: the engine's cost per inserted row grows with the size of the
    // transaction, and slices of a few thousand rows keep it flat.
    constexpr int kSlice = 2000;
    // The largest existing ID is read once, before any slice; an empty table makes the first ID 1.
    // Later slices derive their IDs from firstId + done, not from the table.
    const int firstId = conn.select(QStringLiteral("SELECT COALESCE(MAX(ID), 0) FROM SERVER_ALL")).front().front().toInt() + 1;
    for (int done = 0; done < count;) {
        // Each slice has its own transaction, prepared insert and inbox writer, and its rows
        // become visible only when commit() runs at the end of the slice.
        FbConnection::Transaction tra(conn, false);
        PreparedStatement ins(conn, tra, kInsertRequest);
        InboxWriter inbox(conn, tra);
        const int end = std::min(count, done + kSlice);
        for (; done < end; ++done) {
            // One request in each quarter of an hour, at a random moment within it.
            const QDateTime when = start.addSecs(qint64(done) * 900 + dice.between(0, 899));
            const RequestRow r = maker.make(firstId + done, when, now, executors, dispatchers, true);
            ins.execute(r.params());
            // Only requests that RequestMaker leaves in state 0 get an inbox row, for their admin.
            if (r.state == 0)
                inbox.add(r.admin, r.id);
        }
        tra.commit();
    }
}

// The parameter block carries a user name and password, the force-write flag and, when pageBuffers
// is positive, the cache size. Attaching is what stores these settings, so the attachment is
// detached at once. The builder is disposed by the unique_ptr deleter on every path, including
// errors.
void setDatabaseWriteMode(const QString &databaseString, bool forcedWrites, int pageBuffers)
{
    using namespace Firebird;
    OwnedStatus st;
    try {
        const std::unique_ptr<IXpbBuilder, void (*)(IXpbBuilder *)> dpb(
            fb::util()->getXpbBuilder(&st, IXpbBuilder::DPB, nullptr, 0), [](IXpbBuilder *b) { b->dispose(); });
        dpb->insertString(&st, isc_dpb_user_name, "SYSDBA");
        dpb->insertString(&st, isc_dpb_password, "plumbline");
        dpb->insertInt(&st, isc_dpb_force_write, forcedWrites ? 1 : 0);
        if (pageBuffers > 0)
            dpb->insertInt(&st, isc_dpb_set_page_buffers, pageBuffers);
        // The block's bytes are copied out before the builder can be disposed, and that copy is
        // what attachDatabase reads.
        const QByteArray bytes(reinterpret_cast<const char *>(dpb->getBuffer(&st)), int(dpb->getBufferLength(&st)));
        Released<IProvider> prov(fb::master()->getDispatcher());
        Released<IAttachment> att(prov->attachDatabase(&st, databaseString.toUtf8().constData(),
                                                       unsigned(bytes.size()),
                                                       reinterpret_cast<const unsigned char *>(bytes.constData())));
        att->detach(&st);
        att.take(); // detach() released it
    } catch (const FbException &e) {
        fb::rethrow(e);
    }
}

} // namespace bw
