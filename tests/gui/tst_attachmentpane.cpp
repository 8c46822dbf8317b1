// The attachment row of the workspace against bwserve, the tool that plays the server program, on
// loopback: looks by role, fetch and open, sending back, attaching a new file, failures, the ping in the
// text window and the message to the active clients.

#include "base/AppState.h"
#include "base/Shell.h"
#include "base/gui/MessageDlg.h"
#include "data/DataModule.h"
#include "data/Schema.h"
#include "base/Catalogue.h"
#include "requests/AttachmentTransfer.h"
#include "requests/Attachments.h"
#include "requests/RequestWorkspace.h"
#include "requests/gui/AttachmentPane.h"
#include "requests/gui/MemoShow.h"
#include "requests/gui/Mess.h"
#include "requests/gui/PBar.h"
#include "requests/gui/RequestListModel.h"
#include "requests/gui/ZInfo.h"
#include "settings/Settings.h"
#include "support/TempDatabase.h"

#include "support/TestSupport.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

using namespace bw;

using bwtest::writeFile;

namespace {

// Returns the file's bytes, or the marker "<missing>" when it cannot be opened, so a missing file
// never compares equal to any expected content, not even an empty one.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

} // namespace

// Drives the attachment row of one ZInfo window against a bwserve child process on loopback. The
// pane's hooks for opening a URL, showing a file in the file manager and picking a file are
// replaced with recorders, so no desktop program or file dialog is involved. The window, pane and
// server are made once in initTestCase and shared by every test function; init puts back the state
// that individual tests change.
class TestAttachmentPane final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void looks_data();
    void looks();
    void fetchAndOpen();
    void launcherIsNeverOpened();
    void folderWithoutFileManager();
    void fetchFailures_data();
    void fetchFailures();
    void sendChanged();
    void replace_data();
    void replace();
    void replaceUnreachable();
    void requestGone();
    void ping_data();
    void ping();
    void clientMessage();

private:
    QString clientAt(int id);
    void select(int id);
    QString visibleButtons() const;
    TransferResult runTransfer(const std::function<void()> &click);

    // Temporary database with one user and four requests; the window's list is built from it.
    std::unique_ptr<bwtest::TempDatabase> m_db;
    QTemporaryDir m_server; // the server program's folder
    // The bwserve child, started in initTestCase with m_server as its folder and killed in
    // cleanupTestCase.
    QProcess m_serve;
    // The port bwserve printed; init sets the pane back to it because several tests point the pane
    // at a dead port.
    quint16 m_port = 0;
    TZInfo *m_w = nullptr;
    AttachmentPane *m_pane = nullptr;
    // Kept before the hook is replaced, so folderWithoutFileManager can call the pane's real
    // behaviour.
    std::function<void(const QString &)> m_showItem; // the pane's own way to the file manager
    // URLs the pane asked the desktop to open, in order; cleared by init.
    QList<QUrl> m_opened;
    QStringList m_shownInManager;
    // Path the pickFile stub hands back; the replace tests write a file there before clicking.
    QString m_picked;
};

