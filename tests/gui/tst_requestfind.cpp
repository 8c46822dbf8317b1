/*
 * Exercises the request list window's find-as-you-type filter, its long-text search and the export
 * of the filtered list, against a temporary database seeded with the six requests of kRows.
 * initTestCase builds the database, signs in as user 1 and opens one window; the later tests reuse
 * that window and database. Each test must end with the filter empty, or with its own changes
 * undone, so the next one again starts from all six requests. Short fields are searched through
 * the EditFind box. Long texts are searched through the window's runner and its LiveWatch
 * connections, and once directly with findInLongTexts on a separate database.
 */
#include "base/AppState.h"
#include "base/Catalogue.h"
#include "base/LanguageKeys.h"
#include "base/Shell.h"
#include "base/gui/MessageDlg.h"
#include "data/DataModule.h"
#include "data/Schema.h"
#include "print/ReportExport.h"
#include "requests/RequestSearch.h"
#include "requests/RequestWorkspace.h"
#include "requests/gui/LiveWatch.h"
#include "requests/gui/RequestListModel.h"
#include "requests/gui/ZInfo.h"
#include "settings/Settings.h"
#include "support/TempDatabase.h"
#include "support/TestSupport.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QProcess>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

using namespace bw;

using bwtest::runReader;

namespace {

// Requests of the fixture: id, client, contact, topic, refinement, received, description, comment.
struct Row
{
    int id;
    const char *client;
    const char *contact;
    const char *topic;
    // Stored in TROUBLE_MORE; it is matched on its own, never joined with the topic.
    const char *more;
    // Stored as text in INTIME, in the day.month.year form the tests type ("05.04.2024") and the
    // export expects back.
    const char *intime;
    // Stored in TROUBLE_MAX, one of the long texts: the short filter ignores it, so "замятие" only
    // finds request 1 with CheckBoxFindLong checked.
    const char *description;
    // Stored in CURRENT_INFO, also reached only by the long-text search ("переполнен", "кабель").
    const char *comment;
};
// The last ID is 117 rather than 6, so typing "117" or "17" can tell a number match from the
// client "srv-17" and the time "17.03". Rows 2 and 3 spell Ёлкин/Елкина differently for the ё/е
// folding. Row 2 has a lowercase client and row 3 a Latin topic, for the case tests.
const Row kRows[] = {
    {1, "PC-ACCOUNT-01", "Смирнова А.П.", "Принтер", "Не печатает", "01.03.2024 09:15:00", "Замятие бумаги", ""},
    {2, "pc-sales-02", "Ёлкин Пётр", "Почта", "Не приходят письма", "02.03.2024 10:20:00", "", "Ящик переполнен"},
    {3, "PC-SALES-03", "Елкина Мария", "Printer", "Paper jam", "03.03.2024 11:25:00", "Tray 2 O'Brien model", ""},
    {4, "srv-17", "Иванов И.И.", "1С", "Ошибка при запуске", "17.03.2024 12:30:00", "", ""},
    {5, "PC-HR-05", "Федорова Ольга", "Интернет", "Медленно ёмкость канала", "05.04.2024 13:35:00", "", ""},
    {117, "PC-HR-06", "Петров", "Монитор", "Мерцает", "06.04.2024 14:40:00", "", "Заменить кабель"},
};

// Reads the model row by row, so the list keeps the order on screen and the tests compare order as
// well as membership.
QList<int> shownIds(TZInfo *w)
{
    QList<int> ids;
    for (int row = 0; row < w->listModel()->count(); ++row)
        ids << w->listModel()->entry(row).id;
    return ids;
}

} // namespace

class TestRequestFind final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void findAsYouType_data();
    void findAsYouType();
    void typingOnAndBack();
    void longTexts();
    void longTextsWithoutCharacterSet();
    void survivesRebuildAndKeys();
    void exportShownList_data();
    void exportShownList();

private:
    void insert(const Row &r);
    // Created once in initTestCase and kept for the whole run; insert and the UPDATE statements
    // change it under the open window.
    std::unique_ptr<bwtest::TempDatabase> m_db;
    TZInfo *m_w = nullptr;
};

