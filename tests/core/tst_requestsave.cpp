#include "base/AppState.h"
#include "base/Shell.h"
#include "data/DataModule.h"
#include "data/Schema.h"
#include "base/Catalogue.h"
#include "notify/MailQueue.h"
#include "requests/RequestWorkspace.h"
#include "settings/Settings.h"
#include "support/RequestFixture.h"
#include "support/TempDatabase.h"

#include <QRegularExpression>
#include <QtTest>

using namespace bw;

using namespace bwtest;

namespace {

// The staff and the request in the database, the workspace connected to it with the request selected.
RequestWorkspace &selectInWorkspace(bwtest::TempDatabase &db)
{
    db.connectDataModule();
    RequestWorkspace &ws = requestWorkspace();
    ws.loadStaffList();
    if (!ws.selectRequest(kRequest))
        qFatal("the test request is missing");
    return ws;
}

SaveInput inputFor(int executorUserId, int status)
{
    SaveInput in;
    in.executorIndex = requestWorkspace().staff().indexOfUserId(executorUserId);
    in.newStatus = status;
    in.statusText = msg(54 + status);
    return in;
}

SaveInput commentedInput(int executorUserId, int status, const QString &comment)
{
    SaveInput in = inputFor(executorUserId, status);
    in.commentEdited = true;
    in.comment = comment;
    return in;
}

// The commands of the console that write the selected request: a save (the request queued with that
// executor, the comment), a text-window write of the comment, an importance change. True when the command
// was stored.
struct Command
{
    int executor;
    QString comment;
    int importance;
};
const Command kOwn{8, QStringLiteral("Взял в работу"), 3};
const Command kLate{7, QStringLiteral("Передано Иванову"), 1};

bool runCommand(const QString &command, const Command &c)
{
    RequestWorkspace &ws = requestWorkspace();
    if (command == u"save") {
        const SaveOutcome outcome = ws.save(commentedInput(c.executor, 0, c.comment)).outcome;
        if (outcome != SaveOutcome::Saved && outcome != SaveOutcome::ChangedByOthers)
            qFatal("unexpected save outcome %d", int(outcome));
        return outcome == SaveOutcome::Saved;
    }
    if (command == u"text")
        return ws.writeCurrentField(QStringLiteral("CURRENT_INFO"), c.comment);
    if (command == u"importance")
        return ws.changeImportance(c.importance);
    qFatal("unknown command");
}

// Another console's save that keeps status and executor: it writes its comment and its change time.
void otherConsoleSavesComment(bwtest::TempDatabase &db, const QString &comment)
{
    db.exec(QStringLiteral("UPDATE SERVER_ALL SET CURRENT_INFO = ?, CTIME = '01.04.2024, 09:00:00', \"CURRENT_STATE\" = "
                           "\"CURRENT_STATE\", \"ADMIN\" = \"ADMIN\", TEXT_STATE = TEXT_STATE WHERE ID = ?"),
            {comment, kRequest});
}

// IMP and the record version of kRequest.
QVariantList otherColumns(bwtest::TempDatabase &db)
{
    return db.peer()
        .select(QStringLiteral("SELECT \"IMP\", RDB$RECORD_VERSION FROM SERVER_ALL WHERE ID = ?"),
                {kRequest})
        .front();
}

} // namespace

class TestRequestSave final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void inboxMoves_data();
    void inboxMoves();
    void refusals_data();
    void refusals();
    void changedByOthersWritesNothing();
    void untouchedLongCommentSurvives();
    void abbreviation_data();
    void abbreviation();
    void detailOfSelectedRequest();
    void importanceChangeKeepsTheChangeCheck();
    void commandAfterAnotherConsolesSaveIsRefused_data();
    void commandAfterAnotherConsolesSaveIsRefused();
    void ownWritesDoNotStopOwnSave_data();
    void ownWritesDoNotStopOwnSave();
    void committedSaveStandsWhenTheRereadFails_data();
    void committedSaveStandsWhenTheRereadFails();
    void deletionTakesTheExecutorItDeletes();
    void failedSaveLeavesNothing_data();
    void failedSaveLeavesNothing();
    void unencodableTextWindowWriteIsRefused();
    void killedAttachmentIsReopened();
    void lostConnectionComesBackInTheBackground();
};

