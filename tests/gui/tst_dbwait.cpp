// What the user meets while the console waits for a database server that does not answer: the windows
// repaint but hold their commands back, a busy cursor, then the window "Ожидание ответа сервера…" whose
// "Отмена" breaks the call off; the windows marked to answer (settings) take input all along.
#include "data/DbWorker.h"
#include "data/FbConnection.h"
#include "data/gui/DbWaitWindow.h"
#include "base/Catalogue.h"
#include "support/FirebirdServer.h"
#include "support/TcpForwarder.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using namespace bw;

class TestDbWait final : public QObject
{
    Q_OBJECT

private slots:
    void waitShowsItselfAndCancels();
};

void TestDbWait::waitShowsItselfAndCancels()
{
    bwtest::FirebirdServer server;
    QVERIFY(server.start());
    bwtest::TcpForwarder link;
    QVERIFY(link.start(server.port()));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("wait.fdb"));
    FbConnection::createDatabase(server.databaseString(path));

    DbWaitWindow view;
    setDbWaitView(&view);
    setDatabaseCallsOffUiThread(true);
    FbConnection conn;
    conn.open(server.databaseString(path, link.port()));

    QWidget workspace; // a window whose commands start database work
    auto *save = new QPushButton(QStringLiteral("Сохранить"), &workspace);
    int saves = 0;
    connect(save, &QPushButton::clicked, [&] { ++saves; });
    QWidget settingsWindow;
    DbWaitWindow::answersDuringWait(&settingsWindow);
    auto *apply = new QPushButton(QStringLiteral("OK"), &settingsWindow);
    int applied = 0;
    connect(apply, &QPushButton::clicked, [&] { ++applied; });
    workspace.show();
    settingsWindow.show();
    QVERIFY(QTest::qWaitForWindowExposed(&workspace));
    QVERIFY(QTest::qWaitForWindowExposed(&settingsWindow));

    bool cursorShown = false;
    bool windowShown = false;
    QObject owner;
    link.hold();
    bwtest::afterEvenDuringWait(500, &owner, [&] {
        cursorShown = QGuiApplication::overrideCursor() != nullptr;
        QTest::mouseClick(save, Qt::LeftButton);
        QTest::mouseClick(apply, Qt::LeftButton);
    });
    QElapsedTimer clock;
    bwtest::afterEvenDuringWait(DbWaitWindow::kWindowAfterMs + 600, &owner, [&] {
        windowShown = view.isVisible();
        QCOMPARE(view.findChild<QLabel *>(QStringLiteral("WaitText"))->text(), consoleText("WaitingForServer"));
        auto *cancel = view.findChild<QPushButton *>(QStringLiteral("WaitCancel"));
        QVERIFY(!cancel->accessibleName().isEmpty());
        clock.start();
        QTest::mouseClick(cancel, Qt::LeftButton);
    });
    QVERIFY_THROWS_EXCEPTION(DbError, conn.select(QStringLiteral("SELECT 1 FROM RDB$DATABASE")));
    QVERIFY(clock.isValid());
    QVERIFY2(clock.elapsed() < 4000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(cursorShown);
    QVERIFY(windowShown);
    QCOMPARE(saves, 0);   // held back while the call waited
    QCOMPARE(applied, 1); // the settings window answers
    QVERIFY(!view.isVisible());
    QVERIFY(QGuiApplication::overrideCursor() == nullptr);
    QTest::mouseClick(save, Qt::LeftButton);
    QCOMPARE(saves, 1);

    link.release();
    setDatabaseCallsOffUiThread(false);
    setDbWaitView(nullptr);
}

QTEST_MAIN(TestDbWait)
#include "tst_dbwait.moc"
