#pragma once

#include "data/FbConnection.h"

#include <QTemporaryDir>

#include <memory>

namespace bwtest {

// A fresh mainbase.fdb in a temporary folder (embedded engine), removed with the fixture.
// The folder plays the program folder / DatabaseLocation of a console on this computer.
class TempDatabase final
{
public:
    enum class Content { Empty, Schema };
    explicit TempDatabase(Content content = Content::Schema);
    // The same database file reached through a Firebird server ("127.0.0.1/3055": see FirebirdServer).
    TempDatabase(Content content, const QString &server);
    ~TempDatabase();

    QString dir() const { return m_dir.path(); }
    QString path() const;
    // How the console names the database: the file, or server:file.
    QString databaseString() const;
    // A connection of the fixture's own, independent of the data module (a "second console").
    bw::FbConnection &peer();
    void exec(const QString &sql, const QVariantList &params = {});

    // Points the data module at this database and connects it.
    void connectDataModule();

private:
    QTemporaryDir m_dir;
    QString m_server;
    std::unique_ptr<bw::FbConnection> m_peer;
};

} // namespace bwtest
