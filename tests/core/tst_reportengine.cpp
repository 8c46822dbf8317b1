/*
 * Tests the report side of the program. They cover the SQL built for the five standard reports,
 * the column widths of their templates, and the rows those statements return from a temporary
 * database. Pagination of prepared reports is checked, including a row taller than a page. Every
 * export is read back through outside tools or an XML reader: PDF, XLSX, ODT, CSV, HTML, text and
 * images. Also covered are the saved-report round trip, refusal of FIFOs and devices, the request
 * card's texts, and the engine's own language texts. The helpers in the anonymous namespace build
 * one sample table and template, and most tests feed those to prepareReport. A few tests build a
 * PreparedReport table by hand instead.
 */
#include "base/Catalogue.h"
#include "data/DataModule.h"
#include "data/DbError.h"
#include "i18n/LanguageFile.h"
#include "print/ReportEngine.h"
#include "print/ReportExport.h"
#include "print/ReportTexts.h"
#include "reports/RequestCard.h"
#include "reports/StandardReports.h"
#include "requests/RequestPeriod.h"
#include "support/TempDatabase.h"
#include "support/TestSupport.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

#include <sys/stat.h>

#include <cmath>

using namespace bw;

using bwtest::runReader;

namespace {

// Marks the period as set and widens the bounds to whole days through periodStartOf and
// periodEndOf. The period SQL expected later ends at 23:59:59.999 of the last day.
PeriodState period(QDate from, QDate to)
{
    PeriodState p;
    p.PeriodSet = true;
    p.StartDate = periodStartOf(from);
    p.EndDate = periodEndOf(to);
    return p;
}

// A report of n rows: p1 a row marker, p2 an integer, p3 a timestamp, p4 a text that wraps over several lines
// on every third row.
std::shared_ptr<ReportData> sampleData(int n)
{
    // Column 0 is the ID. The four data columns take the aliases the template binds, and their
    // kinds drive how exports type each cell.
    auto data =
        std::make_shared<ReportData>(std::vector<ReportData::Column>{{QStringLiteral("ID"), FieldKind::Integer},
                                                                     {QStringLiteral("P1"), FieldKind::Text},
                                                                     {QStringLiteral("P2"), FieldKind::Integer},
                                                                     {QStringLiteral("P3"), FieldKind::Timestamp},
                                                                     {QStringLiteral("P4"), FieldKind::Text}});
    for (int i = 1; i <= n; ++i) {
        // On every third row the sentence is repeated i % 7 + 1 times. Row 3 gets it 4 times and
        // row 6 gets it 7 times, so some rows wrap to many lines.
        const QString longText =
            i % 3 == 0 ? QStringLiteral("Принтер не печатает, мигает лампа, замята бумага; ").repeated(i % 7 + 1)
                       : QStringLiteral("Не работает, строка %1").arg(i);
        // Row 7, for example, gives marker R0007#, number 70 and time 2024-01-08 09:30:15. The
        // date offset wraps every 300 rows.
        data->addRow({i, QStringLiteral("R%1#").arg(i, 4, 10, QLatin1Char('0')), i * 10,
                      QDateTime(QDate(2024, 1, 1).addDays(i % 300), QTime(9, 30, 15)), longText});
    }
    return data;
}

ReportTemplate sampleTemplate()
{
    // Starts from the list template and binds DMemo1..DMemo4 to p1..p4, with their captions in
    // Memo2..Memo5 at the same left edges.
    ReportTemplate t = makeListTemplate();
    t.landscape = true;
    t.dataBound = true;
    t[QStringLiteral("Memo1")].text = QStringLiteral("Отчет по поступившим заявкам");
    t[QStringLiteral("Memo1")].left = 1;
    t[QStringLiteral("Memo1")].width = 1046;
    const double lefts[4] = {5, 115, 275, 515};
    const char *captions[4] = {"Метка", "Число", "Дата и время", "Описание"};
    for (int n = 1; n <= 4; ++n) {
        ReportObject &d = t[QStringLiteral("DMemo%1").arg(n)];
        d.left = lefts[n - 1];
        d.dataField = QStringLiteral("p%1").arg(n);
        d.setFontPoints(8);
        ReportObject &h = t[QStringLiteral("Memo%1").arg(n + 1)];
        h.left = lefts[n - 1];
        h.text = QString::fromUtf8(captions[n - 1]);
    }
    // The list template has six data columns; the fifth and sixth are hidden and their captions
    // emptied so only four columns print.
    for (int n = 5; n <= 6; ++n) {
        t[QStringLiteral("DMemo%1").arg(n)].visible = false;
        t[QStringLiteral("Memo%1").arg(n + 1)].text.clear();
    }
    t[QStringLiteral("Line1")].width = 1046;
    t[QStringLiteral("Line2")].width = 1046;
    // Run last, after the lefts and visibility are set, so the cell widths follow from them.
    fitDataCells(t);
    return t;
}

void insertRequest(bwtest::TempDatabase &db, int id, int status, int imp, int admin, const QDateTime &data,
                   int group = 1)
{
    // INTIME gets the text form of the same timestamp and CTIME a fixed text. TEXT_STATE echoes
    // the status so rows can be told apart.
    db.exec(QStringLiteral("INSERT INTO SERVER_ALL (ID, ID_CLIENT, DATA, INTIME, TROUBLE, TROUBLE_MORE, \"IMP\", "
                           "\"CURRENT_STATE\", TEXT_STATE, \"ADMIN\", CLIENT_GROUP, CTIME) "
                           "VALUES (?, 1, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {id, data, data.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")), QStringLiteral("Принтер %1").arg(id),
             QStringLiteral("Не печатает"), imp, status, QStringLiteral("Статус %1").arg(status), admin, group,
             QStringLiteral("01.03.2024 12:00")});
}

// Collects column 0 (the ID) of every cached row, in the order the query returned them.
QList<int> ids(TableCache &rows)
{
    QList<int> out;
    for (int r = 0; r < rows.rowCount(); ++r)
        out.append(int(rows.intAt(r, 0)));
    return out;
}

} // namespace

class TestReportEngine final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void standardSql_data();
    void standardSql();
    void fittingWidths_data();
    void fittingWidths();
    void rowsOfStandardReports();
    void paginationKeepsRowsWhole();
    void rowTallerThanAPage();
    void emptyReportHasTitleAndHeader();
    void exportsReadBack();
    void pdfPageAsPainted();
    void typedAndOversizedCells();
    void savedReportLoadsBack();
    void specialFilesRefused();
    void card_data();
    void card();
    void engineTexts();
};