// Every value is a bound parameter. DATA is now minus (200 - id) minutes, so a higher ID is more
// recent: 117 lands 83 minutes back and 1 lands 199 back, giving the initial order 117, 5, 4, 3,
// 2, 1. IMP is 1 + id % 3 and CURRENT_STATE is id % 2 (request 2: 3 and 0). ADMIN is user 7,
// 'Иванов И.И.', and CLIENT_GROUP is group 1; the export test expects exactly these.
void TestRequestFind::insert(const Row &r)
{
    m_db->exec(
        QStringLiteral("INSERT INTO SERVER_ALL (ID, ID_CLIENT, DATA, INTIME, CLIENT_GROUP, TROUBLE, TROUBLE_MORE, "
                       "TROUBLE_MAX, CONTACT, \"IMP\", \"CURRENT_STATE\", \"ADMIN\", CURRENT_INFO, CTIME) "
                       "VALUES (?, ?, ?, ?, 1, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        {r.id, QString::fromUtf8(r.client), QDateTime::currentDateTime().addSecs(-60 * (200 - r.id)),
         QString::fromUtf8(r.intime), QString::fromUtf8(r.topic), QString::fromUtf8(r.more),
         QString::fromUtf8(r.description), QString::fromUtf8(r.contact), 1 + r.id % 3, r.id % 2, 7,
         QString::fromUtf8(r.comment), QStringLiteral("08.04.2024, 10:00:00")});
}

// The users, the group and the requests are written before the data module connects and before the
// window is built from them.
void TestRequestFind::initTestCase()
{
    resetAppState();
    resetSettings();
    resetShell();
    applyBuiltinMessages();
    m_db = std::make_unique<bwtest::TempDatabase>();
    m_db->exec(
        QStringLiteral("INSERT INTO USERS (USER_ID, USER_NAME, PRIV, \"ord\") VALUES (1, 'Администратор', 0, 1)"));
    m_db->exec(QStringLiteral("INSERT INTO USERS (USER_ID, USER_NAME, PRIV, \"ord\") VALUES (7, 'Иванов И.И.', 1, 2)"));
    m_db->exec(QStringLiteral("INSERT INTO GROUPS (GROUP_ID, GROUP_NAME, \"ord\") VALUES (1, 'Бухгалтерия', 1)"));
    for (const Row &r : kRows)
        insert(r);
    m_db->connectDataModule();
    // User 1 was inserted with PRIV 0; the session is given the same privilege.
    appState().CurrentUserPriv = 0;
    appState().CurrentUserId = 1;
    // Any dialog raised during the run is answered with 1 at once instead of blocking the test.
    setDialogAutoAnswer([](const DialogInfo &) { return 1; });
    m_w = ZInfo();
    requestWorkspace().filterReset = true;
    m_w->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_w));
    // Baseline that the other tests restore: all six requests, newest DATA first.
    QCOMPARE(shownIds(m_w), (QList<int>{117, 5, 4, 3, 2, 1}));
}

void TestRequestFind::findAsYouType_data()
{
    // Expected IDs are listed in display order.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QList<int>>("ids");
    QTest::addRow("empty shows all") << QString() << QList<int>{117, 5, 4, 3, 2, 1};
    QTest::addRow("Cyrillic, other case") << QStringLiteral("ПРИНТЕР") << QList<int>{1};
    QTest::addRow("Latin, other case") << QStringLiteral("printer") << QList<int>{3};
    QTest::addRow("client") << QStringLiteral("pc-sales") << QList<int>{3, 2};
    // "елкин" matches Ёлкин in row 2 and Елкина in row 3, because ё is treated as е on both sides.
    QTest::addRow("е finds ё") << QStringLiteral("елкин") << QList<int>{3, 2};
    QTest::addRow("ё finds е") << QStringLiteral("Ёлкина") << QList<int>{3};
    QTest::addRow("ё in a refinement") << QStringLiteral("емкость") << QList<int>{5};
    QTest::addRow("number") << QStringLiteral("117") << QList<int>{117};
    // "17" is found in ID 117, and in row 4's client "srv-17" and time "17.03.2024". No other row
    // contains it.
    QTest::addRow("digits in number, client and time") << QStringLiteral("17") << QList<int>{117, 4};
    QTest::addRow("time") << QStringLiteral("05.04.2024") << QList<int>{5};
    QTest::addRow("contact") << QStringLiteral("смирнова") << QList<int>{1};
    QTest::addRow("blanks around") << QStringLiteral("  paper jam ") << QList<int>{3};
    // Topic "Принтер" followed by refinement "Не печатает" would contain this only if the fields
    // were joined, so the empty result shows each field is matched alone.
    QTest::addRow("not across fields") << QStringLiteral("принтерне") << QList<int>{};
    QTest::addRow("long text is not searched") << QStringLiteral("замятие") << QList<int>{};
    QTest::addRow("no match") << QStringLiteral("xyzzy") << QList<int>{};
}