void TestRequestSave::init()
{
    resetAppState();
    resetSettings();
    resetShell();
    resetMainTimers();
    requestWorkspace().reset();
    resetMessages();
    applyBuiltinMessages();
    setMessage(95, QStringLiteral("Компьютер:"));
    setMessage(93, QStringLiteral("Отдел:"));
    MailQueue().clear();
    ClientMailQueue().clear();
    appState().CurrentUserPriv = 0;
    appState().CurrentUserId = 1;
    settings().CB7 = true;
}

void TestRequestSave::inboxMoves_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("admin");
    QTest::addColumn<QString>("inbox");
    QTest::addColumn<int>("executor");
    QTest::addColumn<int>("newStatus");
    QTest::addColumn<QList<int>>("adminRows"); // IDs of the request's rows in _ADMIN after the save
    QTest::addColumn<QList<int>>("rows7");
    QTest::addColumn<QList<int>>("rows8");
    QTest::addColumn<bool>("executorNotice");
    QTest::addColumn<bool>("requesterNotice");

    using L = QList<int>;
    QTest::addRow("assign from _ADMIN") << 0 << 0 << "_ADMIN:1:10;7:4:99" << 7 << 0 << L{} << L{5} << L{} << true
                                        << false;
    QTest::addRow("assign to empty inbox") << 0 << 0 << "_ADMIN:1:10" << 7 << 0 << L{} << L{1} << L{} << true << false;
    QTest::addRow("status 0 to 1") << 0 << 7 << "7:1:10;7:2:10" << 7 << 1 << L{} << L{} << L{} << false << true;
    QTest::addRow("status 1 to 0") << 1 << 7 << "" << 7 << 0 << L{} << L{1} << L{} << true << false;
    QTest::addRow("reassign in status 1") << 1 << 7 << "7:1:10" << 8 << 1 << L{} << L{} << L{} << false << false;
    QTest::addRow("assign to member without address") << 0 << 0 << "_ADMIN:1:10" << 8 << 0 << L{} << L{} << L{1}
                                                       << false << false;
    QTest::addRow("no change") << 1 << 7 << "7:1:10" << 7 << 1 << L{} << L{1} << L{} << false << false;
}

// Each save keeps the inboxes in step and queues the notices that are due.
void TestRequestSave::inboxMoves()
{
    QFETCH(int, status);
    QFETCH(int, admin);
    QFETCH(QString, inbox);
    QFETCH(int, executor);
    QFETCH(int, newStatus);
    QFETCH(QList<int>, adminRows);
    QFETCH(QList<int>, rows7);
    QFETCH(QList<int>, rows8);
    QFETCH(bool, executorNotice);
    QFETCH(bool, requesterNotice);

    bwtest::TempDatabase db;
    setUpRequest(db, status, admin, inbox, QStringLiteral("Первый комментарий"));
    RequestWorkspace &ws = selectInWorkspace(db);

    const SaveResult r = ws.save(inputFor(executor, newStatus));
    QCOMPARE(int(r.outcome), int(SaveOutcome::Saved));
    QCOMPARE(inboxIds(db, QStringLiteral("_ADMIN")), adminRows);
    QCOMPARE(inboxIds(db, QStringLiteral("7")), rows7);
    QCOMPARE(inboxIds(db, QStringLiteral("8")), rows8);
    QCOMPARE(r.executorNoticeQueued, executorNotice);
    QCOMPARE(MailQueue().count(), executorNotice ? 1 : 0);
    QCOMPARE(r.requesterNoticeQueued, requesterNotice);
    QCOMPARE(ClientMailQueue().count(), requesterNotice ? 1 : 0);

    const QVariantList row = requestRow(db);
    QCOMPARE(row.at(0).toInt(), newStatus);
    QCOMPARE(row.at(1).toInt(), executor);
    QCOMPARE(row.at(2).toString(), msg(54 + newStatus));
    QVERIFY2(QRegularExpression(QStringLiteral("^\\S+, \\d\\d:\\d\\d:\\d\\d$")).match(row.at(3).toString()).hasMatch(),
             qPrintable(row.at(3).toString()));
    QCOMPARE(row.at(3).toString(), r.ctime);
    QCOMPARE(row.at(4).toString(), QStringLiteral("Первый комментарий"));

    if (executorNotice) {
        const MailNotice n = *MailQueue().takeFirst();
        QCOMPARE(n.requestNumber, kRequest);
        QCOMPARE(n.recipient, QStringLiteral("ivanov@desk.test"));
        QCOMPARE(n.topic, QStringLiteral("Принтер"));
        QCOMPARE(n.details, QStringLiteral("Замялась бумага"));
        QCOMPARE(n.computerLine, QStringLiteral("Компьютер: OS:Windows 10, CPU:i5, RAM:8 GB, ID:127.0.0.5"));
        QCOMPARE(n.groupLine, QStringLiteral("Отдел: Бухгалтерия"));
    }
    if (requesterNotice) {
        const ClientMailNotice n = *ClientMailQueue().takeFirst();
        QCOMPARE(n.recipient, QStringLiteral("user@desk.test"));
        QCOMPARE(n.status, newStatus);
        QCOMPARE(n.executorLine, QStringLiteral("Исполнитель: Иванов"));
        QCOMPARE(n.currentInfo, QStringLiteral("Первый комментарий"));
    }
}