void TestReportEngine::initTestCase()
{
    // The built-in messages are loaded first, and then the Russian language file. Tests compare
    // against msg() texts and Russian captions.
    applyBuiltinMessages();
    applyLanguage(bwtest::sourceDir() + QStringLiteral("/lang/russian.ini"));
}

void TestReportEngine::standardSql_data()
{
    QTest::addColumn<int>("entry");
    // Each listed toggle is switched off. An empty string keeps all eight on, which yields the
    // full status and importance clauses.
    QTest::addColumn<QString>("flat"); // toggles made flat: s0..s4, i2, i3, i1
    QTest::addColumn<int>("priv");
    QTest::addColumn<bool>("withPeriod");
    QTest::addColumn<QString>("sql");

    // With every toggle on, the statuses appear as 0..4 and the importances in the order 2, 3, 1.
    const QString all = QStringLiteral(
        " and ((SERVER_ALL.\"CURRENT_STATE\"=0) or (SERVER_ALL.\"CURRENT_STATE\"=1) or "
        "(SERVER_ALL.\"CURRENT_STATE\"=2) "
        "or (SERVER_ALL.\"CURRENT_STATE\"=3) or (SERVER_ALL.\"CURRENT_STATE\"=4)) and ((SERVER_ALL.\"IMP\"=2) or "
        "(SERVER_ALL.\"IMP\"=3) or (SERVER_ALL.\"IMP\"=1))");
    const QString order = QStringLiteral(" order by SERVER_ALL.ID desc");
    const QString s1 = QStringLiteral(
        "select SERVER_ALL.ID,SERVER_ALL.INTIME as p1,GROUPS.GROUP_NAME as p2,SERVER_ALL.TROUBLE as p3,"
        "SERVER_ALL.TROUBLE_MORE as p4,SERVER_ALL.TEXT_STATE as p5,SERVER_ALL.CTIME as p6  from SERVER_ALL, GROUPS");
    const QString s2 = QStringLiteral(
        "select SERVER_ALL.ID,SERVER_ALL.INTIME as p1,GROUPS.GROUP_NAME as p2,SERVER_ALL.TROUBLE as p3,"
        "SERVER_ALL.TROUBLE_MORE as p4,SERVER_ALL.TEXT_STATE as p5,USERS.USER_NAME as p6  from SERVER_ALL, GROUPS, "
        "USERS  where (SERVER_ALL.CLIENT_GROUP=GROUPS.GROUP_ID) and (SERVER_ALL.\"ADMIN\"=USERS.USER_ID) ");
    const QString s3 = QStringLiteral(
        "select SERVER_ALL.ID,SERVER_ALL.INTIME as p1,GROUPS.GROUP_NAME as p2, SERVER_ALL.TROUBLE_MORE as p3, "
        "USERS.USER_NAME as p4 ,SERVER_ALL.TEXT_STATE as p5,SERVER_ALL.CURRENT_INFO as p6  from SERVER_ALL, GROUPS, "
        "USERS  where (SERVER_ALL.CLIENT_GROUP=GROUPS.GROUP_ID) and (SERVER_ALL.\"ADMIN\"=USERS.USER_ID) ");
    const QString s4 = QStringLiteral(
        "select SERVER_ALL.ID,SERVER_ALL.INTIME as p1,GROUPS.GROUP_NAME as p2, SERVER_ALL.TROUBLE_MORE as p3, "
        "SERVER_ALL.TEXT_STATE as p4,SERVER_ALL.CTIME as p5  from SERVER_ALL, GROUPS ");
    const QString s5 = QStringLiteral(
        "select SERVER_ALL.ID,SERVER_ALL.INTIME as p1,GROUPS.GROUP_NAME as p2,SERVER_ALL.TROUBLE_MORE as p3, "
        "SERVER_ALL.TEXT_STATE as p4, SERVER_ALL.CONTACT as p5   from SERVER_ALL, GROUPS ");
    const QString j = QStringLiteral(" where (SERVER_ALL.CLIENT_GROUP=GROUPS.GROUP_ID) ");
    // Added for priv 1 only. The executor id passed to standardReportSql (7) becomes the ADMIN
    // value.
    const QString exec = QStringLiteral(" and (SERVER_ALL.\"ADMIN\"=USERS.USER_ID) and (SERVER_ALL.\"ADMIN\"=7)");
    const QString per =
        QStringLiteral("and ((SERVER_ALL.DATA>='01.03.2024') and (SERVER_ALL.DATA<='05.03.2024 23:59:59.999')) ");

    QTest::newRow("1 all raised") << 1 << "" << 0 << false << s1 + j + all + order;
    QTest::newRow("2 all raised") << 2 << "" << 0 << false << s2 + all + order;
    QTest::newRow("3 all raised") << 3 << "" << 0 << false << s3 + all + order;
    QTest::newRow("4 all raised") << 4 << "" << 0 << false << s4 + j + all + order;
    QTest::newRow("5 all raised") << 5 << "" << 0 << false << s5 + j + all + order;
    // With every status off, the status clause disappears entirely rather than becoming empty; the
    // importance clause stays.
    QTest::newRow("statuses flat") << 1 << "s0 s1 s2 s3 s4" << 0 << false
                                   << s1 + j +
                                          QStringLiteral(" and ((SERVER_ALL.\"IMP\"=2) or (SERVER_ALL.\"IMP\"=3) or "
                                                         "(SERVER_ALL.\"IMP\"=1))") +
                                          order;
    // With all toggles off, no filter clause remains after the join.
    QTest::newRow("everything flat") << 5 << "s0 s1 s2 s3 s4 i2 i3 i1" << 0 << false << s5 + j + order;
    // priv 2 adds no executor clause. Statuses 1 and 3 and importances 2 and 1 remain.
    QTest::newRow("some flat") << 4 << "s0 s2 s4 i3" << 2 << false
                               << s4 + j +
                                      QStringLiteral(" and ((SERVER_ALL.\"CURRENT_STATE\"=1) or "
                                                     "(SERVER_ALL.\"CURRENT_STATE\"=3)) and ((SERVER_ALL.\"IMP\"=2) "
                                                     "or (SERVER_ALL.\"IMP\"=1))") +
                                      order;
    // Entries 1 and 4 do not join USERS on their own, so ", USERS" is added to their from list
    // before the join clause.
    QTest::newRow("executor 1") << 1 << "s0 s1 s2 s3 s4 i2 i3 i1" << 1 << false
                                << s1 + QStringLiteral(", USERS ") + j + exec + order;
    QTest::newRow("executor 4") << 4 << "s0 s1 s2 s3 s4 i2 i3 i1" << 1 << false
                                << s4 + QStringLiteral(", USERS ") + j + exec + order;
    QTest::newRow("executor 2") << 2 << "s0 s1 s2 s3 s4 i2 i3 i1" << 1 << false << s2 + exec + order;
    // The period clause goes right after the join and before both the executor clause and the
    // filters.
    QTest::newRow("period") << 1 << "" << 0 << true << s1 + j + per + all + order;
    QTest::newRow("period executor 3") << 3 << "" << 1 << true << s3 + per + exec + all + order;
}

