/*
 * Creates a Firebird database file in a temporary folder, with the schema or empty, named either
 * as the bare file or through a server prefix. A second connection is opened on the first call to
 * peer(). The destructor closes that connection and disconnects the data module if the module
 * still points at this database.
 */
#include "TempDatabase.h"

#include "base/AppState.h"
#include "data/DataModule.h"
#include "data/Schema.h"

namespace bwtest {

TempDatabase::TempDatabase(Content content)
    : TempDatabase(content, QString())
{
}

TempDatabase::TempDatabase(Content content, const QString &server)
    : m_server(server)
{
    if (content == Content::Schema)
        bw::createSchemaDatabase(databaseString());
    else
        bw::FbConnection::createDatabase(databaseString());
}

QString TempDatabase::databaseString() const
{
    return m_server.isEmpty() ? path() : m_server + u':' + path();
}

TempDatabase::~TempDatabase()
{
    if (m_peer)
        m_peer->close();
    bw::DataModule &dm = bw::dm();
    // Compared as strings, so a data module already moved to another database is left connected.
    if (dm.currentDatabaseString() == databaseString()) {
        dm.closeCaches();
        dm.disconnect();
    }
}

QString TempDatabase::path() const
{
    return m_dir.filePath(QStringLiteral("mainbase.fdb"));
}

bw::FbConnection &TempDatabase::peer()
{
    if (!m_peer) {
        m_peer = std::make_unique<bw::FbConnection>();
        m_peer->open(databaseString());
    }
    return *m_peer;
}

void TempDatabase::exec(const QString &sql, const QVariantList &params)
{
    peer().execute(sql, params);
}

void TempDatabase::connectDataModule()
{
    // DatabaseLocation gets the folder, not the file, with the same server prefix rule as
    // databaseString().
    bw::appState().DatabaseLocation = m_server.isEmpty() ? dir() : m_server + u':' + dir();
    bw::dm().closeCaches();
    bw::dm().connectDatabase();
}

} // namespace bwtest
