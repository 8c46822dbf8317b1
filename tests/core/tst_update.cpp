/*
 * Tests the update machinery through its public functions, without a display. It covers version
 * comparison, reading and writing the upd.ini marker, and the rules for addresses and peers. It
 * also checks how the listener receives an installer over TCP, how update requests are registered
 * in a temporary database, and how symbolic links are handled. Listener tests follow one order:
 * setPort(0), setTargetDir, addBinding, activate, then a QSignalSpy on finished whose first
 * argument is an UpdateReceipt. The helpers build the length prefix, connect a local peer and list
 * the files a test leaves behind.
 */
#include "app/UpdateFiles.h"
#include "app/UpdateListener.h"
#include "data/DbError.h"
#include "data/TableCache.h"
#include "support/TempDatabase.h"
#include "support/TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <thread>

namespace {

// Builds the 4-byte big-endian length prefix that starts an update stream; header(3) gives 00 00
// 00 03 and header(-1) gives FF FF FF FF, so a negative length reaches the listener as is.
QByteArray header(qint32 n)
{
    char b[4];
    qToBigEndian<qint32>(n, b);
    return QByteArray(b, 4);
}

// Lists only files, hidden ones included, sorted by name, so a leftover hidden or temporary file
// left by a failed write shows up in comparisons.
QStringList filesIn(const QString &dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// Whether anything accepts a connection on address:port.
bool accepts(const QString &address, quint16 port)
{
    QTcpSocket s;
    s.connectToHost(QHostAddress(address), port);
    // Blocks up to 2000 ms; a refused or timed-out connection yields false, and the socket is
    // closed when it goes out of scope.
    return s.waitForConnected(2000);
}

// A peer on this computer that connects to the listener and sends bytes.
struct Peer
{
    QTcpSocket socket;
    explicit Peer(quint16 port)
    {
        socket.connectToHost(QHostAddress::LocalHost, port);
        QVERIFY(socket.waitForConnected(5000));
    }
    void send(const QByteArray &bytes)
    {
        // Waits until the buffered bytes have been handed to the system, so the data is on its way
        // before the test starts waiting for the listener.
        socket.write(bytes);
        QVERIFY(socket.waitForBytesWritten(5000));
    }
};

} // namespace

class TestUpdate final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The rows show the comparison is textual, not numeric: for 2.7.10 against 2.7.9 the first
    // difference is '1' against '9', so 2.7.10 counts as older. A strict prefix sorts first, an
    // empty published version is never newer, and an empty local version is always older.
    // Characters compare by code, so 'a' (97) is after 'B' (66).
    void versionComparison_data()
    {
        QTest::addColumn<QString>("published");
        QTest::addColumn<QString>("local");
        QTest::addColumn<bool>("newer");
        QTest::newRow("2.7.10 is not newer than 2.7.9 as text") << "2.7.10"
                                                                << "2.7.9" << false;
        QTest::newRow("2.7.9 is newer than 2.7.10 as text") << "2.7.9"
                                                            << "2.7.10" << true;
        QTest::newRow("equal") << "1.0.0"
                               << "1.0.0" << false;
        QTest::newRow("a beginning is smaller") << "2.7"
                                                << "2.7.1" << false;
        QTest::newRow("longer with the same beginning") << "2.7.1"
                                                        << "2.7" << true;
        QTest::newRow("next minor") << "1.1.0"
                                    << "1.0.9" << true;
        QTest::newRow("nothing published") << ""
                                           << "1.0.0" << false;
        QTest::newRow("no local version") << "1.0.0"
                                          << "" << true;
        QTest::newRow("case counts by code") << "a"
                                             << "B" << true;
    }
    void versionComparison()
    {
        QFETCH(QString, published);
        QFETCH(QString, local);
        QFETCH(bool, newer);
        // versionIsNewer(published, local) is expected to be true only when published sorts
        // strictly after local; equal strings give false.
        QCOMPARE(bw::versionIsNewer(published, local), newer);
    }