void TestReportEngine::standardSql()
{
    QFETCH(int, entry);
    QFETCH(QString, flat);
    QFETCH(int, priv);
    QFETCH(bool, withPeriod);
    QFETCH(QString, sql);
    ReportFilters f;
    for (int s = 0; s < 5; ++s)
        f.status[s] = !flat.contains(QStringLiteral("s%1").arg(s));
    for (int i = 0; i < 3; ++i)
        f.importance[i] = !flat.contains(QStringLiteral("i%1").arg(kImportanceOrder[i]));
    const PeriodState p = withPeriod ? period(QDate(2024, 3, 1), QDate(2024, 3, 5)) : PeriodState();
    QCOMPARE(standardReportSql(entry, f, p, priv, 7), sql);
}

void TestReportEngine::fittingWidths_data()
{
    QTest::addColumn<int>("entry");
    QTest::addColumn<QList<double>>("widths");
    // Each list gives the expected widths of DMemo1.. after fillStandardTemplate. Entries 1 to 3
    // have six columns.
    QTest::newRow("1") << 1 << QList<double>{105, 155, 235, 260, 145, 111};
    QTest::newRow("2") << 2 << QList<double>{105, 155, 235, 265, 135, 116};
    QTest::newRow("3") << 3 << QList<double>{105, 180, 210, 180, 135, 201};
    // Five columns: the fifth reaches to 5 units before the right edge.
    QTest::newRow("4") << 4 << QList<double>{105, 180, 350, 140, 241};
    QTest::newRow("5") << 5 << QList<double>{105, 155, 235, 135, 386};
}

void TestReportEngine::fittingWidths()
{
    QFETCH(int, entry);
    QFETCH(QList<double>, widths);
    ReportTemplate t = makeListTemplate();
    fillStandardTemplate(t, entry, PeriodState());
    for (int n = 1; n <= widths.size(); ++n) {
        const ReportObject &cell = t[QStringLiteral("DMemo%1").arg(n)];
        QCOMPARE(cell.width, widths.at(n - 1));
        QVERIFY(cell.wordWrap);
        QVERIFY(cell.visible);
        QCOMPARE(cell.dataField, QStringLiteral("p%1").arg(n));
        // Each caption must start at the same left edge as the data cell below it.
        QCOMPARE(t[QStringLiteral("Memo%1").arg(n + 1)].left, cell.left);
    }
    // DMemo6 stays visible only for the six-column entries, and DMemo7 never.
    QCOMPARE(t[QStringLiteral("DMemo6")].visible, widths.size() == 6);
    QVERIFY(!t[QStringLiteral("DMemo7")].visible);
    QVERIFY(t.landscape);
    QCOMPARE(t[QStringLiteral("Memo1")].text, msg(13));
}

void TestReportEngine::rowsOfStandardReports()
{
    bwtest::TempDatabase db;
    db.exec(QStringLiteral("INSERT INTO GROUPS (GROUP_ID, GROUP_NAME) VALUES (1, 'Бухгалтерия')"));
    db.exec(QStringLiteral("INSERT INTO USERS (USER_ID, USER_NAME, PRIV) VALUES (7, 'Иванов', 1)"));
    db.exec(QStringLiteral("INSERT INTO USERS (USER_ID, USER_NAME, PRIV) VALUES (8, 'Петров', 1)"));
    const QDateTime day(QDate(2024, 3, 5), QTime(15, 45));
    // Requests 1 to 6 cover these cases: outside the period, at both ends of it, a status outside
    // 0..4, a day after it, and a group with no GROUPS row.
    insertRequest(db, 1, 0, 1, 7, day.addDays(-10));
    insertRequest(db, 2, 1, 2, 8, day);             // afternoon of the last day of the period
    insertRequest(db, 3, 2, 3, 7, day.addDays(-4)); // first day of the period
    insertRequest(db, 4, 5, 1, 7, day);             // status outside 0..4
    insertRequest(db, 5, 1, 1, 7, day.addDays(1));
    insertRequest(db, 6, 0, 1, 0, day, 99); // group that does not exist
    db.connectDataModule();
    TableCache &rows = dm().SQL1.result();

    const PeriodState none;
    const PeriodState march = period(QDate(2024, 3, 1), QDate(2024, 3, 5));
    ReportFilters all;
    dm().SQL1.open(standardReportSql(1, all, none, 0, 0));
    // Default filters drop request 4 (status 5), and the GROUPS join drops request 6. The order is
    // by ID, descending.
    QCOMPARE(ids(rows), (QList<int>{5, 3, 2, 1}));
    QCOMPARE(rows.fieldName(1), QStringLiteral("P1"));

    dm().SQL1.open(standardReportSql(1, all, march, 0, 0));
    // March 1..5 keeps request 3 (March 1, 15:45) and request 2 (March 5, 15:45). Request 5 falls
    // on March 6 and request 1 ten days earlier.
    QCOMPARE(ids(rows), (QList<int>{3, 2}));
    // A period whose end is before its start matches nothing and raises no error.
    dm().SQL1.open(standardReportSql(1, all, period(QDate(2024, 3, 6), QDate(2024, 3, 1)), 0, 0));
    QCOMPARE(rows.rowCount(), 0);

    // An executor sees his own requests only, in every report.
    for (int entry = 1; entry <= 5; ++entry) {
        dm().SQL1.open(standardReportSql(entry, all, none, 1, 7));
        // Request 4 also belongs to executor 7, but its status is still filtered out.
        QCOMPARE(ids(rows), (QList<int>{5, 3, 1}));
    }
    ReportFilters flat;
    for (bool &s : flat.status)
        s = false;
    // With the statuses off, request 4 comes back. Request 6 stays out because of the join.
    dm().SQL1.open(standardReportSql(4, flat, none, 0, 0));
    QCOMPARE(ids(rows), (QList<int>{5, 4, 3, 2, 1}));

    // A statement the database refuses raises its message.
    try {
        dm().SQL1.open(QStringLiteral("select NOPE from SERVER_ALL"));
        QFAIL("no error");
    } catch (const DbError &e) {
        // The DbError text must carry the database's own message, which names the unknown column.
        QVERIFY(e.text().contains(QStringLiteral("NOPE")));
    }

    // The data source keeps the rows and their types.
    dm().SQL1.open(QStringLiteral("select ID, DATA as p1, INTIME as p2 from SERVER_ALL where ID = 2"));
    const ReportData data = ReportData::fromCache(rows);
    // A DATA column read as p1 must keep the timestamp kind, so exports can write it as a date.
    QCOMPARE(data.column(data.columnIndex(QStringLiteral("p1"))).kind, FieldKind::Timestamp);
    QCOMPARE(data.text(0, 1), QStringLiteral("05.03.2024 15:45:00"));
    dm().SQL1.close();
}