void TestRequestSave::refusals_data()
{
    QTest::addColumn<int>("executor"); // USER_ID; 0: none chosen
    QTest::addColumn<bool>("deleteExecutor");
    QTest::addColumn<int>("outcome");
    QTest::addRow("no executor") << 0 << false << int(SaveOutcome::NoExecutor);
    QTest::addRow("observer") << 9 << false << int(SaveOutcome::NoExecutor);
    QTest::addRow("executor deleted meanwhile") << 8 << true << int(SaveOutcome::ExecutorGone);
}

// Refused saves write nothing and move no inbox row.
void TestRequestSave::refusals()
{
    QFETCH(int, executor);
    QFETCH(bool, deleteExecutor);
    QFETCH(int, outcome);

    bwtest::TempDatabase db;
    setUpRequest(db, 0, 0, QStringLiteral("_ADMIN:1:10"), QVariant());
    RequestWorkspace &ws = selectInWorkspace(db);
    SaveInput in = inputFor(executor, 1);
    if (deleteExecutor)
        db.exec(QStringLiteral("DELETE FROM USERS WHERE USER_ID = 8"));

    QCOMPARE(int(ws.save(in).outcome), outcome);
    QCOMPARE(inboxIds(db, QStringLiteral("_ADMIN")), QList<int>{1});
    const QVariantList row = requestRow(db);
    QCOMPARE(row.at(0).toInt(), 0);
    QVERIFY(row.at(3).isNull());
    if (deleteExecutor) {
        // The staff list is read again, now in name order.
        QCOMPARE(ws.staff().names,
                 (QStringList{QStringLiteral("Администратор"), QStringLiteral("Борисов"), QStringLiteral("Иванов")}));
    }
}

// Another console changed the status after the selection: DLG181, nothing written.
void TestRequestSave::changedByOthersWritesNothing()
{
    bwtest::TempDatabase db;
    setUpRequest(db, 0, 7, QStringLiteral("7:1:10"), QStringLiteral("Было"));
    RequestWorkspace &ws = selectInWorkspace(db);
    db.exec(QStringLiteral("UPDATE SERVER_ALL SET \"CURRENT_STATE\" = 2 WHERE ID = 10"));

    SaveInput in = inputFor(8, 0);
    in.commentEdited = true;
    in.comment = QStringLiteral("Стало");
    QCOMPARE(int(ws.save(in).outcome), int(SaveOutcome::ChangedByOthers));
    const QVariantList row = requestRow(db);
    QCOMPARE(row.at(0).toInt(), 2);
    QCOMPARE(row.at(1).toInt(), 7);
    QVERIFY(row.at(3).isNull());
    QCOMPARE(row.at(4).toString(), QStringLiteral("Было"));
    QCOMPARE(inboxIds(db, QStringLiteral("7")), QList<int>{1});
    QCOMPARE(inboxIds(db, QStringLiteral("8")), QList<int>{});
    QCOMPARE(MailQueue().count(), 0);

    // The request deleted meanwhile is refused the same way.
    QVERIFY(ws.selectRequest(kRequest));
    db.exec(QStringLiteral("DELETE FROM SERVER_ALL WHERE ID = 10"));
    QCOMPARE(int(ws.save(inputFor(7, 1)).outcome), int(SaveOutcome::ChangedByOthers));
    QVERIFY(!ws.verifyCurrentRequest());
}