// The long-text box is unchecked, so only the short fields count. The list is compared right after
// setText, so the filter must apply synchronously. Clearing it and checking for 6 rows leaves the
// shared window ready for the next data row.
void TestRequestFind::findAsYouType()
{
    QFETCH(QString, typed);
    QFETCH(QList<int>, ids);
    m_w->CheckBoxFindLong->setChecked(false);
    m_w->EditFind->setText(typed);
    QCOMPARE(shownIds(m_w), ids);
    m_w->EditFind->clear();
    QCOMPARE(m_w->listModel()->count(), 6);
}

// Traced: "п" hits Петров (117), "при" in row 4, Пётр/Почта (2) and Принтер (1). "пет" keeps
// Петров and Пётр (ё as е). Latin "p" then hits the "pc-" clients and Printer/Paper, but not
// srv-17, giving 117, 5, 3, 2, 1. The last empty step restores all six.
void TestRequestFind::typingOnAndBack()
{
    // Each keystroke narrows what the previous one showed; taking letters back widens again.
    const struct
    {
        const char *typed;
        QList<int> ids;
    } steps[] = {{"п", {117, 4, 2, 1}}, {"пе", {117, 2, 1}}, {"пет", {117, 2}},
                 {"петро", {117}},      {"пе", {117, 2, 1}}, {"p", {117, 5, 3, 2, 1}},
                 {"pc-h", {117, 5}},    {"pc-s", {3, 2}},    {"", {117, 5, 4, 3, 2, 1}}};
    for (const auto &step : steps) {
        m_w->EditFind->setText(QString::fromUtf8(step.typed));
        QCOMPARE(shownIds(m_w), step.ids);
    }
}

