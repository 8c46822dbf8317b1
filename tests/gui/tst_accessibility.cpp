#include "base/AppState.h"
#include "base/Catalogue.h"
#include "base/gui/AccessibleNames.h"
#include "base/gui/MessageDlg.h"
#include "notify/gui/Balloons.h"
#include "ConsoleWindows.h"
#include "support/TempDatabase.h"

#include <QAccessible>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QGroupBox>
#include <QTabWidget>
#include <QtTest>

#include <functional>
#include <memory>

using namespace bw;
using consolewindows::windows;

namespace {

QString groupTitleOf(const QWidget *w)
{
    for (const QWidget *p = w->parentWidget(); p; p = p->parentWidget())
        if (auto *g = qobject_cast<const QGroupBox *>(p))
            return g->title();
    return {};
}

// What a screen reader lists (every control that takes the focus, read-only fields too): a control on a hidden tab page is
// checked when its page is shown; the parts of a composite control (a spin box's line edit, a combo box's
// list) are spoken for by the control.
bool reachable(const QWidget *w, const QWidget *window)
{
    if (w->window() != window || !w->isVisibleTo(window) || !w->isEnabled() || w->focusPolicy() == Qt::NoFocus)
        return false;
    for (const QWidget *p = w->parentWidget(); p && p != window; p = p->parentWidget())
        if (qobject_cast<const QAbstractSpinBox *>(p) || qobject_cast<const QComboBox *>(p))
            return false;
    if (auto *area = qobject_cast<const QAbstractScrollArea *>(w->parentWidget()); area && area->viewport() == w)
        return false; // the view speaks for its viewport
    // A label says its own text (a selectable one takes the focus too).
    return !qobject_cast<const QTabWidget *>(w) && !w->inherits("QTabBar") && !w->inherits("QScrollBar")
        && !w->inherits("QLabel");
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
        consolewindows::signInOnDatabase(*m_db);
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
        std::unique_ptr<QWidget> owned(windows().at(index).ownedByTest ? window : nullptr);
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
                    nameless << QStringLiteral("%1 (%2 in %4: \"%3\")")
                                    .arg(w->objectName(), QLatin1String(w->metaObject()->className()), name,
                                         QLatin1String(w->parentWidget()->metaObject()->className()));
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