// The comment field shows an abbreviation; a save that did not touch it keeps the stored text whole.
void TestRequestSave::untouchedLongCommentSurvives()
{
    const QString stored = QStringLiteral("Первая строка\r\nвторая строка ") + QString(150, u'ж');
    bwtest::TempDatabase db;
    setUpStaff(db);
    insertRequest(db, 1, 7, stored);
    db.connectDataModule();
    RequestWorkspace &ws = requestWorkspace();
    ws.loadStaffList();
    const std::optional<RequestDetail> d = ws.selectRequest(kRequest);
    QVERIFY(d);
    QCOMPARE(d->comment, abbreviate(stored));
    QVERIFY(d->comment.endsWith(QStringLiteral("...")));

    SaveInput in = inputFor(7, 2);
    in.comment = d->comment; // what the field holds
    QCOMPARE(int(ws.save(in).outcome), int(SaveOutcome::Saved));
    QCOMPARE(requestRow(db).at(4).toString(), stored);
    QCOMPARE(requestRow(db).at(0).toInt(), 2);

    // An edited comment is written as typed.
    QVERIFY(ws.selectRequest(kRequest));
    in = inputFor(7, 2);
    in.commentEdited = true;
    in.comment = QStringLiteral("Заменен картридж");
    QCOMPARE(int(ws.save(in).outcome), int(SaveOutcome::Saved));
    QCOMPARE(requestRow(db).at(4).toString(), QStringLiteral("Заменен картридж"));
}

void TestRequestSave::abbreviation_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    const QString hundred = QString(100, u'я');
    QTest::addRow("100 characters") << hundred << hundred;
    QTest::addRow("101 characters") << hundred + u'!' << hundred + QStringLiteral("...");
    QTest::addRow("line breaks") << QStringLiteral("a\r\nb\nc\rd") << QStringLiteral("a  b c d");
    QTest::addRow("break after 100") << hundred + QStringLiteral("\r\n") << hundred + QStringLiteral("...");
    QTest::addRow("empty") << QString() << QString();
}

void TestRequestSave::abbreviation()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(abbreviate(text), shown);
}

// The pane's values: system line, group, executor by USER_ID, the two-look flags.
void TestRequestSave::detailOfSelectedRequest()
{
    bwtest::TempDatabase db;
    setUpStaff(db);
    insertRequest(db, 1, 8);
    db.exec(QStringLiteral("UPDATE SERVER_ALL SET TROUBLE_MAX = ?, ADMIN_TEXT = 'Сделано' WHERE ID = 10"),
            {QString(101, u'q')});
    db.connectDataModule();
    RequestWorkspace &ws = requestWorkspace();
    ws.loadStaffList();
    const std::optional<RequestDetail> d = ws.selectRequest(kRequest);
    QVERIFY(d);
    QCOMPARE(d->troubleMax, QString(100, u'q') + QStringLiteral("..."));
    QCOMPARE(d->systemInfo, QStringLiteral("OS:Windows 10, CPU:i5, RAM:8 GB, ID:127.0.0.5"));
    QCOMPARE(d->group, QStringLiteral("Бухгалтерия"));
    QCOMPARE(d->executorIndex, ws.staff().indexOfUserId(8));
    QVERIFY(d->adminTextPresent);
    QVERIFY(!d->impMorePresent);
    QCOMPARE(ws.currentRequestId(), kRequest);
    QVERIFY(!ws.selectRequest(11));
}

// The status and executor compared by a save are those read at selection, even after an importance
// change read the request again; a text-window write after another console's change is refused as well.
void TestRequestSave::importanceChangeKeepsTheChangeCheck()
{
    bwtest::TempDatabase db;
    setUpRequest(db, 0, 0, QStringLiteral("_ADMIN:1:10"), QVariant());
    RequestWorkspace &ws = selectInWorkspace(db);
    QVERIFY(ws.changeImportance(1));
    db.exec(QStringLiteral("UPDATE SERVER_ALL SET \"CURRENT_STATE\" = 1, \"ADMIN\" = 8 WHERE ID = 10"));
    QVERIFY(!ws.writeCurrentField(QStringLiteral("ADMIN_TEXT"), QStringLiteral("Позвонить")));

    QCOMPARE(int(ws.save(inputFor(7, 0)).outcome), int(SaveOutcome::ChangedByOthers));
    const QVariantList row = requestRow(db);
    QCOMPARE(row.at(0).toInt(), 1);
    QCOMPARE(row.at(1).toInt(), 8);
    QCOMPARE(inboxIds(db, QStringLiteral("_ADMIN")), QList<int>{1});
    QCOMPARE(inboxIds(db, QStringLiteral("7")), QList<int>{});
    QCOMPARE(MailQueue().count(), 0);
}

