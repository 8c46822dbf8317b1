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
#include <QComboBox>
#include <QFile>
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
    void deniedSql();
    void saveAndLoad();

private:
    // Runs body while the console is shown modally by trigger, then closes it.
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
        QVERIFY(b->SpeedButton1->property("raised").toBool());
        if (source == ReportSource::Tasks) {
            b->SpeedButton2->click();
            QVERIFY(b->SpeedButton2->property("raised").toBool());
            QCOMPARE(b->fieldList[0]->count(), 9);
        } else {
            QCOMPARE(b->fieldList[0]->count(), 19);
        }
        b->Edit1->setText(QStringLiteral("Мой отчет"));
        emit b->Edit1->textEdited(b->Edit1->text());
        b->RadioButton2->click(); // portrait
        QCOMPARE(b->offsetEdit[2]->value(), 220);
        const int fields[3] = {0, 1, source == ReportSource::Tasks ? 5 : 9};
        for (int i = 0; i < 3; ++i) {
            b->fieldList[i]->setCurrentIndex(fields[i]);
            emit b->fieldList[i]->activated(fields[i]);
            QVERIFY(b->usedBox[i]->isChecked());
        }
        QVERIFY(!b->sortBox[3]->isEnabled());
        b->sortBox[1]->click();
        b->SpeedButton3->click();
        QCOMPARE(b->SpeedButton3->text(), msg(364));
        QCOMPARE(b->captionEdit[1]->text(), msg(source == ReportSource::Tasks ? 346 : 319));

        const int before = m_shown;
        withConsole([b] { b->BitBtn4->click(); },
                    [](TSQLPrint *c) {
                        QVERIFY(!c->Memo1->toPlainText().contains(QLatin1Char('\n')));
                        QVERIFY(c->Memo1->toPlainText().endsWith(QLatin1String(" order by p2")));
                        c->BitBtn4->click();
                    });
        QCOMPARE(m_shown, before + 1);
        QCOMPARE(m_data->rowCount(), source == ReportSource::Tasks ? 1 : 8);
        QCOMPARE(m_tpl[QStringLiteral("Memo1")].text, QStringLiteral("Мой отчет"));
        QVERIFY(!m_tpl.landscape);
        QCOMPARE(m_tpl[QStringLiteral("DMemo3")].left, 220.0);
        QCOMPARE(m_tpl[QStringLiteral("Memo3")].text, b->captionEdit[1]->text());
        QVERIFY(frxReport1()[QStringLiteral("DMemo1")].dataField.isEmpty()); // clean after the run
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
    SQLPrint()->Memo1->setPlainText(QStringLiteral("kept"));
    m_messages.clear();
    b->BitBtn4->click(); // does not block: no console
    QCOMPARE(m_messages.size(), 1);
    QVERIFY(m_messages.front().contains(QLatin1Char('4')));
    QCOMPARE(m_messages.front(), b->LabelErr1->text().arg(4));
    QCOMPARE(SQLPrint()->Memo1->toPlainText(), QStringLiteral("kept"));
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
        c->Memo1->setPlainText(QString::fromUtf8(k.statement));
        c->BitBtn4->click();
        QCOMPARE(m_messages.size(), 1);
        if (*k.expect)
            QCOMPARE(m_messages.front(), c->LabelRows->text().arg(QLatin1String(k.expect)));
        else
            QVERIFY2(!m_messages.front().isEmpty() && m_messages.front() != c->LabelRows->text(),
                     qPrintable(m_messages.front()));
        QCOMPARE(scalar(QStringLiteral("select count(*) from SERVER_ALL where TROUBLE_WHEN = 'x'")), k.changedRows);
        QCOMPARE(scalar(QStringLiteral("select count(*) from SERVER_ALL where TROUBLE_WHEN = 'xx'")), 0LL);
    }
    // A used column whose offset is no number: a message naming it, no report.
    reportDefinition().chooseField(1, 0);
    reportDefinition().slot[1].offset = QStringLiteral("12a");
    m_messages.clear();
    c->Memo1->setPlainText(QStringLiteral("select INTIME as p2 from SERVER_ALL"));
    c->BitBtn4->click();
    QCOMPARE(m_messages, QStringList{c->LabelOffset->text().arg(QStringLiteral("2"), QStringLiteral("12a"))});
    // A denied word: DLG84, nothing runs.
    sqlPermissions().dupdate = true;
    m_messages.clear();
    c->Memo1->setPlainText(QStringLiteral("select LAST_UPDATE from SERVER_ALL"));
    c->BitBtn4->click();
    QCOMPARE(m_messages, QStringList{msg(84)});
    sqlPermissions() = SqlPermissions();
    QCOMPARE(m_shown, shown);
    c->close();
}

void TestCustomReportWindows::deniedSql()
{
    sqlPermissions().denysql = true;
    reportDefinition().reset();
    reportDefinition().chooseField(0, 1);
    TSQLPrint *c = SQLPrint();
    c->Memo1->setPlainText(QStringLiteral("SELECT SERVER_ALL.\"TROUBLE\" as p1 from  SERVER_ALL"));
    c->show();
    QVERIFY(!c->Memo1->isEnabled());
    QVERIFY(!c->BitBtn1->isEnabled());
    QVERIFY(!c->BitBtn2->isEnabled());
    QVERIFY(c->BitBtn4->isEnabled());
    const int shown = m_shown;
    c->BitBtn4->click();
    QCOMPARE(m_shown, shown + 1);
    QCOMPARE(m_data->rowCount(), 8);
    c->close();
    sqlPermissions() = SqlPermissions();
    c->show();
    QVERIFY(c->Memo1->isEnabled() && c->BitBtn1->isEnabled() && c->BitBtn2->isEnabled());
    c->close();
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
    c->Memo1->setPlainText(QStringLiteral("SELECT TASKS.\"TASK_NAME\" as p1,TASKS.\"TDATE\" as p3 from  TASKS"));
    chosen = path;
    c->BitBtn1Click();
    QVERIFY(QFile::exists(path));

    // "Загрузить свой отчет": the definition is reset, the file loaded, the console shown with it.
    def.reset();
    c->Memo1->clear();
    TCheckPrint *w = CheckPrint();
    w->RadioButton7->setChecked(true);
    const int shown = m_shown;
    withConsole([w] { w->BitBtn4Click(); },
                [](TSQLPrint *console) {
                    QVERIFY(console->Memo1->toPlainText().startsWith(QLatin1String("SELECT TASKS.")));
                    console->BitBtn4->click();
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
    withConsole([w] { w->BitBtn4Click(); }, [](TSQLPrint *) {});
    QCOMPARE(m_messages.size(), 1);
    QVERIFY2(m_messages.front().contains(QLatin1String("maybe")), qPrintable(m_messages.front()));
    QCOMPARE(def.title, QStringLiteral("Title"));

    // A cancelled choice still opens the console with the text it held.
    chosen.clear();
    c->Memo1->setPlainText(QStringLiteral("held"));
    withConsole([w] { w->BitBtn4Click(); },
                [](TSQLPrint *console) { QCOMPARE(console->Memo1->toPlainText(), QStringLiteral("held")); });
    TSQLPrint::fileChooser() = [](QWidget *, bool) { return QString(); };
}

QTEST_MAIN(TestCustomReportWindows)
#include "tst_customreportwindows.moc"
