#include "base/Catalogue.h"
#include "base/gui/MessageDlg.h"
#include "base/gui/WindowPlacement.h"
#include "ConsoleWindows.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace bw;
using consolewindows::windows;

// Every window opens wholly on a small screen (1366 x 768) and on a scaled one (1920 x 1080 at twice the size,
// the second run of this test): nothing a member needs lies beyond the edge of the screen.
class TestScreenFit final : public QObject
{
    Q_OBJECT

    std::unique_ptr<bwtest::TempDatabase> m_db;

private Q_SLOTS:
    void initTestCase()
    {
        resetAppState();
        applyBuiltinMessages();
        setDialogAutoAnswer([](const DialogInfo &) { return 1; });
        m_db = std::make_unique<bwtest::TempDatabase>();
        consolewindows::signInOnDatabase(*m_db);
        keepWindowsOnScreen();
        qInfo("screen %dx%d at scale %s", QGuiApplication::primaryScreen()->geometry().width(),
              QGuiApplication::primaryScreen()->geometry().height(), qgetenv("QT_SCALE_FACTOR").constData());
    }
    void cleanupTestCase() { setDialogAutoAnswer({}); }

    void windowFitsTheScreen_data()
    {
        QTest::addColumn<int>("index");
        for (int i = 0; i < windows().size(); ++i)
            QTest::newRow(windows().at(i).name) << i;
    }
    void windowFitsTheScreen()
    {
        QFETCH(int, index);
        QWidget *window = windows().at(index).make();
        std::unique_ptr<QWidget> owned(windows().at(index).ownedByTest ? window : nullptr);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QCoreApplication::processEvents();
        const QRect area = window->screen()->availableGeometry();
        // The frame the window manager will add, as a normal window's (offscreen has none).
        const QRect outer = window->geometry().adjusted(-WindowPlacement::kFrameWidth / 2,
                                                        -(WindowPlacement::kFrameHeight - WindowPlacement::kFrameWidth / 2),
                                                        WindowPlacement::kFrameWidth / 2, WindowPlacement::kFrameWidth / 2);
        // Placed by the program: wholly on the screen (the frame as the window system has it; offscreen none).
        // Otherwise the window manager places it, and it must fit.
        const bool placed = window->testAttribute(Qt::WA_Moved);
        const QRect frame = window->frameGeometry();
        const QSize least = window->minimumSize();
        window->hide();
        QVERIFY2((!placed || area.contains(frame)) && outer.width() <= area.width() && outer.height() <= area.height(), qPrintable(QStringLiteral("%1x%2%3%4 (with its frame) on %5x%6")
                                                      .arg(outer.width()).arg(outer.height())
                                                      .arg(outer.x(), 0).arg(outer.y()).arg(area.width()).arg(area.height())
                                                      + QStringLiteral(", smallest %1x%2").arg(least.width()).arg(least.height())));
    }
};

int main(int argc, char *argv[])
{
    // The screen of this run: BW_TEST_SCREEN=WIDTHxHEIGHT (1366x768 unless told), on the offscreen platform.
    const QByteArray size = qEnvironmentVariableIsSet("BW_TEST_SCREEN") ? qgetenv("BW_TEST_SCREEN") : QByteArray("1366x768");
    const QList<QByteArray> wh = size.split('x');
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("screens.json"));
    QFile f(config);
    if (!f.open(QIODevice::WriteOnly) || wh.size() != 2)
        return 2;
    f.write(QStringLiteral("{\"screens\":[{\"name\":\"Test\",\"x\":0,\"y\":0,\"width\":%1,\"height\":%2,"
                           "\"logicalDpi\":96,\"logicalBaseDpi\":96,\"dpr\":1}]}")
                .arg(QString::fromLatin1(wh.at(0)), QString::fromLatin1(wh.at(1)))
                .toUtf8());
    f.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(config));
    QApplication app(argc, argv);
    TestScreenFit test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_screenfit.moc"