void TestRequestSave::failedSaveLeavesNothing_data()
{
    QTest::addColumn<QString>("comment");
    QTest::addColumn<bool>("inboxFails");
    QTest::addRow("comment the code page cannot hold") << QStringLiteral("Готово 😀 и ✓") << false;
    QTest::addRow("inbox write fails after the request row") << QStringLiteral("Готово") << true;
}

// A save that cannot be stored whole stores nothing: the request row, _ADMIN, the executor's inbox and
// the e-mail queues stay as they were.
void TestRequestSave::failedSaveLeavesNothing()
{
    QFETCH(QString, comment);
    QFETCH(bool, inboxFails);

    bwtest::TempDatabase db;
    setUpStaff(db);
    insertRequest(db, 0, 0, QStringLiteral("Было"));
    insertInboxRows(db, QStringLiteral("_ADMIN:1:10"));
    if (inboxFails) {
        db.exec(QStringLiteral("CREATE EXCEPTION INBOX_BROKEN 'inbox is broken'"));
        db.exec(QStringLiteral("CREATE TRIGGER INBOX7_FAILS FOR \"7\" BEFORE INSERT AS BEGIN EXCEPTION INBOX_BROKEN; "
                               "END"));
    }
    db.connectDataModule();
    RequestWorkspace &ws = requestWorkspace();
    ws.loadStaffList();
    QVERIFY(ws.selectRequest(kRequest));

    SaveInput in = inputFor(7, 0);
    in.commentEdited = true;
    in.comment = comment;
    if (inboxFails) {
        QVERIFY_THROWS_EXCEPTION(DbError, ws.save(in));
    } else {
        const SaveResult r = ws.save(in);
        QCOMPARE(int(r.outcome), int(SaveOutcome::Unencodable));
        QCOMPARE(r.unencodable, QStringLiteral("😀✓"));
    }
    const QVariantList row = requestRow(db);
    QCOMPARE(row.at(0).toInt(), 0);
    QCOMPARE(row.at(1).toInt(), 0);
    QVERIFY(row.at(3).isNull());
    QCOMPARE(row.at(4).toString(), QStringLiteral("Было"));
    QCOMPARE(inboxIds(db, QStringLiteral("_ADMIN")), QList<int>{1});
    QCOMPARE(inboxIds(db, QStringLiteral("7")), QList<int>{});
    QCOMPARE(MailQueue().count(), 0);
    QCOMPARE(ClientMailQueue().count(), 0);
}

void TestRequestSave::unencodableTextWindowWriteIsRefused()
{
    bwtest::TempDatabase db;
    setUpStaff(db);
    insertRequest(db, 1, 7, QStringLiteral("Было"));
    db.connectDataModule();
    RequestWorkspace &ws = requestWorkspace();
    ws.loadStaffList();
    QVERIFY(ws.selectRequest(kRequest));
    try {
        static_cast<void>(ws.writeCurrentField(QStringLiteral("CURRENT_INFO"), QStringLiteral("Стало 😀")));
        QFAIL("text the database cannot store must be refused");
    } catch (const DbError &e) {
        QCOMPARE(int(e.kind()), int(DbError::Kind::Unencodable));
        QVERIFY2(e.text().contains(QStringLiteral("😀")), qPrintable(e.text()));
    }
    QCOMPARE(requestRow(db).at(4).toString(), QStringLiteral("Было"));
}

namespace {

// Another console's administrator ends every attachment but his own (the data module's among them).
void killOtherAttachments(bwtest::TempDatabase &db)
{
    db.exec(QStringLiteral("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION"));
}

} // namespace

// A save whose attachment was killed before it wrote anything is run again on a new attachment, once.
void TestRequestSave::killedAttachmentIsReopened()
{
    bwtest::TempDatabase db;
    setUpRequest(db, 0, 0, QStringLiteral("_ADMIN:1:10"), QVariant());
    RequestWorkspace &ws = selectInWorkspace(db);
    killOtherAttachments(db);

    QCOMPARE(int(ws.save(inputFor(7, 0)).outcome), int(SaveOutcome::Saved));
    QCOMPARE(requestRow(db).at(1).toInt(), 7);
    QCOMPARE(inboxIds(db, QStringLiteral("_ADMIN")), QList<int>{});
    QCOMPARE(inboxIds(db, QStringLiteral("7")), QList<int>{1});
    QCOMPARE(MailQueue().count(), 1);
    QVERIFY(!dm().SQLConnection1.isLost());
}

