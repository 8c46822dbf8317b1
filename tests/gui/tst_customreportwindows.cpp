#include "base/AppState.h"
#include "base/Shell.h"
#include "base/gui/MessageDlg.h"
#include "data/DataModule.h"
#include "base/Catalogue.h"
#include "i18n/LanguageFile.h"
#include "reports/CustomReport.h"
#include "reports/StandardReports.h"
#include "reports/gui/CheckAdvPrint.h"
#include "reports/gui/CheckPrint.h"
#include "reports/gui/SQLPrint.h"
#include "requests/RequestPeriod.h"
#include "settings/Settings.h"
#include "support/TempDatabase.h"
#include "support/TestSupport.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

using namespace bw;

class TestCustomReportWindows final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void builderRunsItsReport();
    void builderStopsOnColumnWithoutField();
    void consoleStatements();
    void consoleStatementTypes_data();
    void consoleStatementTypes();
    void consoleWriteCutBeforeItIsKept();
    void deniedSql();
    void onlyAdministratorsRunStatements();
    void longPastedLineIsNotWrapped();
    void saveAndLoad();

private:
    // Runs body while the console is shown modally by trigger, then closes it.
    bool m_keepChanges = true;
    void withConsole(const std::function<void()> &trigger, const std::function<void(TSQLPrint *)> &body);
    qlonglong scalar(const QString &sql) { return m_db->peer().select(sql).front().front().toLongLong(); }

    std::unique_ptr<bwtest::TempDatabase> m_db;
    QTemporaryDir m_programDir;
    QStringList m_messages;
    int m_shown = 0;
    ReportTemplate m_tpl;
    std::shared_ptr<const ReportData> m_data;
};

void TestCustomReportWindows::initTestCase()
{
    resetAppState();
    resetSettings();
    resetShell();
    applyBuiltinMessages();
    applyLanguage(bwtest::sourceDir() + QStringLiteral("/lang/russian.ini"));
    appState().ProgramDir = m_programDir.path();
    m_db = std::make_unique<bwtest::TempDatabase>();
    m_db->exec(QStringLiteral("INSERT INTO USERS (USER_ID, USER_NAME, PRIV, \"ord\") VALUES (7, 'Иванов И.И.', 1, 1)"));
    m_db->exec(QStringLiteral("INSERT INTO GROUPS (GROUP_ID, GROUP_NAME, \"ord\") VALUES (1, 'Бухгалтерия', 1)"));
    for (int id = 1; id <= 8; ++id)
        m_db->exec(QStringLiteral("INSERT INTO SERVER_ALL (ID, DATA, INTIME, CLIENT_GROUP, TROUBLE, \"IMP\", THISCOMP, "
                                  "\"CURRENT_STATE\", TEXT_STATE, \"ADMIN\") VALUES (?, ?, ?, 1, ?, ?, FALSE, 0, 'Новая', 7)"),
                   {id, QDateTime(QDate(2024, 3, id), QTime(10, 0)), QStringLiteral("0%1.03.2024").arg(id),
                    QStringLiteral("Принтер %1").arg(id), 1 + id % 3});
    m_db->exec(QStringLiteral("INSERT INTO TASKS (ID, USER_ID, TASK_NAME, \"IMP\", \"TYPE\", TDATE) VALUES "
                              "(1, 0, 'Общая задача', 1, 0, '01.03.2024')"));
    m_db->exec(QStringLiteral("INSERT INTO DSQL (\"denysql\", \"dselect\") VALUES (0, 0)"));
    m_db->connectDataModule();
    appState().CurrentUserPriv = 0;
    appState().CurrentUserId = 1;
    setDialogAutoAnswer([this](const DialogInfo &d) {
        m_messages.append(d.message);
        // The console's keep-or-undo question: what the case chose.
        if (d.leftCaption == consoleText("SqlKeep"))
            return m_keepChanges ? 3 : 2;
        return 1;
    });
    installReportWindows();
    reportPreviewHook() = [this](const ReportTemplate &t, std::shared_ptr<const ReportData> data) {
        ++m_shown;
        m_tpl = t;
        m_data = data;
    };
}