void TestAttachmentPane::initTestCase()
{
    // Registration lets QSignalSpy store transferDone's TransferResult argument and lets
    // runTransfer read it back with value<TransferResult>().
    qRegisterMetaType<TransferResult>();
    qunsetenv("DBUS_SESSION_BUS_ADDRESS"); // no desktop session: no file manager to ask
    resetAppState();
    resetSettings();
    resetShell();
    applyBuiltinMessages();
    // Messages 96 to 102 and 181 become "DLG<n>", so dialog texts are compared against fixed
    // strings rather than the built-in catalogue.
    for (int n = 96; n <= 102; ++n)
        setMessage(n, QStringLiteral("DLG%1").arg(n));
    setMessage(181, QStringLiteral("DLG181"));

    // Port 0 lets bwserve choose a free port; the address it listens on is read from its standard
    // output below.
    m_serve.start(QStringLiteral(BW_PROGRAM_DIR "/bwserve"), {m_server.path(), QStringLiteral("--port"), QStringLiteral("0")});
    QVERIFY2(m_serve.waitForStarted(), "bwserve is built into the program folder");
    QRegularExpression listening(QStringLiteral("127\\.0\\.0\\.1:(\\d+)"));
    QString out;
    while (!listening.match(out).hasMatch()) {
        QVERIFY(m_serve.waitForReadyRead(10000));
        out += QString::fromUtf8(m_serve.readAllStandardOutput());
    }
    m_port = quint16(listening.match(out).captured(1).toUInt());

    m_db = std::make_unique<bwtest::TempDatabase>();
    m_db->exec(QStringLiteral("INSERT INTO USERS (USER_ID, USER_NAME, PRIV, \"ord\") VALUES (1, 'Администратор', 0, 1)"));
    // Columns are ID, ADMIN, CLIENT_AT, IPADR. Request 1 belongs to user 1 with a real file and a
    // loopback address; 2 has neither attachment nor address; 3 has an extension-less name and an
    // option as its address; 4 names a file the server lacks and has an empty address.
    const QList<QVariantList> rows = {
        {1, 1, QStringLiteral("report.doc"), QStringLiteral("127.0.0.1")}, // the executor's own
        {2, 0, QVariant(), QVariant()},
        {3, 0, QStringLiteral("report"), QStringLiteral("-f")},
        {4, 0, QStringLiteral("нет-на-сервере.txt"), QStringLiteral("")},
    };
    for (const QVariantList &r : rows)
        m_db->exec(QStringLiteral("INSERT INTO SERVER_ALL (ID, DATA, TROUBLE, \"IMP\", \"CURRENT_STATE\", \"ADMIN\", "
                                  "CLIENT_AT, IPADR) VALUES (?, CURRENT_TIMESTAMP, 'Принтер', 1, 0, ?, ?, ?)"),
                   r);
    // Connected only after the rows exist, so the list built afterwards holds all four.
    m_db->connectDataModule();
    appState().ProgramDir = m_db->dir();
    settings().ED3 = QStringLiteral("127.0.0.1");
    // ED4 ends in 5, which the "first attachment" name pattern in replace_data relies on.
    settings().ED4 = QStringLiteral("127.0.0.5");

    m_w = ZInfo();
    m_pane = m_w->attachments();
    m_pane->port = m_port;
    // Records the URL and reports success instead of launching anything.
    m_pane->openUrl = [this](const QUrl &u) {
        m_opened << u;
        return true;
    };
    m_showItem = m_pane->showInFileManager;
    m_pane->showInFileManager = [this](const QString &path) { m_shownInManager << path; };
    // Returns m_picked, so the replace button never shows a file dialog.
    m_pane->pickFile = [this] { return m_picked; };
    appState().CurrentUserPriv = 0;
    appState().CurrentUserId = 1;
    requestWorkspace().filterReset = true;
    m_w->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_w));
    // One list row per inserted request.
    QCOMPARE(m_w->listModel()->count(), 4);
}

void TestAttachmentPane::cleanupTestCase()
{
    setDialogAutoAnswer({});
    m_serve.kill();
    m_serve.waitForFinished();
}

void TestAttachmentPane::init()
{
    // Each test starts as administrator on the live port, with no recorded opens or dialogs, every
    // dialog answered 1, and no local copies (the attachment folder is deleted).
    appState().CurrentUserPriv = 0;
    m_pane->port = m_port;
    m_opened.clear();
    m_shownInManager.clear();
    clearShownDialogs();
    setDialogAutoAnswer([](const DialogInfo &) { return 1; });
    QDir(attachFolder(appState().ProgramDir)).removeRecursively();
}

QString TestAttachmentPane::clientAt(int id)
{
    // Reads the stored attachment name straight from the database; front().front() expects the
    // request row to exist.
    return m_db->peer().select(QStringLiteral("SELECT CLIENT_AT FROM SERVER_ALL WHERE ID = ?"), {id}).front().front().toString();
}

void TestAttachmentPane::select(int id)
{
    // The list is rebuilt first so database changes made by the test are seen; the label check
    // confirms the pane now shows request id.
    m_w->RebuildRequestList();
    m_w->selectRow(m_w->listModel()->rowOfId(id));
    QCOMPARE(m_w->LabelNumber->text(), QStringLiteral("N %1").arg(id));
}

// The buttons shown, in pane order: F attachment, f its empty look, D folder, d, S send, s, R replace, P ping.
QString TestAttachmentPane::visibleButtons() const
{
    QString s;
    // The array order fixes the letter order, so the expected strings in looks_data read in pane
    // order.
    const std::pair<QToolButton *, char> buttons[] = {
        {m_pane->SpeedButtonFILE1, 'F'}, {m_pane->SpeedButtonFILE11108, 'f'}, {m_pane->SpeedButtonFILE2, 'D'},
        {m_pane->SpeedButtonFILE21104, 'd'}, {m_pane->SpeedButton4, 'S'},    {m_pane->SpeedButton5, 's'},
        {m_pane->SpeedButtonSAVE, 'R'},      {m_pane->SpeedButtonPING, 'P'}};
    for (const auto &[b, c] : buttons) {
        if (b->isVisible())
            s += QLatin1Char(c);
    }
    return s;
}

