/*
 * Qt test of the request report windows: the print-requests window, the preview that lays out
 * pages in slices or as rows arrive, the request card, mailing an exported PDF and a statement the
 * database refuses. initTestCase builds one temporary database with two users, one group and
 * twelve requests. It makes every dialog answer itself while recording its text in m_messages, and
 * swaps the preview window for a hook that records what would be shown in m_shown. The slots share
 * that database and the window states, and run in declaration order. requestCard deletes a request
 * and refusedStatement drops a column, so later slots see those changes.
 */
#include "base/AppState.h"
#include "base/Catalogue.h"
#include "base/Shell.h"
#include "base/gui/MessageDlg.h"
#include "data/DataModule.h"
#include "i18n/LanguageFile.h"
#include "print/ReportExport.h"
#include "print/ReportFeed.h"
#include "print/ReportTexts.h"
#include "reports/ReportMail.h"
#include "reports/StandardReports.h"
#include "reports/gui/CheckPrint.h"
#include "reports/gui/PrintCard.h"
#include "reports/gui/ReportPreview.h"
#include "requests/RequestPeriod.h"
#include "requests/RequestWorkspace.h"
#include "requests/gui/LiveWatch.h"
#include "requests/gui/PeriodDialog.h"
#include "requests/gui/RequestListModel.h"
#include "requests/gui/ZInfo.h"
#include "settings/Settings.h"
#include "support/SmtpSink.h"
#include "support/TempDatabase.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

using namespace bw;

namespace {

// What the preview was asked to show.
struct Shown
{
    // How many times the preview hook fired; tests compare it before and after an action to tell
    // whether a preview was asked for.
    int count = 0;
    ReportTemplate tpl;
    std::shared_ptr<const ReportData> data;
};

// Row i holds "Строка R<i>#" and the integer i; the trailing '#' lets a search for "R1#" hit row 1
// only, not R10# or R100#.
std::shared_ptr<ReportData> manyRows(int n)
{
    auto data = std::make_shared<ReportData>(std::vector<ReportData::Column>{
        {QStringLiteral("P1"), FieldKind::Text}, {QStringLiteral("P2"), FieldKind::Integer}});
    for (int i = 1; i <= n; ++i)
        data->addRow({QStringLiteral("Строка R%1#").arg(i), i});
    return data;
}

// A landscape list template bound to data with only the first two data cells in use, fed by
// manyRows' p1 and p2.
ReportTemplate twoColumns()
{
    ReportTemplate t = makeListTemplate();
    t.landscape = true;
    t.dataBound = true;
    t[QStringLiteral("Memo1")].width = 1046;
    // n = 1 and 2 stay visible; DMemo3 to DMemo6 are hidden.
    for (int n = 1; n <= 6; ++n)
        t[QStringLiteral("DMemo%1").arg(n)].visible = n <= 2;
    t[QStringLiteral("DMemo1")].dataField = QStringLiteral("p1");
    t[QStringLiteral("DMemo2")].dataField = QStringLiteral("p2");
    t[QStringLiteral("DMemo2")].left = 300;
    // Runs last, after visibility, fields and the left edge of DMemo2 have been set above.
    fitDataCells(t);
    return t;
}

// The first difference of two prepared reports, page by page and item by item; empty when they are equal.
QString firstDifference(const PreparedReport &a, const PreparedReport &b)
{
    // Pages are compared only once their counts match, so the loop below can index both reports
    // with the same p.
    if (a.pageCount() != b.pageCount())
        return QStringLiteral("%1 pages against %2").arg(a.pageCount()).arg(b.pageCount());
    for (int p = 0; p < a.pageCount(); ++p) {
        const auto &x = a.pages[size_t(p)].items;
        const auto &y = b.pages[size_t(p)].items;
        // Item counts must match before the item loop, so y[i] stays in range.
        if (x.size() != y.size())
            return QStringLiteral("page %1: %2 items against %3").arg(p + 1).arg(x.size()).arg(y.size());
        // Fonts are compared by the entry each report's own fonts table holds, since equal fonts
        // may sit at different indexes in the two tables.
        for (size_t i = 0; i < x.size(); ++i)
            if (x[i].type != y[i].type || x[i].rect != y[i].rect || x[i].text != y[i].text ||
                a.fonts[x[i].font] != b.fonts[y[i].font])
                return QStringLiteral("page %1, item %2: \"%3\" against \"%4\"").arg(p + 1).arg(i).arg(x[i].text, y[i].text);
    }
    // Table rows are checked only after every page matched; an empty string means the reports are
    // the same.
    return a.table.rows == b.table.rows ? QString() : QStringLiteral("the table rows differ");
}

} // namespace