void TestCustomReportWindows::withConsole(const std::function<void()> &trigger,
                                          const std::function<void(TSQLPrint *)> &body)
{
    bool seen = false;
    // Waits for the modal console (a message shown before it may run the event loop first).
    QTimer poll;
    poll.setInterval(5);
    connect(&poll, &QTimer::timeout, this, [&] {
        TSQLPrint *c = SQLPrint();
        if (!c->isVisible())
            return;
        poll.stop();
        seen = true;
        body(c);
        c->reject();
    });
    poll.start();
    trigger();
    QVERIFY(seen);
}

void TestCustomReportWindows::builderRunsItsReport()
{
    TCheckAdvPrint *b = CheckAdvPrint();
    for (ReportSource source : {ReportSource::Requests, ReportSource::Tasks}) {
        b->show();
        QVERIFY(QTest::qWaitForWindowExposed(b));
        QCOMPARE(b->windowTitle(), QStringLiteral("Расширенный отчет"));
        QVERIFY(b->requestsSourceButton->property("raised").toBool());
        if (source == ReportSource::Tasks) {
            b->tasksSourceButton->click();
            QVERIFY(b->tasksSourceButton->property("raised").toBool());
            QCOMPARE(b->fieldList[0]->count(), 9);
        } else {
            QCOMPARE(b->fieldList[0]->count(), 19);
        }
        b->titleEdit->setText(QStringLiteral("Мой отчет"));
        emit b->titleEdit->textEdited(b->titleEdit->text());
        b->portraitButton->click(); // portrait
        QCOMPARE(b->offsetEdit[2]->value(), 220);
        const int fields[3] = {0, 1, source == ReportSource::Tasks ? 5 : 9};
        for (int i = 0; i < 3; ++i) {
            b->fieldList[i]->setCurrentIndex(fields[i]);
            emit b->fieldList[i]->activated(fields[i]);
            QVERIFY(b->usedBox[i]->isChecked());
        }
        QVERIFY(!b->sortBox[3]->isEnabled());
        b->sortBox[1]->click();
        b->sortDirectionButton->click();
        QCOMPARE(b->sortDirectionButton->text(), msg(364));
        QCOMPARE(b->captionEdit[1]->text(), msg(source == ReportSource::Tasks ? 346 : 319));

        const int before = m_shown;
        withConsole([b] { b->sqlButton->click(); },
                    [](TSQLPrint *c) {
                        QVERIFY(!c->statementEdit->toPlainText().contains(QLatin1Char('\n')));
                        QVERIFY(c->statementEdit->toPlainText().endsWith(QLatin1String(" order by p2")));
                        c->runButton->click();
                    });
        QCOMPARE(m_shown, before + 1);
        QCOMPARE(m_data->rowCount(), source == ReportSource::Tasks ? 1 : 8);
        QCOMPARE(m_tpl[QStringLiteral("Memo1")].text, QStringLiteral("Мой отчет"));
        QVERIFY(!m_tpl.landscape);
        QCOMPARE(m_tpl[QStringLiteral("DMemo3")].left, 220.0);
        QCOMPARE(m_tpl[QStringLiteral("Memo3")].text, b->captionEdit[1]->text());
        QVERIFY(listTemplate()[QStringLiteral("DMemo1")].dataField.isEmpty()); // clean after the run
        b->close();
    }
}

void TestCustomReportWindows::builderStopsOnColumnWithoutField()
{
    TCheckAdvPrint *b = CheckAdvPrint();
    b->show();
    b->fieldList[0]->setCurrentIndex(0);
    emit b->fieldList[0]->activated(0);
    b->usedBox[3]->click();
    QVERIFY(b->sortBox[3]->isEnabled());
    SQLPrint()->statementEdit->setPlainText(QStringLiteral("kept"));
    m_messages.clear();
    b->sqlButton->click(); // does not block: no console
    QCOMPARE(m_messages.size(), 1);
    QVERIFY(m_messages.front().contains(QLatin1Char('4')));
    QCOMPARE(m_messages.front(), b->columnWithoutFieldText->text().arg(4));
    QCOMPARE(SQLPrint()->statementEdit->toPlainText(), QStringLiteral("kept"));
    b->close();
}

