/*
 * Checks the program's built-in pictures and sounds. Every image-list position must have its own
 * visible 16 x 16 picture, and indexes out of range must give null. The dialog, main-button and
 * notice pictures must exist at their sizes. The status and task functions must map onto fixed
 * positions of the list. The wave files must carry the expected PCM header fields.
 */
#include "base/gui/Icons.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QImage>
#include <QSet>
#include <QtEndian>
#include <QtTest>

using namespace bw;

class TestIcons final : public QObject
{
    Q_OBJECT

private slots:
    void imageList1Pictures();
    void otherPictures();
    void statusAndTaskIndexes();
    void waveFiles_data();
    void waveFiles();
};

// Every position of the image list has its own visible 16 x 16 picture.
void TestIcons::imageList1Pictures()
{
    // Holds the raw ARGB32 bytes of each picture. If the set ends up the same size as Count, no
    // two positions share identical pixels.
    QSet<QByteArray> distinct;
    for (int index = 0; index < ImageIndex::Count; ++index)
    {
        const QPixmap pixmap = imageList1Pixmap(index);
        QVERIFY2(!pixmap.isNull(), qPrintable(QStringLiteral("picture %1").arg(index)));
        QCOMPARE(pixmap.size(), QSize(16, 16));
        // Converting to ARGB32 first gives the same byte layout and alpha reading, whatever format
        // the pixmap was stored in.
        const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
        int opaque = 0;
        for (int y = 0; y < image.height(); ++y)
        {
            for (int x = 0; x < image.width(); ++x)
            {
                // Counts pixels that are more than half opaque. At least 41 of the 256 must be, or
                // the picture fails as almost empty.
                opaque += qAlpha(image.pixel(x, y)) > 128;
            }
        }
        QVERIFY2(opaque > 40, qPrintable(QStringLiteral("picture %1 is almost empty").arg(index)));
        distinct.insert(QByteArray(reinterpret_cast<const char *>(image.constBits()), int(image.sizeInBytes())));
        QVERIFY(!imageList1(index).isNull());
    }
    QCOMPARE(distinct.size(), int(ImageIndex::Count));
    // Indexes on both sides of the valid range, -1 and Count, must give a null picture.
    QVERIFY(imageList1Pixmap(-1).isNull());
    QVERIFY(imageList1Pixmap(ImageIndex::Count).isNull());
    QVERIFY(imageList1(ImageIndex::Count).isNull());
}

void TestIcons::otherPictures()
{
    QVERIFY(!appIcon().isNull());
    for (DialogPicture picture : {DialogPicture::Warning, DialogPicture::Information, DialogPicture::Question})
    {
        const QPixmap pixmap = dialogPicture(picture);
        QVERIFY(!pixmap.isNull());
        // deviceIndependentSize divides by the device pixel ratio, so a high-resolution pixmap
        // still measures 49 x 49 here.
        QCOMPARE(pixmap.deviceIndependentSize().toSize(), QSize(49, 49));
    }
    for (MainButton button : {MainButton::Directories, MainButton::Requests, MainButton::Settings, MainButton::Exit})
    {
        QVERIFY(!mainButtonIcon(button).pixmap(32, 32).isNull());
    }
    QCOMPARE(noticeEnvelope().deviceIndependentSize().toSize(), QSize(65, 49));
}

void TestIcons::statusAndTaskIndexes()
{
    // Request statuses 0..4, then out of range.
    const QList<int> statuses = {statusImageIndex(0), statusImageIndex(1), statusImageIndex(2), statusImageIndex(3),
                                 statusImageIndex(4), statusImageIndex(5), statusImageIndex(-1)};
    // Statuses 5 and -1, outside 0..4, must both map to -1.
    QCOMPARE(statuses, (QList<int>{1, 0, 10, 2, 18, -1, -1}));
    const QList<int> tasks = {taskImportanceImageIndex(2), taskImportanceImageIndex(0), taskImportanceImageIndex(1),
                              taskImportanceImageIndex(3), taskKindImageIndex(0), taskKindImageIndex(1),
                              taskOwnerImageIndex(false), taskOwnerImageIndex(true), ImageIndex::Reminder};
    // The order follows the calls above: importance 2, 0, 1 and then 3, where 3 gives -1, followed
    // by kinds 0 and 1, owner false and true, and the Reminder index.
    QCOMPARE(tasks, (QList<int>{11, 12, 13, -1, 9, 10, 7, 8, 14}));
}

void TestIcons::waveFiles_data()
{
    QTest::addColumn<QString>("file");
    QTest::addRow("new request") << bwtest::sourceDir() + QStringLiteral("/resources/program/sounds/1.wav");
    // Called before the rows that name ":/" resource paths are added.
    ensureResources();
    QTest::addRow("exclamation") << QStringLiteral(":/sounds/exclamation.wav");
    QTest::addRow("asterisk") << QStringLiteral(":/sounds/asterisk.wav");
}

// Short 16-bit PCM mono waves that any player takes.
void TestIcons::waveFiles()
{
    QFETCH(QString, file);
    QFile f(file);
    QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(file));
    const QByteArray data = f.readAll();
    // Every field read below lies within the 44-byte canonical WAV header, and the data chunk size
    // sits at offset 40.
    QVERIFY(data.size() > 44);
    QCOMPARE(data.mid(0, 4), QByteArray("RIFF"));
    QCOMPARE(data.mid(8, 8), QByteArray("WAVEfmt "));
    const auto u16 = [&](int at) { return qFromLittleEndian<quint16>(data.constData() + at); };
    const auto u32 = [&](int at) { return qFromLittleEndian<quint32>(data.constData() + at); };
    QCOMPARE(u16(20), quint16(1));      // PCM
    QCOMPARE(u16(22), quint16(1));      // mono
    QCOMPARE(u32(24), quint32(22050));  // sample rate
    QCOMPARE(u16(34), quint16(16));     // bits per sample
    // Data bytes divided by (22050 samples a second × 2 bytes for each 16-bit mono sample). For
    // example, 22050 bytes gives 0.5 s.
    const double seconds = double(u32(40)) / (22050 * 2);
    QVERIFY2(seconds > 0.2 && seconds < 1.0, qPrintable(QString::number(seconds)));
}

QTEST_MAIN(TestIcons)
#include "tst_icons.moc"