// A database that stays unreachable: the command says the connection is lost and writes nothing; the
// console opens the connection again by itself once the database is back.
void TestRequestSave::lostConnectionComesBackInTheBackground()
{
    bwtest::TempDatabase db;
    setUpRequest(db, 0, 0, QStringLiteral("_ADMIN:1:10"), QVariant());
    RequestWorkspace &ws = selectInWorkspace(db);
    int restored = 0;
    dm().onRestored = [&restored] { ++restored; };

    killOtherAttachments(db);
    const QString moved = db.path() + QStringLiteral(".away");
    QVERIFY(QFile::rename(db.path(), moved)); // the server is gone
    try {
        ws.save(inputFor(7, 0));
        QFAIL("a save without a database must fail");
    } catch (const DbError &e) {
        QCOMPARE(int(e.kind()), int(DbError::Kind::ConnectionLost));
        QVERIFY(e.text().startsWith(consoleText("ConnectionLost")));
    }
    QVERIFY(dm().SQLConnection1.isLost());
    QVERIFY(dm().isRetrying());
    QVERIFY(QFile::rename(moved, db.path()));

    QTRY_VERIFY_WITH_TIMEOUT(restored == 1, 3 * DataModule::kRetryIntervalMs);
    dm().onRestored = nullptr;
    QVERIFY(!dm().isRetrying());
    QCOMPARE(requestRow(db).at(1).toInt(), 0); // nothing was written
    QCOMPARE(inboxIds(db, QStringLiteral("_ADMIN")), QList<int>{1});
    QVERIFY(ws.selectRequest(kRequest));
    QCOMPARE(int(ws.save(inputFor(7, 0)).outcome), int(SaveOutcome::Saved));
    QCOMPARE(inboxIds(db, QStringLiteral("7")), QList<int>{1});
}

void TestRequestSave::commandAfterAnotherConsolesSaveIsRefused_data()
{
    QTest::addColumn<QStringList>("ownFirst"); // this console's own commands, before the other console's save
    QTest::addColumn<QString>("command");      // the command that comes too late
    QTest::addRow("save") << QStringList() << "save";
    QTest::addRow("text window") << QStringList() << "text";
    QTest::addRow("importance") << QStringList() << "importance";
    QTest::addRow("save after own importance change") << QStringList{"importance"} << "save";
    QTest::addRow("importance after own save") << QStringList{"save"} << "importance";
    QTest::addRow("text window after own text window") << QStringList{"text"} << "text";
}

// This console selected the request; another console then saved a comment, keeping status and executor.
// Whatever this console writes next (here: hand the request to Иванов) is refused as changed by
// someone else, and it writes nothing: the other console's comment stays.
void TestRequestSave::commandAfterAnotherConsolesSaveIsRefused()
{
    QFETCH(QStringList, ownFirst);
    QFETCH(QString, command);

    bwtest::TempDatabase db;
    setUpRequest(db, 0, 8, QStringLiteral("8:1:10"), QStringLiteral("Было"));
    RequestWorkspace &ws = selectInWorkspace(db);
    for (const QString &own : ownFirst)
        QVERIFY2(runCommand(own, kOwn), qPrintable(own));
    otherConsoleSavesComment(db, QStringLiteral("Позвонил пользователю"));
    const QVariantList before = otherColumns(db);
    MailQueue().clear();

    QVERIFY(!runCommand(command, kLate));
    QCOMPARE(otherColumns(db), before); // the row was not written at all
    const QVariantList row = requestRow(db);
    QCOMPARE(row.at(0).toInt(), 0);
    QCOMPARE(row.at(1).toInt(), 8);
    QCOMPARE(row.at(3).toString(), QStringLiteral("01.04.2024, 09:00:00"));
    QCOMPARE(row.at(4).toString(), QStringLiteral("Позвонил пользователю"));
    QCOMPARE(inboxIds(db, QStringLiteral("8")), QList<int>{1});
    QCOMPARE(inboxIds(db, QStringLiteral("7")), QList<int>{});
    QCOMPARE(MailQueue().count(), 0);
    // Selected again, the request is this console's to save.
    QVERIFY(ws.selectRequest(kRequest));
    QVERIFY(runCommand(command, kLate));
}