// Slots share the database, the recorded dialog messages and the last preview request, so each
// relies on what earlier slots left behind.
class TestReportWindows final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void reportsWindow();
    void previewPreparesInSlices();
    void previewOfArrivingRows();
    void requestCard();
    void reportByMail();
    void refusedStatement();

private:
    // Created once for all slots; requestCard deletes a row from it and refusedStatement drops a
    // column.
    std::unique_ptr<bwtest::TempDatabase> m_db;
    // Texts of the dialogs answered by the auto-answer; slots clear it before an action whose
    // messages they check.
    QStringList m_messages;
    Shown m_shown;
};

void TestReportWindows::initTestCase()
{
    resetAppState();
    resetSettings();
    resetShell();
    applyBuiltinMessages();
    // Window titles and labels below are compared with Russian texts, so this language file must
    // load.
    applyLanguage(bwtest::sourceDir() + QStringLiteral("/lang/russian.ini"));
    m_db = std::make_unique<bwtest::TempDatabase>();
    m_db->exec(QStringLiteral("INSERT INTO USERS (USER_ID, USER_NAME, PRIV, \"ord\") VALUES (1, 'Администратор', 0, 1)"));
    m_db->exec(QStringLiteral("INSERT INTO USERS (USER_ID, USER_NAME, PRIV, \"ord\") VALUES (7, 'Иванов И.И.', 1, 2)"));
    m_db->exec(QStringLiteral("INSERT INTO GROUPS (GROUP_ID, GROUP_NAME, \"ord\") VALUES (1, 'Бухгалтерия', 1)"));
    // Per id, IMP = 1 + id % 3, so ids 3, 6, 9 and 12 get IMP 1 and the other eight IMP 2 or 3.
    // ADMIN is 7 for the six odd ids and 0 for the even ones. CTIME is null only for id 3.
    for (int id = 1; id <= 12; ++id)
        m_db->exec(QStringLiteral("INSERT INTO SERVER_ALL (ID, DATA, INTIME, CLIENT_GROUP, TROUBLE, TROUBLE_MORE, "
                                  "\"IMP\", THISCOMP, \"CURRENT_STATE\", TEXT_STATE, \"ADMIN\", CTIME) "
                                  "VALUES (?, ?, ?, 1, ?, 'Не печатает', ?, FALSE, ?, 'Статус', ?, ?)"),
                   {id, QDateTime(QDate(2024, 3, id), QTime(10, 0)),
                    QStringLiteral("%1.03.2024 10:00").arg(id, 2, 10, QLatin1Char('0')),
                    QStringLiteral("Принтер %1").arg(id), 1 + id % 3, id % 3, id % 2 ? 7 : 0,
                    id == 3 ? QVariant() : QVariant(QStringLiteral("05.03.2024 11:00"))});
    // Denies SQL reports and select statements; reportsWindow checks both flags before it relies
    // on the refusal.
    m_db->exec(QStringLiteral("INSERT INTO DSQL (\"denysql\", \"dselect\") VALUES (1, 0)"));
    m_db->connectDataModule();
    // Starts as the administrator; reportsWindow switches to user 7 for one report and back.
    appState().CurrentUserPriv = 0;
    appState().CurrentUserId = 1;
    // Every dialog is answered with 1 and recorded, so no modal dialog blocks a slot.
    setDialogAutoAnswer([this](const DialogInfo &d) {
        m_messages.append(d.message);
        return 1;
    });
    installReportWindows();
    // The tests look at what would be previewed; the preview window itself is tested on its own.
    reportPreviewHook() = [this](const ReportTemplate &t, std::shared_ptr<const ReportData> data) {
        // Only the latest template and data are kept; count tells how many requests came.
        ++m_shown.count;
        m_shown.tpl = t;
        m_shown.data = data;
    };
}