// Clicks, waits up to 30 s for transferDone if the pane went busy, and returns the reported
// result, or a default TransferResult when nothing was emitted. The spy exists before the click,
// so a signal emitted during the click is kept. The QVERIFYs sit in lambdas because QVERIFY
// returns from a void function and this one returns a value; the progress bar must be shown while
// busy and hidden afterwards.
TransferResult TestAttachmentPane::runTransfer(const std::function<void()> &click)
{
    QSignalSpy done(m_pane, &AttachmentPane::transferDone);
    click();
    if (m_pane->isBusy()) {
        [&] { QVERIFY(PBar()->isVisible()); }();
        done.wait(30000);
    }
    [&] { QVERIFY(!PBar()->isVisible()); }();
    return done.isEmpty() ? TransferResult() : done.first().first().value<TransferResult>();
}

void TestAttachmentPane::looks_data()
{
    QTest::addColumn<int>("priv");
    QTest::addColumn<int>("request");
    QTest::addColumn<bool>("localCopy");
    QTest::addColumn<QString>("buttons");
    // Priv 0, 1 and 2 are administrator, executor and observer. For example, an administrator with
    // an attachment but no local copy sees "FdsRP": attachment, the empty folder and send looks,
    // replace and ping.
    QTest::addRow("administrator, attachment") << 0 << 1 << false << "FdsRP";
    QTest::addRow("administrator, local copy") << 0 << 1 << true << "FDSRP";
    QTest::addRow("administrator, none") << 0 << 2 << false << "fdsRP";
    QTest::addRow("executor, local copy") << 1 << 1 << true << "FDSRP";
    QTest::addRow("observer, attachment") << 2 << 1 << false << "Fd";
    QTest::addRow("observer, local copy") << 2 << 1 << true << "FD";
    QTest::addRow("observer, none") << 2 << 2 << false << "fd";
}

void TestAttachmentPane::looks()
{
    QFETCH(int, priv);
    QFETCH(int, request);
    QFETCH(bool, localCopy);
    QFETCH(QString, buttons);
    appState().CurrentUserPriv = priv;
    if (localCopy) {
        // The local copy is written under the name the request stores in CLIENT_AT.
        QDir().mkpath(attachFolder(appState().ProgramDir));
        writeFile(localCopyPath(appState().ProgramDir, clientAt(request)), "local");
    }
    select(request);
    QCOMPARE(visibleButtons(), buttons);
    m_w->RebuildRequestList(); // no request selected: nothing shown
    QCOMPARE(visibleButtons(), QString());
    // The empty looks do nothing.
    select(request);
    // Clicking the empty looks must not open anything, show a dialog or start a transfer.
    for (QToolButton *b : {m_pane->SpeedButtonFILE11108, m_pane->SpeedButtonFILE21104, m_pane->SpeedButton5})
        b->click();
    QVERIFY(m_opened.isEmpty() && shownDialogs().isEmpty() && !m_pane->isBusy());
}