void TestCustomReportWindows::consoleStatements()
{
    TSQLPrint *c = SQLPrint();
    reportDefinition().reset();
    c->show();
    const int shown = m_shown;
    struct Case
    {
        const char *statement;
        const char *expect; // start of the message; empty: the database's own
        qlonglong changedRows;
    };
    // A statement without rows runs once, committed, and says how many rows it changed; one the database
    // refuses half-way changes nothing.
    const Case cases[] = {
        {"update SERVER_ALL set TROUBLE_WHEN = coalesce(TROUBLE_WHEN, '') || 'x' where ID <= 3", "3", 3},
        {"update SERVER_ALL set TROUBLE_WHEN = coalesce(TROUBLE_WHEN, '') || 'x' where ID = 10 / (ID - 4)", "", 3},
        {"update SERVER_ALL set NOSUCH = 1", "", 3},
    };
    for (const Case &k : cases) {
        m_messages.clear();
        c->statementEdit->setPlainText(QString::fromUtf8(k.statement));
        c->runButton->click();
        // A change is asked about (kept here) and then counted; a refusal is the one message.
        QCOMPARE(m_messages.size(), *k.expect ? 2 : 1);
        if (*k.expect)
            QCOMPARE(m_messages.last(), c->LabelRows->text().arg(QLatin1String(k.expect)));
        else
            QVERIFY2(!m_messages.last().isEmpty() && m_messages.last() != c->LabelRows->text(),
                     qPrintable(m_messages.last()));
        QCOMPARE(scalar(QStringLiteral("select count(*) from SERVER_ALL where TROUBLE_WHEN = 'x'")), k.changedRows);
        QCOMPARE(scalar(QStringLiteral("select count(*) from SERVER_ALL where TROUBLE_WHEN = 'xx'")), 0LL);
    }
    // A used column whose offset is no number: a message naming it, no report.
    reportDefinition().chooseField(1, 0);
    reportDefinition().slot[1].offset = QStringLiteral("12a");
    m_messages.clear();
    c->statementEdit->setPlainText(QStringLiteral("select INTIME as p2 from SERVER_ALL"));
    c->runButton->click();
    QCOMPARE(m_messages, QStringList{c->LabelOffset->text().arg(QStringLiteral("2"), QStringLiteral("12a"))});
    // An offset past the printable width (the spinner goes to 2000, a portrait page is 712 wide): said, no
    // report of one character per line.
    reportDefinition().landscape = false;
    reportDefinition().slot[1].offset = QStringLiteral("2000");
    m_messages.clear();
    c->runButton->click();
    QCOMPARE(m_messages, QStringList{consoleText("OffsetPastPage").arg(QStringLiteral("2"), QStringLiteral("2000"),
                                                                     QString::number(kPortraitReportWidth))});
    reportDefinition().slot[1].offset = QStringLiteral("100");
    reportDefinition().landscape = true;
    // A denied word: DLG84, nothing runs.
    sqlPermissions().dupdate = true;
    m_messages.clear();
    c->statementEdit->setPlainText(QStringLiteral("select LAST_UPDATE from SERVER_ALL"));
    c->runButton->click();
    QCOMPARE(m_messages, QStringList{msg(84)});
    sqlPermissions() = SqlPermissions();
    QCOMPARE(m_shown, shown);
    c->close();
}