void TestReportWindows::reportsWindow()
{
    TCheckPrint *w = CheckPrint();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QCOMPARE(w->windowTitle(), QStringLiteral("Печать заявок"));
    QVERIFY(sqlPermissions().denysql);
    QVERIFY(!sqlPermissions().dselect);

    // Loading a saved report is refused while SQL reports are denied.
    bool consoleOpened = false;
    // Replaces the console so the test can see whether loading would have opened it.
    TCheckPrint::hooks().loadAndShowConsole = [&consoleOpened] { consoleOpened = true; };
    w->loadReportButton->setChecked(true);
    m_messages.clear();
    w->makeButton->click();
    // The refusal is the only message, and the console stays closed.
    QCOMPARE(m_messages, QStringList{msg(84)});
    QVERIFY(!consoleOpened);

    // Report 1 with the importance 1 toggle flat: its rows, title and fitted cells; the template is clean after.
    w->importanceButton[2]->click();
    QVERIFY(!reportFilters().importance[2]);
    w->standardListButton[0]->setChecked(true);
    w->makeButton->click();
    QCOMPARE(m_shown.count, 1);
    QCOMPARE(m_shown.data->rowCount(), 8); // IMP 2 and 3 of the twelve
    QCOMPARE(m_shown.tpl[QStringLiteral("Memo1")].text, msg(13));
    QCOMPARE(m_shown.tpl[QStringLiteral("DMemo6")].width, 111.0);
    QCOMPARE(m_shown.tpl[QStringLiteral("Memo3")].text, msg(17));
    // The shared list template keeps no data field after the report, so the filled template
    // reached the preview as a separate copy.
    QVERIFY(listTemplate()[QStringLiteral("DMemo1")].dataField.isEmpty());

    // The toggles keep their state when the window closes; the period does not.
    w->close();
    // The period is set straight in the shared state while the window is closed; showing the
    // window keeps it and the next report uses it.
    periodState().PeriodSet = true;
    periodState().StartDate = periodStartOf(QDate(2024, 3, 2));
    periodState().EndDate = periodEndOf(QDate(2024, 3, 5));
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    // Toggle state is read from the "raised" property: importance 2 is still flat after reopening,
    // and status 0 is raised.
    QVERIFY(!w->importanceButton[2]->property("raised").toBool());
    QVERIFY(w->statusButton[0]->property("raised").toBool());
    w->standardListButton[3]->setChecked(true);
    w->makeButton->click();
    QCOMPARE(m_shown.count, 2);
    QCOMPARE(m_shown.data->rowCount(), 3); // 2, 3, 5 (4 has IMP 1); the end day counts whole
    // The title joins msg(14), the start date, msg(15) and the end date, both dates as dd.MM.yyyy.
    QCOMPARE(m_shown.tpl[QStringLiteral("Memo1")].text,
             msg(14) + QStringLiteral(" 02.03.2024 ") + msg(15) + QStringLiteral(" 05.03.2024"));
    QVERIFY(!m_shown.tpl[QStringLiteral("DMemo6")].visible);
    w->close();
    QVERIFY(!periodState().PeriodSet);
    QVERIFY(!w->periodButton->property("raised").toBool());
    // Raises importance 2 again, so later reports from this window include IMP 1 requests.
    w->importanceButton[2]->click();

    // The period toggle: flat opens the period dialog and rises when a period was saved; raised clears it.
    w->show();
    // The click on periodButton returns only once the dialog is closed, so the answer is queued
    // with a zero-delay timer that fires inside the dialog's event loop.
    QTimer::singleShot(0, [] { periodDialog()->saveButton()->click(); });
    w->periodButton->click();
    QVERIFY(periodState().PeriodSet);
    QVERIFY(w->periodButton->property("raised").toBool());
    w->periodButton->click();
    QVERIFY(!periodState().PeriodSet);
    QVERIFY(!w->periodButton->property("raised").toBool());
    // Rejecting the dialog saves no period, and the toggle stays flat.
    QTimer::singleShot(0, [] { periodDialog()->reject(); });
    w->periodButton->click();
    QVERIFY(!periodState().PeriodSet);
    QVERIFY(!w->periodButton->property("raised").toBool());
    w->close();

    // An executor sees his own requests.
    appState().CurrentUserPriv = 1;
    appState().CurrentUserId = 7;
    w->show();
    w->standardListButton[4]->setChecked(true);
    w->makeButton->click();
    QCOMPARE(m_shown.data->rowCount(), 6);
    // The privilege goes back to administrator for the slots that follow.
    appState().CurrentUserPriv = 0;

    w->close();
}

