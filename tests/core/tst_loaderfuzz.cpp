// The loaders of files a member may be handed by anyone: saved reports (.bwr) and report definitions (.tovex).
// Files made to hurt, and a corpus made from good files by flipping, cutting, repeating and inflating their
// bytes: every one is refused with a message or loaded, none crashes the console or holds it up.

#include "base/Catalogue.h"
#include "print/ReportEngine.h"
#include "print/ReportTemplate.h"
#include "reports/CustomReport.h"

#include <QBuffer>
#include <QDataStream>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

using namespace bw;

namespace {

constexpr int kCorpusSize = 240;

// A saved report of a few pages, with a picture, every kind of cell and a two-line text.
QByteArray goodSavedReport()
{
    auto data =
        std::make_shared<ReportData>(std::vector<ReportData::Column>{{QStringLiteral("P1"), FieldKind::Text},
                                                                     {QStringLiteral("P2"), FieldKind::Integer},
                                                                     {QStringLiteral("P3"), FieldKind::Timestamp}});
    for (int i = 1; i <= 60; ++i)
        data->addRow({QStringLiteral("Строка %1\nвторая").arg(i), i, QDateTime(QDate(2024, 3, 1), QTime(9, i % 60))});
    ReportTemplate t = makeListTemplate();
    t.dataBound = true;
    for (int n = 1; n <= 3; ++n)
        t[QStringLiteral("DMemo%1").arg(n)].dataField = QStringLiteral("p%1").arg(n);
    PreparedReport r = prepareReport(t, data);
    QImage logo(40, 20, QImage::Format_RGB32);
    logo.fill(Qt::darkBlue);
    r.images.push_back(logo);
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    savePrepared(r, out);
    return out.data();
}

QByteArray goodDefinition(const QTemporaryDir &dir)
{
    ReportDefinition def;
    def.title = QStringLiteral("Заявки за март");
    def.chooseField(0, 1);
    def.chooseField(1, 3);
    def.slot[1].sortKey = true;
    const QString path = dir.filePath(QStringLiteral("good.tovex"));
    if (saveTovexFile(path, def, QStringLiteral("SELECT TROUBLE as p1, DATA as p2 FROM SERVER_ALL ORDER BY 2")))
        return QByteArray();
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// One mutation of a good file, chosen by the generator: bytes flipped, the file cut, a run of 0xFF (a count
// or length at its largest) put in, a stretch repeated, or several of these.
QByteArray mutated(QByteArray bytes, QRandomGenerator &g)
{
    const int steps = 1 + int(g.bounded(3));
    for (int s = 0; s < steps && !bytes.isEmpty(); ++s) {
        const qsizetype at = qsizetype(g.bounded(quint32(bytes.size())));
        switch (g.bounded(4)) {
        case 0:
            for (int k = 0; k < 1 + int(g.bounded(8)); ++k) {
                const qsizetype i = qsizetype(g.bounded(quint32(bytes.size())));
                bytes[i] = char(bytes[i] ^ char(1 << g.bounded(8)));
            }
            break;
        case 1:
            bytes.truncate(at);
            break;
        case 2:
            bytes.insert(at, QByteArray(4, '\xFF'));
            break;
        default:
            bytes.insert(at, bytes.mid(at, 1 + qsizetype(g.bounded(64))).repeated(1 + int(g.bounded(50))));
            break;
        }
    }
    return bytes;
}

// A saved report's head, then what the row says.
QByteArray savedHead(const std::function<void(QDataStream &)> &rest)
{
    QByteArray b;
    QDataStream s(&b, QIODevice::WriteOnly);
    s.setVersion(QDataStream::Qt_6_0);
    s << quint32(0x42575250) << quint16(1) << true;
    rest(s);
    return b;
}

// No fonts, pictures or pages; an empty title and captions; no kinds; one row of one cell.
void oneCellFollows(QDataStream &s)
{
    s << quint32(0) << quint32(0) << quint32(0) << QString() << QStringList() << quint32(0) << quint32(1) << quint32(1);
}

} // namespace

class TestLoaderFuzz final : public QObject
{
    Q_OBJECT

private slots:
    void hostileSavedReports_data();
    void hostileSavedReports();
    void sparseGiantRefused();
    void savedReportCorpus();
    void definitionCorpus();
};

// Each was made to crash or exhaust the console, many with huge counts in a few bytes: all are refused at once,
// in the console's words; none builds millions of elements.
void TestLoaderFuzz::hostileSavedReports_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addRow("10 million pages in a few bytes")
        << savedHead([](QDataStream &s) { s << quint32(0) << quint32(0) << quint32(10'000'000); });
    QTest::addRow("10 million items") << savedHead(
        [](QDataStream &s) { s << quint32(0) << quint32(0) << quint32(1) << 800.0 << 600.0 << quint32(10'000'000); });
    QTest::addRow("100 million rows") << savedHead([](QDataStream &s) {
        s << quint32(0) << quint32(0) << quint32(0) << QString() << QStringList() << quint32(0) << quint32(100'000'000);
    });
    QTest::addRow("a row of a million cells") << savedHead([](QDataStream &s) {
        s << quint32(0) << quint32(0) << quint32(0) << QString() << QStringList() << quint32(0) << quint32(1)
          << quint32(1'000'000);
    });
    QTest::addRow("four billion captions") << savedHead(
        [](QDataStream &s) { s << quint32(0) << quint32(0) << quint32(0) << QString() << quint32(0xFFFFFFF0); });
    QTest::addRow("fonts cut short") << savedHead([](QDataStream &s) { s << quint32(3) << QStringLiteral("Sans"); });
    QTest::addRow("a cell nested 100 000 deep") << savedHead([](QDataStream &s) {
        oneCellFollows(s);
        for (int i = 0; i < 100'000; ++i)
            s << quint32(QMetaType::QVariantList) << qint8(0) << quint32(1);
        s << quint32(QMetaType::Int) << qint8(0) << qint32(7);
    });
    QTest::addRow("a map in a cell") << savedHead([](QDataStream &s) {
        oneCellFollows(s);
        s << QVariant(QVariantMap{{QStringLiteral("a"), 1}});
    });
    QTest::addRow("65 535 fonts") << savedHead([](QDataStream &s) {
        s << quint32(65535);
        for (int i = 0; i < 65535; ++i)
            s << QStringLiteral("Sans") << 12.0 << false;
    });
    QTest::addRow("10 million empty pages") << savedHead([](QDataStream &s) {
        s << quint32(0) << quint32(0) << quint32(10'000'000);
        for (int i = 0; i < 200'000; ++i)
            s << 800.0 << 600.0 << quint32(0);
    });
    QTest::addRow("pictures of too many pixels") << savedHead([](QDataStream &s) {
        QImage huge(5000, 5000, QImage::Format_Mono);
        huge.fill(0);
        s << quint32(0) << quint32(3) << huge << huge << huge;
    });
}

void TestLoaderFuzz::hostileSavedReports()
{
    QFETCH(QByteArray, bytes);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("hostile.bwr"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
    f.close();
    try {
        loadPreparedFile(path);
        QFAIL("loaded");
    } catch (const std::runtime_error &e) {
        QCOMPARE(QString::fromStdString(e.what()), consoleText("SavedReportDamaged"));
    }
}

// A file of gigabytes that takes no room on the disk is refused by its size, before a byte is read.
void TestLoaderFuzz::sparseGiantRefused()
{
    QTemporaryDir dir;
    QFile f(dir.filePath(QStringLiteral("giant.bwr")));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(savedHead([](QDataStream &) {}));
    QVERIFY(f.resize(6LL * 1024 * 1024 * 1024));
    f.close();
    try {
        loadPreparedFile(f.fileName());
        QFAIL("loaded");
    } catch (const std::runtime_error &e) {
        QCOMPARE(QString::fromStdString(e.what()), consoleText("SavedReportTooLarge"));
    }
}

void TestLoaderFuzz::savedReportCorpus()
{
    const QByteArray good = goodSavedReport();
    QVERIFY(good.size() > 1000);
    QRandomGenerator g(20261214);
    int loaded = 0;
    for (int n = 0; n < kCorpusSize; ++n) {
        const QByteArray bytes = mutated(good, g);
        QBuffer in;
        in.setData(bytes);
        in.open(QIODevice::ReadOnly);
        try {
            const PreparedReport r = loadPrepared(in);
            ++loaded;
            // What loads is painted like any report.
            QImage page(200, 150, QImage::Format_RGB32);
            QPainter p(&page);
            for (int i = 0; i < std::min(r.pageCount(), 3); ++i)
                paintPage(p, r, i, 0.2);
        } catch (const std::runtime_error &e) {
            QVERIFY2(!QString::fromStdString(e.what()).isEmpty(), qPrintable(QString::number(n)));
        }
    }
    qInfo("%d of %d mutated saved reports loaded, the rest refused", loaded, kCorpusSize);
}

void TestLoaderFuzz::definitionCorpus()
{
    QTemporaryDir dir;
    const QByteArray good = goodDefinition(dir);
    QVERIFY(!good.isEmpty());
    QRandomGenerator g(1214);
    int loaded = 0;
    const QString path = dir.filePath(QStringLiteral("mutated.tovex"));
    for (int n = 0; n < kCorpusSize; ++n) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(mutated(good, g));
        f.close();
        ReportDefinition def;
        QString statement;
        const TovexError e = loadTovexFile(path, def, statement);
        if (!e)
            ++loaded;
        // Whatever was read stays within the definition's own bounds.
        for (const ReportSlot &s : def.slot)
            QVERIFY(!s.used || s.field >= -1);
    }
    qInfo("%d of %d mutated definitions loaded, the rest refused", loaded, kCorpusSize);
}

QTEST_MAIN(TestLoaderFuzz)
#include "tst_loaderfuzz.moc"