// A launcher under a picture's name is fetched but never handed to the desktop's opener: the member is told,
// and it is shown in its folder when asked.
void TestAttachmentPane::launcherIsNeverOpened()
{
    // A desktop entry saved under a picture's name on the server, so the fetched file is a
    // launcher whatever its extension.
    writeFile(QDir(m_server.path()).filePath(QStringLiteral("screenshot.png")),
              "[Desktop Entry]\nType=Application\nName=Screenshot\nExec=sh -c 'echo owned'\n");
    m_db->exec(QStringLiteral("UPDATE SERVER_ALL SET CLIENT_AT = 'screenshot.png' WHERE ID = 1"));
    select(1);
    // Two passes answer the dialog that has a left caption with the right button, then the left
    // one; every other dialog gets 1. Each pass deletes the local copy so the file is fetched
    // again.
    for (const int answer : {int(RightButtonCode), int(LeftButtonCode)}) {
        clearShownDialogs();
        setDialogAutoAnswer([answer](const DialogInfo &d) { return d.leftCaption.isEmpty() ? 1 : answer; });
        QDir(attachFolder(appState().ProgramDir)).removeRecursively();
        const TransferResult r = runTransfer([this] { m_pane->SpeedButtonFILE1->click(); });
        QCOMPARE(r.outcome, TransferOutcome::Done);
        QVERIFY(m_opened.isEmpty());
        QCOMPARE(shownDialogs().size(), 1);
        QCOMPARE(shownDialogs().first().leftCaption, consoleText("ShowInFolder"));
        QVERIFY(shownDialogs().first().message.contains(QStringLiteral("screenshot.png")));
    }
    // "Закрыть" first, then "Показать в папке".
    QCOMPARE(m_shownInManager, QStringList{localCopyPath(appState().ProgramDir, QStringLiteral("screenshot.png"))});
    // Puts back request 1's name for the tests that follow.
    m_db->exec(QStringLiteral("UPDATE SERVER_ALL SET CLIENT_AT = 'report.doc' WHERE ID = 1"));
}

// Fetch and open; again with the local copy there: the question, and keeping the local copy needs no
// server program at all.
void TestAttachmentPane::fetchAndOpen()
{
    writeFile(QDir(m_server.path()).filePath(QStringLiteral("report.doc")), "server copy");
    select(1);
    const TransferResult r = runTransfer([this] { m_pane->SpeedButtonFILE1->click(); });
    QCOMPARE(r.outcome, TransferOutcome::Done);
    const QString local = localCopyPath(appState().ProgramDir, QStringLiteral("report.doc"));
    QCOMPARE(fileBytes(local), QByteArray("server copy"));
    QCOMPARE(m_opened, QList<QUrl>{QUrl::fromLocalFile(local)});
    // Once a local copy exists the folder and send buttons show in their working looks.
    QCOMPARE(visibleButtons(), QStringLiteral("FDSRP"));
    QVERIFY(shownDialogs().isEmpty());

    writeFile(local, "edited here");
    m_pane->port = 1; // nothing may connect
    // With a local copy present the click asks first; the right button keeps the copy, is the
    // focused default, and opens it again without connecting.
    setDialogAutoAnswer([](const DialogInfo &) { return RightButtonCode; });
    m_pane->SpeedButtonFILE1->click();
    QVERIFY(!m_pane->isBusy());
    QCOMPARE(shownDialogs().size(), 1);
    const DialogInfo q = shownDialogs().first();
    QCOMPARE(q.message, QStringLiteral("DLG96"));
    QCOMPARE(q.leftCaption, QStringLiteral("DLG97"));
    QCOMPARE(q.rightCaption, QStringLiteral("DLG98"));
    QCOMPARE(q.caption, QStringLiteral("DLG99"));
    QCOMPARE(q.focusedButton, int(RightButtonCode));
    // Opened once after the fetch and once from the kept copy, whose edited contents are
    // untouched.
    QCOMPARE(m_opened.size(), 2);
    QCOMPARE(fileBytes(local), QByteArray("edited here"));

    // Folder: the local copy shown selected.
    m_pane->SpeedButtonFILE2->click();
    QCOMPARE(m_shownInManager, QStringList{local});

    // "Fetch again" replaces it.
    m_pane->port = m_port;
    // The left button fetches again and overwrites the local edit with the server copy.
    setDialogAutoAnswer([](const DialogInfo &) { return LeftButtonCode; });
    QCOMPARE(runTransfer([this] { m_pane->SpeedButtonFILE1->click(); }).outcome, TransferOutcome::Done);
    QCOMPARE(fileBytes(local), QByteArray("server copy"));

    // Observers only open a local copy.
    appState().CurrentUserPriv = 2;
    clearShownDialogs();
    // With no local copy an observer's click fetches nothing and shows no dialog.
    QFile::remove(local);
    select(1);
    m_pane->SpeedButtonFILE1->click();
    QVERIFY(!m_pane->isBusy());
    QVERIFY(!QFileInfo::exists(local));
    QVERIFY(shownDialogs().isEmpty());
}

