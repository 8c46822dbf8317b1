/*
 * Checks that compareText, under the language applied from a language file, orders names
 * alphabetically for that language with case ignored, and breaks ties between names that differ
 * only in case the same way every time.
 */
#include "base/Collation.h"
#include "i18n/LanguageFile.h"

#include <QtTest>

#include <algorithm>

using namespace bw;

// Staff and other names sort as people expect in the interface language, not by character codes.
class TestCollation final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void namesSortByTheLanguage_data()
    {
        QTest::addColumn<QString>("languageFile");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("sorted");
        QTest::addRow("russian: Ё between Е and Ж, case ignored")
            << "russian.ini"
            << QStringList{QStringLiteral("Ёлкин"), QStringLiteral("волков"), QStringLiteral("Жуков"),
                           QStringLiteral("Абрамов"), QStringLiteral("Егоров"), QStringLiteral("Борисов")}
            << QStringList{QStringLiteral("Абрамов"), QStringLiteral("Борисов"), QStringLiteral("волков"),
                           QStringLiteral("Егоров"), QStringLiteral("Ёлкин"), QStringLiteral("Жуков")};
        QTest::addRow("english: case ignored")
            << "english.ini" << QStringList{QStringLiteral("smith"), QStringLiteral("Brown"), QStringLiteral("adams")}
            << QStringList{QStringLiteral("adams"), QStringLiteral("Brown"), QStringLiteral("smith")};
        // The two names differ only by case, yet the capitalised one comes out first although it
        // was second in the input, so compareText must not report them equal; the two identical
        // names keep their input order.
        QTest::addRow("same letters: a repeatable order")
            << "russian.ini" << QStringList{QStringLiteral("иванов"), QStringLiteral("Иванов"), QStringLiteral("иванов")}
            << QStringList{QStringLiteral("Иванов"), QStringLiteral("иванов"), QStringLiteral("иванов")};
    }
    void namesSortByTheLanguage()
    {
        QFETCH(QString, languageFile);
        QFETCH(QStringList, names);
        QFETCH(QStringList, sorted);
        // compareText follows the language that is applied, so the language file is loaded from
        // the source tree before any comparison.
        applyLanguage(QStringLiteral(BW_SOURCE_DIR "/lang/") + languageFile);
        // stable_sort keeps names that compare equal in input order; comparing with less than zero
        // turns the three-way result into the strict ordering the algorithm needs.
        std::stable_sort(names.begin(), names.end(),
                         [](const QString &a, const QString &b) { return compareText(a, b) < 0; });
        QCOMPARE(names, sorted);
    }
};

QTEST_GUILESS_MAIN(TestCollation)
#include "tst_collation.moc"