void TestReportWindows::previewPreparesInSlices()
{
    TReportPreview preview;
    // Returns with the first page laid out; the rest of the 30000 rows are laid out in later
    // event-loop turns.
    preview.startPreparing(twoColumns(), manyRows(30000));
    // The first page is there at once; the rest follows between events.
    QVERIFY(preview.report().pageCount() >= 1);
    QVERIFY(preview.isPreparing());
    preview.show();
    QVERIFY(QTest::qWaitForWindowExposed(&preview));
    QCOMPARE(preview.zoom(), 1.0);
    QVERIFY(preview.progress()->isVisible());
    // QTRY_ processes events while it waits up to 60 s, which is what lets the remaining slices
    // run.
    QTRY_VERIFY_WITH_TIMEOUT(!preview.isPreparing(), 60000);
    const int pages = preview.report().pageCount();
    QVERIFY(pages > 100);
    // currentPage is zero-based while the label counts from 1.
    QCOMPARE(preview.pageLabel()->text(), QStringLiteral("Страница 1 из %1").arg(pages));

    // Find goes forward and back through the hits and shows their page.
    preview.findField()->setText(QStringLiteral("r30000#"));
    QVERIFY(preview.find(true));
    QCOMPARE(preview.currentPage(), pages - 1);
    preview.findField()->setText(QStringLiteral("R1#"));
    QVERIFY(preview.find(true));
    QCOMPARE(preview.currentPage(), 0);
    // Several hits: forward and back from the page in view, wrapping at the ends.
    preview.showPage(10);
    preview.findField()->setText(QStringLiteral("строка r2"));
    QVERIFY(preview.find(true));
    const int firstForward = preview.currentPage();
    QVERIFY(firstForward >= 10);
    QVERIFY(preview.find(false));
    QVERIFY(preview.currentPage() < firstForward || preview.currentPage() == firstForward);
    // Searching backward from page 0 wraps around to the last page.
    preview.showPage(0);
    preview.findField()->setText(QStringLiteral("R30000#"));
    QVERIFY(preview.find(false));
    QCOMPARE(preview.currentPage(), pages - 1);
    preview.findField()->setText(QStringLiteral("нет такого"));
    QVERIFY(!preview.find(true));
    // A page past the end is clamped to the last page.
    preview.showPage(pages + 5);
    QCOMPARE(preview.currentPage(), pages - 1);

    // Cancel keeps the pages laid out so far.
    preview.startPreparing(twoColumns(), manyRows(30000));
    QVERIFY(preview.cancelButton()->isVisible() || preview.isPreparing());
    preview.cancelButton()->click();
    QVERIFY(!preview.isPreparing());
    QVERIFY(preview.report().pageCount() >= 1);
    // Fewer pages than the full run, so cancelling left a partial layout.
    QVERIFY(preview.report().pageCount() < pages);

    // Printing: pages on paper as in the preview (a printer writing a PDF file, read back).
    {
        QTemporaryDir out;
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(out.filePath(QStringLiteral("printed.pdf")));
        printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF()));
        // Pages 1 and 2 are zero-based report pages, so page 0 with "R1#" is not printed;
        // pdftotext ends each page with a form feed, giving two.
        QVERIFY(preview.printPages(printer, 1, 2));
        QProcess text;
        text.start(QStringLiteral("pdftotext"),
                   {QStringLiteral("-layout"), printer.outputFileName(), QStringLiteral("-")});
        QVERIFY(text.waitForFinished(30000));
        const QString printed = QString::fromUtf8(text.readAllStandardOutput());
        QCOMPARE(printed.count(QLatin1Char('\f')), 2);
        QVERIFY(!printed.contains(QStringLiteral("R1#")));
        for (int page : {1, 2}) {
            const auto &items = preview.report().pages[size_t(page)].items;
            const auto row =
                std::find_if(items.begin(), items.end(), [](const DrawItem &i) { return i.text.endsWith(u'#'); });
            QVERIFY(row != items.end());
            // Only the part after the first space, such as "R57#", is looked for in the extracted
            // text.
            QVERIFY2(printed.contains(row->text.section(QLatin1Char(' '), 1)), qPrintable(row->text));
        }
    }

    // A loaded report shows like a fresh one; the texts follow the language.
    QTemporaryDir dir;
    // 100 rows lay out on three pages, as the check below expects.
    savePreparedFile(prepareReport(twoColumns(), manyRows(100)), dir.filePath(QStringLiteral("r.bwr")));
    preview.setReport(loadPreparedFile(dir.filePath(QStringLiteral("r.bwr"))));
    QCOMPARE(preview.report().pageCount(), 3);
    QVERIFY(preview.exportAction(0)->isEnabled());
    QVERIFY(loadReportTexts(bwtest::sourceDir() + QStringLiteral("/lang/english.xml")));
    preview.retranslate();
    QCOMPARE(preview.pageLabel()->text(), QStringLiteral("Page 1 of 3"));
    QCOMPARE(preview.exportAction(0)->text(), QStringLiteral("PDF file"));
    // Restores the default report texts so later slots see the Russian ones again.
    resetReportTexts();
}

