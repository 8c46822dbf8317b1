#include "app/gui/FormMain.h"
#include "base/AppState.h"
#include "base/Catalogue.h"
#include "base/gui/AccessibleNames.h"
#include "base/gui/MessageDlg.h"
#include "directories/gui/AddContact.h"
#include "directories/gui/AddOther.h"
#include "directories/gui/AddUser.h"
#include "directories/gui/Auth.h"
#include "directories/gui/FirstAdmin.h"
#include "directories/gui/FormServer.h"
#include "notify/gui/Balloons.h"
#include "reports/gui/CheckAdvPrint.h"
#include "reports/gui/CheckPrint.h"
#include "reports/gui/ReportPreview.h"
#include "reports/gui/SQLPrint.h"
#include "requests/gui/MemoShow.h"
#include "requests/gui/Mess.h"
#include "requests/gui/PeriodDialog.h"
#include "requests/gui/SelectImp.h"
#include "requests/gui/Statistics.h"
#include "requests/gui/ZInfo.h"
#include "settings/gui/DynFound.h"
#include "settings/gui/EmailProp.h"
#include "settings/gui/FormSettings.h"
#include "support/TempDatabase.h"
#include "tasks/gui/CalTasks.h"
#include "tasks/gui/Tasks.h"

#include <QAccessible>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QGroupBox>
#include <QTabWidget>
#include <QtTest>

#include <functional>

using namespace bw;

namespace {

struct WindowCase
{
    const char *name;
    std::function<QWidget *()> make; // shown by the test; owned by the program when it is one of its own
};

// Every window of the console a member can reach.
const QList<WindowCase> &windows()
{
    static const QList<WindowCase> all = {
        {"main window", [] { return static_cast<QWidget *>(new TFormMain); }},
        {"sign-in", [] { return static_cast<QWidget *>(createAuthWindow()); }},
        {"requests workspace", [] { return static_cast<QWidget *>(ZInfo()); }},
        {"directories", [] { return static_cast<QWidget *>(new TFormServer); }},
        {"staff member", [] { return static_cast<QWidget *>(new TAddUser); }},
        {"contact", [] { return static_cast<QWidget *>(new TAddContact); }},
        {"directory entry", [] { return static_cast<QWidget *>(new TAddOther); }},
        {"settings", [] { return static_cast<QWidget *>(&formSettings()); }},
        {"e-mail settings", [] { return static_cast<QWidget *>(&emailPropWindow()); }},
        {"addresses found", [] { return static_cast<QWidget *>(&dynFoundWindow()); }},
        {"tasks", [] { return static_cast<QWidget *>(tasksWindow()); }},
        {"calendar", [] { return static_cast<QWidget *>(calTasksWindow()); }},
        {"statistics", [] { return static_cast<QWidget *>(Statistics()); }},
        {"reports", [] { return static_cast<QWidget *>(CheckPrint()); }},
        {"report builder", [] { return static_cast<QWidget *>(CheckAdvPrint()); }},
        {"SQL reports", [] { return static_cast<QWidget *>(SQLPrint()); }},
        {"report preview", [] { return static_cast<QWidget *>(new TReportPreview); }},
        {"message to clients", [] { return static_cast<QWidget *>(Mess()); }},
        {"period", [] { return static_cast<QWidget *>(periodDialog()); }},
        {"importance", [] { return static_cast<QWidget *>(importanceDialog()); }},
        {"text window", [] { return static_cast<QWidget *>(memoShow()); }},
        {"first administrator", [] { return static_cast<QWidget *>(new TFirstAdmin); }},
    };
    return all;
}

QString groupTitleOf(const QWidget *w)
{
    for (const QWidget *p = w->parentWidget(); p; p = p->parentWidget())
        if (auto *g = qobject_cast<const QGroupBox *>(p))
            return g->title();
    return {};
}

// What a screen reader meets when the keyboard goes through the window: a control on a hidden tab page is
// checked when its page is shown; the parts of a composite control (a spin box's line edit, a combo box's
// list) are spoken for by the control.
bool reachable(const QWidget *w, const QWidget *window)
{
    if (w->window() != window || !w->isVisibleTo(window) || !w->isEnabled() || !(w->focusPolicy() & Qt::TabFocus))
        return false;
    for (const QWidget *p = w->parentWidget(); p && p != window; p = p->parentWidget())
        if (qobject_cast<const QAbstractSpinBox *>(p) || qobject_cast<const QComboBox *>(p))
            return false;
    return !qobject_cast<const QTabWidget *>(w) && !w->inherits("QTabBar") && !w->inherits("QScrollBar");
}

} // namespace

