// Attachments: the exchanges with the server program over loopback TCP, the names files are stored and
// sent under, the ping arguments and the message to the active clients.

#include "data/Codepage.h"
#include "data/DbError.h"
#include "data/FbConnection.h"
#include "requests/AttachmentProtocol.h"
#include "requests/AttachmentTransfer.h"
#include "requests/Attachments.h"
#include "requests/ReplacingFile.h"
#include "support/TempDatabase.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <barrier>

// Registers TransferFault with the meta-type system so it can serve as a QTest data column and be
// read back by QFETCH in the fetch rows.
Q_DECLARE_METATYPE(bw::TransferFault)

namespace {

// A server program that answers every connection with fixed bytes and records what it was sent.
class ScriptedPeer final : public QTcpServer
{
public:
    // Written back on the chunk that completes the request's lines; left empty, the peer never
    // answers and only records what arrives.
    QByteArray answer;
    // When false the connection stays open after the answer, which keeps a transfer running for
    // the cancel and one-at-a-time tests.
    bool closeAfterAnswer = true;
    qint64 abortAfter = -1; // drop the connection once this many bytes arrived
    int answerAfterLines = 3; // the answer goes out once the request's lines are in
    // Accumulates across every connection this peer accepts, so the byte and line counts used
    // below span all connections, not one socket.
    QByteArray received;
    // Counted per accepted socket; storeFailures compares it before and after a refused store to
    // show that no connection was made.
    int connections = 0;

    ScriptedPeer()
    {
        // Port 0 lets the system pick a free loopback port, which the tests reach through
        // serverPort().
        QVERIFY(listen(QHostAddress::LocalHost, 0));
        connect(this, &QTcpServer::newConnection, this, [this] {
            // Drains every pending socket, since one newConnection signal may stand for several
            // queued connections.
            while (QTcpSocket *s = nextPendingConnection()) {
                ++connections;
                connect(s, &QTcpSocket::readyRead, this, [this, s] {
                    // Taken before appending, so the answer goes out only on the chunk that first
                    // brings the line count to the threshold; later chunks, and later connections
                    // once the shared count is past it, get nothing.
                    const bool before = received.count('\n') >= answerAfterLines;
                    received += s->readAll();
                    // The abort test comes first, so once that many bytes are in, a peer with
                    // abortAfter set drops the socket instead of answering.
                    if (abortAfter >= 0 && received.size() >= abortAfter)
                        s->abort();
                    else if (!before && received.count('\n') >= answerAfterLines && !answer.isEmpty()) {
                        // For a fetch this follows the three request lines, so the answer never
                        // arrives before the request is complete.
                        s->write(answer);
                        if (closeAfterAnswer)
                            s->disconnectFromHost();
                    }
                });
            }
        });
    }
};

// A port nobody listens on.
quint16 closedPort()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    const quint16 port = s.serverPort();
    // Closing frees the port the system just handed out, so at return nothing listens there unless
    // another process has taken it meanwhile.
    s.close();
    return port;
}

bw::TransferResult waitFor(bw::AttachmentTransfer &t)
{
    // A transfer refused at once or already ended is not running, so its result is read without
    // waiting; otherwise the wait lasts up to 30 seconds and a timeout returns the result as it
    // then stands.
    QSignalSpy spy(&t, &bw::AttachmentTransfer::finished);
    if (t.isRunning())
        spy.wait(30000);
    return t.result();
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    // The marker stands for an absent file, so it differs from any expected content, including an
    // empty one.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

} // namespace