void TestReportEngine::paginationKeepsRowsWhole()
{
    const ReportTemplate t = sampleTemplate();
    // 300 sample rows fill more than three landscape pages.
    const PreparedReport r = prepareReport(t, sampleData(300));
    QVERIFY(r.pageCount() > 3);
    // A second preparation of the same data must paginate identically.
    QCOMPARE(prepareReport(t, sampleData(300)).pageCount(), r.pageCount());
    const double bottom = r.pages[0].height - kPageMarginUnits;
    QMap<int, int> pageOfRow;
    for (int p = 0; p < r.pageCount(); ++p) {
        const auto &items = r.pages[size_t(p)].items;
        int headers = 0;
        for (const DrawItem &i : items) {
            // No item may reach into the bottom margin; the 0.01 allows for rounding.
            QVERIFY2(i.rect.bottom() <= bottom + 0.01, qPrintable(i.text));
            if (i.text == QStringLiteral("Описание"))
                ++headers;
            static const QRegularExpression marker(QStringLiteral("^R(\\d{4})#$"));
            if (const auto m = marker.match(i.text); m.hasMatch()) {
                // A marker seen twice would mean a row was split or repeated across pages.
                QVERIFY(!pageOfRow.contains(m.captured(1).toInt()));
                pageOfRow.insert(m.captured(1).toInt(), p);
                // Every cell of the row lies on this page, inside the row's band.
                const int row = m.captured(1).toInt();
                int cellsOfRow = 0;
                // The p2 value of row n is n*10, and it must sit at the same top as the marker,
                // once only.
                for (const DrawItem &c : items)
                    if (c.text == QString::number(row * 10) && qAbs(c.rect.top() - i.rect.top()) < 0.01)
                        ++cellsOfRow;
                QCOMPARE(cellsOfRow, 1);
            }
        }
        // Every page repeats the caption row once; the title prints only on the first page.
        QCOMPARE(headers, 1);
        QCOMPARE(
            std::count_if(items.begin(), items.end(),
                          [](const DrawItem &i) { return i.text == QStringLiteral("Отчет по поступившим заявкам"); }),
            qsizetype(p == 0 ? 1 : 0));
    }
    QCOMPARE(pageOfRow.size(), 300);
    QCOMPARE(pageOfRow.lastKey(), 300);
    // Rows go down the pages in order, and a wrapped row is taller than a one-line row.
    QVERIFY(std::is_sorted(pageOfRow.begin(), pageOfRow.end()));
    const auto &first = r.pages[0].items;
    const auto tall =
        std::find_if(first.begin(), first.end(), [](const DrawItem &i) { return i.text.count(u'\n') >= 1; });
    QVERIFY(tall != first.end());
    QVERIFY(tall->rect.height() > 2 * 12);
    // Besides the pages, the prepared report keeps the plain table that the data exports use.
    QCOMPARE(r.table.rows.size(), size_t(300));
    QCOMPARE(r.table.captions, (QStringList{"Метка", "Число", "Дата и время", "Описание"}));
}

void TestReportEngine::rowTallerThanAPage()
{
    // One comment of 150 lines between two short rows: continued over the pages, every line printed once.
    auto data = sampleData(3);
    QStringList lines;
    for (int i = 1; i <= 150; ++i)
        lines.append(QStringLiteral("строка комментария %1").arg(i));
    // Copies the three sample rows, then adds a row whose comment alone is longer than a page and
    // a short row after it.
    auto tall = std::make_shared<ReportData>(*data);
    tall->addRow({4, QStringLiteral("R0004#"), 40, QDateTime(QDate(2024, 2, 1), QTime(8, 0)),
                  lines.join(QStringLiteral("\r\n"))});
    tall->addRow(
        {5, QStringLiteral("R0005#"), 50, QDateTime(QDate(2024, 2, 2), QTime(8, 0)), QStringLiteral("коротко")});
    const PreparedReport r = prepareReport(sampleTemplate(), tall);
    QVERIFY(r.pageCount() >= 3);
    QStringList printed;
    const double bottom = r.pages[0].height - kPageMarginUnits;
    for (const PreparedPage &p : r.pages)
        for (const DrawItem &i : p.items) {
            QVERIFY(i.rect.bottom() <= bottom + 0.01);
            if (i.text.contains(QStringLiteral("строка комментария")))
                printed += i.text.split(QLatin1Char('\n'));
        }
    QCOMPARE(printed, lines);
    // The short row after the tall one must still print once.
    QCOMPARE(findText(r, QStringLiteral("R0005#")).size(), size_t(1));
}

void TestReportEngine::emptyReportHasTitleAndHeader()
{
    // A report with no rows still gives one page with the title and captions.
    const PreparedReport r = prepareReport(sampleTemplate(), sampleData(0));
    QCOMPARE(r.pageCount(), 1);
    QStringList texts;
    for (const DrawItem &i : r.pages[0].items)
        texts.append(i.text);
    QVERIFY(texts.contains(QStringLiteral("Отчет по поступившим заявкам")));
    QVERIFY(texts.contains(QStringLiteral("Метка")));
    QVERIFY(texts.contains(QStringLiteral("Описание")));
}

