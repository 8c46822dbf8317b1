/*
 * Builds the fixed demo material a help-desk database is filled with: topics read from a built-in
 * JSON resource, word lists and fixed groups and staff. makePeople draws a set of people once,
 * demoDirectories turns the lists into Directories, and RequestMaker::make then draws request rows
 * from those people and directories. Every random choice goes through the Dice it is given, so the
 * same dice state yields the same people and rows.
 */
#include "data/DemoContent.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

namespace bw::demo {

// The topics with their refinements, the users' descriptions and the staff's solutions are a data
// file of their own (data/demo/topics.json), built into the program.
const std::vector<Topic> &topics()
{
    // Built once, on the first call, and kept for the program's run; C++ makes this first
    // initialisation happen only once even when several threads call at the same moment.
    static const std::vector<Topic> list = [] {
        std::vector<Topic> read;
        QFile file(QStringLiteral(":/demo/topics.json"));
        // An unopenable resource gives an empty list; the return comes before the assertion, so
        // that check is never reached on this path.
        if (!file.open(QIODevice::ReadOnly))
            return read;
        // Text that is not valid JSON, or JSON whose top level is not an array, gives an empty
        // array: the loop adds nothing and the assertion below fails in debug builds.
        const QJsonArray all = QJsonDocument::fromJson(file.readAll()).array();
        // A missing or non-array value gives an empty list, and an element that is not a string
        // comes out as an empty string.
        auto strings = [](const QJsonValue &v) {
            QStringList l;
            for (const QJsonValue &e : v.toArray())
                l << e.toString();
            return l;
        };
        for (const QJsonValue &v : all) {
            const QJsonObject o = v.toObject();
            // Missing keys give an empty name or empty lists; the braces fill Topic in declaration
            // order, so its members must stay name, refinements, descriptions, solutions.
            read.push_back({o.value(QLatin1String("name")).toString(), strings(o.value(QLatin1String("refinements"))),
                            strings(o.value(QLatin1String("descriptions"))),
                            strings(o.value(QLatin1String("solutions")))});
        }
        Q_ASSERT(!read.empty());
        return read;
    }();
    return list;
}

// demoDirectories copies these phrases into Directories::times, from which make draws troubleWhen.
const std::vector<const char *> &timeOptions()
{
    static const std::vector<const char *> list = {"Только что", "Сегодня утром", "Сегодня днем",
                                                   "Вчера",      "На этой неделе", "Больше недели назад"};
    return list;
}

// Each group's third field starts its computer names (see makePeople), and demoDirectories numbers
// the groups from 1 in this order.
const std::vector<Group> &groups()
{
    static const std::vector<Group> list = {
        {"Бухгалтерия", "Петрова Ольга Николаевна", "BUH"},
        {"Отдел кадров", "Кузнецова Ирина Викторовна", "OK"},
        {"Отдел продаж", "Орлов Дмитрий Сергеевич", "SALES"},
        {"Юридический отдел", "Лебедев Андрей Павлович", "LAW"},
        {"Склад", "Захаров Николай Иванович", "SKLAD"},
        {"Приемная", "Соловьева Анна Михайловна", "PRIEM"},
        {"Планово-экономический отдел", "Григорьева Татьяна Андреевна", "PEO"},
        {"Отдел снабжения", "Макаров Игорь Владимирович", "SNAB"},
    };
    return list;
}

// The first field runs 1 to 6 without gaps; one entry has an empty e-mail field.
const std::vector<StaffMember> &staff()
{
    static const std::vector<StaffMember> list = {
        {1, "Администратор", "admin", "admin", 0, "helpdesk@brindlewick.local"},
        {2, "Соколова Марина Викторовна", "sokolova", "1111", 0, "m.sokolova@brindlewick.local"},
        {3, "Волков Сергей Николаевич", "volkov", "2222", 1, "s.volkov@brindlewick.local"},
        {4, "Новиков Алексей Игоревич", "novikov", "3333", 1, "a.novikov@brindlewick.local"},
        {5, "Морозов Павел Андреевич", "morozov", "4444", 1, ""},
        {6, "Егорова Наталья Петровна", "egorova", "5555", 2, "n.egorova@brindlewick.local"},
    };
    return list;
}

// The Latin form builds e-mail addresses: for surnames it is the whole word, for first names only
// the initial, e.g. "Ольга" with "Иванов" gives the local part o.ivanova for a woman.
struct NamePair
{
    const char *ru;
    const char *lat;
};

const std::array<NamePair, 24> kSurnames = {{{"Иванов", "ivanov"},     {"Петров", "petrov"},
                                             {"Смирнов", "smirnov"},   {"Кузнецов", "kuznetsov"},
                                             {"Попов", "popov"},       {"Васильев", "vasiliev"},
                                             {"Михайлов", "mikhailov"}, {"Федоров", "fedorov"},
                                             {"Алексеев", "alekseev"}, {"Семенов", "semenov"},
                                             {"Павлов", "pavlov"},     {"Козлов", "kozlov"},
                                             {"Степанов", "stepanov"}, {"Николаев", "nikolaev"},
                                             {"Андреев", "andreev"},   {"Никитин", "nikitin"},
                                             {"Зайцев", "zaitsev"},    {"Борисов", "borisov"},
                                             {"Яковлев", "yakovlev"},  {"Тарасов", "tarasov"},
                                             {"Белов", "belov"},       {"Комаров", "komarov"},
                                             {"Киселев", "kiselev"},   {"Ильин", "ilyin"}}};
const std::array<NamePair, 10> kMaleNames = {{{"Александр", "a"}, {"Дмитрий", "d"}, {"Сергей", "s"},
                                              {"Андрей", "a"},    {"Алексей", "a"}, {"Игорь", "i"},
                                              {"Михаил", "m"},    {"Владимир", "v"}, {"Николай", "n"},
                                              {"Павел", "p"}}};
const std::array<NamePair, 10> kFemaleNames = {{{"Елена", "e"},    {"Ольга", "o"},     {"Наталья", "n"},
                                                {"Татьяна", "t"},  {"Ирина", "i"},     {"Светлана", "s"},
                                                {"Анна", "a"},     {"Марина", "m"},    {"Юлия", "y"},
                                                {"Екатерина", "e"}}};
const std::array<const char *, 8> kMalePatronymics = {"Александрович", "Сергеевич",   "Иванович",
                                                      "Петрович",      "Викторович",  "Николаевич",
                                                      "Владимирович",  "Андреевич"};
const std::array<const char *, 8> kFemalePatronymics = {"Александровна", "Сергеевна",   "Ивановна",
                                                        "Петровна",      "Викторовна",  "Николаевна",
                                                        "Владимировна",  "Андреевна"};

// A repeated entry takes two slots of the array, so a pick over the slots meets it more often.
const std::array<const char *, 5> kOs = {"Windows 10 Pro", "Windows 10 Pro", "Windows 11 Pro",
                                         "Windows 7 Professional SP1", "Windows 8.1 Pro"};
const std::array<const char *, 6> kProc = {"Intel Core i5-4460 3.20GHz",  "Intel Core i3-7100 3.90GHz",
                                           "Intel Pentium G4560 3.50GHz", "AMD Ryzen 5 3400G 3.70GHz",
                                           "Intel Core i5-10400 2.90GHz", "Intel Celeron J4125 2.00GHz"};
const std::array<const char *, 4> kMemory = {"4096 Мб", "8192 Мб", "8192 Мб", "16384 Мб"};

const std::array<const char *, 8> kImportanceComments = {
    "Срочно, сегодня сдаем отчет", "Стоит вся работа отдела", "Не горит, можно на неделе",
    "Клиент ждет документы",       "Нужно до конца дня",      "Когда будет время",
    "Руководитель просил ускорить", "Могу работать на соседнем компьютере"};

const std::array<const char *, 8> kAddOns = {
    "Перезагрузка не помогла.",
    "Проблема повторяется уже второй раз за неделю.",
    "Раньше все работало нормально.",
    "С утра ничего не меняли.",
    "Я на месте до шести, можно подходить в любое время.",
    "Коллеги в кабинете с такой же проблемой не сталкивались.",
    "Очень прошу побыстрее.",
    "Если нужно, могу перезвонить."};

const std::array<const char *, 4> kAcceptedComments = {
    "Заявка принята, специалист подойдет в течение часа.", "Принята в работу, ожидаем запчасть.",
    "Взял в работу, подключусь удаленно.", "Принята, нужно согласование с руководителем отдела."};
const std::array<const char *, 4> kSolvedComments = {
    "Проблема устранена.", "Выполнено, проверено вместе с пользователем.",
    "Сделано. Если повторится, оставьте новую заявку.", "Работы выполнены, пользователь доволен."};
const std::array<const char *, 3> kRejectedComments = {
    "Дубль заявки, работы ведутся по предыдущей.",
    "Заявка отклонена: установка личных программ запрещена регламентом.",
    "Отклонено: нужна служебная записка руководителя отдела."};
const std::array<const char *, 3> kOtherComments = {
    "Передано в сервисный центр по гарантии.",
    "Требуется закупка комплектующих, заявка передана в отдел снабжения.",
    "Передано подрядчику, обслуживающему телефонию."};
const std::array<const char *, 5> kNotes = {
    "Пользователь просил звонить на мобильный.", "Ноутбук на гарантии до конца года.",
    "Инвентарный номер 0045123.", "Похожая заявка уже была в прошлом месяце.",
    "Проверить еще раз через неделю."};
const std::array<const char *, 5> kAttachments = {"screenshot.png", "ошибка.jpg", "error_1c.txt", "IMG_2041.jpg",
                                                  "report.docx"};

// Sentences the long texts of generated requests are made of.
const std::array<const char *, 12> kFiller = {
    "Проверены кабели и подключение к сети.",
    "Пользователь сообщил, что проблема появилась после обновления.",
    "Выполнена диагностика оборудования на месте.",
    "Согласовано время визита с руководителем отдела.",
    "Требуется повторная проверка через несколько дней.",
    "Заменены расходные материалы, оборудование работает.",
    "Настройки восстановлены из резервной копии.",
    "Ошибку удалось воспроизвести на другом компьютере.",
    "Пользователю даны рекомендации по работе с программой.",
    "Сведения внесены в журнал учета оборудования.",
    "Работы выполнены в обеденный перерыв, чтобы не мешать отделу.",
    "Дальнейших действий со стороны пользователя не требуется."};

// Indexed by the request state; slot 0 is never read, since queued requests get no state text.
const std::array<const char *, 5> kStateTexts = {"В очереди", "Принята к рассмотрению", "Успешно решено",
                                                 "Заявка отклонена", "Другой статус"};

// The set of computer names (hosts) lives for one call only, so names are unique only within the
// people made by that call.
std::vector<Person> makePeople(Dice &dice, int count)
{
    std::vector<Person> people;
    QSet<QString> hosts;
    for (int i = 0; i < count; ++i) {
        Person p;
        const bool female = dice.chance(55);
        const NamePair &surname = dice.pick(kSurnames);
        const NamePair &first = female ? dice.pick(kFemaleNames) : dice.pick(kMaleNames);
        const QString patronymic =
            QString::fromUtf8(female ? dice.pick(kFemalePatronymics) : dice.pick(kMalePatronymics));
        // The feminine surname just appends "а": "Петров" becomes "Петрова".
        const QString last = QString::fromUtf8(surname.ru) + (female ? QStringLiteral("а") : QString());
        const QString phone = QString::number(dice.between(200, 499));
        // Either the full name with phone, or surname with initials plus room and phone; both draw
        // from the same dice, so the chosen form changes every later draw.
        if (dice.chance(50))
            p.contact = QStringLiteral("%1 %2 %3, тел. %4").arg(last, QString::fromUtf8(first.ru), patronymic, phone);
        else
            p.contact = QStringLiteral("%1 %2.%3., каб. %4, тел. %5")
                            .arg(last, QString::fromUtf8(first.ru).left(1), patronymic.left(1))
                            .arg(dice.between(101, 412))
                            .arg(phone);
        // People who fail this draw keep an empty e-mail.
        if (!dice.chance(20))
            p.email = QStringLiteral("%1.%2%3@brindlewick.local")
                          .arg(QLatin1String(first.lat), QLatin1String(surname.lat),
                               female ? QStringLiteral("a") : QString());
        p.groupIndex = dice.below(int(groups().size()));
        // Computer names are mostly one per person; in a crowded department people share computers.
        QString host;
        // Up to eight draws look for a computer name not yet taken, e.g. group code plus "-PC07"
        // with the number padded to two digits; if all eight collide, the eighth is used anyway
        // and two people share that computer.
        for (int tries = 0; tries < 8; ++tries) {
            host = QStringLiteral("%1-PC%2")
                       .arg(QLatin1String(groups()[size_t(p.groupIndex)].host))
                       .arg(dice.between(1, 60), 2, 10, QLatin1Char('0'));
            if (!hosts.contains(host))
                break;
        }
        hosts.insert(host);
        p.idClient = host;
        // Addresses are drawn independently of the computer name, so two computers can share one.
        p.ip = QStringLiteral("127.0.0.%1").arg(dice.between(20, 230));
        p.os = QString::fromUtf8(dice.pick(kOs));
        p.proc = QString::fromUtf8(dice.pick(kProc));
        p.memory = QString::fromUtf8(dice.pick(kMemory));
        people.push_back(std::move(p));
    }
    return people;
}

// demoTopic keeps each topic's position in topics(), so make can reach its descriptions and
// solutions; group IDs 1..N follow the order of groups().
Directories demoDirectories()
{
    Directories d;
    for (size_t i = 0; i < topics().size(); ++i) {
        Directories::TopicRef t;
        t.name = topics()[i].name;
        t.refinements = topics()[i].refinements;
        t.demoTopic = int(i);
        d.topics.push_back(t);
    }
    for (const char *w : timeOptions())
        d.times << QString::fromUtf8(w);
    for (size_t i = 0; i < groups().size(); ++i)
        d.groupIds.push_back(int(i) + 1);
    return d;
}

RequestRow RequestMaker::make(int id, const QDateTime &when, const QDateTime &now, const std::vector<int> &executors,
                              const std::vector<int> &dispatchers, bool fillAllTexts)
{
    Dice &d = m_dice;
    RequestRow r;
    r.id = id;
    r.data = when;
    const Person &p = m_people[size_t(d.below(int(m_people.size())))];
    r.idClient = p.idClient;
    // A person's group index wraps onto the directory's IDs: index 5 with three IDs picks the
    // third. With no IDs the group is 0.
    r.clientGroup = m_dirs.groupIds.empty() ? 0 : m_dirs.groupIds[size_t(p.groupIndex) % m_dirs.groupIds.size()];
    r.contact = p.contact;
    r.email = p.email;
    r.thisComp = d.chance(85);
    r.os = p.os;
    r.proc = p.proc;
    r.memory = p.memory;
    r.ip = p.ip;

    const Directories::TopicRef &t = m_dirs.topics[size_t(d.below(int(m_dirs.topics.size())))];
    // A topic with a negative demoTopic has no demo entry; its description and solution then come
    // from the filler sentences.
    const Topic *demo = t.demoTopic >= 0 ? &topics()[size_t(t.demoTopic)] : nullptr;
    r.trouble = t.name;
    r.troubleMore = t.refinements.isEmpty() ? QString() : t.refinements.at(d.below(int(t.refinements.size())));
    r.troubleWhen = m_dirs.times.isEmpty() ? QString() : m_dirs.times.at(d.below(int(m_dirs.times.size())));
    // Importance is 1 plus the position drawn from three weights, so 1 to 3; the most urgent gets
    // an importance comment far more often.
    r.imp = 1 + d.weighted({20, 45, 35});
    if (d.chance(r.imp == 1 ? 70 : 25))
        r.impMore = QString::fromUtf8(d.pick(kImportanceComments));
    if (d.chance(6))
        r.attachment = QString::fromUtf8(d.pick(kAttachments));

    // With an attachment the text also mentions an attached screenshot, whatever the file's name.
    QString text = demo ? d.pick(demo->descriptions) : QString::fromUtf8(d.pick(kFiller));
    if (d.chance(60))
        text += u' ' + QString::fromUtf8(d.pick(kAddOns));
    if (!r.attachment.isEmpty())
        text += QStringLiteral(" Снимок экрана с ошибкой приложил.");
    r.troubleMax = text;

    // Older requests are mostly handled; the queue holds mainly the last days' ones.
    const qint64 ageDays = when.daysTo(now);
    // The request's age picks the state weights. A ten-day-old request uses the third set, where
    // weight 65 favours state 2 (solved); under two days, 60 favours state 0 (queued).
    if (ageDays < 2)
        r.state = d.weighted({60, 30, 8, 1, 1});
    else if (ageDays < 7)
        r.state = d.weighted({20, 35, 35, 5, 5});
    else if (ageDays < 30)
        r.state = d.weighted({5, 15, 65, 8, 7});
    else
        r.state = d.weighted({1, 5, 79, 8, 7});

    auto pickOf = [&d](const std::vector<int> &ids) { return ids.empty() ? 0 : ids[size_t(d.below(int(ids.size())))]; };
    if (r.state == 0) {
        // Requests still in the queue wait in _ADMIN: the dispatcher assigns them when accepting.
        // (With a queued request already assigned, an administrator's queue count exceeds the
        // rows of _ADMIN and the watch would stay silent for the next new request.)
        r.admin = 0;
    } else {
        // Some rejected requests stay unassigned; otherwise mostly an executor, sometimes a
        // dispatcher, and pickOf gives 0 when the chosen list is empty.
        r.admin = (r.state == 3 && d.chance(30)) ? 0 : pickOf(d.chance(85) ? executors : dispatchers);
        r.textState = QString::fromUtf8(kStateTexts[size_t(r.state)]);
        // ctime is set for every handled state and never lies after now.
        r.ctime = handledAt(when, now);
        // Only solved requests get an adminText; state 4 and any other value take the comments on
        // requests passed elsewhere.
        switch (r.state) {
        case 1:
            r.currentInfo = QString::fromUtf8(d.pick(kAcceptedComments));
            break;
        case 2:
            r.currentInfo = QString::fromUtf8(d.pick(kSolvedComments));
            r.adminText = demo ? d.pick(demo->solutions) : QString::fromUtf8(d.pick(kFiller));
            break;
        case 3:
            r.currentInfo = QString::fromUtf8(d.pick(kRejectedComments));
            break;
        default:
            r.currentInfo = QString::fromUtf8(d.pick(kOtherComments));
            break;
        }
    }
    // The note is drawn independently of the state, so queued requests can carry one too.
    if (d.chance(15))
        r.mInfo = QString::fromUtf8(d.pick(kNotes));

    // Every text field is padded, including empty ones: an empty adminText becomes pure filler of
    // 50 to 300 characters.
    if (fillAllTexts) {
        r.troubleMax = longText(r.troubleMax);
        r.currentInfo = longText(r.currentInfo);
        r.adminText = longText(r.adminText);
        r.mInfo = longText(r.mInfo);
    }
    return r;
}

// The offset lies between five minutes and two days; a request made an hour ago with a three-hour
// offset is clamped to now.
QDateTime RequestMaker::handledAt(const QDateTime &when, const QDateTime &now)
{
    const QDateTime t = when.addSecs(m_dice.between(5 * 60, 2 * 24 * 3600));
    return t < now ? t : now;
}

// 50 to 300 characters: the start given, filled up with sentences and cut at a word.
QString RequestMaker::longText(const QString &start)
{
    // Sentences are appended whole until the target is reached, so the text can overshoot it.
    const int target = m_dice.between(50, 300);
    QString s = start;
    s.reserve(target + 100);
    // A start already as long as the target gets nothing added and only goes through the cut
    // below.
    while (s.size() < target) {
        if (!s.isEmpty())
            s += u' ';
        s += QString::fromUtf8(m_dice.pick(kFiller));
    }
    // Over 300 characters the text is cut at 300 and then back to its last blank. A blank before
    // position 50 would drop below the minimum, so the hard cut at 300 stays, mid-word if need be.
    if (s.size() > 300) {
        s.truncate(300);
        const qsizetype blank = s.lastIndexOf(u' ');
        if (blank >= 50)
            s.truncate(blank);
    }
    return s;
}

} // namespace bw::demo
