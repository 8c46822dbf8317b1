/*
 * Fills an empty schema with the demo data. The inbox tables are created first, then one write
 * transaction adds the directories, a few hundred requests from RequestMaker at sorted
 * working-hour moments, their inbox rows, tasks and the service tables. Requests are patched so
 * that every state and importance occurs at least once. One Dice, seeded once, makes every random
 * choice, including the people and request contents, so the order of the calls fixes the content:
 * adding or moving any draw changes everything drawn after it.
 */
#include "data/DemoDatabase.h"

#include "data/DemoContent.h"
#include "data/Schema.h"

#include <algorithm>
#include <array>

namespace bw {

using namespace filing;
using namespace demo;

namespace {

// Picks a day 0 to maxDaysBack-1 days back. A weekend day is kept only with a 10% chance, and
// after five tries the last day drawn stands even if it is a weekend. The time is 08:00 plus below
// 37800 s, so up to 18:29:59; a moment later than now (possible today) is moved 1 minute to 3
// hours before now.
QDateTime workingMoment(Dice &dice, const QDateTime &now, int maxDaysBack)
{
    QDate day;
    for (int tries = 0; tries < 5; ++tries) {
        day = now.date().addDays(-dice.below(maxDaysBack));
        // dayOfWeek() is 6 for Saturday and 7 for Sunday.
        if (day.dayOfWeek() < 6 || dice.chance(10))
            break;
    }
    QDateTime t(day, QTime(8, 0).addSecs(dice.below(10 * 3600 + 1800)));
    if (t > now)
        t = now.addSecs(-dice.between(60, 3 * 3600));
    return t;
}

void insertDirectories(FbConnection &conn, FbConnection::Transaction &tra)
{
    PreparedStatement group(conn, tra,
                            QStringLiteral("INSERT INTO GROUPS (GROUP_ID, GROUP_NAME, GROUP_MANAGER, \"ord\") VALUES (?, ?, ?, ?)"));
    // GROUP_ID and ord are the 1-based position in groups().
    for (size_t i = 0; i < groups().size(); ++i)
        group.execute({int(i) + 1, QString::fromUtf8(groups()[i].name), QString::fromUtf8(groups()[i].manager),
                       int(i) + 1});

    PreparedStatement topic(conn, tra, QStringLiteral("INSERT INTO P_MAIN (ID, NAME, \"ord\") VALUES (?, ?, ?)"));
    PreparedStatement refinement(conn, tra,
                                 QStringLiteral("INSERT INTO P_2 (ID, ID_MAIN, NAME, \"ord\") VALUES (?, ?, ?, ?)"));
    // Refinement ids run on across all topics, not per topic: topics with 3 and 2 refinements get
    // ids 1-3 and 4-5, with ord equal to the id.
    int refinementId = 0;
    for (size_t i = 0; i < topics().size(); ++i) {
        const int topicId = int(i) + 1;
        topic.execute({topicId, topics()[i].name, topicId});
        for (const QString &r : topics()[i].refinements) {
            ++refinementId;
            refinement.execute({refinementId, topicId, r, refinementId});
        }
    }

    PreparedStatement when(conn, tra, QStringLiteral("INSERT INTO P_WHEN (ID, NAME, \"ord\") VALUES (?, ?, ?)"));
    for (size_t i = 0; i < timeOptions().size(); ++i)
        when.execute({int(i) + 1, QString::fromUtf8(timeOptions()[i]), int(i) + 1});

    PreparedStatement user(conn, tra,
                           QStringLiteral("INSERT INTO USERS (USER_ID, USER_NAME, LOGIN, PASS, PRIV, USER_EMAIL, \"rem\", "
                                          "\"rem_login\", \"rem_pass\", \"ord\") VALUES (?, ?, ?, ?, ?, ?, 0, NULL, NULL, ?)"));
    // USER_ID and ord both come from the staff member's id.
    for (const StaffMember &m : staff())
        user.execute({m.id, QString::fromUtf8(m.name), QString::fromUtf8(m.login), QString::fromUtf8(m.pass), m.priv,
                      textOrNull(QString::fromUtf8(m.email)), m.id});
}

void insertTasks(FbConnection &conn, FbConnection::Transaction &tra, Dice &dice, const QDateTime &now,
                 const std::vector<RequestRow> &requests)
{
    static const std::array<const char *, 14> names = {
        "Заменить картриджи в бухгалтерии",        "Проверить резервное копирование 1С",
        "Обновить антивирусные базы на сервере",   "Продлить лицензию антивируса",
        "Инвентаризация оргтехники",               "Подготовить рабочее место новому сотруднику",
        "Настроить VPN для удаленных сотрудников", "Заказать бумагу и тонер",
        "Проверить ИБП в серверной",               "Планерка отдела",
        "Перенести почтовые ящики на новый сервер", "Обновить прошивку маршрутизатора",
        "Разобрать заявки за неделю",              "Составить отчет за месяц"};
    static const std::array<const char *, 4> details = {
        "Согласовать время с руководителем отдела.", "Список оборудования в общей папке ИТ.",
        "Не забыть предупредить пользователей заранее.", "Результат записать в журнал."};

    PreparedStatement ins(conn, tra,
                          QStringLiteral("INSERT INTO TASKS (ID, USER_ID, TASK_NAME, ALLINFO, \"IMP\", \"TYPE\", TDATE, "
                                         "TTIME, TDATE2, TTIME2, TAL, REF, REF_ID, REF_NAME) "
                                         "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    // The first six tasks go to these owners in turn; later ones pick an owner at random.
    const std::array<int, 6> owners = {0, 1, 2, 3, 4, 5}; // the observer keeps no tasks
    const int count = 24;
    for (int id = 1; id <= count; ++id) {
        const int owner = id <= 6 ? owners[size_t(id - 1)] : dice.pick(owners);
        const QDate start = now.date().addDays(dice.between(-20, 20));
        // Starts fall on quarter hours from 09:00 to 17:30.
        const QTime startTime = QTime(9, 0).addSecs(60 * 15 * dice.between(0, 34));
        const QDate end = start.addDays(dice.between(0, 3));
        QTime endTime = startTime.addSecs(3600 * dice.between(1, 3));
        if (endTime < startTime)
            endTime = QTime(23, 45);
        // Every fourth task is linked to a request; the first ones always carry a reminder.
        const bool linked = id % 4 == 0 && !requests.empty();
        const bool reminder = id <= 3 || dice.chance(35);
        QString name;
        QVariant refId;
        QVariant refName;
        if (linked) {
            // A linked task names a random request, and REF_NAME holds that request's trouble
            // text.
            const RequestRow &r = requests[size_t(dice.below(int(requests.size())))];
            name = QStringLiteral("Проконтролировать заявку № %1").arg(r.id);
            refId = r.id;
            refName = r.trouble;
        } else {
            name = QString::fromUtf8(dice.pick(names));
        }
        // IMP is 0 to 2 and TYPE 0 or 1; TAL and REF are stored as the texts True and False.
        ins.execute({id, owner, name, QString::fromUtf8(dice.pick(details)), dice.below(3), dice.below(2), start,
                     startTime, end, endTime, reminder ? QStringLiteral("True") : QStringLiteral("False"),
                     linked ? QStringLiteral("True") : QStringLiteral("False"), refId, refName});
    }
}

} // namespace

void fillDemoDatabase(FbConnection &conn, quint32 seed, const QDateTime &nowWithMsecs)
{
    const QDateTime now = wholeSeconds(nowWithMsecs);
    Dice dice(seed);

    // The inbox tables first, in a transaction of their own: rows can go into them only once they are committed.
    for (const StaffMember &m : staff())
        conn.execute(createInboxTableSql(m.id));

    // false asks for a read-write transaction; everything below is committed together or rolled
    // back by its destructor.
    FbConnection::Transaction tra(conn, false);
    insertDirectories(conn, tra);

    // Staff with PRIV 1 may be assigned requests and PRIV 0 assign them; any other privilege is in
    // neither list.
    std::vector<int> executors;
    std::vector<int> dispatchers;
    for (const StaffMember &m : staff()) {
        if (m.priv == 1)
            executors.push_back(m.id);
        else if (m.priv == 0)
            dispatchers.push_back(m.id);
    }

    RequestMaker maker(dice, demoDirectories(), makePeople(dice, 60));
    // Between 320 and 380 requests inclusive.
    const int count = dice.between(320, 380);
    std::vector<QDateTime> moments;
    moments.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
        moments.push_back(workingMoment(dice, now, 120));
    // Sorting before numbering makes request ids rise with their receipt time.
    std::sort(moments.begin(), moments.end());

    std::vector<RequestRow> rows;
    rows.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
        rows.push_back(maker.make(i + 1, moments[size_t(i)], now, executors, dispatchers, false));

    // Every status and every importance appears at least once, so each filter has something to show.
    for (int s = 0; s <= 4; ++s) {
        if (std::none_of(rows.begin(), rows.end(), [s](const RequestRow &r) { return r.state == s; })) {
            // A missing state s goes onto row count-1-s, a distinct row among the five newest for
            // each s: with 350 rows, state 2 lands on index 347. State 0 loses its executor, state
            // text, change time and texts; any other state gets its text, a change time equal to
            // the receipt time, a comment if none, and the first executor if none.
            RequestRow &r = rows[size_t(count - 1 - s)];
            r.state = s;
            if (s == 0) {
                r.admin = 0;
                r.textState.clear();
                r.ctime = QDateTime();
                r.currentInfo.clear();
                r.adminText.clear();
            } else {
                r.textState = QString::fromUtf8(kStateTexts[size_t(s)]);
                r.ctime = r.data;
                if (r.currentInfo.isEmpty())
                    r.currentInfo = QString::fromUtf8(kSolvedComments[0]);
                if (r.admin == 0)
                    r.admin = executors.front();
            }
        }
    }
    // A missing importance imp goes onto row imp (1 to 3), far from the rows the state patch
    // touched, since there are at least 320 rows.
    for (int imp = 1; imp <= 3; ++imp) {
        if (std::none_of(rows.begin(), rows.end(), [imp](const RequestRow &r) { return r.imp == imp; }))
            rows[size_t(imp)].imp = imp;
    }

    PreparedStatement ins(conn, tra, kInsertRequest);
    InboxWriter inbox(conn, tra);
    for (const RequestRow &r : rows) {
        ins.execute(r.params());
        // Only requests in state 0 get an inbox row, for their r.admin.
        if (r.state == 0)
            inbox.add(r.admin, r.id);
    }

    // Tasks come after the requests because linked tasks refer to request ids.
    insertTasks(conn, tra, dice, now, rows);

    conn.execute(tra, QStringLiteral("INSERT INTO UPD (STR) VALUES ('NORMAL')"));
    conn.execute(tra, QStringLiteral("INSERT INTO INFO (VERSION_ADMIN) VALUES ('1.0.0')"));
    conn.execute(tra, QStringLiteral("INSERT INTO DSQL (\"denysql\", \"dselect\", \"dcreate\", \"dalter\", \"dinsert\", \"dupdate\", \"ddrop\", "
                                     "\"dshow\") VALUES (0, 0, 0, 0, 0, 0, 0, 0)"));
    conn.execute(tra, QStringLiteral("INSERT INTO TEX (STR) VALUES (?)"),
                 {QStringLiteral("Уважаемые коллеги! В пятницу с 18:00 плановые работы в сети, возможны перерывы в "
                                 "работе почты и 1С.")});
    // The single commit; an exception before it rolls back all these rows, while the inbox tables
    // created earlier remain.
    tra.commit();
}

} // namespace bw
