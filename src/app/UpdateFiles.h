#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHostAddress>
#include <QList>
#include <QString>

#include <optional>

namespace bw {

class TableCache;

// The files and rows of the self-update road: the local version file, the pending-update file
// upd.ini, the UPDATE row that asks the peer for an installer, and the rules of the listener.

inline constexpr quint16 kUpdatePort = 3052;
inline const char *const kInstallerFileName = "update_admin.exe";
inline const char *const kLocalVersionFile = "ver_bw.ini";
inline const char *const kPendingUpdateFile = "upd.ini";

// The version in the database is newer than the local one when it is greater as text, compared
// character code by character code from the left; a beginning of the other text is the smaller
// (so 2.7.10 is not newer than 2.7.9).
bool versionIsNewer(const QString &databaseVersion, const QString &localVersion);

// First line of a text file, without its line end. Throws std::runtime_error with a readable text
// when the file cannot be opened.
QString readFirstLine(const QString &path);

// The installed version: line 1 of ver_bw.ini, opened by its bare name (the current directory).
QString readLocalVersion();

struct PendingUpdate
{
    bool pending = false; // line 1 is exactly "yes"
    QString fileName;     // line 2, relative to the program folder
};
// A name of a file in a folder itself: not empty, no folder separators or drive, not "." or "..".
bool isBareFileName(const QString &name);
// upd.ini in the program folder; a missing file means nothing is pending. Throws std::runtime_error
// when the file exists but cannot be read, or when line 2 names anything but a file of the program folder.
PendingUpdate readPendingUpdate(const QString &programDir);
// Rewrites upd.ini with "yes" and the installer's name, whole or not at all; a symbolic link named
// upd.ini is replaced, never written through. False on failure.
bool writePendingUpdate(const QString &programDir, const QString &installerName, QString *error = nullptr);

// What the member is shown of a received installer before running it.
struct InstallerFacts
{
    qint64 size = 0;
    QDateTime received; // when the file was last written, i.e. when its last byte arrived
    QByteArray sha256;  // hexadecimal, lower case
};
// The facts of the installer file; nothing when it is not a file of its own (missing, a folder, a
// symbolic link) or cannot be read.
std::optional<InstallerFacts> installerFacts(const QString &path);

// Runs the installer from the program folder with the argument "/silent", not waiting for it; the
// file gets its executable bit first. A symbolic link is neither changed nor run. False when it could
// not be started.
bool launchInstaller(const QString &programDir, const QString &fileName, QString *error = nullptr);

// Registers an update request in the table UPDATE through the cache: ID = largest ID + 1 + a
// random 0..49, CLIENT = this computer's address, TYPE = 1; written at once. Returns the new ID.
// Throws DbError; a failed write leaves the table as it was.
int registerUpdateRequest(TableCache &cache, const QString &clientAddress);

// The addresses the listener binds for this computer's address setting: 127.0.0.1, and the setting
// itself unless it is 127.0.0.1 or localhost. (An address that is not a valid IP is kept as an
// invalid entry: binding it fails and is reported; the listener never listens on every address.)
QList<QHostAddress> listenerBindings(const QString &thisComputerAddress);

// The host part of a database string ("host:path" or "host/port:path"); empty for a file on this
// computer (a bare path or a drive letter).
QString databaseHost(const QString &databaseLocation);

// Whether a peer may send an installer: loopback (unless switched off), otherwise one of the given
// addresses (IPv4-mapped IPv6 addresses count as their IPv4 address).
bool updatePeerAllowed(const QHostAddress &peer, const QList<QHostAddress> &databaseHostAddresses,
                       bool loopbackAllowed = true);

} // namespace bw