void TestRequestSave::ownWritesDoNotStopOwnSave_data()
{
    QTest::addColumn<QStringList>("own"); // this console's commands between the selection and its save
    QTest::addRow("save") << QStringList{"save"};
    QTest::addRow("text window") << QStringList{"text"};
    QTest::addRow("importance") << QStringList{"importance"};
    QTest::addRow("all of them, twice") << QStringList{"importance", "text", "save", "text", "importance", "save"};
}

// What the console wrote itself since the selection is no one else's change: its next save (and the one
// after) is stored.
void TestRequestSave::ownWritesDoNotStopOwnSave()
{
    QFETCH(QStringList, own);

    bwtest::TempDatabase db;
    setUpRequest(db, 0, 8, QStringLiteral("8:1:10"), QStringLiteral("Было"));
    RequestWorkspace &ws = selectInWorkspace(db);
    for (const QString &command : own)
        QVERIFY2(runCommand(command, kOwn), qPrintable(command));

    const SaveResult r = ws.save(commentedInput(7, 0, QStringLiteral("Передано Иванову")));
    QCOMPARE(int(r.outcome), int(SaveOutcome::Saved));
    QVERIFY(r.executorNoticeQueued);
    QCOMPARE(inboxIds(db, QStringLiteral("8")), QList<int>{});
    QCOMPARE(inboxIds(db, QStringLiteral("7")), QList<int>{1});
    QCOMPARE(int(ws.save(inputFor(7, 1)).outcome), int(SaveOutcome::Saved));

    const QVariantList row = requestRow(db);
    QCOMPARE(row.at(0).toInt(), 1);
    QCOMPARE(row.at(1).toInt(), 7);
    QCOMPARE(row.at(4).toString(), QStringLiteral("Передано Иванову"));
    QCOMPARE(otherColumns(db).at(0).toInt(), own.contains(u"importance") ? kOwn.importance : 2);
}

void TestRequestSave::committedSaveStandsWhenTheRereadFails_data()
{
    QTest::addColumn<int>("newStatus");
    QTest::addColumn<bool>("commentEdited");
    QTest::addColumn<bool>("executorNotice");
    QTest::addColumn<bool>("requesterNotice");
    QTest::addRow("assigned") << 0 << false << true << false;
    QTest::addRow("solved with a comment") << 2 << true << false << true;
}

// The save is committed and only then can the request no longer be read (here a column of the request
// table that the database cannot compute once the gate is shut; a connection lost just after the
// commit does the same). The save is reported as stored and its notices are queued; the row is read
// again by the next command.
void TestRequestSave::committedSaveStandsWhenTheRereadFails()
{
    QFETCH(int, newStatus);
    QFETCH(bool, commentEdited);
    QFETCH(bool, executorNotice);
    QFETCH(bool, requesterNotice);

    bwtest::TempDatabase db;
    setUpRequest(db, 0, 0, QStringLiteral("_ADMIN:1:10"), QStringLiteral("Было"));
    db.exec(QStringLiteral("CREATE TABLE REREAD_GATE (OPEN_ INTEGER)"));
    db.exec(QStringLiteral("INSERT INTO REREAD_GATE VALUES (1)"));
    db.exec(QStringLiteral("ALTER TABLE SERVER_ALL ADD REREAD_GUARD COMPUTED BY ((SELECT 1 / MAX(OPEN_) FROM REREAD_GATE))"));
    RequestWorkspace &ws = selectInWorkspace(db);
    db.exec(QStringLiteral("UPDATE REREAD_GATE SET OPEN_ = 0"));

    SaveInput in = inputFor(7, newStatus);
    in.commentEdited = commentEdited;
    in.comment = QStringLiteral("Заменен картридж");
    const SaveResult r = ws.save(in);
    QCOMPARE(int(r.outcome), int(SaveOutcome::Saved));
    QCOMPARE(r.executorNoticeQueued, executorNotice);
    QCOMPARE(MailQueue().count(), executorNotice ? 1 : 0);
    QCOMPARE(r.requesterNoticeQueued, requesterNotice);
    QCOMPARE(ClientMailQueue().count(), requesterNotice ? 1 : 0);
    const QVariantList row = requestRow(db);
    QCOMPARE(row.at(0).toInt(), newStatus);
    QCOMPARE(row.at(1).toInt(), 7);
    QCOMPARE(row.at(3).toString(), r.ctime);
    QCOMPARE(inboxIds(db, QStringLiteral("_ADMIN")), QList<int>{});
    if (executorNotice) {
        const MailNotice n = *MailQueue().takeFirst();
        QCOMPARE(n.requestNumber, kRequest);
        QCOMPARE(n.recipient, QStringLiteral("ivanov@desk.test"));
        QCOMPARE(n.topic, QStringLiteral("Принтер"));
        QCOMPARE(n.groupLine, QStringLiteral("Отдел: Бухгалтерия"));
    }
    if (requesterNotice) {
        const ClientMailNotice n = *ClientMailQueue().takeFirst();
        QCOMPARE(n.status, newStatus);
        QCOMPARE(n.executorLine, QStringLiteral("Исполнитель: Иванов"));
        QCOMPARE(n.currentInfo, QStringLiteral("Заменен картридж")); // as written
    }

    // The row really could not be read; once it can, the console goes on with what it wrote.
    QCOMPARE(ws.currentRequestId(), kRequest);
    QVERIFY_THROWS_EXCEPTION(DbError, ws.verifyCurrentRequest());
    db.exec(QStringLiteral("UPDATE REREAD_GATE SET OPEN_ = 1"));
    QVERIFY(ws.changeImportance(1));
    QCOMPARE(int(ws.save(inputFor(7, 1)).outcome), int(SaveOutcome::Saved));
    QCOMPARE(otherColumns(db).at(0).toInt(), 1);
    QCOMPARE(requestRow(db).at(0).toInt(), 1);
}