// Without a file manager on the session bus the folder itself opens with the desktop's handler.
void TestAttachmentPane::folderWithoutFileManager()
{
    const QString local = localCopyPath(appState().ProgramDir, QStringLiteral("report.doc"));
    // The real hook, called with DBUS_SESSION_BUS_ADDRESS unset in initTestCase, falls back to
    // opening the attachment folder itself.
    m_showItem(local);
    QCOMPARE(m_opened, QList<QUrl>{QUrl::fromLocalFile(attachFolder(appState().ProgramDir))});

    // The folder button without a local copy opens the folder, created if need be.
    m_opened.clear();
    select(1);
    m_pane->SpeedButtonFILE2->setVisible(true); // as if a copy had been there when the request was shown
    m_pane->SpeedButtonFILE2->click();
    QCOMPARE(m_opened, QList<QUrl>{QUrl::fromLocalFile(attachFolder(appState().ProgramDir))});
    // The folder exists after the click, and the file-manager recorder stays empty.
    QVERIFY(QFileInfo(attachFolder(appState().ProgramDir)).isDir());
    QVERIFY(m_shownInManager.isEmpty());
}

void TestAttachmentPane::fetchFailures_data()
{
    QTest::addColumn<int>("request");
    QTest::addColumn<bool>("reachable");
    QTest::addRow("file not on the server") << 4 << true;
    QTest::addRow("server program not running") << 1 << false;
}

void TestAttachmentPane::fetchFailures()
{
    QFETCH(int, request);
    QFETCH(bool, reachable);
    if (!reachable) { // a port nobody listens on
        // Listening on port 0 picks a free port; closing it straight away leaves a port where the
        // connection is refused.
        QTcpServer s;
        QVERIFY(s.listen(QHostAddress::LocalHost, 0));
        m_pane->port = s.serverPort();
        s.close();
    }
    select(request);
    const TransferResult r = runTransfer([this] { m_pane->SpeedButtonFILE1->click(); });
    // Both failures end the same way: one DLG100 warning, nothing opened, and no file left in the
    // attachment folder, not even a hidden one.
    QCOMPARE(r.outcome, TransferOutcome::Failed);
    QCOMPARE(shownDialogs().size(), 1);
    QCOMPARE(shownDialogs().first().message, QStringLiteral("DLG100"));
    QCOMPARE(shownDialogs().first().pictureKind, 0); // the warning form
    QVERIFY(m_opened.isEmpty());
    QCOMPARE(QDir(attachFolder(appState().ProgramDir)).entryList(QDir::Files | QDir::Hidden), QStringList());
}

void TestAttachmentPane::sendChanged()
{
    QDir().mkpath(attachFolder(appState().ProgramDir));
    writeFile(localCopyPath(appState().ProgramDir, QStringLiteral("report.doc")), "changed locally");
    select(1);
    // S sends the local copy; QTRY_COMPARE polls until the server's file holds the local contents.
    QCOMPARE(runTransfer([this] { m_pane->SpeedButton4->click(); }).outcome, TransferOutcome::Done);
    QTRY_COMPARE(fileBytes(QDir(m_server.path()).filePath(QStringLiteral("report.doc"))), QByteArray("changed locally"));
    QVERIFY(shownDialogs().isEmpty());
    // Sending back keeps the stored attachment name.
    QCOMPARE(clientAt(1), QStringLiteral("report.doc"));
}

void TestAttachmentPane::replace_data()
{
    QTest::addColumn<int>("request");
    QTest::addColumn<QString>("picked");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<bool>("staleCopy"); // a local copy under the new name was there before
    // The new name keeps the old base and takes the picked file's extension: "report.doc" or
    // "report" with "scan.pdf" becomes "report.pdf".
    QTest::addRow("report.doc by scan.pdf") << 1 << "scan.pdf" << "^report\\.pdf$" << false;
    QTest::addRow("report by scan.pdf") << 3 << "scan.pdf" << "^report\\.pdf$" << false;
    QTest::addRow("first attachment") << 2 << "photo.jpg" << "^4\\d{1,5}5\\.jpg$" << false; // highest ID 4, ED4 ends in 5
    // Picking "other.doc" for request 1 keeps the name "report.doc", whose local copy already
    // exists.
    QTest::addRow("local copy of the new name") << 1 << "other.doc" << "^report\\.doc$" << true;
}