// What the SQL console does with a statement is decided by the server's word on its type, not by words in
// its text: transaction control never runs; with a deny flag raised, statements that run other statements
// are refused; rows come from a read-only transaction; a change is kept or undone before the commit.
void TestCustomReportWindows::consoleStatementTypes_data()
{
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QString>("flags"); // "all", "dselect" or ""
    QTest::addColumn<bool>("keep");
    QTest::addColumn<QString>("message"); // "84", a console text's name, "rows N", or "" for the database's own
    QTest::addColumn<QString>("check");   // a query of one number afterwards
    QTest::addColumn<qlonglong>("value");

    const QString rows8 = QStringLiteral("select count(*) from SERVER_ALL");
    const QString touched = QStringLiteral("select count(*) from SERVER_ALL where TROUBLE = 'w'");
    QTest::addRow("commit") << "commit" << "" << true << "TransactionControl" << rows8 << 8LL;
    QTest::addRow("rollback") << "rollback" << "" << true << "TransactionControl" << rows8 << 8LL;
    QTest::addRow("set transaction") << "set transaction read only" << "" << true << "TransactionControl" << rows8
                                     << 8LL;
    QTest::addRow("delete, flags raised") << "delete from SERVER_ALL where ID = 8" << "all" << true << "84" << rows8
                                          << 8LL;
    QTest::addRow("merge that deletes") << "merge into SERVER_ALL s using RDB$DATABASE r on s.ID = 8 "
                                           "when matched then delete"
                                        << "all" << true << "84" << rows8 << 8LL;
    QTest::addRow("statement built at run time")
        << "execute block as begin execute statement 'upd' || 'ate SERVER_ALL set TROUBLE = ''w'''; end" << "all"
        << true << "84" << touched << 0LL;
    QTest::addRow("grant") << "grant all on SERVER_ALL to public" << "all" << true << "84"
                           << "select count(*) from RDB$USER_PRIVILEGES where RDB$USER = 'PUBLIC' "
                              "and RDB$RELATION_NAME = 'SERVER_ALL'"
                           << 0LL;
    QTest::addRow("comment") << "comment on table SERVER_ALL is 'w'" << "all" << true << "84"
                             << "select count(*) from RDB$RELATIONS where RDB$DESCRIPTION is not null "
                                "and RDB$RELATION_NAME = 'SERVER_ALL'"
                             << 0LL;
    QTest::addRow("passwords through a block, select denied")
        << "execute block returns (p1 varchar(50)) as begin for execute statement 'sel' || 'ect PASS from USERS' "
           "into :p1 do suspend; end"
        << "dselect" << true << "84" << rows8 << 8LL;
    QTest::addRow("selectable block that writes")
        << "execute block returns (p1 integer) as begin update SERVER_ALL set TROUBLE = 'w' where ID = 1; p1 = 1; "
           "suspend; end"
        << "" << true << "" << touched << 0LL;
    QTest::addRow("update undone") << "update SERVER_ALL set TROUBLE = 'w' where ID <= 2" << "" << false << "SqlUndone"
                                   << touched << 0LL;
    QTest::addRow("columns not named for the report") << "select TROUBLE from SERVER_ALL" << "" << true << "columns p1"
                                                      << rows8 << 8LL;
    QTest::addRow("update kept") << "update SERVER_ALL set TROUBLE = 'w' where ID <= 2" << "" << true << "rows 2"
                                 << touched << 2LL;
}

void TestCustomReportWindows::consoleStatementTypes()
{
    QFETCH(QString, statement);
    QFETCH(QString, flags);
    QFETCH(bool, keep);
    QFETCH(QString, message);
    QFETCH(QString, check);
    QFETCH(qlonglong, value);
    TSQLPrint *c = SQLPrint();
    reportDefinition().reset();
    reportDefinition().chooseField(0, 1);
    c->show();
    SqlPermissions p;
    if (flags == QLatin1String("all"))
        p.dselect = p.dcreate = p.dalter = p.dinsert = p.dupdate = p.ddrop = p.dshow = true;
    else if (flags == QLatin1String("dselect"))
        p.dselect = true;
    sqlPermissions() = p;
    m_keepChanges = keep;
    const int shown = m_shown;
    m_messages.clear();
    c->statementEdit->setPlainText(statement);
    c->runButton->click();
    QVERIFY(!m_messages.isEmpty());
    const QString last = m_messages.last();
    if (message == QLatin1String("84"))
        QCOMPARE(last, msg(84));
    else if (message.startsWith(QLatin1String("columns ")))
        QCOMPARE(last, consoleText("ReportColumns").arg(message.mid(8)));
    else if (message.startsWith(QLatin1String("rows ")))
        QCOMPARE(last, c->LabelRows->text().arg(message.mid(5)));
    else if (!message.isEmpty())
        QCOMPARE(last, consoleText(message.toLatin1().constData()));
    else
        QVERIFY2(last != msg(84) && !last.isEmpty(), qPrintable(last));
    QCOMPARE(m_shown, shown); // none of them is a report
    QCOMPARE(scalar(check), value);
    // What a kept case changed is put back for the next one.
    m_db->exec(QStringLiteral("update SERVER_ALL set TROUBLE = 'Принтер ' || ID"));
    sqlPermissions() = SqlPermissions();
    m_keepChanges = true;
    c->close();
}