void TestReportEngine::exportsReadBack()
{
    QTemporaryDir dir;
    const PreparedReport r = prepareReport(sampleTemplate(), sampleData(40));
    auto path = [&dir](const char *name) { return dir.filePath(QLatin1String(name)); };

    // PDF: selectable text in reading order.
    exportPdf(r, path("r.pdf"));
    // pdftotext -layout keeps the page layout, so index order stands for reading order.
    const QString pdf =
        runReader(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path("r.pdf"), QStringLiteral("-")});
    QVERIFY2(pdf.contains(QStringLiteral("Отчет по поступившим заявкам")), qPrintable(pdf.left(400)));
    for (int i : {1, 17, 40})
        QVERIFY(pdf.contains(QStringLiteral("R%1#").arg(i, 4, 10, QLatin1Char('0'))));
    QVERIFY(pdf.indexOf(QStringLiteral("R0001#")) < pdf.indexOf(QStringLiteral("R0002#")));
    const QString info = runReader(QStringLiteral("pdfinfo"), {path("r.pdf")});
    // The PDF must have as many pages as the prepared report.
    QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+%1\\b").arg(r.pageCount()))), qPrintable(info));
    QVERIFY2(info.contains(QStringLiteral("842 x 595")), qPrintable(info)); // A4 landscape in points

    // XLSX: one sheet, caption row, numbers as numbers and timestamps as dates.
    exportXlsx(r, path("r.xlsx"));
    const QString csvOfXlsx =
        runReader(QStringLiteral("xlsx2csv"), {QStringLiteral("-f"), QStringLiteral("%d.%m.%Y %H:%M"), path("r.xlsx")});
    // 40 data rows plus the caption row give 41 lines.
    QStringList lines = csvOfXlsx.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 41);
    QCOMPARE(lines.at(0), QStringLiteral("Метка,Число,Дата и время,Описание"));
    // Row 2 is 2024-01-01 plus 2 days, shown by xlsx2csv in the -f format.
    QVERIFY2(lines.at(2).startsWith(QStringLiteral("R0002#,20,03.01.2024 09:30,")), qPrintable(lines.at(2)));
    const QString sheet = runReader(QStringLiteral("unzip"),
                                    {QStringLiteral("-p"), path("r.xlsx"), QStringLiteral("xl/worksheets/sheet1.xml")});
    // Either form is accepted: a number cell with or without an explicit default style.
    QVERIFY2(sheet.contains(QStringLiteral("<c r=\"B2\" s=\"0\"><v>10</v>")) ||
                 sheet.contains(QStringLiteral("<c r=\"B2\"><v>10</v>")),
             qPrintable(sheet.left(1500)));
    // Row 1's time is 2 Jan 2024 09:30:15, which is spreadsheet day 45293 plus 34215/86400 ≈
    // 0.39600 of a day. It must carry a style so it shows as a date.
    QVERIFY(sheet.contains(QRegularExpression(QStringLiteral("<c r=\"C2\" s=\"\\d+\"><v>45293\\.39600"))));
    // The marker column goes into the shared strings, which is what t="s" means.
    QVERIFY(sheet.contains(QRegularExpression(QStringLiteral("<c r=\"A2\" [^>]*t=\"s\""))));

    // ODT: every cell in content.xml.
    exportOdt(r, path("r.odt"));
    const QString content =
        runReader(QStringLiteral("unzip"), {QStringLiteral("-p"), path("r.odt"), QStringLiteral("content.xml")});
    QVERIFY(content.contains(QStringLiteral("table:table-row")));
    // Row 40's date is 2024-01-01 plus 40 days, which is 10 Feb.
    for (const QString &cell : {QStringLiteral("Описание"), QStringLiteral("R0040#"), QStringLiteral("400"),
                                QStringLiteral("10.02.2024 09:30:15")})
        QVERIFY2(content.contains(cell), qPrintable(cell));

    // CSV: UTF-8 with BOM, parsed back to the rows, quotes and commas kept.
    exportCsv(r, path("r.csv"));
    QFile csv(path("r.csv"));
    QVERIFY(csv.open(QIODevice::ReadOnly));
    const QByteArray bytes = csv.readAll();
    // The first three bytes are the UTF-8 byte order mark; the parser is given what follows.
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
    const QList<QStringList> parsed = bwtest::parseCsv(QString::fromUtf8(bytes.mid(3)));
    QCOMPARE(parsed.size(), 41);
    // Row 3 wraps, so its text is the sentence 4 times; the commas inside must survive quoting.
    QCOMPARE(parsed.at(3),
             (QStringList{"R0003#", "30", "04.01.2024 09:30:15",
                          QStringLiteral("Принтер не печатает, мигает лампа, замята бумага; ").repeated(4)}));

    // A text that a spreadsheet would take for a formula stays text; numbers keep their sign.
    PreparedReport formulas;
    formulas.table.captions = QStringList{"Текст", "Число"};
    formulas.table.kinds = {FieldKind::Text, FieldKind::Integer};
    formulas.table.rows = {{QStringLiteral("=HYPERLINK(\"http://x\")"), -5}, {QStringLiteral("@SUM(A1)"), 7}};
    exportCsv(formulas, path("f.csv"));
    QFile f(path("f.csv"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    // A leading "=" or "@" gets a "'" prefix. The quotes in the first cell are doubled and the
    // cell quoted, while -5 stays a bare number.
    QCOMPARE(QString::fromUtf8(f.readAll().mid(3)),
             QStringLiteral("Текст,Число\r\n\"'=HYPERLINK(\"\"http://x\"\")\",-5\r\n'@SUM(A1),7\r\n"));

    // HTML: a table row per report row plus the caption row.
    exportHtml(r, path("r.html"));
    QFile html(path("r.html"));
    QVERIFY(html.open(QIODevice::ReadOnly));
    const QString h = QString::fromUtf8(html.readAll());
    // 40 rows plus the caption row; the caption row must not use td cells, or the count of 160
    // below would fail.
    QCOMPARE(h.count(QStringLiteral("<tr")), 41);
    // Well-formed: every cell read back in order by an XML reader.
    QXmlStreamReader xml(h);
    QStringList cells;
    while (!xml.atEnd())
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("td"))
            cells.append(xml.readElementText(QXmlStreamReader::IncludeChildElements));
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    // Four td cells per row, in row order, so row 10 starts at index 36.
    QCOMPARE(cells.size(), 40 * 4);
    QCOMPARE(cells.mid(36, 4), (QStringList{"R0010#", "100", "11.01.2024 09:30:15", "Не работает, строка 10"}));

    // Plain text and pictures.
    exportText(r, path("r.txt"));
    QFile txt(path("r.txt"));
    QVERIFY(txt.open(QIODevice::ReadOnly));
    const QString t = QString::fromUtf8(txt.readAll());
    QVERIFY(t.contains(QRegularExpression(QStringLiteral("R0005#\\s+50\\s+06\\.01\\.2024 09:30:15"))));
    // At 72 dpi one pixel equals one point, so an A4 landscape page becomes 842 × 595 pixels. The
    // corner at (30, 30) lies in the white margin.
    const QStringList pngs = exportImages(r, path("r.png"), "PNG", 72);
    QCOMPARE(pngs.size(), r.pageCount());
    const QImage page1(pngs.first());
    QCOMPARE(page1.size(), QSize(842, 595));
    QVERIFY(page1.pixel(30, 30) == qRgb(255, 255, 255));

    // A file that cannot be written is reported.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, exportCsv(r, dir.filePath(QStringLiteral("no/such/dir.csv"))));
}