void TestReportWindows::previewOfArrivingRows()
{
    // A database of its own with 600 requests, texts of every length; read 40 rows at a time.
    bwtest::TempDatabase db;
    db.exec(QStringLiteral("INSERT INTO GROUPS (GROUP_ID, GROUP_NAME, \"ord\") VALUES (1, 'Бухгалтерия', 1)"));
    // 600 requests whose TROUBLE_MORE length is MOD(I, 6) * 45, from 0 at I = 6 up to 225 at I =
    // 5, so row heights vary across pages.
    db.exec(QStringLiteral(
        "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= 600) DO BEGIN "
        "INSERT INTO SERVER_ALL (ID, INTIME, CLIENT_GROUP, TROUBLE, TROUBLE_MORE, \"IMP\", \"CURRENT_STATE\", "
        "TEXT_STATE, CTIME) VALUES (:I, '01.03.2024 10:00', 1, 'Принтер ' || :I, "
        "RPAD('Не печатает, мигает лампа; ', MOD(:I, 6) * 45, 'замята бумага в лотке, '), 1 + MOD(:I, 3), "
        "MOD(:I, 5), 'Статус', '05.03.2024 11:00'); I = I + 1; END END"));
    FbConnection conn;
    conn.open(db.path());
    const QString sql = standardReportSql(1, ReportFilters(), PeriodState(), 0, 0);
    ReportTemplate t = listTemplate();
    fillStandardTemplate(t, 1, PeriodState());
    // batchRows is process-wide; it is saved here and restored at the end of the slot.
    const int batch = ReportFeed::batchRows();
    ReportFeed::batchRows() = 40;

    // Page 1 is in view while most rows are still to come (the newest requests are read first, the rest of
    // the statement after them); the report grows as they arrive.
    std::shared_ptr<ReportFeed> feed = feedStandardReport(conn, 1, ReportFilters(), PeriodState(), 0, 0);
    QCOMPARE(feed->data()->rowCount(), 300);
    {
        TReportPreview preview;
        preview.startPreparing(t, feed->data());
        QVERIFY(preview.report().pageCount() >= 1);
        // The preview started while the feed had only part of the rows.
        QVERIFY(!feed->data()->isComplete());
        QVERIFY(preview.isPreparing());
        preview.show();
        QVERIFY(QTest::qWaitForWindowExposed(&preview));
        QVERIFY(preview.progress()->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!preview.isPreparing(), 60000);
        QVERIFY(feed->data()->isComplete());
        QCOMPARE(feed->data()->rowCount(), 600);
        QVERIFY(!preview.progress()->isVisible());

        // The same report as the rows read in one go and laid out at once.
        TableCache whole(conn, QStringLiteral("whole"));
        whole.openQuery(sql);
        const PreparedReport once = prepareReport(t, std::make_shared<ReportData>(ReportData::fromCache(whole)));
        QVERIFY(once.pageCount() > 10);
        const QString difference = firstDifference(preview.report(), once);
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }

    // Rows that stop coming half-way (the 300th divides by zero): the preview says so and closes, and no part
    // of the report stays to be printed or saved as if it were whole.
    feed = ReportFeed::start(conn, QStringLiteral("select ID, 'Строка ' || ID as p1, 1 / (ID - 300) as p2 from SERVER_ALL"),
                             40);
    {
        TReportPreview preview;
        m_messages.clear();
        preview.startPreparing(twoColumns(), feed->data());
        QVERIFY(preview.report().pageCount() >= 1);
        preview.show();
        // The preview closes itself, and its report is emptied to zero pages.
        QTRY_VERIFY_WITH_TIMEOUT(!preview.isVisible(), 60000);
        QVERIFY(!preview.isPreparing());
        QCOMPARE(preview.report().pageCount(), 0);
        QVERIFY(!feed->data()->isComplete());
        QVERIFY(feed->data()->rowCount() < 300);
        // Exactly one message, carrying the database's divide-by-zero text.
        QCOMPARE(m_messages.size(), 1);
        QVERIFY2(m_messages.first().contains(QStringLiteral("divide by zero"), Qt::CaseInsensitive),
                 qPrintable(m_messages.first()));
    }
    // The feed is released before the connection it reads from is closed.
    feed.reset();
    ReportFeed::batchRows() = batch;
    conn.close();
}