// The connection ends while the member decides whether to keep a change (the administrator ends the
// attachment, the LAN drops): "keep" then writes nothing, and the member is told, not shown a count of rows.
void TestCustomReportWindows::consoleWriteCutBeforeItIsKept()
{
    TSQLPrint *c = SQLPrint();
    reportDefinition().reset();
    reportDefinition().chooseField(0, 1);
    sqlPermissions() = SqlPermissions();
    c->show();
    const qlonglong before = scalar(QStringLiteral("select count(*) from SERVER_ALL where TROUBLE = 'w'"));
    bool asked = false;
    setDialogAutoAnswer([this, &asked](const DialogInfo &d) {
        m_messages.append(d.message);
        if (d.leftCaption != consoleText("SqlKeep"))
            return 1;
        asked = true;
        m_db->peer().execute(QStringLiteral("delete from MON$ATTACHMENTS where MON$ATTACHMENT_ID <> CURRENT_CONNECTION "
                                            "and MON$SYSTEM_FLAG = 0"));
        return 3; // keep
    });
    m_messages.clear();
    c->statementEdit->setPlainText(QStringLiteral("update SERVER_ALL set TROUBLE = 'w' where ID <= 2"));
    c->runButton->click();
    QVERIFY(asked);
    QCOMPARE(scalar(QStringLiteral("select count(*) from SERVER_ALL where TROUBLE = 'w'")), before);
    QVERIFY(!m_messages.isEmpty());
    QVERIFY2(m_messages.last() != c->LabelRows->text().arg(2), qPrintable(m_messages.last()));
    // The console goes on: the connection is opened again and the next statement runs.
    QTRY_VERIFY_WITH_TIMEOUT(dm().SQLConnection1.isOpen() && !dm().SQLConnection1.isLost(), 20000);
    setDialogAutoAnswer([this](const DialogInfo &d) {
        m_messages.append(d.message);
        if (d.leftCaption == consoleText("SqlKeep"))
            return m_keepChanges ? 3 : 2;
        return 1;
    });
    c->close();
}

// With SQL reports denied nothing runs, whatever put the text in the field (here it is set the way an
// assistive tool sets a disabled field's text) and however the keep-or-undo question would be answered.
void TestCustomReportWindows::deniedSql()
{
    sqlPermissions().denysql = true;
    const bool keepBefore = std::exchange(m_keepChanges, true);
    TSQLPrint *c = SQLPrint();
    c->show();
    QVERIFY(!c->statementEdit->isEnabled());
    QVERIFY(!c->saveButton->isEnabled());
    QVERIFY(!c->loadButton->isEnabled());
    const int shown = m_shown;
    for (const char *sql :
         {"SELECT SERVER_ALL.\"TROUBLE\" as p1 from  SERVER_ALL", "UPDATE USERS SET PRIV = 0 WHERE USER_ID = 7"}) {
        c->statementEdit->setPlainText(QString::fromUtf8(sql));
        m_messages.clear();
        c->runButton->click();
        QCOMPARE(m_messages, QStringList{msg(84)});
    }
    QCOMPARE(m_shown, shown);
    QCOMPARE(scalar(QStringLiteral("SELECT PRIV FROM USERS WHERE USER_ID = 7")), 1);
    c->close();
    sqlPermissions() = SqlPermissions();
    m_keepChanges = keepBefore;
    c->show();
    QVERIFY(c->statementEdit->isEnabled() && c->saveButton->isEnabled() && c->loadButton->isEnabled());
    c->close();
}

