/*
 * Keeps two process-wide text tables, each behind a reader/writer lock. One is the numbered DLG
 * catalogue, filled by applyBuiltinMessages and setMessage and read through msg. The other holds
 * the console's named messages, seeded from kConsoleBuiltin on first use. Key strings reach the
 * catalogue only after catalogueNumber turns them into numbers, so every accepted spelling of a
 * key lands on one entry. Reads take a shared lock and may run side by side, while every write
 * takes the exclusive lock. The console table can be overwritten but never gains a name outside
 * its built-in list.
 */
#include "base/Catalogue.h"

#include "base/LanguageKeys.h"

#include <QHash>

#include <mutex>
#include <shared_mutex>

namespace bw {

namespace {

// The lock guards texts; every function below takes it before touching the hash.
struct Catalogue
{
    std::shared_mutex lock;
    QHash<int, QString> texts; // by key number; absent means empty
};

// A function-local static is built on the first call, and the language guarantees a single
// construction even when threads call at once, so no caller can reach it half built.
Catalogue &catalogue()
{
    static Catalogue c;
    return c;
}

} // namespace

// A missing number, including one that is no catalogue key such as 0 or 103, gives an empty
// QString from value(), so callers need no separate check.
QString msg(int number)
{
    Catalogue &c = catalogue();
    std::shared_lock locker(c.lock);
    return c.texts.value(number);
}

// catalogueNumber gives -1 for anything that is not a catalogue key, e.g. "DLG082" or "Caption",
// and then the table is not read at all; "dlg82" and " DLG82 " both reach entry 82.
QString msg(QStringView key)
{
    const int n = catalogueNumber(key);
    return n < 0 ? QString() : msg(n);
}

QString msg(const QString &key)
{
    return msg(QStringView(key));
}

// The key bytes are read as Latin-1, which covers every character a catalogue key can hold.
QString msg(const char *key)
{
    return msg(QString::fromLatin1(key));
}

// The exclusive lock is held for the whole loop, so a reader sees none or all of the built-in
// texts. Entries 1 to kLastBuiltinMessage are overwritten even if a language had set them; higher
// numbers keep what they hold.
void applyBuiltinMessages()
{
    Catalogue &c = catalogue();
    std::unique_lock locker(c.lock);
    for (int n = 1; n <= kLastBuiltinMessage; ++n)
        c.texts.insert(n, builtinText(n));
}

// The number is checked before the lock is taken, so a rejected call such as 103 or 0 neither
// blocks readers nor adds a stray entry that msg could later return.
bool setMessage(int number, const QString &text)
{
    if (!isCatalogueNumber(number))
        return false;
    Catalogue &c = catalogue();
    std::unique_lock locker(c.lock);
    // insert replaces an earlier text for the same number; an empty text is stored too and reads
    // the same as an absent entry.
    c.texts.insert(number, text);
    return true;
}

bool setMessage(QStringView key, const QString &text)
{
    // A string that is no catalogue key becomes -1, which setMessage(int) rejects, so both
    // overloads refuse the same inputs.
    return setMessage(catalogueNumber(key), text);
}

void resetMessages()
{
    Catalogue &c = catalogue();
    std::unique_lock locker(c.lock);
    // After this every msg call returns empty until applyBuiltinMessages or setMessage fills
    // entries again.
    c.texts.clear();
}

namespace {

// Same locking scheme as Catalogue, but keyed by message name; QHash compares names exactly, so
// "ConnectionLost" and "connectionlost" are different names, unlike catalogue keys.
struct ConsoleTexts
{
    std::shared_mutex lock;
    QHash<QString, QString> texts;
};

// Built-in (Russian) texts of the console's own messages.
const std::pair<const char *, const char *> kConsoleBuiltin[] = {
    {"ConnectionLost", "Связь с базой данных потеряна. Консоль восстановит её сама, как только база данных снова "
                       "станет доступна; повторите действие позже."},
    {"Unencodable", "Текст содержит символы, которые база данных не может сохранить: %1\nУберите или замените их "
                    "и повторите сохранение."},
    {"ConnectionRestored", "Связь с базой данных восстановлена."},
    {"NotConnected", "Нет связи с базой данных: она обслуживается или ещё не открыта. Повторите действие позже."},
    {"Cancelled", "Операция отменена, сервер базы данных её не выполнил. Ничего не изменено."},
    {"WaitingForServer", "Ожидание ответа сервера…"},
    {"WaitCancel", "Отмена"},
    {"DeleteAsk", "Удалить отмеченные заявки (%1)? Они будут удалены безвозвратно, вместе с их записями в очередях."},
    {"DeleteYes", "Удалить"},
    {"DeleteNo", "Не удалять"},
    {"MissedReminders", "Пропущено напоминаний: %1"},
    {"UpdatePortUnavailable", "Порт обновления %1 занят или недоступен (%2). Обновление программы не может быть "
                              "получено; новая попытка каждые %3 с."},
    {"UpdateFailedRepeated", "Неудачных передач после прошлого сообщения: %1."},
    {"UpdateInstallerFacts", "Файл %1: %2 байт, получен %3, SHA-256 %4."},
    {"UpdateNameOutside",
     "Файл upd.ini называет «%1», а запустить можно только файл из папки программы: обновление не запущено."},
    {"MailNoServer", "сервер почты не указан или указан неверно"},
    {"MailNoRecipient", "не указан адрес получателя"},
    {"MailServerNotFound", "сервер почты не найден в сети"},
    {"MailNoAnswer", "сервер почты не отвечает"},
    {"MailLoginDenied", "сервер почты не принял имя пользователя или пароль"},
    {"MailCertificate", "сертификат сервера почты не прошёл проверку"},
    {"MailBroken", "связь с сервером почты прервалась"},
    {"MailRefused", "сервер почты отказался принять письмо"},
    {"MailNoTls", "сервер почты не предложил защищённое соединение (TLS) или отказал в нём: письмо не отправлено, "
                  "пароль не передан"},
    {"OpenFailed", "Не удалось открыть «%1»: на компьютере нет программы для файлов этого типа. Установите её или "
                   "выберите в свойствах файла."},
    {"LaunchableAttachment", "«%1» — ярлык запуска или программа: открытый, он выполнился бы от вашего имени. Консоль "
                             "не открывает такие файлы, она может показать его в папке."},
    {"ShowInFolder", "Показать в папке"},
    {"FilterPending", "Фильтр изменён: нажмите «Обновить», чтобы список показал заявки по нему."},
    {"TransactionControl", "Команды управления транзакциями (COMMIT, ROLLBACK, SET TRANSACTION) здесь не выполняются: "
                           "консоль сама подтверждает или отменяет изменения."},
    {"SqlKeepAsk", "Изменено строк: %1. Сохранить изменения в базе данных или отменить их?"},
    {"SqlKeep", "Сохранить"},
    {"SqlUndo", "Отменить"},
    {"SqlUndone", "Изменения отменены, база данных не изменилась."},
    {"SqlAdminsOnly", "Свои отчёты и запросы SQL доступны только администратору."},
    {"ReportColumns", "Отчёт выводит столбцы с именами %1, а в результате запроса их нет. Назовите столбцы так, "
                      "например: select TROUBLE as p1 from SERVER_ALL"},
    {"NotRegularFile",
     "это не обычный файл (канал, устройство или папка); консоль читает и записывает только обычные файлы"},
    {"OffsetPastPage", "Отступ столбца %1 (%2) не оставляет ему места на странице шириной %3: уменьшите отступ."},
    {"XlsxCut", "Текст сокращён до %1 знаков (в отчёте их %2): больше ячейка не вмещает."},
    {"SavedReportForeign", "Это не сохранённый отчёт консоли."},
    {"SavedReportVersion", "Отчёт сохранён другой версией программы, эта версия его не читает."},
    {"SavedReportDamaged", "Файл отчёта повреждён или составлен не консолью: он не открыт."},
    {"SavedReportTooLarge", "Файл больше любого отчёта, который сохраняет консоль (512 МБ): он не открыт."},
    {"SavedReportWriteFailed", "Отчёт не удалось записать."},
    {"DropAsk", "Изменения в заявке не сохранены. Закрыть окно без сохранения?"},
    {"DropYes", "Закрыть без сохранения"},
    {"DropNo", "Вернуться к заявке"},
    {"NoticeClose", "Закрыть"},
    {"NoticeNumber", "№ %1"},
    {"NoticeRequest", "№ %1: %2"},
    {"NoticeOpen", "Открыть заявку в окне заявок"},
    {"RequestNotListed", "Заявка № %1 не показана в списке: её скрывают фильтры или поиск."},
    {"FirstAdminTitle", "Первый администратор"},
    {"FirstAdminIntro", "В базе данных ещё нет ни одной учётной записи сотрудника. Создайте учётную запись "
                        "администратора: с ней вы войдёте сейчас и добавите остальных сотрудников в справочниках."},
    {"FirstAdminName", "Ф.И.О.:"},
    {"FirstAdminLogin", "Логин:"},
    {"FirstAdminPassword", "Пароль:"},
    {"FirstAdminPasswordAgain", "Пароль ещё раз:"},
    {"FirstAdminCreate", "Создать"},
    {"FirstAdminLater", "Позже"},
    {"FirstAdminNoName", "Укажите Ф.И.О. администратора."},
    {"FirstAdminNoLogin", "Укажите логин."},
    {"FirstAdminNoPassword", "Укажите пароль."},
    {"FirstAdminTooLong", "Логин и пароль — не длиннее 40 знаков."},
    {"FirstAdminMismatch", "Пароли не совпадают."},
    {"FirstAdminExists",
     "Пока открывалось это окно, учётную запись добавили с другого компьютера. Войдите как обычно."},
    {"FirstAdminFailed", "Не удалось создать учётную запись: %1"},
    {"DbMissingAsk", "Файл базы данных не найден: %1. Создать новую пустую базу данных?"},
    {"DbCreate", "Создать базу данных"},
    {"DbCreateNo", "Отмена"},
    {"DbCreateFailed", "Не удалось создать базу данных: %1"},
    {"A11yClientFilter", "Только заявки этого клиента"},
    {"A11yCheckAll", "Отметить все заявки"},
    {"A11yNotes", "Заметки к заявке"},
    {"A11yMoveUp", "Переместить выше"},
    {"A11yMoveDown", "Переместить ниже"},
    {"A11yTaskImportance", "Важность задачи"},
    {"A11yTaskKind", "Задача или заметка"},
    {"A11yTaskOwner", "Личная или общая задача"},
    {"A11yTaskReminder", "Напоминание о задаче"},
    {"A11yTaskText", "Подробное описание в отдельном окне"},
    {"A11yTaskAdd", "Добавить задачу"},
    {"A11yTaskDelete", "Удалить отмеченные задачи"},
    {"A11yTaskEdit", "Изменить задачу"},
    {"A11yTaskClose", "Закрыть окно"},
    {"A11yStartTime", "Время начала"},
    {"A11yEndTime", "Время окончания"},
    {"A11yYear", "Год"},
    {"A11yYearUp", "Следующий год"},
    {"A11yYearDown", "Предыдущий год"},
    {"A11yFilterReminder", "Только задачи с напоминанием"},
    {"A11yFilterTaskImp0", "Задачи обычной важности"},
    {"A11yFilterTaskImp1", "Задачи низкой важности"},
    {"A11yFilterTaskImp2", "Задачи высокой важности"},
    {"A11yFilterTaskKind0", "Задачи"},
    {"A11yFilterTaskKind1", "Заметки"},
    {"A11yFilterOwn", "Личные задачи"},
    {"A11yFilterCommon", "Общие задачи"},
    {"A11yImportance1", "Высокая важность"},
    {"A11yImportance2", "Средняя важность"},
    {"A11yImportance3", "Низкая важность"},
    {"A11ySortDirection", "Порядок сортировки"},
    {"A11yPreviewPage", "Номер страницы"},
    {"A11yPreviewPages", "Страницы отчёта"},
    {"A11yBarChart", "Диаграмма"},
    {"A11yLineChart", "График по времени"},
    {"LiveChanged", "Заявка изменена: %1"},
    {"LiveShow", "Показать"},
    {"LivePresence", "Сейчас открыта: %1 (с %2)"},
    {"LiveEditing", "%1, изменяет"},
    {"LiveDeleted", "удалена"},
    {"LiveShowHint", "Показать заявку такой, какая она сейчас в базе"},
};

// The seeding lambda initialises a second function-local static after c exists. A thread arriving
// meanwhile waits for that initialisation, so no caller gets c before every built-in name is in
// the hash, and the fill needs no lock.
ConsoleTexts &consoleTexts()
{
    static ConsoleTexts c;
    static const bool filled = [] {
        for (const auto &[name, text] : kConsoleBuiltin)
            c.texts.insert(QString::fromLatin1(name), QString::fromUtf8(text));
        return true;
    }();
    // filled exists only for its initializer's side effect; the macro keeps the unused-variable
    // warning away.
    Q_UNUSED(filled);
    return c;
}

} // namespace

// A name outside the built-in list gives an empty QString; the lookup is exact, letter case
// included.
QString consoleText(const char *name)
{
    ConsoleTexts &c = consoleTexts();
    std::shared_lock locker(c.lock);
    return c.texts.value(QString::fromLatin1(name));
}

bool setConsoleText(const QString &name, const QString &text)
{
    ConsoleTexts &c = consoleTexts();
    std::unique_lock locker(c.lock);
    // The check and the insert sit under one exclusive lock, so the set of names stays exactly the
    // built-in one; an unknown name returns false and changes nothing.
    if (!c.texts.contains(name))
        return false;
    c.texts.insert(name, text);
    return true;
}

// Read from the constant array, not the hash, so no lock is needed and the order is the array's
// whatever translations were applied.
QStringList consoleTextNames()
{
    QStringList names;
    for (const auto &entry : kConsoleBuiltin)
        names << QString::fromLatin1(entry.first);
    return names;
}

void resetConsoleTexts()
{
    ConsoleTexts &c = consoleTexts();
    std::unique_lock locker(c.lock);
    // Every built-in name gets its built-in text back; since the hash holds no other names, this
    // returns the table to its first-use state.
    for (const auto &[name, text] : kConsoleBuiltin)
        c.texts.insert(QString::fromLatin1(name), QString::fromUtf8(text));
}

} // namespace bw