void TestReportWindows::requestCard()
{
    TZInfo *w = ZInfo();
    // Set before showing, so the list the window loads is expected to have requests in it.
    requestWorkspace().filterReset = true;
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QVERIFY(w->listModel()->count() > 0);
    const int before = m_shown.count;

    // Nothing selected: nothing happens.
    if (w->selectedRow() < 0) {
        PrintCard()->PrintRequestCard();
        QCOMPARE(m_shown.count, before);
    }
    w->selectRow(0);
    const int id = requestWorkspace().currentRequestId();
    PrintCard()->PrintRequestCard();
    QCOMPARE(m_shown.count, before + 1);
    QCOMPARE(m_shown.tpl[QStringLiteral("Memo2")].text, msg(501) + QString::number(id));
    QCOMPARE(m_shown.tpl[QStringLiteral("Memo14")].text, msg(512) + QStringLiteral(" Бухгалтерия"));
    QCOMPARE(m_shown.tpl[QStringLiteral("Memo15")].text, msg(513) + QLatin1Char(' ') + msg(519));
    // ADMIN is 7 for odd ids, so odd requests name user 7 and even ones show msg(520).
    QCOMPARE(m_shown.tpl[QStringLiteral("Memo16")].text,
             msg(514) + QLatin1Char(' ') + (id % 2 ? QStringLiteral("Иванов И.И.") : msg(520)));

    // A request deleted meanwhile: DLG181, no card.
    m_db->exec(QStringLiteral("DELETE FROM SERVER_ALL WHERE ID = ?"), {id});
    m_messages.clear();
    PrintCard()->PrintRequestCard();
    QCOMPARE(m_shown.count, before + 1);
    QCOMPARE(m_messages, QStringList{msg(181)});
    w->close();
    // The workspace's watching connection is closed with it before the next test alters SERVER_ALL.
    QTRY_VERIFY(!w->liveWatch()->busy());
}