// Cells a spreadsheet sorts and reads as the report meant them: times as times, a text the HTML cannot carry
// left out rather than failing the export, a text longer than a cell cut with a note that says so.
namespace {

// How dark each pixel row (rows) or column of a page picture is.
std::vector<double> inkProfile(const QImage &image, bool rows)
{
    // Darkness is 255 minus the gray level, summed along each pixel row or column, so blank lines
    // add nothing.
    const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    std::vector<double> profile(size_t(rows ? gray.height() : gray.width()), 0.0);
    for (int y = 0; y < gray.height(); ++y) {
        const uchar *line = gray.constScanLine(y);
        for (int x = 0; x < gray.width(); ++x)
            profile[size_t(rows ? y : x)] += 255 - line[x];
    }
    return profile;
}

// A profile smoothed over a few pixels: the two renderers place a glyph's edge a pixel apart.
std::vector<double> smoothed(const std::vector<double> &p, int radius)
{
    // Each entry becomes the sum of its neighbours within radius on both sides, clipped at the
    // ends. With radius 2 that is a window of five.
    std::vector<double> out(p.size(), 0.0);
    for (size_t i = 0; i < p.size(); ++i)
        for (int k = -radius; k <= radius; ++k)
            if (qsizetype(i) + k >= 0 && size_t(qsizetype(i) + k) < p.size())
                out[i] += p[size_t(qsizetype(i) + k)];
    return out;
}

// Pearson correlation over the shorter length. When either profile is flat it returns 0, so the
// check fails instead of dividing by zero.
double correlation(const std::vector<double> &a, const std::vector<double> &b)
{
    const size_t n = std::min(a.size(), b.size());
    double ma = 0, mb = 0;
    for (size_t i = 0; i < n; ++i) {
        ma += a[i];
        mb += b[i];
    }
    ma /= double(n);
    mb /= double(n);
    double ab = 0, aa = 0, bb = 0;
    for (size_t i = 0; i < n; ++i) {
        ab += (a[i] - ma) * (b[i] - mb);
        aa += (a[i] - ma) * (a[i] - ma);
        bb += (b[i] - mb) * (b[i] - mb);
    }
    return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0;
}

} // namespace

void TestReportEngine::pdfPageAsPainted()
{
    // The PDF's pages as a PDF reader draws them, against the same pages painted on a picture: the text lines
    // and rules in the same places, with the same weight (a centred title, wrapped cells, a bold header).
    QTemporaryDir dir;
    const PreparedReport r = prepareReport(sampleTemplate(), sampleData(80));
    QVERIFY(r.pageCount() >= 2);
    const QString pdf = dir.filePath(QStringLiteral("r.pdf"));
    exportPdf(r, pdf);
    // The first and last page are checked; the last one is usually only partly filled.
    for (int page : {0, r.pageCount() - 1}) {
        const QString base = dir.filePath(QStringLiteral("p%1").arg(page));
        runReader(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("96"),
                                               QStringLiteral("-f"), QString::number(page + 1), QStringLiteral("-l"),
                                               QString::number(page + 1), QStringLiteral("-singlefile"), pdf, base});
        const QImage read(base + QStringLiteral(".png"));
        QVERIFY2(!read.isNull(), qPrintable(base));
        // The painted picture gets the same size and 96 dpi as the rendered page, so paintPage
        // draws it at the same scale.
        QImage painted(read.size(), QImage::Format_RGB32);
        painted.setDotsPerMeterX(qRound(96 / 0.0254));
        painted.setDotsPerMeterY(qRound(96 / 0.0254));
        painted.fill(Qt::white);
        {
            QPainter p(&painted);
            p.setRenderHint(QPainter::Antialiasing);
            paintPage(p, r, page);
        }
        // Smoothing first, then correlating, tolerates edges a pixel apart while still catching a
        // misplaced line or rule.
        const double across = correlation(smoothed(inkProfile(read, false), 2), smoothed(inkProfile(painted, false), 2));
        const double down = correlation(smoothed(inkProfile(read, true), 2), smoothed(inkProfile(painted, true), 2));
        QVERIFY2(across > 0.9 && down > 0.9, qPrintable(QStringLiteral("page %1: %2 across, %3 down")
                                                             .arg(page + 1)
                                                             .arg(across)
                                                             .arg(down)));
    }

    // Characters the report's own fonts lack still reach the file, drawn in the fonts that have them.
    auto mixed = sampleData(2);
    // The escaped characters in this row come from outside the report's fonts. Only the marker and
    // the Cyrillic word are checked in the extracted text.
    mixed->addRow({3, QStringLiteral("R0003#"), 30, QDateTime(QDate(2024, 1, 4), QTime(9, 30)),
                   QStringLiteral("Принтер \u6253\u5370\u673A \U0001F5A8")});
    const QString other = dir.filePath(QStringLiteral("other.pdf"));
    exportPdf(prepareReport(sampleTemplate(), mixed), other);
    const QString text =
        runReader(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), other, QStringLiteral("-")});
    QVERIFY2(text.contains(QStringLiteral("R0003#")) && text.contains(QStringLiteral("Принтер")), qPrintable(text));
}