void TestRequestFind::longTexts()
{
    // Through the database: description, comment, processing description, notes; a quote in the text is a
    // bound parameter like any other. Letter case is ignored, Cyrillic and Latin alike, and ё is е.
    m_db->exec(QStringLiteral("UPDATE SERVER_ALL SET ADMIN_TEXT = 'Ёлка в холле' WHERE ID = 4"));
    // Request 5 now has a lowercase "елка" in its notes, while request 4 has "Ёлка" in ADMIN_TEXT,
    // so one word checks both spellings and both cases.
    m_db->exec(QStringLiteral("UPDATE SERVER_ALL SET M_INFO = 'елка у входа ЗЕЛЁНАЯ, вернуть ещё через неделю' "
                              "WHERE ID = 5"));
    // Checked for every case below; it is unchecked again at the end.
    m_w->CheckBoxFindLong->setChecked(true);
    const struct
    {
        QString typed;
        QList<int> ids;
    } cases[] = {{QStringLiteral("ЗАМЯТИЕ"), {1}},       {QStringLiteral("переполнен"), {2}},
                 {QStringLiteral("o'brien"), {3}},       {QStringLiteral("кабель"), {117}},
                 {QStringLiteral("принтер"), {1}}, // the short fields still count
                 {QStringLiteral("елка"), {5, 4}},       {QStringLiteral("ЕЛКА"), {5, 4}},
                 {QStringLiteral("ёлка"), {5, 4}},       {QStringLiteral("Ёлка в"), {4}},
                 {QStringLiteral("зеленая"), {5}},       {QStringLiteral("ЗЕЛЁНАЯ"), {5}},
                 {QStringLiteral("Ещё через неделю"), {5}}, // more е than spellings are tried
                 {QStringLiteral("ёлочка"), {}},          {QStringLiteral("nothing like it"), {}}};
    // The older and the newer half of the requests are searched on two connections at once; a half whose
    // connection fails is searched on the console's own afterwards, with the same result.
    LiveWatch *live = m_w->liveWatch();
    QVERIFY(live->running());
    const QString database = dm().currentDatabaseString();
    // Each pass restarts LiveWatch first. With besideFails the path points into a directory that
    // does not exist, so its connection fails and the fallback search must give the same lists.
    for (const bool besideFails : {false, true}) {
        // start is only called once the watcher is idle.
        QTRY_VERIFY(!live->busy());
        live->start(besideFails ? QDir(m_db->dir()).filePath(QStringLiteral("missing/mainbase.fdb")) : database,
                    appState().CurrentUserId, QStringLiteral("Поиск"));
        for (const auto &c : cases) {
            m_w->EditFind->setText(c.typed);
            // The search is asynchronous: the list is compared only after longTextSearchRunning
            // turns false, within QTRY's default wait.
            m_w->runLongTextSearch();
            QTRY_VERIFY(!m_w->longTextSearchRunning());
            // The message names the typed text and the failing pass, so a mismatch shows which
            // case broke.
            QVERIFY2(shownIds(m_w) == c.ids, qPrintable(c.typed + (besideFails ? QStringLiteral(" (failing)") : QString())));
        }
    }
    // LiveWatch is put back on the working database, the added texts are removed and the box is
    // unchecked, so the later tests see the initial state.
    QTRY_VERIFY(!live->busy());
    live->start(database, appState().CurrentUserId, QStringLiteral("Поиск"));
    m_db->exec(QStringLiteral("UPDATE SERVER_ALL SET ADMIN_TEXT = NULL, M_INFO = NULL WHERE ID IN (4, 5)"));
    m_w->CheckBoxFindLong->setChecked(false);
    // With the box unchecked, request 1's description no longer matches: the checkbox alone
    // switches long texts in.
    m_w->EditFind->setText(QStringLiteral("замятие"));
    QCOMPARE(shownIds(m_w), QList<int>{});
    m_w->EditFind->clear();
}

void TestRequestFind::longTextsWithoutCharacterSet()
{
    // A database whose texts have no declared character set (Windows-1251 bytes): the database compares
    // their bytes, yet Cyrillic letter case and ё are ignored all the same.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("mainbase.fdb"));
    // Its own file in a temporary directory, created with character set NONE and given the same
    // schema; the shared window's database is not involved.
    FbConnection::createDatabase(path, QStringLiteral("NONE"));
    FbConnection conn;
    conn.open(path);
    for (const QString &sql : schemaStatements())
        conn.execute(sql);
    const struct
    {
        int id;
        const char *description;
        const char *notes;
    } rows[] = {{1, "Ёлка в холле", nullptr}, {2, nullptr, "ЁЛКА НЕ ГОРИТ"}, {3, "Printer JAM", "зелёная елка"}};
    for (const auto &r : rows)
        conn.execute(QStringLiteral("INSERT INTO SERVER_ALL (ID, TROUBLE_MAX, M_INFO) VALUES (?, ?, ?)"),
                     {r.id, r.description ? QVariant(QString::fromUtf8(r.description)) : QVariant(),
                      r.notes ? QVariant(QString::fromUtf8(r.notes)) : QVariant()});
    const struct
    {
        QString typed;
        // findInLongTexts returns a set, so only membership is compared here, not order.
        QSet<int> ids;
    } cases[] = {{QStringLiteral("елка"), {1, 2, 3}},     {QStringLiteral("ЁЛКА"), {1, 2, 3}},
                 {QStringLiteral("Ёлка в"), {1}},         {QStringLiteral("не горит"), {2}},
                 {QStringLiteral("ЗЕЛЕНАЯ"), {3}},        {QStringLiteral("printer jam"), {3}},
                 {QStringLiteral("ЗЕЛЕНАЯ ЕЛКА"), {3}}, // more е than spellings are tried
                 {QStringLiteral("ёлочка"), {}},          {QStringLiteral("你好"), {}}, // not in the code page
                 {QStringLiteral("ееее"), {}}};
    for (const auto &c : cases)
        QVERIFY2(findInLongTexts(conn, c.typed) == c.ids, qPrintable(c.typed));
}