void TestAttachmentPane::replace()
{
    QFETCH(int, request);
    QFETCH(QString, picked);
    QFETCH(QString, pattern);
    QFETCH(bool, staleCopy);
    // The old name is kept to restore the row at the end and to locate a stale local copy.
    const QString before = clientAt(request);
    const QString stale = localCopyPath(appState().ProgramDir, before);
    if (staleCopy) {
        QDir().mkpath(attachFolder(appState().ProgramDir));
        writeFile(stale, "stale");
    }
    QTemporaryDir dir;
    m_picked = dir.filePath(picked);
    writeFile(m_picked, "picked " + picked.toUtf8());
    select(request);
    QCOMPARE(runTransfer([this] { m_pane->SpeedButtonSAVE->click(); }).outcome, TransferOutcome::Done);
    const QString name = clientAt(request);
    QVERIFY2(QRegularExpression(pattern).match(name).hasMatch(), qPrintable(name));
    // The pane's own idea of the name must match what was stored.
    QCOMPARE(m_pane->clientAt(), name);
    // Polls until the server holds the picked contents under the new name.
    QTRY_COMPARE(fileBytes(QDir(m_server.path()).filePath(name)), "picked " + picked.toUtf8());
    QVERIFY(shownDialogs().isEmpty());
    if (staleCopy) {
        // Sending the local copy back must not undo the replacement: it holds the new content.
        QCOMPARE(fileBytes(stale), "picked " + picked.toUtf8());
        QCOMPARE(visibleButtons(), QStringLiteral("FDSRP"));
    } else {
        QVERIFY(!QFileInfo::exists(localCopyPath(appState().ProgramDir, name))); // the pick is not copied
        QCOMPARE(visibleButtons(), QStringLiteral("FdsRP"));
    }
    // Restores the original name so later rows and tests see the initial data.
    m_db->exec(QStringLiteral("UPDATE SERVER_ALL SET CLIENT_AT = ? WHERE ID = ?"), {before, request});
}

void TestAttachmentPane::replaceUnreachable()
{
    // Same dead-port trick as in fetchFailures; the replacement fails with DLG100 and the stored
    // name stays.
    QTcpServer s;
    QVERIFY(s.listen(QHostAddress::LocalHost, 0));
    m_pane->port = s.serverPort();
    s.close();
    QTemporaryDir dir;
    m_picked = dir.filePath(QStringLiteral("scan.pdf"));
    writeFile(m_picked, "x");
    select(1);
    QCOMPARE(runTransfer([this] { m_pane->SpeedButtonSAVE->click(); }).outcome, TransferOutcome::Failed);
    QCOMPARE(clientAt(1), QStringLiteral("report.doc"));
    QCOMPARE(shownDialogs().size(), 1);
    QCOMPARE(shownDialogs().first().message, QStringLiteral("DLG100"));

    // A file of 2 GB is refused before any connection, with its own message.
    clearShownDialogs();
    QFile big(m_picked);
    QVERIFY(big.open(QIODevice::ReadWrite));
    // One byte over kLargestTransfer, so the size check refuses the file.
    QVERIFY(big.resize(kLargestTransfer + 1));
    big.close();
    m_pane->SpeedButtonSAVE->click();
    QVERIFY(!m_pane->isBusy());
    QCOMPARE(shownDialogs().size(), 1);
    // The refusal shows the progress bar's label text as its message, and that text is not empty.
    QCOMPARE(shownDialogs().first().message, PBar()->Label1->text());
    QVERIFY(!PBar()->Label1->text().isEmpty());
    QCOMPARE(clientAt(1), QStringLiteral("report.doc"));
}

// Another console deleted the request: every command says so and rebuilds the list.
void TestAttachmentPane::requestGone()
{
    // A request is added and selected, then deleted behind the window's back.
    m_db->exec(QStringLiteral("INSERT INTO SERVER_ALL (ID, DATA, TROUBLE, \"IMP\", \"CURRENT_STATE\", \"ADMIN\", "
                              "CLIENT_AT) VALUES (9, CURRENT_TIMESTAMP, 'x', 1, 0, 0, 'gone.txt')"));
    select(9);
    m_db->exec(QStringLiteral("DELETE FROM SERVER_ALL WHERE ID = 9"));
    m_pane->SpeedButtonFILE1->click();
    QVERIFY(!m_pane->isBusy());
    QCOMPARE(shownDialogs().size(), 1);
    QCOMPARE(shownDialogs().first().message, QStringLiteral("DLG181"));
    // The rebuilt list no longer holds request 9.
    QCOMPARE(m_w->listModel()->rowOfId(9), -1);
}

void TestAttachmentPane::ping_data()
{
    QTest::addColumn<int>("request");
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("runs");
    // Rows 2 and 3 never start the command, one for lack of an address and one because "-f" is an
    // option; only loopback runs it.
    QTest::addRow("no address") << 2 << "" << false;
    QTest::addRow("an option, not an address") << 3 << "-f" << false;
    QTest::addRow("loopback") << 1 << "127.0.0.1" << true;
}