void TestReportWindows::reportByMail()
{
    // A local SMTP listener that stores every message it receives, so sending needs no outside
    // server.
    bwtest::SmtpSink sink;
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("report.pdf"));
    exportPdf(prepareReport(twoColumns(), manyRows(10)), pdf);
    ReportMail m;
    m.from = QStringLiteral("helpdesk@example.org");
    m.fromName = QStringLiteral("Служба поддержки");
    m.to = QStringLiteral("boss@example.org");
    m.subject = QStringLiteral("Отчет по поступившим заявкам");
    m.body = QStringLiteral("Отчет во вложении.");
    m.pdfPath = pdf;
    m.attachmentName = QStringLiteral("report.pdf");
    SmtpServer server;
    server.host = QStringLiteral("127.0.0.1");
    server.port = QString::number(sink.port());
    const SendResult r = sendReportMail(m, server);
    QVERIFY2(r.sent, qPrintable(r.error));
    QCOMPARE(sink.messageCount(), 1);
    const bwtest::SmtpMessage got = sink.messages().first();
    QCOMPARE(got.rcptTo, QList<QByteArray>{"boss@example.org"});
    QCOMPARE(bwtest::SmtpSink::decodeHeader(got.header("Subject")), m.subject);
    QVERIFY(got.data.contains("application/pdf"));
    QVERIFY(got.data.contains("filename=\"report.pdf\""));
    QFile f(pdf);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // 54 bytes is a multiple of 3, so their Base64 carries no padding and starts the attachment's
    // encoding exactly; only its first 60 characters are searched.
    const QByteArray base64 = f.read(54).toBase64();
    QVERIFY(got.data.contains(base64.left(60)));

    // A server that does not answer is reported, not hidden.
    server.port = QString::number(bwtest::SmtpSink::closedPort());
    QVERIFY(!sendReportMail(m, server).sent);
}

void TestReportWindows::refusedStatement()
{
    TCheckPrint *w = CheckPrint();
    w->show();
    const int shownBefore = m_shown.count;
    // A statement the database refuses: its message, no preview, the window stays usable.
    m_db->exec(QStringLiteral("ALTER TABLE SERVER_ALL DROP CTIME"));
    m_messages.clear();
    w->standardListButton[0]->setChecked(true);
    w->makeButton->click();
    QCOMPARE(m_shown.count, shownBefore);
    QCOMPARE(m_messages.size(), 1);
    // The single message is the database's error text, which names the missing column.
    QVERIFY2(m_messages.first().contains(QStringLiteral("CTIME")), qPrintable(m_messages.first()));
    QVERIFY(w->isVisible());
    w->close();
}

// Creates the application object and runs the private slots in declaration order.
QTEST_MAIN(TestReportWindows)
#include "tst_reportwindows.moc"