// Deleting a request takes it out of the inbox of the executor it has when it is deleted: another console
// that hands it to Иванов just as the deleting transaction starts (a trigger of the database plays that
// console, once) does not leave it in Иванов's inbox.
void TestRequestSave::deletionTakesTheExecutorItDeletes()
{
    bwtest::TempDatabase db;
    setUpRequest(db, 0, 8, QStringLiteral("8:1:10;_ADMIN:4:10"));
    db.exec(QStringLiteral("CREATE TABLE REASSIGN_ONCE (X INTEGER)"));
    db.exec(QStringLiteral(
        "CREATE TRIGGER OTHER_CONSOLE_REASSIGNS ON TRANSACTION START AS DECLARE DUMMY INTEGER; BEGIN "
        "IF (RDB$GET_CONTEXT('SYSTEM', 'READ_ONLY') = 'FALSE' AND RDB$GET_CONTEXT('USER_SESSION', 'BW_OTHER') IS "
        "NULL AND EXISTS (SELECT 1 FROM REASSIGN_ONCE)) THEN BEGIN "
        "DUMMY = RDB$SET_CONTEXT('USER_SESSION', 'BW_OTHER', 1); "
        "IN AUTONOMOUS TRANSACTION DO BEGIN "
        "DELETE FROM REASSIGN_ONCE; "
        "UPDATE SERVER_ALL SET \"ADMIN\" = 7 WHERE ID = 10; "
        "DELETE FROM \"8\" WHERE IN_ID = 10; "
        "INSERT INTO \"7\" (ID, IN_ID) VALUES (1, 10); "
        "END "
        "DUMMY = RDB$SET_CONTEXT('USER_SESSION', 'BW_OTHER', NULL); "
        "END END"));
    // Database triggers are taken by attachments opened afterwards: the data module's, not the fixture's.
    RequestWorkspace &ws = selectInWorkspace(db);
    db.exec(QStringLiteral("INSERT INTO REASSIGN_ONCE VALUES (1)"));

    QVERIFY(ws.deleteRequests({kRequest}));
    QVERIFY(db.peer().select(QStringLiteral("SELECT 1 FROM REASSIGN_ONCE")).empty()); // the other console came
    QVERIFY(db.peer().select(QStringLiteral("SELECT 1 FROM SERVER_ALL WHERE ID = 10")).empty());
    QCOMPARE(inboxIds(db, QStringLiteral("7")), QList<int>{});
    QCOMPARE(inboxIds(db, QStringLiteral("8")), QList<int>{});
    QCOMPARE(inboxIds(db, QStringLiteral("_ADMIN")), QList<int>{});
}

QTEST_GUILESS_MAIN(TestRequestSave)
#include "tst_requestsave.moc"
