/*
 * Checks that resetting the shared application state undoes an earlier change and restores the
 * starting values: privilege -1, user 0, startup pending, sound settings not ready.
 */
#include "base/AppState.h"

#include <QTest>

class TestAppState final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initialValues()
    {
        bw::appState().CurrentUserPriv = 2;
        bw::resetAppState();
        QCOMPARE(bw::appState().CurrentUserPriv, -1);
        QCOMPARE(bw::appState().CurrentUserId, 0);
        QVERIFY(bw::appState().StartupPending);
        QVERIFY(!bw::appState().SoundSettingsReady);
    }
};

QTEST_GUILESS_MAIN(TestAppState)
#include "tst_appstate.moc"