    void pendingUpdateFile_data()
    {
        QTest::addColumn<QByteArray>("content"); // "-" : no upd.ini
        QTest::addColumn<bool>("pending");
        QTest::addColumn<QString>("fileName");
        QTest::newRow("announced") << QByteArray("yes\r\nupdate_admin.exe\r\n") << true << "update_admin.exe";
        QTest::newRow("line ends of this system") << QByteArray("yes\nsetup.sh\n") << true << "setup.sh";
        QTest::newRow("Yes is not yes") << QByteArray("Yes\r\nupdate_admin.exe\r\n") << false << "";
        QTest::newRow("trailing blank") << QByteArray("yes \r\nupdate_admin.exe\r\n") << false << "";
        QTest::newRow("no") << QByteArray("no\r\nupdate_admin.exe\r\n") << false << "";
        QTest::newRow("empty file") << QByteArray() << false << "";
        QTest::newRow("no file") << QByteArray("-") << false << "";
    }
    void pendingUpdateFile()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, pending);
        QFETCH(QString, fileName);
        QTemporaryDir dir;
        // The "-" marker leaves the folder without upd.ini, so the missing-file case is tested
        // rather than an empty file.
        if (content != "-") {
            QFile f(dir.filePath(QStringLiteral("upd.ini")));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        // Non-pending results, including a missing or empty file, are expected to carry an empty
        // fileName.
        const bw::PendingUpdate p = bw::readPendingUpdate(dir.path());
        QCOMPARE(p.pending, pending);
        QCOMPARE(p.fileName, fileName);
    }

    // Line 2 may name only a file of the program folder: anything else is refused, never run.
    void pendingUpdateOutsideTheFolder_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::newRow("absolute") << QByteArray("/tmp/planted.sh");
        QTest::newRow("climbing") << QByteArray("../planted.sh");
        QTest::newRow("into a subfolder") << QByteArray("attach/planted.sh");
        QTest::newRow("a drive") << QByteArray("C:\\Temp\\update_admin.exe");
        QTest::newRow("the folder itself") << QByteArray("..");
    }
    void pendingUpdateOutsideTheFolder()
    {
        QFETCH(QByteArray, name);
        QTemporaryDir dir;
        QFile f(dir.filePath(QStringLiteral("upd.ini")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("yes\r\n" + name + "\r\n");
        f.close();
        // These names make readPendingUpdate throw instead of returning a not-pending result, so
        // the caller cannot mistake them for "no update".
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, bw::readPendingUpdate(dir.path()));
        QString error;
        // launchInstaller applies the same refusal when given the name directly, returning false
        // with a message in error.
        QVERIFY(!bw::launchInstaller(dir.path(), QString::fromLatin1(name), &error));
        // A refusal leaves upd.ini in place.
        QVERIFY(QFile::exists(f.fileName()));
    }

    void pendingUpdateIsWrittenWhole()
    {
        QTemporaryDir dir;
        QVERIFY(bw::writePendingUpdate(dir.path(), QStringLiteral("update_admin.exe")));
        QFile f(dir.filePath(QStringLiteral("upd.ini")));
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The file holds exactly the CRLF form that readPendingUpdate accepts.
        QCOMPARE(f.readAll(), QByteArray("yes\r\nupdate_admin.exe\r\n"));
        // Only upd.ini remains, so no temporary or backup file is left beside it.
        QCOMPARE(filesIn(dir.path()), QStringList{QStringLiteral("upd.ini")});
        // Round trip: what writePendingUpdate writes, readPendingUpdate reads back as the same
        // file name.
        QCOMPARE(bw::readPendingUpdate(dir.path()).fileName, QStringLiteral("update_admin.exe"));
    }

    void listenerBindings_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QStringList>("bound");
        QTest::newRow("localhost") << "localhost" << QStringList{"127.0.0.1"};
        QTest::newRow("loopback") << "127.0.0.1" << QStringList{"127.0.0.1"};
        QTest::newRow("second address") << "127.0.1.5" << QStringList{"127.0.0.1", "127.0.1.5"};
        QTest::newRow("not an address") << "pc-17" << QStringList{"127.0.0.1", ""};
    }
    void listenerBindings()
    {
        QFETCH(QString, address);
        QFETCH(QStringList, bound);
        QStringList got;
        for (const QHostAddress &a : bw::listenerBindings(address))
            got << a.toString();
        QCOMPARE(got, bound);
    }

    // With the address setting "localhost" only 127.0.0.1 is listened on; an address that cannot be
    // bound makes the whole activation fail.
    void listenerActivation()
    {
        bw::UpdateListener l;
        // Port 0 lets the system choose a free port; the listener reports the real one through
        // listeningPorts().
        l.setPort(0);
        for (const QHostAddress &a : bw::listenerBindings(QStringLiteral("localhost")))
            l.addBinding(a);
        QVERIFY(l.activate());
        QCOMPARE(l.listeningAddresses(), QList<QHostAddress>{QHostAddress(QHostAddress::LocalHost)});
        QVERIFY(l.listeningPorts().first() != 0);

        l.deactivate();
        QVERIFY(!l.isActive());
        // Bindings accumulate, so this second activation needs loopback and an address the machine
        // does not have.
        l.addBinding(QHostAddress(QStringLiteral("192.0.2.77"))); // not an address of this machine
        // One unbindable address fails the whole activation, and the error names it.
        QVERIFY(!l.activate());
        QVERIFY(!l.isActive());
        QVERIFY(l.errorString().contains(QStringLiteral("192.0.2.77")));
    }

    // Another program holds 127.0.0.1 on the update port. The listener takes what it can of its own
    // bindings, names the ones it could not get, and never listens on every address instead.
    void bindingsWhenThePortIsTaken_data()
    {
        QTest::addColumn<QStringList>("bindings");
        QTest::addColumn<QStringList>("listening");
        QTest::addColumn<QString>("named"); // in errorString()
        QTest::newRow("own address free")
            << QStringList{"127.0.0.1", "127.0.0.9"} << QStringList{"127.0.0.9"} << "127.0.0.1";
        QTest::newRow("loopback only") << QStringList{"127.0.0.1"} << QStringList() << "127.0.0.1";
        QTest::newRow("no bindings: loopback") << QStringList() << QStringList() << "127.0.0.1";
        QTest::newRow("own address not an IP")
            << QStringList{"127.0.0.1", "pc-17"} << QStringList() << "not an IP address";
    }
    void bindingsWhenThePortIsTaken()
    {
        QFETCH(QStringList, bindings);
        QFETCH(QStringList, listening);
        QFETCH(QString, named);
        QTcpServer holder;
        QVERIFY(holder.listen(QHostAddress::LocalHost, 0));
        const quint16 port = holder.serverPort();
        bw::UpdateListener l;
        l.setPort(port);
        for (const QString &b : bindings)
            l.addBinding(QHostAddress(b));
        QVERIFY(!l.activate()); // all or nothing
        // activateWherePossible returns true only if at least one binding is listening.
        QCOMPARE(l.activateWherePossible(), !listening.isEmpty());
        QStringList got;
        for (const QHostAddress &a : l.listeningAddresses())
            got << a.toString();
        QCOMPARE(got, listening);
        QVERIFY2(l.errorString().contains(named), qPrintable(l.errorString()));
        // The binding list keeps its size, so no address for every interface was added as a
        // fallback.
        QCOMPARE(l.bindings().size(), bindings.size()); // nothing was widened
        QVERIFY(!accepts(QStringLiteral("127.0.0.5"), port));
        l.deactivate();
    }

    void databaseHostAndPeers_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("host");
        // A plain path or a drive-letter path gives an empty host. Otherwise the host is the text
        // before the first ':' or '/', so "dbhost/3050:/srv/db" gives dbhost.
        QTest::newRow("folder on this computer") << "/srv/brindlewick"
                                                 << "";
        QTest::newRow("drive letter") << "C:\\Brindlewick\\server"
                                      << "";
        QTest::newRow("server") << "127.0.0.5:D:\\db"
                                << "127.0.0.5";
        QTest::newRow("server with port") << "dbhost/3050:/srv/db"
                                          << "dbhost";
    }
    void databaseHostAndPeers()
    {
        QFETCH(QString, location);
        QFETCH(QString, host);
        QCOMPARE(bw::databaseHost(location), host);
    }

    void peerRule_data()
    {
        QTest::addColumn<QString>("peer");
        QTest::addColumn<bool>("loopbackAllowed");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("loopback") << "127.0.0.1" << true << true;
        QTest::newRow("other loopback") << "127.0.0.2" << true << true;
        QTest::newRow("IPv6 loopback") << "::1" << true << true;
        QTest::newRow("mapped loopback") << "::ffff:127.0.0.1" << true << true;
        QTest::newRow("loopback refused") << "127.0.0.1" << false << false;
        // With loopback refused, the other loopback addresses play the machines of the LAN.
        QTest::newRow("database host") << "127.0.0.5" << false << true;
        QTest::newRow("mapped database host") << "::ffff:127.0.0.5" << false << true;
        QTest::newRow("another machine") << "127.0.0.6" << false << false;
        QTest::newRow("no address") << "" << true << false;
    }
    void peerRule()
    {
        QFETCH(QString, peer);
        QFETCH(bool, loopbackAllowed);
        QFETCH(bool, allowed);
        QCOMPARE(bw::updatePeerAllowed(QHostAddress(peer), {QHostAddress(QStringLiteral("127.0.0.5"))}, loopbackAllowed),
                 allowed);
    }

    // Two consoles ask at the same time, each on its own connection: every request lands, each above
    // the largest ID its console saw.
    void updateRequestsFromTwoConsoles()
    {
        bwtest::TempDatabase db;
        // The seeded row with ID 100 sets the floor that every new request ID must exceed.
        db.exec(QStringLiteral("INSERT INTO \"UPDATE\" (ID, CLIENT, \"TYPE\") VALUES (100, '127.0.0.1', 1)"));
        const QString path = db.path();
        // Each thread opens its own connection and TableCache, so both consoles write through
        // separate connections at the same time.
        auto console = [path](const QString &address) {
            bw::FbConnection c;
            c.open(path);
            bw::TableCache t(c, QStringLiteral("tupdate"));
            for (int i = 0; i < 5; ++i)
                bw::registerUpdateRequest(t, address);
        };
        std::thread a(console, QStringLiteral("127.0.0.21"));
        std::thread b(console, QStringLiteral("127.0.0.22"));
        a.join();
        b.join();
        const auto rows = db.peer().select(QStringLiteral(
            "SELECT CLIENT, COUNT(*), MIN(ID), MAX(\"TYPE\") FROM \"UPDATE\" GROUP BY CLIENT ORDER BY CLIENT"));
        QCOMPARE(rows.size(), size_t(3));
        QCOMPARE(rows[1].at(0).toString(), QStringLiteral("127.0.0.21"));
        QCOMPARE(rows[2].at(0).toString(), QStringLiteral("127.0.0.22"));
        for (size_t i = 1; i < 3; ++i) {
            // Five rows per console means no request was lost to the concurrency; TYPE is 1 for
            // each.
            QCOMPARE(rows[i].at(1).toInt(), 5);
            QVERIFY(rows[i].at(2).toInt() > 100);
            QCOMPARE(rows[i].at(3).toInt(), 1);
        }
        // A single console's next request is 1 to 50 above the largest.
        bw::FbConnection c;
        c.open(path);
        bw::TableCache t(c, QStringLiteral("tupdate"));
        // The largest ID is read through the database's own connection, after both threads have
        // joined.
        const int largest = db.peer().select(QStringLiteral("SELECT MAX(ID) FROM \"UPDATE\"")).front().front().toInt();
        const int id = bw::registerUpdateRequest(t, QStringLiteral("127.0.0.1"));
        // Example: if the largest ID is 140, the new ID lies in 141 through 190.
        QVERIFY(id >= largest + 1 && id <= largest + 50);
    }

    // A request that cannot be written leaves nothing behind, and the next one is written alone.
    void failedUpdateRequestLeavesNothing()
    {
        bwtest::TempDatabase db;
        bw::FbConnection c;
        c.open(db.path());
        bw::TableCache t(c, QStringLiteral("tupdate"));
        // A 300-character client makes the insert fail with DbError.
        QVERIFY_THROWS_EXCEPTION(bw::DbError, bw::registerUpdateRequest(t, QString(300, QLatin1Char('x'))));
        // Zero rows shows the failed request left nothing behind.
        QCOMPARE(db.peer().select(QStringLiteral("SELECT COUNT(*) FROM \"UPDATE\"")).front().front().toInt(), 0);
        bw::registerUpdateRequest(t, QStringLiteral("127.0.0.1"));
        // Only the second request is stored, so nothing from the failed attempt was written with
        // it.
        QCOMPARE(db.peer().select(QStringLiteral("SELECT COUNT(*) FROM \"UPDATE\"")).front().front().toInt(), 1);
    }

    void receiving_data()
    {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<bool>("received");
        QTest::addColumn<QByteArray>("installer");
        // The stream is a 4-byte big-endian length N followed by N installer bytes. Bytes beyond N
        // are ignored, while fewer bytes than N fail. N of 0 or -1 fails, and so do a 2-byte
        // prefix or an empty stream.
        QTest::newRow("three bytes") << header(3) + "MZ!" << true << QByteArray("MZ!");
        QTest::newRow("bytes after the installer are ignored") << header(3) + "MZ!tail" << true << QByteArray("MZ!");
        QTest::newRow("short stream") << header(10) + "MZ!" << false << QByteArray();
        QTest::newRow("N = -1") << header(-1) + "MZ!" << false << QByteArray();
        QTest::newRow("N = 0") << header(0) << false << QByteArray();
        QTest::newRow("length cut off") << QByteArray("\0\0", 2) << false << QByteArray();
        QTest::newRow("nothing at all") << QByteArray() << false << QByteArray();
    }
    // A failed stream keeps nothing: neither the partial installer nor a temporary file.
    void receiving()
    {
        QFETCH(QByteArray, stream);
        QFETCH(bool, received);
        QFETCH(QByteArray, installer);
        QTemporaryDir dir;
        bw::UpdateListener l;
        l.setPort(0);
        l.setTargetDir(dir.path());
        l.addBinding(QHostAddress(QHostAddress::LocalHost));
        QVERIFY(l.activate());
        QSignalSpy done(&l, &bw::UpdateListener::finished);
        {
            Peer p(l.listeningPorts().first());
            // For the empty stream the peer only connects and then hangs up.
            if (!stream.isEmpty())
                p.send(stream);
            // For failing rows the peer hangs up, so the listener ends on a closed connection
            // instead of waiting out its idle time.
            if (!received)
                p.socket.disconnectFromHost();
            QVERIFY(done.wait(10000));
            // The listener closes the connection after the installer.
            QVERIFY(p.socket.state() == QAbstractSocket::UnconnectedState || p.socket.waitForDisconnected(5000));
        }
        // The receipt travels as the first argument of finished and is unpacked from the QVariant.
        const auto r = done.first().first().value<bw::UpdateReceipt>();
        QCOMPARE(r.result == bw::UpdateReceipt::Received, received);
        // Comparing as IPv4 also accepts a peer recorded in IPv4-mapped IPv6 form.
        QCOMPARE(r.peer.toIPv4Address(), QHostAddress(QHostAddress::LocalHost).toIPv4Address());
        if (received) {
            // A success leaves exactly update_admin.exe, holding the N announced bytes.
            QCOMPARE(filesIn(dir.path()), QStringList{QStringLiteral("update_admin.exe")});
            QFile f(dir.filePath(QStringLiteral("update_admin.exe")));
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), installer);
        } else {
            QCOMPARE(filesIn(dir.path()), QStringList());
        }
    }

    // A failed stream does not touch an installer that is already there.
    void failedStreamKeepsTheEarlierInstaller()
    {
        QTemporaryDir dir;
        // An earlier installer with known content is put in place before the listener starts.
        QFile old(dir.filePath(QStringLiteral("update_admin.exe")));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("OLD");
        old.close();
        bw::UpdateListener l;
        l.setPort(0);
        l.setTargetDir(dir.path());
        l.addBinding(QHostAddress(QHostAddress::LocalHost));
        QVERIFY(l.activate());
        QSignalSpy done(&l, &bw::UpdateListener::finished);
        {
            Peer p(l.listeningPorts().first());
            // Announces 100 bytes, sends 3, then hangs up, which gives a short stream.
            p.send(header(100) + "NEW");
            p.socket.disconnectFromHost();
            QVERIFY(done.wait(10000));
        }
        QVERIFY(old.open(QIODevice::ReadOnly));
        // The old content survives, so a failed stream does not overwrite or truncate the existing
        // file.
        QCOMPARE(old.readAll(), QByteArray("OLD"));
        // No partial or temporary file remains beside the old installer.
        QCOMPARE(filesIn(dir.path()), QStringList{QStringLiteral("update_admin.exe")});
    }

    // Peers other than this computer and the database host are dropped unread; the listener goes
    // on waiting for a peer that may send.
    void refusedPeer()
    {
        QTemporaryDir dir;
        bw::UpdateListener l;
        l.setPort(0);
        l.setTargetDir(dir.path());
        l.addBinding(QHostAddress(QHostAddress::LocalHost));
        l.setAcceptLoopback(false); // this computer plays a stranger
        l.setAllowedPeers({QHostAddress(QStringLiteral("127.0.0.9"))});
        QVERIFY(l.activate());
        QSignalSpy done(&l, &bw::UpdateListener::finished);
        const quint16 port = l.listeningPorts().first();
        {
            Peer p(port);
            // The bytes are written without waiting; whether they arrive or not, the peer is
            // refused unread.
            p.socket.write(header(3) + "BAD");
            QVERIFY(done.wait(10000));
            QVERIFY(p.socket.state() == QAbstractSocket::UnconnectedState || p.socket.waitForDisconnected(5000));
        }
        QCOMPARE(done.first().first().value<bw::UpdateReceipt>().result, bw::UpdateReceipt::Refused);
        // Nothing from the refused peer reaches the target folder.
        QCOMPARE(filesIn(dir.path()), QStringList());

        // The change applies to the next connection on the same port, without reactivating the
        // listener.
        l.setAcceptLoopback(true);
        {
            Peer p(port);
            p.send(header(3) + "MZ!");
            QVERIFY(done.wait(10000));
        }
        // last() is the receipt of the second connection; the first receipt stays at index 0.
        QCOMPARE(done.last().first().value<bw::UpdateReceipt>().result, bw::UpdateReceipt::Received);
    }

    // A connection that sends nothing is dropped after the idle time.
    void silentConnectionIsDropped()
    {
        QTemporaryDir dir;
        bw::UpdateListener l;
        l.setPort(0);
        l.setTargetDir(dir.path());
        // Idle timeout in milliseconds; 300 ms keeps the test short.
        l.setIdleTimeout(300);
        l.addBinding(QHostAddress(QHostAddress::LocalHost));
        QVERIFY(l.activate());
        QSignalSpy done(&l, &bw::UpdateListener::finished);
        Peer p(l.listeningPorts().first());
        // A header promising 3 bytes followed by only 1 leaves the listener waiting until the idle
        // timeout ends it as Failed.
        p.send(header(3) + "M"); // then silence
        QVERIFY(done.wait(10000));
        QCOMPARE(done.first().first().value<bw::UpdateReceipt>().result, bw::UpdateReceipt::Failed);
        QVERIFY(p.socket.state() == QAbstractSocket::UnconnectedState || p.socket.waitForDisconnected(5000));
        QCOMPARE(filesIn(dir.path()), QStringList());
    }

    // A peer that trickles bytes, each well within the idle time, is cut at the transfer deadline and
    // leaves nothing behind.
    void tricklingPeerIsCutAtTheDeadline()
    {
        QTemporaryDir dir;
        bw::UpdateListener l;
        // The default transfer deadline is 120000 ms, whatever the idle timeout.
        QCOMPARE(l.transferDeadline(), 120000);
        l.setPort(0);
        l.setTargetDir(dir.path());
        l.setTransferDeadline(1000);
        l.addBinding(QHostAddress(QHostAddress::LocalHost));
        QVERIFY(l.activate());
        QSignalSpy done(&l, &bw::UpdateListener::finished);
        Peer p(l.listeningPorts().first());
        // Announces 1000 bytes, far more than the loop below can send before the deadline.
        p.send(header(1000));
        // Sends one byte about every 100 ms for at most 100 rounds, stopping once finished is
        // emitted. Each gap stays under the idle time, so only the 1000 ms deadline can end the
        // transfer, after roughly 10 bytes.
        for (int i = 0; i < 100 && done.isEmpty(); ++i) {
            if (p.socket.state() == QAbstractSocket::ConnectedState)
                p.send("M");
            done.wait(100);
        }
        QCOMPARE(done.count(), 1);
        const auto r = done.first().first().value<bw::UpdateReceipt>();
        QCOMPARE(r.result, bw::UpdateReceipt::Failed);
        // The reason text names the deadline as "1000 ms".
        QVERIFY2(r.reason.contains(QStringLiteral("1000 ms")), qPrintable(r.reason));
        // The receipt counts the partial bytes received: more than none, fewer than announced.
        QVERIFY(r.bytes > 0 && r.bytes < 1000);
        QVERIFY(p.socket.state() == QAbstractSocket::UnconnectedState || p.socket.waitForDisconnected(5000));
        QCOMPARE(filesIn(dir.path()), QStringList());
    }

    // A symbolic link bearing the name of a file the update writes (placed there by another account)
    // is replaced by the file; what it points at keeps its content and its mode.
    void linksAreReplacedNotFollowed_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("written");
        QTest::addColumn<bool>("executable");
        // The received installer must end up executable by its owner; upd.ini must not.
        QTest::newRow("received installer") << "update_admin.exe" << QByteArray("MZ!") << true;
        QTest::newRow("upd.ini") << "upd.ini" << QByteArray("yes\r\nupdate_admin.exe\r\n") << false;
    }
    void linksAreReplacedNotFollowed()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, written);
        QFETCH(bool, executable);
        QTemporaryDir dir;
        QTemporaryDir elsewhere;
        const QString target = elsewhere.filePath(QStringLiteral("victim"));
        QVERIFY(bwtest::writeFile(target, "victim's own"));
        // The target gets owner read and write only, so any change to its mode through the link
        // would show.
        QVERIFY(QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        const QFileDevice::Permissions mode = QFile::permissions(target);
        const QString link = dir.filePath(name);
        // The link carries the exact name the update writes into the folder.
        QVERIFY(QFile::link(target, link));

        // upd.ini is written directly; the installer goes through a full listener transfer.
        if (name == QLatin1String("upd.ini")) {
            QVERIFY(bw::writePendingUpdate(dir.path(), QStringLiteral("update_admin.exe")));
        } else {
            bw::UpdateListener l;
            l.setPort(0);
            l.setTargetDir(dir.path());
            l.addBinding(QHostAddress(QHostAddress::LocalHost));
            QVERIFY(l.activate());
            QSignalSpy done(&l, &bw::UpdateListener::finished);
            Peer p(l.listeningPorts().first());
            p.send(header(3) + "MZ!");
            QVERIFY(done.wait(10000));
            QCOMPARE(done.first().first().value<bw::UpdateReceipt>().result, bw::UpdateReceipt::Received);
        }
        // The link target keeps its content and mode, so the write replaced the link instead of
        // following it.
        QCOMPARE(bwtest::readFile(target), QByteArray("victim's own"));
        QCOMPARE(QFile::permissions(target), mode);
        const QFileInfo file(link);
        QVERIFY(!file.isSymLink());
        QVERIFY(file.isFile());
        QCOMPARE(bwtest::readFile(link), written);
        // Only the received installer gets the owner execute bit.
        QCOMPARE(file.permissions().testFlag(QFileDevice::ExeOwner), executable);
        // The new file is the only entry in the folder.
        QCOMPARE(filesIn(dir.path()), QStringList{name});
    }

    // upd.ini may name any file; one that is a symbolic link is neither made executable through the
    // link nor run.
    void linkedInstallerIsNotRun()
    {
        QTemporaryDir dir;
        const QString real = dir.filePath(QStringLiteral("real.sh"));
        // The script would leave ran.txt beside itself if it were ever run.
        QVERIFY(bwtest::writeFile(real, "#!/bin/sh\necho ran > \"$(dirname \"$0\")/ran.txt\"\n"));
        // Without execute bits, any chmod done through the link would change this mode.
        QVERIFY(QFile::setPermissions(real, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        const QFileDevice::Permissions mode = QFile::permissions(real);
        QVERIFY(QFile::link(real, dir.filePath(QStringLiteral("link.sh"))));
        QString error;
        // launchInstaller refuses a name that is a symbolic link, even one pointing inside the
        // folder, and names it in error.
        QVERIFY(!bw::launchInstaller(dir.path(), QStringLiteral("link.sh"), &error));
        QVERIFY(error.contains(QStringLiteral("link.sh")));
        QCOMPARE(QFile::permissions(real), mode);
        // installerFacts gives no value for a symbolic link.
        QVERIFY(!bw::installerFacts(dir.filePath(QStringLiteral("link.sh"))).has_value());
        // The file itself is what the offer describes.
        const std::optional<bw::InstallerFacts> facts = bw::installerFacts(real);
        QVERIFY(facts.has_value());
        QCOMPARE(facts->size, QFileInfo(real).size());
        // Facts hold the real file's size and its SHA-256 as lowercase hex.
        QCOMPARE(facts->sha256, QCryptographicHash::hash(bwtest::readFile(real), QCryptographicHash::Sha256).toHex());
    }

    // One connection at a time: a second peer waits until the first has been dealt with and the
    // listener is told to go on.
    void oneConnectionAtATime()
    {
        QTemporaryDir dir;
        bw::UpdateListener l;
        l.setPort(0);
        l.setTargetDir(dir.path());
        l.addBinding(QHostAddress(QHostAddress::LocalHost));
        QVERIFY(l.activate());
        QSignalSpy done(&l, &bw::UpdateListener::finished);
        const quint16 port = l.listeningPorts().first();
        Peer first(port);
        // Announces 5 bytes and sends 2, so the first transfer stays open.
        first.send(header(5) + "AA");
        // Runs the event loop until the listener reports a transfer in progress.
        QTRY_VERIFY(l.isReceiving());
        // The second peer connects, sends a whole installer and hangs up while the first still
        // holds the listener.
        Peer second(port);
        second.send(header(3) + "BBB");
        second.socket.disconnectFromHost();
        // Completes the first installer, which yields exactly one finished.
        first.send("AAA");
        QVERIFY(done.wait(10000));
        QCOMPARE(done.count(), 1);
        // The first receipt carries 5 bytes, so it belongs to the first peer.
        QCOMPARE(done.first().first().value<bw::UpdateReceipt>().bytes, 5);
        QVERIFY(!l.isReceiving()); // the second waits for the owner
        // Lets the listener take the waiting connection; its bytes were sent before the hang-up,
        // so they are still read.
        l.resumeAccepting();
        QVERIFY(done.wait(10000));
        const auto r = done.last().first().value<bw::UpdateReceipt>();
        QCOMPARE(r.result, bw::UpdateReceipt::Received);
        QFile f(dir.filePath(QStringLiteral("update_admin.exe")));
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The second installer, BBB, replaced the first peer's AAAAA.
        QCOMPARE(f.readAll(), QByteArray("BBB"));
    }
};

// Creates a main function with a core application and no GUI; the moc include supplies meta-object
// code for this Q_OBJECT class declared in the .cpp file.
QTEST_GUILESS_MAIN(TestUpdate)
#include "tst_update.moc"