void TestReportEngine::typedAndOversizedCells()
{
    QTemporaryDir dir;
    PreparedReport r;
    r.table.title = QStringLiteral("Cells");
    r.table.captions = QStringList{"Время", "Текст", "Принята"};
    r.table.kinds = {FieldKind::Time, FieldKind::Text, FieldKind::Timestamp};
    const QString huge = QString(40000, u'я');
    // The first row mixes control characters into a text. The second row has a text over the cell
    // limit and a timestamp column holding something that is not a date.
    r.table.rows = {{QTime(10, 5, 0), QStringLiteral("bell\u0001 tab\u000B end"), QDateTime(QDate(2026, 3, 5), QTime(9, 5))},
                    {QTime(23, 59, 30), huge, QStringLiteral("вчера")}};
    const QString xlsx = dir.filePath(QStringLiteral("c.xlsx"));
    exportXlsx(r, xlsx);
    const QString sheet =
        runReader(QStringLiteral("unzip"), {QStringLiteral("-p"), xlsx, QStringLiteral("xl/worksheets/sheet1.xml")});
    // 10:05 as the fraction of a day, with a number format; not a shared string.
    QVERIFY2(sheet.contains(QRegularExpression(QStringLiteral("<c r=\"A2\" s=\"\\d+\"><v>0\\.420138"))),
             qPrintable(sheet.left(1200)));
    // 5 Mar 2026 is spreadsheet day 46086, and 09:05 adds 545/1440 ≈ 0.378.
    QVERIFY(sheet.contains(QRegularExpression(QStringLiteral("<c r=\"C2\" s=\"\\d+\"><v>46086\\.378"))));
    // The text in the timestamp column cannot be read as a date, so it goes in as a shared string.
    QVERIFY(sheet.contains(QRegularExpression(QStringLiteral("<c r=\"C3\" [^>]*t=\"s\""))));
    const QString comments =
        runReader(QStringLiteral("unzip"), {QStringLiteral("-p"), xlsx, QStringLiteral("xl/comments1.xml")});
    // The cut cell gets a note built from the XlsxCut text with the kept and original lengths,
    // 32767 and 40000.
    QVERIFY2(comments.contains(consoleText("XlsxCut").arg(32767).arg(40000)), qPrintable(comments.left(600)));
    const QString strings =
        runReader(QStringLiteral("unzip"), {QStringLiteral("-p"), xlsx, QStringLiteral("xl/sharedStrings.xml")});
    // Exactly 32767 characters are kept, the spreadsheet cell limit, and not one more.
    QVERIFY(strings.contains(QString(32767, u'я')));
    QVERIFY(!strings.contains(QString(32768, u'я')));

    const QString html = dir.filePath(QStringLiteral("c.html"));
    exportHtml(r, html); // throws on failure
    QFile f(html);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(QString::fromUtf8(f.readAll()));
    QStringList cells;
    while (!xml.atEnd())
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("td"))
            cells.append(xml.readElementText(QXmlStreamReader::IncludeChildElements));
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    QCOMPARE(cells.at(0), QStringLiteral("10:05:00"));
    // The two control characters are dropped and the spaces around them kept, so the document
    // stays well-formed.
    QCOMPARE(cells.at(1), QStringLiteral("bell tab end"));
    // Index 5 is the third cell of the second row.
    QCOMPARE(cells.at(5), QStringLiteral("вчера")); // a date that could not be read stays as written
}

void TestReportEngine::savedReportLoadsBack()
{
    PreparedReport r = prepareReport(sampleTemplate(), sampleData(120));
    QImage picture(8, 6, QImage::Format_RGB32);
    picture.fill(Qt::red);
    // A picture is added to the images list and drawn on the first page by an Image item, so the
    // save must carry pictures too.
    r.images.push_back(picture);
    r.pages[0].items.push_back({DrawItem::Image, 0, 0, 0, QRectF(10, 10, 64, 48), QString()});
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    savePrepared(r, buffer);
    // Reading has to start from the beginning of the buffer that savePrepared has just written.
    buffer.seek(0);
    const PreparedReport back = loadPrepared(buffer);
    QCOMPARE(back.pageCount(), r.pageCount());
    QCOMPARE(back.landscape, r.landscape);
    for (int p = 0; p < r.pageCount(); ++p) {
        QCOMPARE(back.pages[size_t(p)].items.size(), r.pages[size_t(p)].items.size());
        for (size_t i = 0; i < r.pages[size_t(p)].items.size(); ++i) {
            QCOMPARE(back.pages[size_t(p)].items[i].text, r.pages[size_t(p)].items[i].text);
            QCOMPARE(back.pages[size_t(p)].items[i].rect, r.pages[size_t(p)].items[i].rect);
        }
    }
    QCOMPARE(back.images.at(0), picture);
    QCOMPARE(back.table.rows, r.table.rows);
    QCOMPARE(back.table.kinds, r.table.kinds);
    // The same pixels on paper.
    QImage a(400, 300, QImage::Format_RGB32), b(400, 300, QImage::Format_RGB32);
    a.fill(Qt::white), b.fill(Qt::white);
    {
        QPainter pa(&a), pb(&b);
        // Page 1 is painted at 0.3 from the original and from the loaded copy; the two pictures
        // must match pixel for pixel.
        paintPage(pa, r, 1, 0.3);
        paintPage(pb, back, 1, 0.3);
    }
    QCOMPARE(a, b);

    // Anything else is refused.
    for (const QByteArray &junk : {QByteArray("PK\x03\x04 not ours"), QByteArray(), buffer.data().left(200)}) {
        QBuffer in;
        in.setData(junk);
        in.open(QIODevice::ReadOnly);
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, loadPrepared(in));
    }
}

void TestReportEngine::specialFilesRefused()
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("pipe.bwr"));
    // mkfifo returns 0 on success; the pipe is created with owner read and write only.
    QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
    // Opening a FIFO for reading would wait for a writer: it is refused before it is opened.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, loadPreparedFile(fifo));
    const PreparedReport r = prepareReport(sampleTemplate(), sampleData(3));
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, savePreparedFile(r, fifo));
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, exportReport(r, ExportFormat::Csv, fifo));
    // None of the refused writes may replace the pipe with a regular file.
    QVERIFY(QFileInfo(fifo).exists() && !QFileInfo(fifo).isFile());
    // A device keeps being a device.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, exportReport(r, ExportFormat::Pdf, QStringLiteral("/dev/null")));
}