// Relies on the filter being empty at the start. selectRow(1) is the second shown row, request 5,
// whose number the label shows.
void TestRequestFind::survivesRebuildAndKeys()
{
    m_w->EditFind->setText(QStringLiteral("pc-hr"));
    QCOMPARE(shownIds(m_w), (QList<int>{117, 5}));
    m_w->selectRow(1);
    QCOMPARE(m_w->LabelNumber->text(), QStringLiteral("N 5"));

    // A request arriving meanwhile shows up at the next rebuild when it matches; the text stays.
    insert({118, "PC-HR-07", "Новикова", "Почта", "Спам", "07.04.2024 15:45:00", "", ""});
    m_w->BitBtn3->click();
    QCOMPARE(m_w->EditFind->text(), QStringLiteral("pc-hr"));
    QCOMPARE(shownIds(m_w), (QList<int>{118, 117, 5}));

    // Narrowing further keeps the selected request selected while it is shown.
    m_w->selectRow(2);
    // All three shown clients start "PC-HR-0", so nothing disappears and row 2 must still be
    // request 5.
    m_w->EditFind->setText(QStringLiteral("pc-hr-0"));
    QCOMPARE(m_w->listModel()->entry(m_w->selectedRow()).id, 5);

    // Check all and delete act on the shown requests only.
    m_w->SpeedButton7->click();
    QCOMPARE(m_w->listModel()->checkedIds(), (QList<int>{118, 117, 5}));
    m_w->SpeedButton7->click();

    // Esc clears the field (the window stays open); Ctrl+F puts the cursor into it.
    m_w->list()->setFocus();
    QTest::keyClick(m_w, Qt::Key_F, Qt::ControlModifier);
    QVERIFY(m_w->EditFind->hasFocus());
    QTest::keyClick(m_w->EditFind, Qt::Key_Escape);
    QVERIFY(m_w->EditFind->text().isEmpty());
    QVERIFY(m_w->isVisible());
    // Seven, not six, because 118 is still in the database. It is then deleted and the list
    // rebuilt to return to the baseline.
    QCOMPARE(m_w->listModel()->count(), 7);
    m_db->exec(QStringLiteral("DELETE FROM SERVER_ALL WHERE ID = 118"));
    m_w->BitBtn3->click();
}

void TestRequestFind::exportShownList_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("suffix");
    // The format travels as an int and is passed to exportShownList and compared in that form.
    QTest::addRow("xlsx") << int(ExportFormat::Xlsx) << QStringLiteral("xlsx");
    QTest::addRow("csv") << int(ExportFormat::Csv) << QStringLiteral("csv");
    QTest::addRow("pdf") << int(ExportFormat::Pdf) << QStringLiteral("pdf");
}