class TestAttachments final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Registered at run time for the meta-type system, which QSignalSpy needs for any signal
        // argument of this type.
        qRegisterMetaType<bw::TransferResult>();
        // The escaped byte strings used as names below are names in this code page, so every check
        // of what goes over the wire depends on this setting.
        bw::setLegacyCodepage("windows-1251");
    }

    void replacementNames_data()
    {
        QTest::addColumn<QString>("clientAt");
        QTest::addColumn<QString>("picked");
        QTest::addColumn<qint64>("highest");
        QTest::addColumn<int>("random");
        QTest::addColumn<QString>("ownAddress");
        QTest::addColumn<QString>("expected");
        // With an earlier name, its part before the last dot is kept and the extension after the
        // last dot of the picked file's own name is added; a dot only in a folder of the picked
        // path does not count, and a picked file without extension drops the old one.
        QTest::addRow("new extension") << "report.doc" << "/home/u/scan.pdf" << 0LL << 0 << "" << "report.pdf";
        QTest::addRow("old name without extension") << "report" << "/tmp/scan.pdf" << 0LL << 0 << "" << "report.pdf";
        QTest::addRow("picked without extension") << "report.doc" << "/tmp/README" << 0LL << 0 << "" << "report";
        QTest::addRow("dot in the picked folder only") << "report.doc" << "/tmp/v1.2/README" << 0LL << 0 << ""
                                                        << "report";
        QTest::addRow("last dot of the old name") << "отчёт.2024.xlsx" << "a.tar.gz" << 0LL << 0 << ""
                                                   << "отчёт.2024.gz";
        // With no earlier name the name is built from the highest request id, the random number
        // and the own address; these rows pin the exact results, including how the extension is
        // added.
        QTest::addRow("first attachment") << "" << "/tmp/scan.pdf" << 128LL << 4711 << "127.0.0.5" << "12847115.pdf";
        QTest::addRow("first attachment, no address") << "" << "/tmp/photo.jpg" << 7LL << 0 << "" << "70.jpg";
        QTest::addRow("first attachment, no extension") << "" << "/tmp/README" << 0LL << 99999 << "host"
                                                         << "099999t";
    }

    void replacementNames()
    {
        QFETCH(QString, clientAt);
        QFETCH(QString, picked);
        QFETCH(qint64, highest);
        QFETCH(int, random);
        QFETCH(QString, ownAddress);
        QFETCH(QString, expected);
        QCOMPARE(bw::replacementName(clientAt, picked, highest, random, ownAddress), expected);
    }

    void answeredNames_data()
    {
        QTest::addColumn<QString>("answered");
        QTest::addColumn<QString>("stored");
        // Folder parts are dropped whether written with slashes, backslashes or a drive prefix; a
        // name that leaves nothing, is only dots or holds a control character gives an empty
        // string, which means refused.
        QTest::addRow("plain") << "scan.pdf" << "scan.pdf";
        QTest::addRow("climbing") << "../../x" << "x";
        QTest::addRow("absolute") << "/etc/x" << "x";
        QTest::addRow("windows folder") << "C:\\Windows\\system32\\x.dll" << "x.dll";
        QTest::addRow("drive only") << "D:x" << "x";
        QTest::addRow("empty") << "" << "";
        QTest::addRow("dots") << ".." << "";
        QTest::addRow("folder only") << "files/" << "";
        QTest::addRow("control character") << QStringLiteral("a\tb") << "";
    }

    void answeredNames()
    {
        QFETCH(QString, answered);
        QFETCH(QString, stored);
        QCOMPARE(bw::safeAttachmentName(answered), stored);
    }

    // The name a copy is kept under: C1 control characters and blanks at the end never reach the file
    // name (a name that looks like another in a listing, or one the server program's system would
    // store differently).
    void storedNames_data()
    {
        QTest::addColumn<QString>("answered");
        QTest::addColumn<QString>("stored");
        // Cleaning comes before the dot check: in the "dots after cleaning" row, removing the C1
        // character and the trailing blank leaves "..", which is then refused; C0 characters still
        // refuse the whole name instead of being removed.
        QTest::addRow("plain") << "scan.pdf" << "scan.pdf";
        QTest::addRow("cyrillic") << QStringLiteral("отчёт за май.doc") << QStringLiteral("отчёт за май.doc");
        QTest::addRow("trailing blanks") << "scan.pdf  " << "scan.pdf";
        QTest::addRow("trailing no-break space") << QStringLiteral("scan.pdf\u00A0") << "scan.pdf";
        QTest::addRow("C1 inside") << QStringLiteral("sc\u0085an\u009B.pdf") << "scan.pdf";
        QTest::addRow("C1 at the end") << QStringLiteral("scan.pdf\u0080 \u009F") << "scan.pdf";
        QTest::addRow("C1 only") << QStringLiteral("\u0080\u009F") << "";
        QTest::addRow("dots after cleaning") << QStringLiteral("..\u0090 ") << "";
        QTest::addRow("climbing, trailing blank") << "../../x " << "x";
        QTest::addRow("C0 still refused") << QStringLiteral("a\tb") << "";
    }
    void storedNames()
    {
        QFETCH(QString, answered);
        QFETCH(QString, stored);
        QCOMPARE(bw::storedAttachmentName(answered), stored);
        // localCopyPath applies the same cleaning: an empty stored name gives an empty path,
        // otherwise the copy sits in attach/ under the program folder.
        const QString path = bw::localCopyPath(QStringLiteral("/opt/bw"), answered);
        QCOMPARE(path, stored.isEmpty() ? QString() : QStringLiteral("/opt/bw/attach/") + stored);
    }

    // A symbolic link in attach/ bearing an attachment's name (put there by another account) is no
    // local copy: the link goes, and fetching the attachment or writing its copy leaves what the link
    // pointed at untouched.
    void linkInAttachFolder_data()
    {
        QTest::addColumn<bool>("dangling");
        QTest::addColumn<bool>("fetch"); // through the exchange; otherwise the copy is written in place
        QTest::addRow("link to a file outside, fetched") << false << true;
        QTest::addRow("dangling link, fetched") << true << true;
        QTest::addRow("link to a file outside, written") << false << false;
        QTest::addRow("dangling link, written") << true << false;
    }
    void linkInAttachFolder()
    {
        QFETCH(bool, dangling);
        QFETCH(bool, fetch);
        QTemporaryDir program;
        QTemporaryDir elsewhere;
        // attachFolder only gives the path; the folder is created here so the link can be placed
        // in it.
        const QString folder = bw::attachFolder(program.path());
        QVERIFY(QDir().mkpath(folder));
        const QString target = elsewhere.filePath(QStringLiteral("victim"));
        if (!dangling) {
            QFile f(target);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("victim's own");
        }
        const QString link = QDir(folder).filePath(QStringLiteral("report.doc"));
        // The target may not exist, which is what the dangling rows test; the link still bears the
        // attachment's name.
        QVERIFY(QFile::link(target, link));
        // localCopyExists answers false for the link and removes it as a side effect, as the next
        // two checks show.
        QVERIFY(!bw::localCopyExists(program.path(), QStringLiteral("report.doc")));
        QVERIFY(!QFileInfo(link).isSymLink()); // the link went, not what it points at
        QCOMPARE(QFileInfo::exists(target), !dangling);

        // A link made again behind the check is replaced by the copy, never written through.
        QVERIFY(QFile::link(target, link));
        // Both ways of writing a copy must replace the link itself: the fetch exchange, and
        // ReplacingFile writing the copy path directly.
        if (fetch) {
            ScriptedPeer peer;
            // A fetch answer is the name line, the length field from protocolLength, then that
            // many bytes: here 7, the length of "fetched".
            peer.answer = "report.doc\r\n" + bw::protocolLength(7) + "fetched";
            bw::AttachmentTransfer t;
            // fetch returns true once the exchange has started; the outcome comes later through
            // waitFor.
            QVERIFY(t.fetch(QStringLiteral("127.0.0.1"), peer.serverPort(), QStringLiteral("127.0.0.1"),
                            QStringLiteral("report.doc"), folder));
            QCOMPARE(waitFor(t).outcome, bw::TransferOutcome::Done);
        } else {
            bw::ReplacingFile out(bw::localCopyPath(program.path(), QStringLiteral("report.doc")));
            QVERIFY2(out.open(), qPrintable(out.errorString()));
            QVERIFY(out.write("fetched"));
            QVERIFY2(out.commit(), qPrintable(out.errorString()));
        }

        QCOMPARE(QFileInfo::exists(target), !dangling);
        if (!dangling)
            QCOMPARE(readAll(target), QByteArray("victim's own"));
        QVERIFY(!QFileInfo(link).isSymLink());
        QCOMPARE(readAll(link), QByteArray("fetched"));
        QVERIFY(bw::localCopyExists(program.path(), QStringLiteral("report.doc")));
        // Hidden is included so a leftover temporary dot-file would also show; the folder must
        // hold exactly the one copy.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("report.doc")});
    }

    // What the desktop's opener would run is told apart from what it would show, by name, content or mode.
    void launchable_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("executable");
        QTest::addColumn<bool>("launchable");
        // The first two rows are not launchable: a picture signature, and a text that mentions
        // "[Desktop]" without being a desktop entry. Each later row is launchable for one reason:
        // the extension in any case, a desktop entry after a byte-order mark under a picture's
        // name, a program or script signature under another name, or the owner's execute bit.
        QTest::addRow("a picture") << "scan.png" << QByteArray("\x89PNG\r\n\x1a\n") << false << false;
        QTest::addRow("a text") << "notes.txt" << QByteArray("[Desktop] is a word here") << false << false;
        QTest::addRow("desktop entry by name") << "report.DESKTOP" << QByteArray("hello") << false << true;
        QTest::addRow("desktop entry in a picture's name")
            << "scan.png" << QByteArray("\xEF\xBB\xBF\n[Desktop Entry]\nExec=x\n") << false << true;
        QTest::addRow("a program in a document's name") << "report.pdf"
                                                        << QByteArray("\x7F"
                                                                      "ELF\x02\x01")
                                                        << false << true;
        QTest::addRow("a script") << "readme" << QByteArray("#!/bin/sh\necho\n") << false << true;
        QTest::addRow("a Windows program") << "photo.jpg" << QByteArray("MZ\x90\0") << false << true;
        QTest::addRow("marked executable") << "data.bin" << QByteArray("plain") << true << true;
    }

    void launchable()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(bool, executable);
        QFETCH(bool, launchable);
        QTemporaryDir dir;
        QFile f(dir.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
        f.close();
        if (executable)
            QVERIFY(f.setPermissions(f.permissions() | QFileDevice::ExeOwner));
        QCOMPARE(bw::isLaunchable(f.fileName()), launchable);
    }

    // The fetch exchange against answers of every kind. The file is kept only under the name asked for
    // ("отчёт.doc", in the stored code page): an answer naming another file is refused. Whatever goes wrong,
    // the folder holds no file that looks complete (nor any temporary one), and the local copy already there
    // stays as it was.
    void fetch_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bw::TransferFault>("fault");
        QTest::addColumn<QByteArray>("content");
        // The length field for five bytes, shared by most rows.
        const QByteArray five = bw::protocolLength(5);
        // The answer's name line must match these bytes once folder parts are dropped; the row
        // names tell which answers pass and which are refused.
        const QByteArray asked = "\xEE\xF2\xF7\xB8\xF2.doc";
        using F = bw::TransferFault;
        QTest::addRow("whole file") << QByteArray(asked + "\r\n" + five + "hello") << F::None << QByteArray("hello");
        QTest::addRow("bare LF") << QByteArray(asked + "\n" + five + "hello") << F::None << QByteArray("hello");
        QTest::addRow("empty file") << QByteArray(asked + "\r\n" + bw::protocolLength(0)) << F::None << QByteArray();
        // Bytes past the declared length are ignored: only the five are kept.
        QTest::addRow("bytes after the file")
            << QByteArray(asked + "\r\n" + five + "hello, more") << F::None << QByteArray("hello");
        // Folder parts are removed before the comparison, so climbing or absolute names that end
        // in the asked name pass and the file still lands in the folder.
        QTest::addRow("climbing name, the same file")
            << QByteArray("../../" + asked + "\r\n" + five + "hello") << F::None << QByteArray("hello");
        QTest::addRow("absolute name, the same file")
            << QByteArray("C:\\srv\\" + asked + "\r\n" + five + "hello") << F::None << QByteArray("hello");
        QTest::addRow("another request's file")
            << QByteArray("report.doc\r\n" + five + "hello") << F::BadName << QByteArray();
        // The same stem with another extension is refused like any other name.
        QTest::addRow("a launcher in its place")
            << QByteArray("\xEE\xF2\xF7\xB8\xF2.desktop\r\n" + five + "hello") << F::BadName << QByteArray();
        QTest::addRow("climbing to another file")
            << QByteArray("../../x\r\n" + five + "hello") << F::BadName << QByteArray();
        // Declares ten bytes, sends three and closes: a receive fault, and no partial file may
        // remain.
        QTest::addRow("closes early") << QByteArray(asked + "\r\n" + bw::protocolLength(10) + "hel") << F::Receive
                                      << QByteArray();
        // The name line ends, then only two of the four length bytes arrive before the peer
        // closes.
        QTest::addRow("closes before the length")
            << QByteArray(asked + QByteArray("\r\n\0\0", 4)) << F::Receive << QByteArray();
        // A length field of -1 is refused as a bad length before any content is taken.
        QTest::addRow("negative length") << QByteArray(asked + "\r\n" + bw::protocolLength(-1) + "hello")
                                         << F::BadLength << QByteArray();
        QTest::addRow("empty name") << QByteArray("\r\n" + five + "hello") << F::BadName << QByteArray();
        // A lone line feed gives an empty name as well.
        QTest::addRow("no name at all") << QByteArray("\n") << F::BadName << QByteArray();
    }

    void fetch()
    {
        QFETCH(QByteArray, answer);
        QFETCH(bw::TransferFault, fault);
        QFETCH(QByteArray, content);
        QTemporaryDir program;
        const QString folder = bw::attachFolder(program.path());
        QVERIFY(QDir().mkpath(folder));
        const QString name = QStringLiteral("отчёт.doc");
        // An old local copy under the asked name: success rows must replace it and every failing
        // row must leave its content untouched.
        QFile old(QDir(folder).filePath(name));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old copy");
        old.close();

        ScriptedPeer peer;
        peer.answer = answer;
        bw::AttachmentTransfer t;
        // The own address differs from the server address so the request check below can tell it
        // apart in what the peer received.
        QVERIFY(t.fetch(QStringLiteral("127.0.0.1"), peer.serverPort(), QStringLiteral("127.0.0.7"), name, folder));
        const bw::TransferResult r = waitFor(t);
        QCOMPARE(r.fault, fault);
        // Done exactly when there is no fault; every fault ends as Failed.
        QCOMPARE(r.outcome, fault == bw::TransferFault::None ? bw::TransferOutcome::Done : bw::TransferOutcome::Failed);
        // The request: three lines, the name in the stored code page.
        QTRY_COMPARE(peer.received, QByteArray("LF#\r\n127.0.0.7\r\n\xEE\xF2\xF7\xB8\xF2.doc\r\n"));

        // On success the file sits under the asked name even when the answer named it with folder
        // parts.
        if (fault == bw::TransferFault::None) {
            QCOMPARE(r.path, QDir(folder).filePath(name));
            QCOMPARE(readAll(r.path), content);
        } else {
            QVERIFY(r.path.isEmpty());
            QCOMPARE(readAll(old.fileName()), QByteArray("old copy"));
        }
        // Exactly the one file in either case, so no temporary or differently named file stays
        // behind.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name), QStringList{name});
        // The program folder itself holds no files: nothing is written beside attach/, whose
        // directory entry the Files filter leaves out.
        QCOMPARE(QDir(program.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    // A name that leaves nothing to store under is refused before any connection.
    void fetchOfAnUnusableName()
    {
        QTemporaryDir program;
        ScriptedPeer peer;
        bw::AttachmentTransfer t;
        // "../" cleans to nothing, so fetch returns false at once with BadName and the peer is
        // never contacted.
        QVERIFY(!t.fetch(QStringLiteral("127.0.0.1"), peer.serverPort(), QString(), QStringLiteral("../"),
                         bw::attachFolder(program.path())));
        QCOMPARE(t.result().fault, bw::TransferFault::BadName);
    }

    // A length the 4 bytes allow but no disk here holds, followed by a broken connection: refused or
    // broken off, it never leaves a file.
    void fetchHugeLength()
    {
        QTemporaryDir program;
        const QString folder = bw::attachFolder(program.path()); // missing: the fetch creates it
        ScriptedPeer peer;
        // 0x7FFFFFFF is the largest value a signed 32-bit length can hold; the peer sends only
        // 1000 bytes of it and then closes.
        peer.answer = "big.iso\r\n" + bw::protocolLength(0x7FFFFFFF) + QByteArray(1000, 'x');
        bw::AttachmentTransfer t;
        QVERIFY(t.fetch(QStringLiteral("127.0.0.1"), peer.serverPort(), QString(), QStringLiteral("big.iso"), folder));
        const bw::TransferResult r = waitFor(t);
        QCOMPARE(r.outcome, bw::TransferOutcome::Failed);
        // Either fault is accepted: refused up front for lack of room, or failed when the
        // connection closes; in both cases the folder exists and is empty.
        QVERIFY(r.fault == bw::TransferFault::NoRoom || r.fault == bw::TransferFault::Receive);
        QVERIFY(QFileInfo(folder).isDir());
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    void fetchCancelled()
    {
        QTemporaryDir program;
        const QString folder = bw::attachFolder(program.path());
        ScriptedPeer peer;
        // With the connection left open and 10 of the 1000 declared bytes sent, the transfer waits
        // for more and stays running until cancelled.
        peer.closeAfterAnswer = false;
        peer.answer = "slow.bin\r\n" + bw::protocolLength(1000) + QByteArray(10, 'x');
        bw::AttachmentTransfer t;
        QSignalSpy progress(&t, &bw::AttachmentTransfer::progress);
        QVERIFY(t.fetch(QStringLiteral("127.0.0.1"), peer.serverPort(), QString(), QStringLiteral("slow.bin"), folder));
        // progress carries bytes so far and the total; the test waits until all 10 sent bytes have
        // been counted.
        QTRY_VERIFY(!progress.isEmpty() && progress.last().at(0).toLongLong() == 10);
        QCOMPARE(progress.last().at(1).toLongLong(), 1000);
        // cancel takes effect at once: the result is Cancelled and the transfer stopped without
        // waiting for a signal, and the partial file is gone.
        t.cancel();
        QCOMPARE(t.result().outcome, bw::TransferOutcome::Cancelled);
        QVERIFY(!t.isRunning());
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    void store()
    {
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("scan.pdf"));
        // 300*1024+7 = 307207 bytes; each byte is i*7 cut to a char, so the content is not uniform
        // and a byte out of place shows in the comparison.
        QByteArray content(300 * 1024 + 7, '\0');
        for (qsizetype i = 0; i < content.size(); ++i)
            content[i] = char(i * 7);
        QFile f(source);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
        f.close();

        ScriptedPeer peer;
        bw::AttachmentTransfer t;
        QSignalSpy progress(&t, &bw::AttachmentTransfer::progress);
        // The peer's answer stays empty, so it only records; the name is sent converted to the
        // stored code page.
        QVERIFY(t.store(QStringLiteral("127.0.0.1"), peer.serverPort(), QStringLiteral("отчёт.pdf"), source));
        const bw::TransferResult r = waitFor(t);
        QCOMPARE(r.outcome, bw::TransferOutcome::Done);
        QCOMPARE(r.bytes, content.size());
        // 15 header bytes: the 9-byte name in the code page, CR LF and the 4-byte length. QTRY
        // waits for the peer to read everything after the client side has finished.
        QTRY_COMPARE(peer.received.size(), 15 + content.size());
        QCOMPARE(peer.received, QByteArray("\xEE\xF2\xF7\xB8\xF2.pdf\r\n") + bw::protocolLength(qint32(content.size())) +
                                    content);
        // The last progress report gives all bytes sent out of all bytes.
        QCOMPARE(progress.last().at(0).toLongLong(), content.size());
        QCOMPARE(progress.last().at(1).toLongLong(), content.size());
    }

    void storeFailures()
    {
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("big.bin"));
        QFile f(source);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // 16 MiB keeps the transfer sending long enough for the peer to abort after 1000 bytes.
        QVERIFY(f.resize(16 * 1024 * 1024));
        f.close();

        // nobody listens
        bw::AttachmentTransfer t;
        // store returns true even for a closed port: the connection fails later and is reported as
        // Connect through the finished result.
        QVERIFY(t.store(QStringLiteral("127.0.0.1"), closedPort(), QStringLiteral("big.bin"), source));
        QCOMPARE(waitFor(t).fault, bw::TransferFault::Connect);

        // the server program drops the connection half-way
        ScriptedPeer peer;
        peer.abortAfter = 1000;
        // The same transfer object starts again once the previous one has finished.
        QVERIFY(t.store(QStringLiteral("127.0.0.1"), peer.serverPort(), QStringLiteral("big.bin"), source));
        const bw::TransferResult r = waitFor(t);
        QCOMPARE(r.outcome, bw::TransferOutcome::Failed);
        QCOMPARE(r.fault, bw::TransferFault::Send);

        // 2^31 bytes: refused before any connection
        QVERIFY(f.open(QIODevice::ReadWrite));
        // One byte over kLargestTransfer, so the size check alone refuses it.
        QVERIFY(f.resize(bw::kLargestTransfer + 1));
        f.close();
        // Recorded so the check after the short wait shows that no connection arrived.
        const int before = peer.connections;
        QVERIFY(!t.store(QStringLiteral("127.0.0.1"), peer.serverPort(), QStringLiteral("big.bin"), source));
        QCOMPARE(t.result().fault, bw::TransferFault::TooLarge);
        QVERIFY(!t.isRunning());
        // Gives a connection that was started anyway time to reach the peer before the count is
        // compared.
        QTest::qWait(50);
        QCOMPARE(peer.connections, before);

        // a file that is not there
        QVERIFY(!t.store(QStringLiteral("127.0.0.1"), peer.serverPort(), QStringLiteral("x"), dir.filePath("none")));
        // A missing source is refused at once with LocalFile, again before any connection.
        QCOMPARE(t.result().fault, bw::TransferFault::LocalFile);
    }

    void oneTransferAtATime()
    {
        QTemporaryDir program;
        ScriptedPeer peer;
        // With no answer and the connection kept open, the first fetch stays running.
        peer.closeAfterAnswer = false;
        bw::AttachmentTransfer t;
        QVERIFY(t.fetch(QStringLiteral("127.0.0.1"), peer.serverPort(), QString(), QStringLiteral("a"), program.path()));
        // A second fetch while one runs is refused at once with Busy; the cancel below ends the
        // first so nothing outlives the test.
        QVERIFY(!t.fetch(QStringLiteral("127.0.0.1"), peer.serverPort(), QString(), QStringLiteral("b"), program.path()));
        QCOMPARE(t.result().fault, bw::TransferFault::Busy);
        t.cancel();
    }

    void localCopies()
    {
        QCOMPARE(bw::localCopyPath(QStringLiteral("/opt/bw"), QStringLiteral("scan.pdf")),
                 QStringLiteral("/opt/bw/attach/scan.pdf"));
        // a name from the client program never reaches outside the folder
        QCOMPARE(bw::localCopyPath(QStringLiteral("/opt/bw"), QStringLiteral("../../etc/passwd")),
                 QStringLiteral("/opt/bw/attach/passwd"));
        // An empty name gives an empty path, and a name that cleans to nothing never counts as an
        // existing copy.
        QVERIFY(bw::localCopyPath(QStringLiteral("/opt/bw"), QString()).isEmpty());
        QVERIFY(!bw::localCopyExists(QStringLiteral("/opt/bw"), QStringLiteral("..")));
    }

    void pingArguments_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QStringList>("arguments");
        // The address is trimmed and passed as a single argument after "-c" "4", never through a
        // shell, so shell text stays literal; empty, blank or option-like addresses give no
        // arguments.
        QTest::addRow("address") << "127.0.0.5" << QStringList{"-c", "4", "127.0.0.5"};
        QTest::addRow("blanks around") << " host-7 " << QStringList{"-c", "4", "host-7"};
        QTest::addRow("shell text stays one argument") << "a; rm -rf /" << QStringList{"-c", "4", "a; rm -rf /"};
        QTest::addRow("empty") << "" << QStringList();
        QTest::addRow("blank") << "   " << QStringList();
        QTest::addRow("option") << "-f" << QStringList();
    }

    void pingArguments()
    {
        QFETCH(QString, address);
        QFETCH(QStringList, arguments);
        const auto args = bw::pingArguments(address);
        // value_or maps an absent result to an empty list, so an empty expected list accepts
        // either form of refusal.
        QCOMPARE(args.value_or(QStringList()), arguments);
        if (arguments.isEmpty()) { // nothing is started (addresses other than loopback are never pinged here)
            bw::PingRun run;
            // PingRun::start refuses the same addresses and starts nothing.
            QVERIFY(!run.start(address));
            QVERIFY(!run.isRunning());
        }
    }

    void pingLoopback()
    {
        // Output arrives in pieces through the output signal and is joined before the checks.
        bw::PingRun run;
        QSignalSpy done(&run, &bw::PingRun::finished);
        QString text;
        connect(&run, &bw::PingRun::output, this, [&](const QString &t) { text += t; });
        QVERIFY(run.start(QStringLiteral("127.0.0.1")));
        QVERIFY(done.wait(30000));
        QVERIFY2(text.contains(QStringLiteral("127.0.0.1")), qPrintable(text));
        QVERIFY2(text.count(u'\n') >= 4, qPrintable(text));
    }

    void clientMessage_data()
    {
        QTest::addColumn<int>("rowsBefore");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("stored");
        // A message replaces every row of TEX with one; an empty one sends nothing and leaves the
        // rows; text is cut at 500 characters, counted in characters as the Cyrillic row shows.
        QTest::addRow("replaces one") << 1 << "Сервер перезагрузится в 18:00" << "Сервер перезагрузится в 18:00";
        QTest::addRow("replaces several") << 3 << "x" << "x";
        QTest::addRow("into an empty table") << 0 << "y" << "y";
        QTest::addRow("empty sends nothing") << 2 << "" << "";
        QTest::addRow("cut at 500") << 1 << QString(600, u'я') << QString(500, u'я');
    }

    void clientMessage()
    {
        QFETCH(int, rowsBefore);
        QFETCH(QString, text);
        QFETCH(QString, stored);
        bwtest::TempDatabase db;
        for (int i = 0; i < rowsBefore; ++i)
            db.exec(QStringLiteral("INSERT INTO TEX (STR) VALUES (?)"), {QStringLiteral("old %1").arg(i)});
        bw::FbConnection conn;
        conn.open(db.path());
        // The return tells whether anything was sent: true exactly for nonempty text.
        QCOMPARE(bw::sendClientMessage(conn, text), !text.isEmpty());
        const auto rows = db.peer().select(QStringLiteral("SELECT STR FROM TEX"));
        if (text.isEmpty()) {
            QCOMPARE(int(rows.size()), rowsBefore);
        } else {
            QCOMPARE(int(rows.size()), 1);
            QCOMPARE(rows.front().front().toString(), stored);
        }
    }

    // Two consoles sending at once, into a table with a message or an empty one: TEX ends with one row,
    // the last message of one of them.
    void clientMessageTwoConsoles_data()
    {
        QTest::addColumn<bool>("empty");
        QTest::addRow("replacing a message") << false;
        QTest::addRow("into an empty table") << true;
    }

    void clientMessageTwoConsoles()
    {
        QFETCH(bool, empty);
        bwtest::TempDatabase db;
        if (!empty)
            db.exec(QStringLiteral("INSERT INTO TEX (STR) VALUES ('start')"));
        std::atomic<int> failures{0};
        std::atomic<int> notOneRow{0};
        bw::FbConnection referee; // between rounds: one row left? then empty again if asked
        referee.open(db.path());
        int round = 0;
        // The completion step runs once per round after both consoles arrive and before either
        // goes on, so the referee sees the table between sends; it must be noexcept, hence the
        // catch inside.
        std::barrier start(2, [&]() noexcept {
            try {
                // round starts at 0, so the first phase, before any send, skips the count; each
                // later phase checks that the previous round left one row.
                if (round++ > 0 && referee.select(QStringLiteral("SELECT COUNT(*) FROM TEX")).front().front().toInt() != 1)
                    ++notOneRow;
                if (empty)
                    referee.execute(QStringLiteral("DELETE FROM TEX"));
            } catch (const bw::DbError &) {
                ++failures;
            }
        });
        auto console = [&](const QString &who) {
            bw::FbConnection conn;
            conn.open(db.path());
            // 15 rounds each; in the last both send index 14, so the final row is a14 or b14,
            // whichever was written later.
            for (int i = 0; i < 15; ++i) {
                start.arrive_and_wait();
                try {
                    bw::sendClientMessage(conn, who + QString::number(i));
                } catch (const bw::DbError &e) {
                    qWarning() << e.text();
                    ++failures;
                }
            }
        };
        // runAtOnce starts one console per name so the two send concurrently.
        QVERIFY(bwtest::runAtOnce(console, {QStringLiteral("a"), QStringLiteral("b")}));
        // Any database error in a console or the referee is counted here, so conflicts between the
        // two senders must not surface as DbError.
        QCOMPARE(failures.load(), 0);
        QCOMPARE(notOneRow.load(), 0);
        const auto rows = db.peer().select(QStringLiteral("SELECT STR FROM TEX"));
        // The referee never sees the last round, so the single row is checked here after the
        // consoles end.
        QCOMPARE(int(rows.size()), 1);
        const QString last = rows.front().front().toString();
        QVERIFY2(last == u"a14" || last == u"b14", qPrintable(last));
    }

    // The attachment name goes to its request only; a request deleted meanwhile is reported, nothing
    // else changes; two consoles writing at once leave one of their names.
    void attachmentName()
    {
        bwtest::TempDatabase db;
        // Two requests, 5 and 9, with the same old name; 9 is deleted below to stand for a request
        // removed meanwhile.
        for (int id : {5, 9})
            db.exec(QStringLiteral("INSERT INTO SERVER_ALL (ID, CLIENT_AT) VALUES (?, 'old.doc')"), {id});
        bw::FbConnection conn;
        conn.open(db.path());
        // The largest id, 9, while both rows exist.
        QCOMPARE(bw::highestRequestId(conn), 9);
        bw::writeAttachmentName(conn, 5, QStringLiteral("old.pdf"));
        db.exec(QStringLiteral("DELETE FROM SERVER_ALL WHERE ID = 9"));
        // Writing to the deleted request throws DbError instead of adding a row; the select below
        // shows only request 5 remains, with its new name.
        QVERIFY_THROWS_EXCEPTION(bw::DbError, bw::writeAttachmentName(conn, 9, QStringLiteral("x.pdf")));
        auto rows = db.peer().select(QStringLiteral("SELECT ID, CLIENT_AT FROM SERVER_ALL"));
        QCOMPARE(int(rows.size()), 1);
        QCOMPARE(rows.front().at(1).toString(), QStringLiteral("old.pdf"));

        std::atomic<int> failures{0};
        auto console = [&](const QString &name) {
            bw::FbConnection c;
            c.open(db.path());
            // Ten writes each to the same request at the same time; none may fail, and the final
            // name is one of the two written.
            for (int i = 0; i < 10; ++i) {
                try {
                    bw::writeAttachmentName(c, 5, name);
                } catch (const bw::DbError &) {
                    ++failures;
                }
            }
        };
        QVERIFY(bwtest::runAtOnce(console, {QStringLiteral("a.pdf"), QStringLiteral("b.pdf")}));
        QCOMPARE(failures.load(), 0);
        rows = db.peer().select(QStringLiteral("SELECT CLIENT_AT FROM SERVER_ALL WHERE ID = 5"));
        const QString name = rows.front().front().toString();
        QVERIFY2(name == u"a.pdf" || name == u"b.pdf", qPrintable(name));
    }
};

QTEST_GUILESS_MAIN(TestAttachments)
#include "tst_attachments.moc"