void TestReportEngine::card_data()
{
    QTest::addColumn<QString>("ctime");
    QTest::addColumn<int>("imp");
    QTest::addColumn<bool>("thisComp");
    QTest::addColumn<bool>("executor");
    // Braces such as {516} stand for msg(516) and are replaced in card() before comparing. The
    // expectations thus follow the loaded language.
    QTest::addColumn<QStringList>("expect"); // Memo5, Memo11, Memo15, Memo16

    // An empty ctime leaves Memo5 empty. With thisComp set, the four PC fields are joined after a
    // line break.
    QTest::newRow("never saved") << "" << 1 << true << true
                                 << QStringList{"", "Приоритет рассмотрения заявки: {516}",
                                                "Информация о ПК:\r\nOS:Windows 10, CPU:i5, RAM:8 ГБ, ID:127.0.0.7",
                                                "Исполнитель: Иванов"};
    // With no executor name, the card says no one is assigned; with thisComp off, it says there is
    // no PC data.
    QTest::newRow("imp 3, no pc") << "02.03.2024 10:00" << 3 << false << false
                                  << QStringList{"Последнее изменение: 02.03.2024 10:00",
                                                 "Приоритет рассмотрения заявки: {518}", "Информация о ПК: нет данных",
                                                 "Исполнитель: не назначен"};
    // imp 3 and imp 7 give the same text as each other, unlike imp 1 and imp 2.
    QTest::newRow("imp 7") << "x" << 7 << false << true
                           << QStringList{"Последнее изменение: x", "Приоритет рассмотрения заявки: {518}",
                                          "Информация о ПК: нет данных", "Исполнитель: Иванов"};
    QTest::newRow("imp 2") << "x" << 2 << false << true
                           << QStringList{"Последнее изменение: x", "Приоритет рассмотрения заявки: {517}",
                                          "Информация о ПК: нет данных", "Исполнитель: Иванов"};
}

void TestReportEngine::card()
{
    QFETCH(QString, ctime);
    QFETCH(int, imp);
    QFETCH(bool, thisComp);
    QFETCH(bool, executor);
    QFETCH(QStringList, expect);
    // Each placeholder from 516 to 518 is replaced wherever it occurs in the expected texts.
    for (QString &e : expect)
        for (int n = 516; n <= 518; ++n)
            e.replace(QStringLiteral("{%1}").arg(n), msg(n));
    CardData c;
    c.id = 1234;
    c.ctime = ctime;
    c.imp = imp;
    c.thisComp = thisComp;
    c.os = QStringLiteral("Windows 10");
    c.proc = QStringLiteral("i5");
    c.memory = QStringLiteral("8 ГБ");
    c.ipadr = QStringLiteral("127.0.0.7");
    c.impMore = QStringLiteral("срочно");
    if (executor)
        c.executorName = QStringLiteral("Иванов");
    ReportTemplate t = makeCardTemplate();
    fillCard(t, c);
    QCOMPARE(t[QStringLiteral("Memo2")].text, msg(501) + QStringLiteral("1234"));
    QCOMPARE(t[QStringLiteral("Memo5")].text, expect.at(0));
    QCOMPARE(t[QStringLiteral("Memo11")].text, expect.at(1));
    QCOMPARE(t[QStringLiteral("Memo15")].text, expect.at(2));
    QCOMPARE(t[QStringLiteral("Memo16")].text, expect.at(3));
    QCOMPARE(t[QStringLiteral("Memo12")].text, msg(510) + QStringLiteral("\r\nсрочно"));
    QCOMPARE(t[QStringLiteral("Memo14")].text, msg(512));

    // One portrait page; boxes whose width follows the text are as wide as it.
    const PreparedReport r = prepareReport(t, nullptr);
    QCOMPARE(r.pageCount(), 1);
    QVERIFY(!r.landscape);
    for (const DrawItem &i : r.pages[0].items)
        if (i.text.startsWith(msg(501)))
            QVERIFY2(i.rect.width() > 60 && i.rect.width() < 140, qPrintable(QString::number(i.rect.width())));
}

void TestReportEngine::engineTexts()
{
    // Reset brings back the built-in Russian engine texts before each check.
    resetReportTexts();
    QCOMPARE(reportText("Print"), QStringLiteral("Печать"));
    QVERIFY(loadReportTexts(bwtest::sourceDir() + QStringLiteral("/lang/english.xml")));
    QCOMPARE(reportText("Print"), QStringLiteral("Print"));
    QCOMPARE(reportText("PageOf").arg(2).arg(9), QStringLiteral("Page 2 of 9"));

    // A missing or broken file keeps the current texts.
    QTemporaryDir dir;
    QFile broken(dir.filePath(QStringLiteral("broken.xml")));
    QVERIFY(broken.open(QIODevice::WriteOnly));
    broken.write("<?xml version=\"1.0\"?><reportEngineTexts><text name=\"Print\">Drucken</text><text name=");
    broken.close();
    // The file stops mid-element, so parsing fails and the earlier English text stays in use.
    QVERIFY(!loadReportTexts(broken.fileName()));
    QVERIFY(!loadReportTexts(dir.filePath(QStringLiteral("missing.xml"))));
    QCOMPARE(reportText("Print"), QStringLiteral("Print"));

    // Both shipped files name every text.
    int count = 0;
    // The table of all engine text names and its length are read once and checked against both
    // shipped files.
    const ReportTextEntry *entries = reportTextEntries(&count);
    for (const char *file : {"russian.xml", "english.xml"}) {
        // Resetting here keeps the texts already loaded from hiding a name the file lacks. The
        // check itself searches the raw file for name="…".
        resetReportTexts();
        QFile f(bwtest::sourceDir() + QStringLiteral("/lang/") + QLatin1String(file));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(f.readAll());
        for (int i = 0; i < count; ++i)
            QVERIFY2(text.contains(QStringLiteral("name=\"%1\"").arg(QLatin1String(entries[i].name))), entries[i].name);
    }
    // The language switch brings the engine texts along.
    applyLanguage(bwtest::sourceDir() + QStringLiteral("/lang/english.ini"));
    QCOMPARE(reportText("Close"), QStringLiteral("Close"));
    applyLanguage(bwtest::sourceDir() + QStringLiteral("/lang/russian.ini"));
    QCOMPARE(reportText("Close"), QStringLiteral("Закрыть"));
}

QTEST_MAIN(TestReportEngine)
#include "tst_reportengine.moc"
