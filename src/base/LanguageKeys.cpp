/*
 * Declares constant tables of interface texts. Window sections have rows giving a language-file
 * key, a widget name, a text role and the built-in text. Alongside them are the ascending list of
 * DLG catalogue numbers, built-in texts for the first catalogue numbers, and targets that take
 * their texts from a range of catalogue numbers. Section and key lookups ignore letter case;
 * catalogue key strings are parsed to numbers and checked by binary search over the ordered list.
 * toQtFileFilter rewrites pipe-separated dialog filters into Qt's form.
 */
#include "base/LanguageKeys.h"

#include "base/Catalogue.h"

#include <algorithm>
#include <array>

namespace bw {

namespace {

// Short names for the roles the window tables use most.
constexpr TextRole Caption = TextRole::WindowCaption;
// Rows may also spell the role out as TextRole::Text; the aliases are the same values, only
// shorter.
constexpr TextRole Text = TextRole::Text;
constexpr TextRole Hint = TextRole::Hint;

// Window sections, one per window, each key in the order it is applied; keys of one kind (check boxes,
// labels, hints, ...) share lines.
const WindowKey kMainWindow[] = {
    {"Caption", "", Caption, "Задачи"},
    {"Button1", "SpeedButton1", Text, "Справочники"}, {"Button2", "SpeedButton2", Text, "Информация по заявкам"},
    {"Button3", "SpeedButton3", Text, "Настройки сервера"}, {"Button4", "SpeedButton4", Text, "Выход из программы"},
    // Shown by the self-update when a connection ended without a whole installer.
    {"UpdateFailed", "UpdateFailed", TextRole::Text,
     "Не удалось получить обновление программы. Программа ожидает повторной передачи."},
    {"Wait", "LabelWait", Text, "Ожидание базы данных:"},
};

// The "Caption" row of each table has an empty widget name and the caption role, so it names the
// window itself. Key numbers do not follow widget numbers: here Lab1 targets Label9.
const WindowKey kAddContact[] = {
    {"Caption", "", Caption, "Новый отдел/группа"},
    {"GB", "GroupBox1", Text, "Информация об отделе/группе"},
    {"Lab1", "Label9", Text, "Наименование отдела/группы:"}, {"Lab2", "Label1", Text, "Начальник отдела/группы:"},
    {"But", "BitBtn1", Text, "Сохранить"},
};

// Reuses the keys GB, Lab1 and But of AddContact; lookups go through the section first, so equal
// keys in different tables never clash.
const WindowKey kAddOther[] = {
    {"Caption", "", Caption, "Новая запись"},
    {"GB", "GroupBox1", Text, "Информация об отделе/группе"},
    {"Lab1", "Label9", Text, "Наименование отдела/группы:"},
    {"But", "BitBtn1", Text, "Сохранить"},
};

// Every non-caption row here is a plain text; this window has no hint or list rows.
const WindowKey kCalendar[] = {
    {"Caption", "", Caption, "Период поиска"},
    {"GB", "GroupBox1", Text, "Период поиска"},
    {"Lab1", "Label1", Text, "Дата начала:"}, {"Lab2", "Label2", Text, "Дата окончания:"},
    {"But", "BitBtn1", Text, "Сохранить"},
};

// RB7 targets RadioButton8 and RB8 targets RadioButton7, so a key's number says nothing about
// which button gets the text; HBut1 sets a hint, not a caption.
const WindowKey kCheckPrint[] = {
    {"Caption", "", Caption, "Печать заявок"},
    {"GB", "GroupBox1", Text, "Выберите отчет для печати"},
    {"RB1", "RadioButton1", Text, "Дата и время, группа, название, уточнение, статус, дата и время изменения"},
    {"RB2", "RadioButton2", Text, "Дата и время, группа, название, уточнение, статус, исполнитель"},
    {"RB3", "RadioButton3", Text, "Дата и время, группа, уточнение, исполнитель, статус, комментарий"},
    {"RB4", "RadioButton4", Text, "Дата и время, группа, уточнение, статус, дата и время изменения"},
    {"RB5", "RadioButton5", Text, "Дата и время, группа, уточнение, контакт, статус"},
    {"RB6", "RadioButton6", Text, "Создать свой отчет (с учетом фильтров)"},
    {"RB7", "RadioButton8", Text, "Создать свой отчет (без учета фильтров)"},
    {"RB8", "RadioButton7", Text, "Загрузить свой отчет"},
    {"But", "BitBtn4", Text, "Сформировать"},
    {"HBut1", "SpeedButton1", Hint, "Указать период поступления заявок"},
};

// Eighteen labels share three built-in texts, but each has its own key, so a language file can
// still word them differently. The group box here uses key CB, as in SQLPrint, and Err1 holds a %1
// marker.
const WindowKey kCheckAdvPrint[] = {
    {"Caption", "", Caption, "Расширенный отчет"},
    {"CB", "GroupBox1", Text, "Выберите данные, которые необходимо вывести в отчет"},
    {"Lab1", "Label19", Text, "Название отчета:"}, {"Lab2", "Label1", Text, "Данные для вывода:"},
    {"Lab3", "Label2", Text, "Данные для вывода:"}, {"Lab4", "Label3", Text, "Данные для вывода:"},
    {"Lab5", "Label4", Text, "Данные для вывода:"}, {"Lab6", "Label5", Text, "Данные для вывода:"},
    {"Lab7", "Label6", Text, "Данные для вывода:"}, {"Lab8", "Label7", Text, "Отступ:"},
    {"Lab9", "Label8", Text, "Отступ:"}, {"Lab10", "Label9", Text, "Отступ:"}, {"Lab11", "Label10", Text, "Отступ:"},
    {"Lab12", "Label11", Text, "Отступ:"}, {"Lab13", "Label12", Text, "Отступ:"},
    {"Lab14", "Label13", Text, "Подпись:"}, {"Lab15", "Label14", Text, "Подпись:"},
    {"Lab16", "Label15", Text, "Подпись:"}, {"Lab17", "Label16", Text, "Подпись:"},
    {"Lab18", "Label17", Text, "Подпись:"}, {"Lab19", "Label18", Text, "Подпись:"},
    {"RB1", "RadioButton1", Text, "Горизонтальный лист"}, {"RB2", "RadioButton2", Text, "Вертикальный лист"},
    {"But1", "BitBtn4", Text, "SQL-запрос"}, {"But2", "BitBtn1", Text, "Закрыть"},
    {"But3", "SpeedButton1", Text, "Заявки"}, {"But4", "SpeedButton2", Text, "Задачи"},
    {"Lab20", "Label20", Text, "Сортировка"},
    {"Err1", "LabelErr1", TextRole::Text,
     "Столбец %1 отмечен для вывода, но данные для него не выбраны. Выберите данные в списке или снимите отметку."},
};

// The Msg rows name labels whose texts carry %1 to %3 markers for the values they report; a
// replacement text in a language file has to keep the same markers. Msg9 uses all three.
const WindowKey kSQLPrint[] = {
    {"Caption", "", Caption, "Сформированный SQL-запрос"},
    {"CB", "GroupBox1", Text, "SQL-запрос"},
    {"But1", "BitBtn4", Text, "Выполнить"}, {"But2", "BitBtn1", Text, "Сохранить"},
    {"But3", "BitBtn2", Text, "Загрузить"},
    {"Msg1", "LabelRows", Text, "Запрос выполнен. Изменено строк: %1."},
    {"Msg2", "LabelOffset", Text, "Столбец %1: отступ «%2» не является целым числом."},
    {"Msg3", "LabelFileOpen", Text, "Не удалось открыть файл отчета %1: %2"},
    {"Msg4", "LabelFileWrite", Text, "Не удалось сохранить файл отчета %1: %2"},
    {"Msg5", "LabelFileLarge", Text, "Файл %1 слишком велик для файла отчета."},
    {"Msg6", "LabelFileBinary", Text, "Файл %1 не является файлом отчета: в нем есть двоичные данные."},
    {"Msg7", "LabelFileUtf8", TextRole::Text,
     "Файл %1 записан в кодировке UTF-8, а файлы отчетов хранятся в кодировке Windows-1251."},
    {"Msg8", "LabelFileEnd", TextRole::Text,
     "Файл отчета %1 неполон: строки %2 в нем нет. Прочитанное до нее загружено."},
    {"Msg9", "LabelFileBool", Text, "Файл отчета %1, строка %2: ожидалось TRUE или FALSE, а записано «%3»."},
    {"Msg10", "LabelFileChars", TextRole::Text,
     "Эти символы нельзя записать в файл отчета (кодировка Windows-1251): %1"},
};

// Ten hint rows, HBut1 to HBut10, pair with SpeedButton1 to SpeedButton10 and alternate between
// two built-in texts.
const WindowKey kFormServer[] = {
    {"Caption", "", Caption, "Справочники"},
    {"GB1", "GroupBox2", Text, "Список возможных заявок и уточнений"}, {"GB2", "GroupBox5", Text, "Сотрудники"},
    {"GB3", "GroupBox1", Text, "Информация об отделах/группах"}, {"GB4", "GroupBox4", Text, "Время"},
    {"Lab1", "Label2", Text, "Наименование заявок:"}, {"Lab2", "Label3", Text, "Уточнения:"},
    {"Lab3", "Label5", Text, "Ф.И.О.:"}, {"Lab4", "Label1", Text, "Отделы/группы:"}, {"Lab5", "Label4", Text, "Время:"},
    {"But", "BitBtn1", Text, "Сохранить"},
    {"HBut1", "SpeedButton1", Hint, "Добавить"}, {"HBut2", "SpeedButton2", Hint, "Удалить"},
    {"HBut3", "SpeedButton3", Hint, "Добавить"}, {"HBut4", "SpeedButton4", Hint, "Удалить"},
    {"HBut5", "SpeedButton5", Hint, "Добавить"}, {"HBut6", "SpeedButton6", Hint, "Удалить"},
    {"HBut7", "SpeedButton7", Hint, "Добавить"}, {"HBut8", "SpeedButton8", Hint, "Удалить"},
    {"HBut9", "SpeedButton9", Hint, "Добавить"}, {"HBut10", "SpeedButton10", Hint, "Удалить"},
};

// CB4 targets CheckBox6 and CB6 targets CheckBox4, and the keys are not in numeric order: CB12
// follows CB9, and Lab14 precedes Lab1.
const WindowKey kFormSettings[] = {
    {"Caption", "", Caption, "Настройки"},
    {"GB1", "GroupBox1", Text, "Основные настройки"}, {"GB2", "GroupBox4", Text, "О программе"},
    {"CB1", "CheckBox1", Text, "Отключить звуки"}, {"CB2", "CheckBox2", Text, "Выделять важные заявки"},
    {"CB3", "CheckBox3", Text, "Мигающая иконка при получении новой заявки"},
    {"CB4", "CheckBox6", Text, "Иконка мигает, пока есть заявки, ожидающие очереди"},
    {"CB5", "CheckBox5", Text, "Показывать время в списке заявок"},
    {"CB6", "CheckBox4", Text, "Звук при получении новой заявки"}, {"CB7", "CheckBox7", Text, "Уведомление по e-mail"},
    {"CB8", "CheckBox8", Text, "Уведомление о заявке в окне"}, {"CB9", "CheckBox9", Text, "Динамический"},
    {"CB12", "CheckBox12", Text, "Запускать при входе в систему"},
    {"Lab14", "Label14", Text, "Папка программы:"}, {"Lab1", "Label3", Text, "Скорость мигания иконки, мсек.:"},
    {"Lab2", "Label1", Text, "Место расположения SQL-сервера (IP-адрес):"},
    {"Lab3", "Label2", Text, "Путь к базе данных:"}, {"Lab4", "Label4", Text, "Язык:"},
    {"Lab5", "Label6", Text, "Программа предназначена для регистрации и отслеживания заявок от пользователей в локальной сети"},
    {"Lab6", "Label7", Text, "Версия программы: 1.0.2"}, {"Lab8", "Label8", Text, "Дата разработки: 28.07.2009"},
    {"Lab10", "Label11", Text, "Место расположения программы-сервера (IP-адрес):"},
    {"Lab11", "Label12", Text, "Имя этого компьютера (IP-адрес):"},
    {"Lab12", "Label13", Text, "Интервал времени проверки заявок, сек.:"},
    {"RB1", "RadioButton1", Text, "Сервер на другом компьютере"},
    {"RB2", "RadioButton2", Text, "Сервер на этом компьютере"},
    {"But1", "BitBtn1", Text, "Сохранить"},
    {"Hint", "SpeedButton2", Hint, "Параметры e-mail"},
};

// Lab2 targets Label3 and Lab3 targets Label2, so the keys follow the rows, not the widget
// numbers.
const WindowKey kAuth[] = {
    {"Caption", "", Caption, "Авторизация"},
    {"GB", "GroupBox1", Text, "Выберите учетную запись и введите пароль"},
    {"Lab1", "Label1", Text, "Ф.И.О.:"}, {"Lab2", "Label3", Text, "Логин (короткое имя):"},
    {"Lab3", "Label2", Text, "Пароль:"},
    {"But1", "BitBtn1", Text, "Войти"}, {"But2", "BitBtn2", Text, "Выход"},
    {"CB1", "CheckBox1", Text, "Запомнить при следующем входе"},
};

// Only a caption, a group box and three labels; Lab2 and Lab3 target Label10 and Label11.
const WindowKey kSelectIMP[] = {
    {"Caption", "", Caption, "Выберите важность заявки"},
    {"GB", "GroupBox1", Text, "Выберите степень важности текущей заявки"},
    {"Lab1", "Label8", Text, "Очень важная, нужно решить как можно быстрее"},
    {"Lab2", "Label10", Text, "Средней важности, нужно решить в течении дня"},
    {"Lab3", "Label11", Text, "Не важная, возможно решить в будущем"},
};

// Several widgets get two rows with different roles: BitBtn1 to BitBtn4 a text and a hint,
// OpenDialog1 a filter and a title, CheckBoxFindLong a text and a hint. Key HBut25 appears on two
// rows for two widgets, and designTextOf finds only the first. The OD1 filter is in the
// pipe-separated form that toQtFileFilter converts.
const WindowKey kZInfo[] = {
    {"Caption", "", Caption, "Информация о поступивших заявках"},
    {"GB1", "GroupBox1", Text, "Список заявок"}, {"GB2", "GroupBox2", Text, "Информация о заявке"},
    {"CB1", "CheckBox1", Text, "В очереди"}, {"CB2", "CheckBox2", Text, "Принятые к рассмотрению"},
    {"CB3", "CheckBox3", Text, "Успешно решенные"}, {"CB4", "CheckBox4", Text, "Отклоненные"},
    {"CB5", "CheckBox5", Text, "Другой статус"}, {"CB6", "CheckBox6", Text, "Важные заявки"},
    {"CB7", "CheckBox7", Text, "Не очень важные заявки"}, {"CB8", "CheckBox8", Text, "Не важные заявки"},
    {"CB10", "CheckBox10", Text, "Только последняя неделя"}, {"CB11", "CheckBox11", Text, "Только последний месяц"},
    {"Lab1", "Label1", Text, "Время:"}, {"Lab2", "Label2", Text, "Вопрос:"}, {"Lab3", "Label3", Text, "Уточнение:"},
    {"Lab4", "Label4", Text, "Время начала:"}, {"Lab5", "Label5", Text, "Подробное описание:"},
    {"Lab6", "Label6", Text, "Контактное лицо:"}, {"Lab7", "Label11", Text, "Информация о системе:"},
    {"Lab8", "Label8", Text, "Текущий статус:"}, {"Lab9", "Label12", Text, "Исполнитель:"},
    {"Lab10", "Label9", Text, "Комментарий:"}, {"Lab11", "Label14", Text, "Отдел/группа:"},
    {"Lab12", "Label13", Text, "Время изменения:"}, {"Lab13", "Label7", Text, "Важность:"},
    {"But1", "BitBtn1", Text, "Сохранить"}, {"But2", "BitBtn2", Text, "Удалить"}, {"But3", "BitBtn3", Text, "Обновить"},
    {"But4", "BitBtn4", Text, "Отчеты"},
    {"HBut1", "BitBtn1", Hint, "Сохранить изменения"}, {"HBut2", "BitBtn2", Hint, "Удалить заявку/заявки"},
    {"HBut3", "BitBtn3", Hint, "Обновить данные"}, {"HBut4", "BitBtn4", Hint, "Сформировать отчет"},
    {"HBut5", "image2", Hint, "Изменить важность"}, {"HBut6", "image3", Hint, "Изменить важность"},
    {"HBut7", "Image4", Hint, "Изменить важность"},
    {"HBut8", "SpeedButton1", Hint, "Указать период поступления заявок"},
    {"HBut10", "SpeedButton3", Hint, "Подробное описание комментария"},
    {"HBut11", "SpeedButton6", Hint, "Подробное описание заявки"},
    {"HBut12", "SpeedButtonADMIN", Hint, "Описание процесса обработки заявки"},
    {"HBut13", "SpeedButtonADMIN1116", Hint, ""}, {"HBut14", "SpeedButtonFILE1", Hint, "Прикрепленный файл"},
    {"HBut15", "SpeedButtonFILE11108", Hint, ""}, {"HBut16", "SpeedButtonFILE2", Hint, "Директория с файлом"},
    {"HBut17", "SpeedButtonFILE21104", Hint, ""}, {"HBut18", "SpeedButtonSAVE", Hint, "Заменить файл"},
    {"HBut19", "SpeedButtonPING", Hint, "Сделать ping"}, {"HBut20", "SpeedButton4", Hint, "Сохранить измененный файл"},
    {"HBut21", "SpeedButton5", Hint, "Сохранить измененный файл"}, {"HBut25", "SpeedButton22", Hint, ""},
    {"HBut25", "SpeedButton22bl", Hint, ""},
    {"OD1", "OpenDialog1", TextRole::FileFilter, "Любые файлы|*.*|Графические файлы|*.jpg;*.bmp;*.gif"},
    {"OD2", "OpenDialog1", TextRole::DialogTitle, "Прикрепить файл"},
    {"HBut22", "SpeedButton9", Hint, ""}, {"HBut23", "SpeedButton7", Hint, ""}, {"HBut24", "SpeedButton8", Hint, ""},
    {"LBT1", "ToolButton1", Text, "Отчеты"}, {"LBT2", "ToolButton2", Text, "Задачи"},
    {"LBT3", "ToolButton10", Text, "Календарь"}, {"LBT4", "ToolButton8", Text, "Сохранить"},
    {"LBT5", "ToolButton3", Text, "Карточка"}, {"LBT6", "ToolButton4", Text, "Сообщение"},
    {"LabFind", "LabelFind", Text, "Найти:"},
    {"CBFind", "CheckBoxFindLong", Text, "и в описаниях, комментариях"},
    {"HBut26", "EditFind", Hint, "Номер, клиент, контактное лицо, вопрос, уточнение или время (Ctrl+F; Esc очищает)"},
    {"HBut27", "CheckBoxFindLong", Hint, "Искать также в подробных описаниях, комментариях, описаниях обработки и заметках"},
    {"HBut28", "SpeedButtonExport", Hint, "Выгрузить показанный список в файл"},
    {"LBT7", "ToolButton11", Text, "Статистика"},
    {"Exp1", "ActionExportXlsx", Text, "Книга Excel (XLSX)..."},
    {"Exp2", "ActionExportCsv", Text, "Текст с разделителями (CSV)..."},
    {"Exp3", "ActionExportPdf", Text, "Документ PDF..."},
    {"Txt1", "TextExportTitle", Text, "Список заявок"}, {"Txt2", "TextNumber", Text, "Номер"},
    {"Txt3", "TextReceived", Text, "Время поступления"}, {"Txt4", "TextChanged", Text, "Время изменения"},
    {"Txt5", "TextGroup", Text, "Отдел/группа"}, {"Txt6", "TextTopic", Text, "Вопрос"},
    {"Txt7", "TextRefinement", Text, "Уточнение"}, {"Txt8", "TextStatus", Text, "Статус"},
    {"Txt9", "TextExecutor", Text, "Исполнитель"}, {"Txt10", "TextImportance", Text, "Важность"},
    {"Txt11", "TextContact", Text, "Контактное лицо"},
    {"Txt12", "TextExportFailed", Text, "Не удалось выгрузить список:"},
    {"Txt13", "TextExporting", Text, "Выгрузка списка заявок..."}, {"Txt14", "TextCancel", Text, "Отмена"},
};

// Five hint rows carry an empty built-in text; Lab8 targets a label whose text reports a year
// outside 0 to 9999.
const WindowKey kTasks[] = {
    {"Caption", "", Caption, "Задачи для пользователя"},
    {"GB1", "GroupBox1", Text, "Информация о задаче"}, {"GB2", "GroupBox2", Text, "Команды"},
    {"GB3", "GroupBox3", Text, "Список задач"},
    {"Lab1", "Label1", Text, "Наименование задачи:"}, {"Lab2", "Label2", Text, "Наименование текущей заявки:"},
    {"Lab3", "Label4", Text, "Сроки выполнения задачи:"}, {"Lab4", "Label6", Text, "Начало"},
    {"Lab5", "Label7", Text, "Конец"}, {"Lab6", "Label3", Text, "Напоминание о задаче:"},
    {"Lab7", "Label5", Text, "Подробное описание задачи:"},
    {"CB1", "CheckBox1", Text, "Связать задачу с выбранной заявкой"},
    {"HBut1", "SpeedButton17", Hint, ""}, {"HBut2", "SpeedButton2", Hint, ""}, {"HBut3", "SpeedButton4", Hint, ""},
    {"HBut4", "SpeedButton7", Hint, ""}, {"HBut5", "SpeedButton5", Hint, ""},
    {"HBut6", "SpeedButton20", Hint, "Обновить список задач"},
    {"Lab8", "Label8", Text, "Год должен быть числом от 0 до 9999: задачи месяца не показаны."},
};

// Key SB1 appears on two rows for two buttons with the same text, and designTextOf on SB1 returns
// the first row's. Label1 and Label2 each get a text and a hint.
const WindowKey kCalTasks[] = {
    {"Caption", "", Caption, "Календарь с текущими заявками и задачами"},
    {"GB1", "GroupBox1", Text, "Выберите необходимую дату"}, {"GB2", "GroupBox2", Text, "Выберите необходимую дату"},
    {"PC1", "TabSheet2", Text, "Заявки дня"}, {"PC2", "TabSheet1", Text, "Задачи на день"},
    {"SB1", "SpeedButton17", Text, "Просмотр"}, {"SB1", "SpeedButton6", Text, "Просмотр"},
    {"Lab1", "Label1", Text, "Всего заявок:"}, {"Lab2", "Label2", Text, "Всего задач и заметок:"},
    {"HLab1", "Label1", Hint, "Заявки без даты поступления не показываются ни в одном дне."},
    {"HLab2", "Label2", Hint, "Задачи без даты начала или без времени начала и окончания не показываются."},
};

// Key CB13 targets a label, Label10, so a key's prefix does not fix the kind of widget. ErrText
// holds two markers.
const WindowKey kEmail[] = {
    {"Caption", "", Caption, "Настройка уведомлений по e-mail"},
    {"GB", "GroupBox1", Text, "Параметры e-mail"},
    {"Lab1", "Label1", Text, "От кого (имя):"},
    {"Lab2", "Label2", Text, "От кого (e-mail):"},
    {"Lab3", "Label3", Text, "Тема:"},
    {"Lab4", "Label4", Text, "Текст сообщения содержит:"},
    {"Lab5", "Label6", Text, "Порт для подключения:"},
    {"Lab6", "Label7", Text, "Адрес почтового сервера:"},
    {"Lab7", "Label8", Text, "Логин:"},
    {"Lab8", "Label9", Text, "Пароль:"},
    {"CB1", "CheckBox1", Text, "№ заявки"},
    {"CB2", "CheckBox2", Text, "Наименование"},
    {"CB3", "CheckBox3", Text, "Уточнение"},
    {"CB4", "CheckBox4", Text, "Подробности"},
    {"CB5", "CheckBox5", Text, "Контактное лицо"},
    {"CB6", "CheckBox6", Text, "Время начала"},
    {"CB7", "CheckBox7", Text, "Инфо о ПК"},
    {"CB8", "CheckBox8", Text, "Время поступления"},
    {"CB9", "CheckBox9", Text, "Важность"},
    {"CB10", "CheckBox10", Text, "Группа"},
    {"CB11", "CheckBox11", Text, "Нужна аутентификация"},
    {"CB12", "CheckBox12", Text, "№ в теме"},
    {"But", "BitBtn1", Text, "Сохранить"},
    {"CB13", "Label10", Text, "Кодировка для заголовка письма:"},
    {"CB15", "CheckBox15", Text, "Проверять сертификат почтового сервера"},
    {"CB16", "CheckBox16", Text, "Требовать защищённое соединение (TLS)"},
    {"ErrTitle", "LabelErrTitle", Text, "Уведомление по e-mail"},
    {"ErrText", "LabelErrText", Text, "Письмо не отправлено: %1. Подробности в файле %2."},
};

// One button and one label besides the caption.
const WindowKey kPBar[] = {
    {"Caption", "", Caption, "Передача файла"},
    {"But", "BitBtn1", Text, "Отмена"},
    {"Lab1", "Label1", Text, "Файл размером 2 ГБ и больше не может быть передан программе-серверу!"},
};

// A group box and one button besides the caption; But targets BitBtn2.
const WindowKey kMemoShow[] = {
    {"Caption", "", Caption, "Подробная информация"},
    {"GB", "GroupBox1", Text, "Содержимое"},
    {"But", "BitBtn2", Text, "Выход"},
};

// Two radio buttons, a label holding an example address prefix, and a button.
const WindowKey kDYNFound[] = {
    {"Caption", "", Caption, "Определение динамического IP-адреса"},
    {"GB", "GroupBox1", Text, "Функции для определения адреса"},
    {"RB1", "RadioButton1", Text, "Первый в списке не localhost"},
    {"RB2", "RadioButton2", Text, "Поиск адреса по маске:"},
    {"Lab1", "Label1", Text, "Пример: 192.168"},
    {"But", "BitBtn1", Text, "Закрыть"},
};

// The 500-character limit appears here only as text; nothing in this table enforces it.
const WindowKey kMessage[] = {
    {"Caption", "", Caption, "Отправка сообщения активным клиентам"},
    {"GB", "GroupBox1", Text, "Содержимое сообщения (максимум 500 символов)"},
    {"But", "BitBtn1", Text, "Отправить"},
};

// The Txt rows name objects whose names begin with Text. Txt18, Txt19 and Txt22 each hold three
// markers and Txt26 one.
const WindowKey kStatistics[] = {
    {"Caption", "", Caption, "Статистика заявок"},
    {"Lab1", "Label1", Text, "Период:"}, {"Lab2", "Label2", Text, "с"}, {"Lab3", "Label3", Text, "по"},
    {"Lab4", "Label4", Text, "Шаг:"},
    {"But1", "BitBtnRefresh", Text, "Обновить"}, {"But2", "BitBtnPrint", Text, "Печать"},
    {"But3", "ButtonExport", Text, "Экспорт..."},
    {"HBut1", "ButtonExport", Hint, "Сохранить статистику в PDF, PNG или XLSX"},
    {"HBut2", "ComboBoxBars", Hint, "Что показывает столбчатая диаграмма"},
    {"Txt1", "TextToday", Text, "Сегодня"}, {"Txt2", "TextWeek", Text, "Эта неделя"},
    {"Txt3", "TextMonth", Text, "Этот месяц"}, {"Txt4", "TextQuarter", Text, "Этот квартал"},
    {"Txt5", "TextYear", Text, "Этот год"}, {"Txt6", "TextCustom", Text, "Другой период"},
    {"Txt7", "TextByDay", Text, "по дням"}, {"Txt8", "TextByWeek", Text, "по неделям"},
    {"Txt9", "TextByMonth", Text, "по месяцам"}, {"Txt10", "TextTabStatus", Text, "По статусам"},
    {"Txt11", "TextTabGroup", Text, "По отделам/группам"}, {"Txt12", "TextTabExecutor", Text, "По исполнителям"},
    {"Txt13", "TextTabTopic", Text, "По вопросам"}, {"Txt14", "TextTabTime", Text, "По времени поступления"},
    {"Txt15", "TextTabQueue", Text, "Очередь сейчас"}, {"Txt16", "TextName", Text, "Наименование"},
    {"Txt17", "TextCount", Text, "Заявок"}, {"Txt18", "TextTotal", Text, "Заявок, поступивших с %1 по %2: %3"},
    {"Txt19", "TextSolved", Text, "Успешно решенные (%1): от поступления до последнего изменения - медиана %2, 90-й процентиль %3"},
    {"Txt20", "TextNoSolved", Text, "Успешно решенных заявок за период нет"},
    {"Txt21", "TextNone", Text, "(не указано)"}, {"Txt22", "TextDuration", Text, "%1 дн. %2 ч %3 мин"},
    {"Txt23", "TextLineTitle", Text, "Поступление заявок"},
    {"Txt24", "TextExportFailed", Text, "Не удалось сохранить статистику:"}, {"Txt25", "TextSection", Text, "Раздел"},
    {"Txt26", "TextUnknownStatus", Text, "Статус %1"},
};

// Each row gives the section name that findWindowSection matches, a second name, and the window's
// key table. Because matching ignores letter case, "auth" and "TASKS" are found however the caller
// writes them. windowSections hands the rows out in this order.
const WindowSection kSections[] = {
    {"MainWindow", "TFormMain", kMainWindow},
    {"AddContact", "TAddContact", kAddContact},
    {"AddOther", "TAddOther", kAddOther},
    {"Calendar", "Tcalendar", kCalendar},
    {"CheckPrint", "TCheckPrint", kCheckPrint},
    {"CheckAdvPrint", "TCheckAdvPrint", kCheckAdvPrint},
    {"SQLPrint", "TSQLPrint", kSQLPrint},
    {"FormServer", "TFormServer", kFormServer},
    {"FormSettings", "TFormSettings", kFormSettings},
    {"auth", "Tauth", kAuth},
    {"SelectIMP", "TSelectIMP", kSelectIMP},
    {"ZInfo", "TZInfo", kZInfo},
    {"TASKS", "TTasks", kTasks},
    {"CALTASKS", "TCalTasks", kCalTasks},
    {"Email", "Temail_prop", kEmail},
    {"PBar", "TPBar", kPBar},
    {"MemoShow", "TMemoShow", kMemoShow},
    {"DYNFound", "TDYNFound", kDYNFound},
    {"Message", "TMess", kMessage},
    {"Statistics", "TStatistics", kStatistics},
};

// Element n-1 holds DLG n, so the array must stay in key order with no gaps. builtinText reads it,
// and DLG1 and DLG51 share their text.
const char *const kBuiltin[] = {
    "Закрыть окно", // DLG1
    "Информационное сообщение", // DLG2
    "Отдел/группа добавлен(а) в список!", // DLG3
    "В список отделов/групп внесены изменения!", // DLG4
    "Заявка добавлена в список!", // DLG5
    "Уточнение добавлено в список!", // DLG6
    "Время добавлено в список!", // DLG7
    "Сотрудник добавлен в список!", // DLG8
    "В список заявок внесены изменения!", // DLG9
    "В список уточнений внесены изменения!", // DLG10
    "В список времен внесены изменения!", // DLG11
    "В список сотрудников администрации внесены изменения!", // DLG12
    "Отчет по поступившим заявкам", // DLG13
    "Отчет по поступившим заявкам в период: с ", // DLG14
    " по ", // DLG15
    "Дата и время", // DLG16
    "Отдел/группа", // DLG17
    "Заявка", // DLG18
    "Уточнение", // DLG19
    "Статус", // DLG20
    "Изменение", // DLG21
    "Исполнитель", // DLG22
    "Комментарий", // DLG23
    "Контакт", // DLG24
    "Редактирование записи", // DLG25
    "Информация о заявке", // DLG26
    "Информация об уточнении", // DLG27
    "Информация о времени", // DLG28
    "Информация об администрации", // DLG29
    "Наименование заявки:", // DLG30
    "Наименование уточнения:", // DLG31
    "Наименование времени:", // DLG32
    "Ф.И.О.:", // DLG33
    "Сотрудник удален из списка!", // DLG34
    "Новая запись", // DLG35
    "Отдел/группа удален(а) из списка!", // DLG36
    "Заявка удалена из списка!", // DLG37
    "Уточнение удалено из списка!", // DLG38
    "Время удалено из списка!", // DLG39
    "Сервер обнаружен!", // DLG40
    "Сервер на указанном компьютере не обнаружен!", // DLG41
    "Статус заявки изменен!", // DLG42
    "Новые заявки: ", // DLG43
    "Новых заявок нет", // DLG44
    "Необходимо рассмотреть в ближайший час", // DLG45
    "Необходимо рассмотреть в течении дня", // DLG46
    "Необходимо рассмотреть по возможности", // DLG47
    "Изменить важность заявки?", // DLG48
    "Изменить", // DLG49
    "Не изменять", // DLG50
    "Закрыть окно", // DLG51
    "Выбор действия", // DLG52
    "Важность заявки изменена!", // DLG53
    "В очереди", // DLG54
    "Принята к рассмотрению", // DLG55
    "Успешно решено", // DLG56
    "Заявка отклонена", // DLG57
    "Другой статус", // DLG58
    "Еще не рассмотрена", // DLG59
};

// Evaluated at compile time. The ranges list the catalogue numbers in ascending order, which the
// binary search in isCatalogueNumber needs. Their sizes, 102, 1, 55, 2, 2, 54, 5, 2, 21 and 1, add
// up to 245.
constexpr std::array<int, kCatalogueSize> makeCatalogueOrder()
{
    std::array<int, kCatalogueSize> order{};
    int i = 0;
    const auto range = [&](int first, int last) {
        // Writing past kCatalogueSize would be an out-of-bounds access, which a constant
        // expression does not allow, so too many numbers stop the build.
        for (int n = first; n <= last; ++n)
            order[i++] = n;
    };
    range(1, 102);   // DLG96 is written "dlg96"
    range(106, 106);
    range(115, 169);
    range(180, 181);
    range(200, 201);
    range(300, 353);
    range(360, 364);
    range(370, 371);
    range(500, 520);
    range(530, 530);
    return order;
}

// Built once at compile time; no lookup builds the list at run time.
constexpr std::array<int, kCatalogueSize> kCatalogueOrder = makeCatalogueOrder();
// Too few numbers leave zeros at the end, making back() 0 instead of 530; too many fail the
// constant evaluation. Together these keep the list at exactly kCatalogueSize numbers.
static_assert(kCatalogueOrder.back() == 530, "catalogue order does not fill exactly 245 keys");

// Each row ties a target to a section, a widget, a role, a built-in text and an inclusive range of
// catalogue numbers. Both SQL file filters use number 360, so one catalogue text serves both
// dialogs. Only the status list's range, 54 to 58, lies within the built-in texts; its own design
// text is empty.
const CatalogueTargetInfo kTargets[] = {
    {CatalogueTarget::TrayTaskListItem, "MainWindow", "N1", TextRole::Text, "Список задач", 60, 60},
    {CatalogueTarget::TrayRequestsItem, "MainWindow", "N4", TextRole::Text, "Информация по заявкам", 61, 61},
    {CatalogueTarget::TrayExitItem, "MainWindow", "N3", TextRole::Text, "Выход", 62, 62},
    {CatalogueTarget::ReportSortButton, "CheckAdvPrint", "SpeedButton3", TextRole::Text, "По убыв.", 363, 363},
    {CatalogueTarget::SqlSaveDialogFilter, "SQLPrint", "SaveDialog1", TextRole::FileFilter,
     "Файлы отчетов TOVEX|*.tovex", 360, 360},
    {CatalogueTarget::SqlSaveDialogTitle, "SQLPrint", "SaveDialog1", TextRole::DialogTitle, "Сохранение отчета", 361,
     361},
    {CatalogueTarget::SqlOpenDialogFilter, "SQLPrint", "OpenDialog1", TextRole::FileFilter,
     "Файлы отчетов TOVEX|*.tovex", 360, 360},
    {CatalogueTarget::SqlOpenDialogTitle, "SQLPrint", "OpenDialog1", TextRole::DialogTitle, "Загрузка отчета", 362, 362},
    {CatalogueTarget::TaskPeriodList, "TASKS", "ComboBox1", TextRole::ListItems, "весь период", 147, 159},
    {CatalogueTarget::RequestStatusList, "ZInfo", "ComboBox1", TextRole::ListItems, "", 54, 58},
};

} // namespace

// The span views the static array, so it stays valid for the whole run.
std::span<const WindowSection> windowSections()
{
    return kSections;
}

// The name is trimmed and compared without regard to case: " zinfo " finds the ZInfo section, and
// an unknown name gives nullptr.
const WindowSection *findWindowSection(QAnyStringView name)
{
    const QString wanted = name.toString().trimmed();
    for (const WindowSection &s : kSections) {
        if (wanted.compare(QLatin1StringView(s.name), Qt::CaseInsensitive) == 0)
            return &s;
    }
    return nullptr;
}

// An unknown section or key gives an empty QString, which cannot be told apart from a row whose
// built-in text is empty.
QString designTextOf(QAnyStringView section, const char *key)
{
    if (const WindowSection *s = findWindowSection(section)) {
        for (const WindowKey &k : s->keys) {
            // qstricmp ignores ASCII letter case, and the first matching row returns.
            if (qstricmp(k.key, key) == 0)
                return k.design();
        }
    }
    return QString();
}

// Ascending, as makeCatalogueOrder builds them.
std::span<const int> catalogueNumbers()
{
    return kCatalogueOrder;
}

bool isCatalogueNumber(int number)
{
    // Relies on the ascending order. For example, 103 falls between the range ending at 102 and
    // 106 and is rejected.
    return std::binary_search(kCatalogueOrder.begin(), kCatalogueOrder.end(), number);
}

QString catalogueKey(int number)
{
    if (!isCatalogueNumber(number))
        return QString();
    // Gives "dlg96" for 96, e.g. "DLG82" for 82, and an empty string for any number outside the
    // list.
    return (number == 96 ? QStringLiteral("dlg") : QStringLiteral("DLG")) + QString::number(number);
}

// Examples: " dlg82 " gives 82, "DLG0" gives -1 because 0 is not in the list, and "DLG" and
// "DLG8x" give -1.
int catalogueNumber(QStringView key)
{
    const QStringView t = key.trimmed();
    // Requiring at least four characters guarantees at least one character after the three-letter
    // prefix.
    if (t.size() < 4 || !t.first(3).startsWith(QLatin1StringView("dlg"), Qt::CaseInsensitive))
        return -1;
    const QStringView digits = t.sliced(3);
    // Only ASCII digits pass, so a sign or a space after the prefix is refused before toInt sees
    // it.
    for (const QChar c : digits) {
        if (c < u'0' || c > u'9')
            return -1;
    }
    if (digits.size() > 1 && digits.front() == u'0')
        return -1; // "DLG082" is a different profile key from "DLG82"
    // toInt fails on values beyond int, e.g. "DLG99999999999". The final check rejects numbers
    // such as 103 that parse but are not keys.
    bool ok = false;
    const int n = digits.toInt(&ok);
    return ok && isCatalogueNumber(n) ? n : -1;
}

// Numbers outside 1 to kLastBuiltinMessage give an empty QString; inside that range, number 1
// reads element 0.
QString builtinText(int number)
{
    if (number < 1 || number > kLastBuiltinMessage)
        return QString();
    return QString::fromUtf8(kBuiltin[number - 1]);
}

// Reads the current catalogue text for each number in the range, both ends included.
// TaskPeriodList therefore gives 13 strings (147 to 159) and RequestStatusList gives 5. A number
// without text still adds an empty string, keeping positions aligned with the range.
QStringList CatalogueTargetInfo::texts() const
{
    QStringList out;
    for (int n = firstKey; n <= lastKey; ++n)
        out.append(msg(n));
    return out;
}

std::span<const CatalogueTargetInfo> catalogueTargets()
{
    return kTargets;
}

// Linear search over the rows. Every id passed must have a row, because reaching the end is marked
// unreachable and the return after it is not meant to run.
const CatalogueTargetInfo &catalogueTarget(CatalogueTarget id)
{
    for (const CatalogueTargetInfo &t : kTargets) {
        if (t.id == id)
            return t;
    }
    Q_UNREACHABLE();
    return kTargets[0];
}

QString toQtFileFilter(const QString &filter)
{
    // With an odd number of parts, the last name has no patterns part.
    const QStringList parts = filter.split(u'|');
    QStringList out;
    for (qsizetype i = 0; i < parts.size(); i += 2) {
        const QString name = parts.at(i).trimmed();
        QString patterns = i + 1 < parts.size() ? parts.at(i + 1).trimmed() : QString();
        if (name.isEmpty() && patterns.isEmpty())
            continue;
        patterns.replace(u';', u' ');
        if (patterns.trimmed().isEmpty())
            patterns = QStringLiteral("*");
        // simplified collapses spaces left where a ";" was followed by a space, so "*.a; *.b" ends
        // up as "*.a *.b".
        out.append((name.isEmpty() ? patterns : name) + QStringLiteral(" (") + patterns.simplified() + u')');
    }
    return out.join(QStringLiteral(";;"));
}

} // namespace bw
