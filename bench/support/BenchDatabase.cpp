/*
 * Supplies the database a benchmark runs on. The constructor does all the work: a path named by
 * the environment variable that already exists is used as it is. Otherwise a database is made,
 * either with the schema at the named path or as a temporary one owned by m_temp, and it is filled
 * through the generator on a connection of its own. path() then names it for the benchmark's own
 * connections, and a temporary database lives exactly as long as this object.
 */
#include "BenchDatabase.h"

#include "data/FbConnection.h"
#include "data/Schema.h"
#include "support/TempDatabase.h"

#include <QElapsedTimer>
#include <QFile>

#include <cstdio>

namespace bwbench {

void generateRequests(bw::FbConnection &conn, int count)
{
    conn.execute(QStringLiteral(
                     "EXECUTE BLOCK (N INTEGER = ?) AS "
                     "DECLARE I INTEGER = 1; DECLARE T TIMESTAMP; "
                     "BEGIN "
                     "  WHILE (I <= N) DO BEGIN "
                     "    T = DATEADD(-(N - I) * 5 MINUTE TO CURRENT_TIMESTAMP); "
                     "    INSERT INTO SERVER_ALL (ID, ID_CLIENT, DATA, INTIME, CLIENT_GROUP, TROUBLE, TROUBLE_MORE, "
                     "      TROUBLE_WHEN, TROUBLE_MAX, CONTACT, \"IMP\", IMP_MORE, THISCOMP, OS, PROC, MEMORY, IPADR, "
                     "      EMAIL, \"CURRENT_STATE\", TEXT_STATE, \"ADMIN\", CURRENT_INFO, CTIME, ADMIN_TEXT, M_INFO) "
                     "    VALUES (:I, 'PC-' || MOD(:I, 700), :T, CAST(:T AS VARCHAR(24)), MOD(:I, 12), "
                     "      'Не работает принтер в кабинете ' || MOD(:I, 300), 'Замятие бумаги, ошибка E' || MOD(:I, 50), "
                     "      'Сегодня утром', "
                     "      'Подробное описание проблемы: после обновления системы принтер перестал печатать, при "
                     "отправке документа на печать появляется сообщение об ошибке, перезагрузка не помогла. Номер ' || :I, "
                     "      'Смирнова Анна Петровна, тел. ' || MOD(:I, 900), 1 + MOD(:I, 3), 'Очень срочно', TRUE, "
                     "      'Windows 10 Pro', 'Intel Core i5-8400', '8 GB', '127.0.' || MOD(:I, 250) || '.' || (1 + MOD(:I, 200)), "
                     "      'user' || MOD(:I, 500) || '@desk.test', MOD(:I, 5), 'Принята к рассмотрению', MOD(:I, 9), "
                     "      'Проверено на месте, заменен картридж, требуется повторная проверка через неделю.', "
                     "      '05.03.2010, 14:07:33', 'Выезд специалиста, замена узла подачи бумаги.', "
                     "      'Заметки сотрудника по заявке ' || :I); "
                     "    I = I + 1; "
                     "  END "
                     "END"),
                 {count});
}

BenchDatabase::BenchDatabase(const char *keepVariable, int count, const Generator &generate)
    : m_path(qEnvironmentVariable(keepVariable))
{
    // An existing kept database is reused untouched: nothing is generated and no timing is
    // printed. A named path whose file is missing is created and generated below.
    if (!m_path.isEmpty() && QFile::exists(m_path))
        return;
    QElapsedTimer t;
    t.start();
    if (m_path.isEmpty()) {
        // Used when the variable is empty or unset.
        m_temp = std::make_unique<bwtest::TempDatabase>();
        m_path = m_temp->path();
    } else {
        bw::createSchemaDatabase(m_path);
    }
    bw::FbConnection conn;
    conn.open(m_path);
    // The generator gets an already open connection and must not close it; it is closed here after
    // generation.
    generate(conn, count);
    conn.close();
    // The time covers creating the database as well as filling it.
    std::printf("generated %d requests in %.1f s\n", count, t.nsecsElapsed() / 1e9);
}

BenchDatabase::~BenchDatabase() = default;

} // namespace bwbench