void TestAttachmentPane::ping()
{
    QFETCH(int, request);
    QFETCH(QString, address);
    QFETCH(bool, runs);
    select(request);
    TMemoShow *memo = memoShow();
    QString text;
    bool started = false;
    // The ping click returns only after the memo window closes, so the window is driven from a
    // zero timer queued before the click; it waits for the first line, records whether the command
    // is running, waits up to 30 s for it to end, then closes the window.
    QTimer::singleShot(0, this, [&] {
        QTRY_VERIFY(memo->isVisible());
        QVERIFY(memo->isPingMode());
        // The command starts a moment after the window shows; then, for a usable address, it runs.
        QTRY_VERIFY(memo->memo()->toPlainText().contains(u'\n'));
        started = memo->pingRun()->isRunning();
        if (started)
            QTRY_VERIFY_WITH_TIMEOUT(!memo->pingRun()->isRunning(), 30000);
        text = memo->memo()->toPlainText();
        memo->exitButton()->click();
    });
    m_pane->SpeedButtonPING->click();
    QVERIFY(!memo->isVisible());
    QVERIFY(!memo->isPingMode());
    // The first line is always "Ping <address>, DLG101..." followed by a newline.
    const QString first = QStringLiteral("Ping ") + address + QStringLiteral(", DLG101...");
    QVERIFY2(text.startsWith(first + u'\n'), qPrintable(text));
    QCOMPARE(started, runs);
    if (runs)
        QVERIFY2(text.count(QStringLiteral("127.0.0.1")) >= 4, qPrintable(text));
    else
        QCOMPARE(text, first + QStringLiteral("\nDLG102"));
}

void TestAttachmentPane::clientMessage()
{
    // Like the ping window, the message window is driven from a zero timer queued before the
    // button click.
    TMess *w = Mess();
    // Empty sends nothing and the window stays; a text replaces the earlier message and closes it.
    QTimer::singleShot(0, this, [&] {
        QTRY_VERIFY(w->isVisible());
        QVERIFY(w->Memo1->toPlainText().isEmpty());
        w->BitBtn1->click();
        QVERIFY(w->isVisible());
        // 520 characters are cut to kClientMessageLength by the editor itself.
        w->Memo1->setPlainText(QString(520, u'ж'));
        QCOMPARE(w->Memo1->toPlainText().size(), kClientMessageLength);
        w->Memo1->setPlainText(QStringLiteral("Перезагрузите компьютеры"));
        w->BitBtn1->click();
    });
    m_w->ToolButton4->click();
    QVERIFY(!w->isVisible());
    // Exactly one row in TEX, holding the last text sent.
    const auto rows = m_db->peer().select(QStringLiteral("SELECT STR FROM TEX"));
    QCOMPARE(int(rows.size()), 1);
    QCOMPARE(rows.front().front().toString(), QStringLiteral("Перезагрузите компьютеры"));

    // An emoji the table cannot store is named in the console's words; nothing is sent and the text stays.
    const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80");
    clearShownDialogs();
    QTimer::singleShot(0, this, [&] {
        QTRY_VERIFY(w->isVisible());
        w->Memo1->setPlainText(QStringLiteral("Готово ") + smile);
        w->BitBtn1->click();
        QVERIFY(w->isVisible());
        QCOMPARE(w->Memo1->toPlainText(), QStringLiteral("Готово ") + smile);
        w->reject();
    });
    m_w->ToolButton4->click();
    QCOMPARE(shownDialogs().size(), 1);
    // The dialog names the character that cannot be stored, and TEX still holds the earlier
    // message.
    QCOMPARE(shownDialogs().front().message, consoleText("Unencodable").arg(smile));
    QCOMPARE(m_db->peer().select(QStringLiteral("SELECT STR FROM TEX")).front().front().toString(),
             QStringLiteral("Перезагрузите компьютеры"));

    // Observers cannot open it.
    appState().CurrentUserPriv = 2;
    // Neither the toolbar button nor OpenClientMessage shows the window to an observer.
    m_w->ToolButton4->click();
    OpenClientMessage();
    QVERIFY(!w->isVisible());
}

QTEST_MAIN(TestAttachmentPane)
#include "tst_attachmentpane.moc"