void TestRequestFind::exportShownList()
{
    QFETCH(int, format);
    QFETCH(QString, suffix);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("list.") + suffix);
    // "pc-" drops only row 4 ("srv-17"). The filter is cleared before the file is examined, so a
    // failing check below does not leave the shared window filtered.
    m_w->EditFind->setText(QStringLiteral("pc-"));
    const QList<int> shown = shownIds(m_w);
    QCOMPARE(shown, (QList<int>{117, 5, 3, 2, 1}));
    QVERIFY(m_w->exportShownList(format, path));
    m_w->EditFind->clear();

    // pdftotext -layout writes the text to stdout. Each shown ID must start a line at a later
    // position than the previous one, so the PDF keeps the list order. Row 4's refinement must be
    // absent, so hidden rows are not exported.
    if (format == int(ExportFormat::Pdf)) {
        const QString text =
            runReader(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
        QVERIFY2(text.contains(QStringLiteral("Список заявок")), qPrintable(text.left(300)));
        int last = -1;
        for (int id : shown) { // in the order shown
            const int at = text.indexOf(
                QRegularExpression(QStringLiteral("^\\s*%1\\s").arg(id), QRegularExpression::MultilineOption));
            QVERIFY2(at > last, qPrintable(QString::number(id)));
            last = at;
        }
        QVERIFY(text.contains(QStringLiteral("Смирнова А.П.")));
        QVERIFY(!text.contains(QStringLiteral("Ошибка при запуске")));
        return;
    }
    // Either the xlsx, converted by xlsx2csv, or the CSV file read as UTF-8, gives one header row
    // plus one row per shown request, with the IDs in shown order.
    QString csv;
    if (format == int(ExportFormat::Xlsx)) {
        csv = runReader(QStringLiteral("xlsx2csv"), {path});
    } else {
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        csv = QString::fromUtf8(f.readAll());
    }
    const QList<QStringList> rows = bwtest::parseCsv(csv);
    QCOMPARE(rows.size(), shown.size() + 1);
    QCOMPARE(rows.at(0),
             (QStringList{QStringLiteral("Номер"), QStringLiteral("Время поступления"),
                          QStringLiteral("Время изменения"), QStringLiteral("Отдел/группа"), QStringLiteral("Вопрос"),
                          QStringLiteral("Уточнение"), QStringLiteral("Статус"), QStringLiteral("Исполнитель"),
                          QStringLiteral("Важность"), QStringLiteral("Контактное лицо")}));
    for (int i = 0; i < shown.size(); ++i)
        QCOMPARE(rows.at(i + 1).at(0), QString::number(shown.at(i)));
    // Request 2 has CURRENT_STATE 0, so its status text is the first entry of the status
    // catalogue.
    const QStringList statuses = catalogueTarget(CatalogueTarget::RequestStatusList).texts();
    // Request 2: status 0, importance 3 (1 + 2 % 3), executor 7. The times are dates in the console's one
    // form; in a spreadsheet they are date cells (its reader turns the day fraction back, to the second).
    QStringList request2 = rows.at(4);
    if (format == int(ExportFormat::Xlsx)) {
        // The raw sheet XML must hold B5 and C5 as styled numeric values, i.e. date cells rather
        // than text. Only their prefixes are checked before they are replaced, so the full
        // comparison covers the other columns.
        const QString sheet = runReader(QStringLiteral("unzip"),
                                        {QStringLiteral("-p"), path, QStringLiteral("xl/worksheets/sheet1.xml")});
        for (const char *cell : {"B5", "C5"})
            QVERIFY2(sheet.contains(QRegularExpression(QStringLiteral("<c r=\"%1\" s=\"\\d+\"><v>\\d+\\.\\d+")
                                                           .arg(QLatin1String(cell)))),
                     cell);
        QVERIFY2(request2.at(1).startsWith(QStringLiteral("02.03.2024 10:")), qPrintable(request2.at(1)));
        QVERIFY2(request2.at(2).startsWith(QStringLiteral("08.04.2024 ")), qPrintable(request2.at(2)));
        request2[1] = QStringLiteral("02.03.2024 10:20:00");
        request2[2] = QStringLiteral("08.04.2024 10:00:00");
    }
    QCOMPARE(request2, (QStringList{QStringLiteral("2"), QStringLiteral("02.03.2024 10:20:00"),
                                      QStringLiteral("08.04.2024 10:00:00"), QStringLiteral("Бухгалтерия"),
                                      QStringLiteral("Почта"), QStringLiteral("Не приходят письма"), statuses.at(0),
                                      QStringLiteral("Иванов И.И."), msg(47), QStringLiteral("Ёлкин Пётр")}));
}

QTEST_MAIN(TestRequestFind)
#include "tst_requestfind.moc"