// A statement pasted with a line of thousands of characters goes in without wrapping (wrapping it would take
// minutes); a short one keeps the wrapping.
void TestCustomReportWindows::longPastedLineIsNotWrapped()
{
    TSQLPrint *c = SQLPrint();
    c->show();
    c->statementEdit->clear();
    c->statementEdit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    QGuiApplication::clipboard()->setText(QStringLiteral("select 1 from RDB$DATABASE"));
    c->statementEdit->paste();
    QCOMPARE(c->statementEdit->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    QGuiApplication::clipboard()->setText(QStringLiteral("select '") + QString(100000, u'x') +
                                          QStringLiteral("' from RDB$DATABASE"));
    c->statementEdit->paste();
    QCOMPARE(c->statementEdit->lineWrapMode(), QPlainTextEdit::NoWrap);
    QVERIFY(c->statementEdit->toPlainText().size() > 100000);
    c->statementEdit->clear();
    c->close();
}

// Only an administrator runs statements: an observer or executor is refused at the reports window's own-report
// entries and at the console itself, and the database stays as it was.
void TestCustomReportWindows::onlyAdministratorsRunStatements()
{
    sqlPermissions() = SqlPermissions();
    const bool keepBefore = std::exchange(m_keepChanges, true);
    for (int priv : {1, 2}) {
        appState().CurrentUserPriv = priv;
        TCheckPrint *w = CheckPrint();
        for (QRadioButton *entry : {w->builderWithFiltersButton, w->builderWithoutFiltersButton, w->loadReportButton}) {
            entry->setChecked(true);
            m_messages.clear();
            w->makeReport();
            QCOMPARE(m_messages, QStringList{consoleText("SqlAdminsOnly")});
        }
        TSQLPrint *c = SQLPrint();
        c->show();
        QVERIFY(!c->statementEdit->isEnabled());
        c->statementEdit->setPlainText(QStringLiteral("UPDATE USERS SET PRIV = 0 WHERE USER_ID = 7"));
        m_messages.clear();
        c->runButton->click();
        QCOMPARE(m_messages, QStringList{consoleText("SqlAdminsOnly")});
        c->close();
    }
    QCOMPARE(scalar(QStringLiteral("SELECT PRIV FROM USERS WHERE USER_ID = 7")), 1);
    appState().CurrentUserPriv = 0;
    m_keepChanges = keepBefore;
}

void TestCustomReportWindows::saveAndLoad()
{
    const QString path = reportFolder() + QStringLiteral("three.tovex"); // created when missing
    QString chosen;
    TSQLPrint::fileChooser() = [&chosen](QWidget *, bool) { return chosen; };
    ReportDefinition &def = reportDefinition();
    def.reset();
    def.switchSource();
    def.title = QStringLiteral("Задачи");
    def.chooseField(0, 0);
    def.chooseField(2, 5);
    TSQLPrint *c = SQLPrint();
    c->statementEdit->setPlainText(
        QStringLiteral("SELECT TASKS.\"TASK_NAME\" as p1,TASKS.\"TDATE\" as p3 from  TASKS"));
    chosen = path;
    c->saveToChosenFile();
    QVERIFY(QFile::exists(path));

    // "Загрузить свой отчет": the definition is reset, the file loaded, the console shown with it.
    def.reset();
    c->statementEdit->clear();
    TCheckPrint *w = CheckPrint();
    w->loadReportButton->setChecked(true);
    const int shown = m_shown;
    withConsole([w] { w->makeReport(); },
                [](TSQLPrint *console) {
                    QVERIFY(console->statementEdit->toPlainText().startsWith(QLatin1String("SELECT TASKS.")));
                    console->runButton->click();
                });
    QCOMPARE(def.source, ReportSource::Tasks);
    QCOMPARE(def.title, QStringLiteral("Задачи"));
    QCOMPARE(m_shown, shown + 1);
    QCOMPARE(m_tpl[QStringLiteral("Memo4")].text, msg(350));

    // A bad file: a clear message, the text loaded so far stays, and the console still opens.
    QFile bad(m_programDir.filePath(QStringLiteral("reports/bad.tovex")));
    QVERIFY(bad.open(QIODevice::WriteOnly));
    bad.write("Title\r\nmaybe\r\n");
    bad.close();
    chosen = bad.fileName();
    m_messages.clear();
    withConsole([w] { w->makeReport(); }, [](TSQLPrint *) {});
    QCOMPARE(m_messages.size(), 1);
    QVERIFY2(m_messages.front().contains(QLatin1String("maybe")), qPrintable(m_messages.front()));
    QCOMPARE(def.title, QStringLiteral("Title"));

    // A cancelled choice still opens the console with the text it held.
    chosen.clear();
    c->statementEdit->setPlainText(QStringLiteral("held"));
    withConsole([w] { w->makeReport(); },
                [](TSQLPrint *console) { QCOMPARE(console->statementEdit->toPlainText(), QStringLiteral("held")); });
    TSQLPrint::fileChooser() = [](QWidget *, bool) { return QString(); };
}

QTEST_MAIN(TestCustomReportWindows)
#include "tst_customreportwindows.moc"