// What a screen reader says of each control: every control the keyboard reaches has a name of its own, not
// the title of the group it sits in, and the notices say what they are about.
class TestAccessibility final : public QObject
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
        m_db->exec(QStringLiteral("INSERT INTO USERS (USER_ID, USER_NAME, PRIV, \"ord\") VALUES (1, 'Администратор', 0, 1)"));
        m_db->exec(QStringLiteral("INSERT INTO SERVER_ALL (ID, DATA, INTIME, TROUBLE, \"IMP\", \"CURRENT_STATE\", "
                                  "\"ADMIN\") VALUES (1, CURRENT_TIMESTAMP, '01.12.2026 10:00:00', 'Принтер', 1, 0, 0)"));
        m_db->connectDataModule();
        appState().ProgramDir = m_db->dir();
        appState().CurrentUserPriv = 0;
        appState().CurrentUserId = 1;
        nameControlsOfEveryWindow();
    }
    void cleanupTestCase() { setDialogAutoAnswer({}); }

    void everyControlHasItsOwnName_data()
    {
        QTest::addColumn<int>("index");
        for (int i = 0; i < windows().size(); ++i)
            QTest::newRow(windows().at(i).name) << i;
    }
    void everyControlHasItsOwnName()
    {
        QFETCH(int, index);
        QWidget *window = windows().at(index).make();
        QVERIFY(window);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QCoreApplication::processEvents(); // the names are given once the window has laid itself out

        QStringList nameless;
        // Every page of a tabbed window in turn.
        QList<QTabWidget *> tabs = window->findChildren<QTabWidget *>();
        const int pages = tabs.isEmpty() ? 1 : tabs.first()->count();
        for (int page = 0; page < pages; ++page) {
            if (!tabs.isEmpty()) {
                tabs.first()->setCurrentIndex(page);
                nameControls(window);
            }
            for (QWidget *w : window->findChildren<QWidget *>()) {
                if (!reachable(w, window))
                    continue;
                QAccessibleInterface *ai = QAccessible::queryAccessibleInterface(w);
                const QString name = ai ? ai->text(QAccessible::Name).trimmed() : QString();
                // The group's title is what Qt says for a control nobody named: a name only when given.
                const QString group = groupTitleOf(w);
                if (name.isEmpty() || (!group.isEmpty() && name == group && w->accessibleName().isEmpty()))
                    nameless << QStringLiteral("%1 (%2: \"%3\")").arg(w->objectName(), QLatin1String(w->metaObject()->className()), name);
            }
        }
        nameless.removeDuplicates();
        window->hide();
        QVERIFY2(nameless.isEmpty(), qPrintable(nameless.join(QLatin1String("; "))));
    }

    // The notices are painted, so a screen reader hears only what they tell the accessibility bus: an alert with
    // their title and text.
    void noticesAreAlertsWithTheirText()
    {
        QPointer<TBalloonZ> request = ShowRequestNotice(42, QStringLiteral("Принтер"));
        QAccessibleInterface *ai = QAccessible::queryAccessibleInterface(request.data());
        QVERIFY(ai);
        QCOMPARE(ai->role(), QAccessible::AlertMessage);
        QCOMPARE(ai->text(QAccessible::Name), msg(162));
        QVERIFY2(ai->text(QAccessible::Description).contains(QLatin1String("42")), qPrintable(ai->text(QAccessible::Description)));
        QVERIFY(ai->text(QAccessible::Description).contains(QStringLiteral("Принтер")));
        request->close();

        QPointer<TBalloonS> reminder = ShowTaskNotice(QStringLiteral("Позвонить в бухгалтерию"), QStringLiteral("OK"),
                                                      QStringLiteral("Напоминание"), QStringLiteral("10:30"), true, 1, 1);
        ai = QAccessible::queryAccessibleInterface(reminder.data());
        QVERIFY(ai);
        QCOMPARE(ai->role(), QAccessible::AlertMessage);
        QCOMPARE(ai->text(QAccessible::Name), QStringLiteral("Напоминание"));
        QVERIFY(ai->text(QAccessible::Description).contains(QStringLiteral("Позвонить в бухгалтерию")));
        QVERIFY(!QAccessible::queryAccessibleInterface(reminder->closeButton())->text(QAccessible::Name).isEmpty());
        reminder->close();
    }
};

QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
