/*
 * Drives the directories editor TFormServer against a temporary Firebird database. Each message is
 * answered automatically and recorded, so the tests can check its text against msg(). An empty
 * database leaves the refinement list and its buttons disabled. Filled rows appear sorted by their
 * "ord" column, and refinements follow the selected topic. A group named by a SERVER_ALL row
 * cannot be deleted. A staff account is added through the modal dialog, with whenStaffDialogOpens
 * queuing the input, and then moved up the list.
 */
#include "base/gui/MessageDlg.h"
#include "directories/Directories.h"
#include "directories/gui/AddOther.h"
#include "directories/gui/AddUser.h"
#include "directories/gui/FormServer.h"
#include "base/Catalogue.h"
#include "support/TempDatabase.h"

#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

using namespace bw;
using bwtest::TempDatabase;

namespace {

QStringList texts(const QListWidget *list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

// Runs `fill` on the staff dialog once it is open (the editor's add command waits in its modal loop).
void whenStaffDialogOpens(TFormServer &w, std::function<void(TAddUser *)> fill)
{
    // The zero timeout only queues the lambda. It runs inside the modal loop that the caller's
    // next command starts. fill is copied, but w is captured by reference and must outlive that
    // loop.
    QTimer::singleShot(0, &w, [&w, fill] {
        TAddUser *d = w.staffDialog();
        // Spins events until the dialog is visible. If that fails, only this lambda returns.
        QTRY_VERIFY(d->isVisible());
        fill(d);
    });
}

} // namespace

class TestDirectoriesWindow final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Loads the built-in message texts, so msg() gives the same strings the dialogs show.
        applyBuiltinMessages();
        // Every message is answered with its only button, and remembered for the checks.
        setDialogAutoAnswer([](const DialogInfo &) { return int(CentreButtonCode); });
    }
    void cleanupTestCase() { setDialogAutoAnswer({}); }

    void emptyDatabaseDisablesRefinements()
    {
        TempDatabase db;
        // Connects before the form is built, so the form reads the database when it is shown.
        db.connectDataModule();
        TFormServer w;
        w.show();
        QCOMPARE(w.ListBox2->count(), 0);
        QVERIFY(!w.ListBox3->isEnabled());
        QVERIFY(!w.SpeedButton5->isEnabled());
        QVERIFY(!w.SpeedButton6->isEnabled());
        QVERIFY(w.SpeedButton3->isEnabled());
        // Adding a refinement without a topic does nothing (no dialog opens, no row).
        w.SpeedButton5Click();
        QVERIFY(!w.entryDialog()->isVisible());
    }

    void listsInOrderAndStaffDialog()
    {
        TempDatabase db;
        // The "ord" values run against the IDs, so sorting by ord differs from insertion order.
        // Group 2, Бухгалтерия, comes first.
        for (const char *sql : {"INSERT INTO GROUPS (GROUP_ID, GROUP_NAME, \"ord\") VALUES (1, 'Склад', 2)",
                                "INSERT INTO GROUPS (GROUP_ID, GROUP_NAME, \"ord\") VALUES (2, 'Бухгалтерия', 1)",
                                "INSERT INTO P_MAIN (ID, NAME, \"ord\") VALUES (1, 'Принтер', 2)",
                                "INSERT INTO P_MAIN (ID, NAME, \"ord\") VALUES (2, 'Сеть', 1)",
                                "INSERT INTO P_2 (ID, ID_MAIN, NAME, \"ord\") VALUES (1, 1, 'Бумага', 1)",
                                "INSERT INTO P_2 (ID, ID_MAIN, NAME, \"ord\") VALUES (2, 2, 'Кабель', 2)",
                                "INSERT INTO P_WHEN (ID, NAME, \"ord\") VALUES (1, 'Сегодня', 1)",
                                "INSERT INTO USERS (USER_ID, USER_NAME, LOGIN, PASS, PRIV, \"ord\") VALUES (1, 'Иванов', 'i', 'p', 0, 1)",
                                "INSERT INTO SERVER_ALL (ID, \"ADMIN\", CLIENT_GROUP) VALUES (5, 1, 2)"})
            db.exec(QString::fromUtf8(sql));
        db.connectDataModule();

        TFormServer w;
        w.show();
        QCOMPARE(texts(w.ListBox1), (QStringList{"Бухгалтерия", "Склад"}));
        QCOMPARE(texts(w.ListBox2), (QStringList{"Сеть", "Принтер"}));
        // Row 0 is Сеть (ID 2), so its refinement Кабель (ID_MAIN 2) is the one listed.
        QCOMPARE(w.ListBox2->currentRow(), 0);
        QCOMPARE(texts(w.ListBox3), (QStringList{"Кабель"}));
        QVERIFY(w.ListBox3->isEnabled());
        // Row 1 is Принтер (ID 1), which brings up Бумага.
        w.ListBox2->setCurrentRow(1);
        QCOMPARE(texts(w.ListBox3), (QStringList{"Бумага"}));

        // A group named in a request is refused with its message.
        clearShownDialogs();
        // Row 0 is Бухгалтерия, which is group 2, the group the SERVER_ALL row names.
        w.ListBox1->setCurrentRow(0);
        w.SpeedButton2Click();
        QCOMPARE(shownDialogs().size(), 1);
        QCOMPARE(shownDialogs().first().message, msg("DLG69"));
        QCOMPARE(w.ListBox1->count(), 2);

        // A new account through the dialog: login limited, password masked, Enter saves.
        clearShownDialogs();
        whenStaffDialogOpens(w, [](TAddUser *d) {
            QVERIFY(d->RadioButton1->isChecked());
            QCOMPARE(d->Edit2->maxLength(), 40);
            QCOMPARE(d->Edit3->echoMode(), QLineEdit::Password);
            // The reserved name: refused, the dialog stays open.
            d->Edit1->setText(QStringLiteral("Administrator"));
            QTest::keyClick(d->Edit1, Qt::Key_Return);
            QVERIFY(d->isVisible());
            d->Edit1->setText(QStringLiteral("Петров"));
            d->Edit2->setText(QStringLiteral("petrov"));
            d->RadioButton2->setChecked(true);
            QTest::keyClick(d->Edit3, Qt::Key_Return);
        });
        // Opens the dialog and returns only after its modal loop ends. The queued fill runs in
        // between.
        w.SpeedButton9Click();
        QVERIFY(!w.staffDialog()->isVisible());
        QCOMPARE(texts(w.ListBox5), (QStringList{"Иванов", "Петров"}));
        // Two messages are recorded; the second is DLG8, shown after the save.
        QCOMPARE(shownDialogs().size(), 2);
        QCOMPARE(shownDialogs().at(1).message, msg("DLG8"));
        // Петров takes USER_ID 2, after Иванов's 1. RadioButton2 is stored as PRIV 1.
        const auto rows = db.peer().select(QStringLiteral("SELECT LOGIN, PRIV FROM USERS WHERE USER_ID = 2"));
        QCOMPARE(rows.size(), size_t(1));
        QCOMPARE(rows.front().at(0).toString(), QStringLiteral("petrov"));
        QCOMPARE(rows.front().at(1).toInt(), 1);

        // Moving the new account up exchanges the shown entries; the selection keeps its place.
        w.ListBox5->setCurrentRow(1);
        w.SpeedButton14->click();
        QCOMPARE(texts(w.ListBox5), (QStringList{"Петров", "Иванов"}));
        // The selection keeps row index 1, so after the swap it rests on Иванов.
        QCOMPARE(w.ListBox5->currentRow(), 1);
    }
};

QTEST_MAIN(TestDirectoriesWindow)
#include "tst_directorieswindow.moc"
