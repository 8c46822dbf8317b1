/*
 * Serves the report engine's captions and messages by name. Overrides read from a language's XML
 * companion file take precedence over the built-in table, which stays both the fallback and the
 * list of accepted names. The overrides sit in one function-static store behind a mutex, so a
 * lookup and a reload from another thread do not interleave. A language listener registered during
 * static initialisation reloads them whenever the language changes.
 */
#include "print/ReportTexts.h"

#include "i18n/LanguageFile.h"

#include <QFile>
#include <QHash>
#include <QXmlStreamReader>
#include <mutex>

namespace bw {

namespace {

const ReportTextEntry kEntries[] = {
    {"PreviewCaption", "Предварительный просмотр"},
    {"Print", "Печать"},
    {"PrintHint", "Напечатать отчет"},
    {"PageSetup", "Параметры страницы"},
    {"Open", "Открыть"},
    {"OpenHint", "Загрузить сохраненный отчет"},
    {"Save", "Сохранить"},
    {"SaveHint", "Сохранить подготовленный отчет"},
    {"Export", "Экспорт"},
    {"ExportHint", "Экспортировать отчет в файл"},
    {"Email", "Отправить"},
    {"EmailHint", "Отправить отчет по электронной почте (PDF)"},
    {"ZoomIn", "Увеличить"},
    {"ZoomOut", "Уменьшить"},
    {"ZoomFit", "По ширине"},
    {"ZoomWhole", "Страница целиком"},
    {"First", "Первая страница"},
    {"Prior", "Предыдущая страница"},
    {"Next", "Следующая страница"},
    {"Last", "Последняя страница"},
    {"PageOf", "Страница %1 из %2"},
    {"Find", "Найти"},
    {"FindHint", "Текст для поиска"},
    {"FindNext", "Найти далее"},
    {"FindPrior", "Найти назад"},
    {"NotFound", "Текст не найден."},
    {"Close", "Закрыть"},
    {"Preparing", "Подготовка отчета: %1 из %2 строк"},
    {"Cancel", "Отмена"},
    {"Cancelled", "Подготовка прервана: показаны готовые страницы."},
    {"ExportPdf", "Файл PDF"},
    {"ExportPng", "Рисунок PNG (каждая страница)"},
    {"ExportJpeg", "Рисунок JPEG (каждая страница)"},
    {"ExportHtml", "Документ HTML"},
    {"ExportXlsx", "Таблица Excel (XLSX)"},
    {"ExportOdt", "Текстовый документ OpenDocument (ODT)"},
    {"ExportCsv", "Значения через запятую (CSV)"},
    {"ExportText", "Текстовый файл"},
    {"PreparedFilter", "Подготовленные отчеты"},
    {"SaveError", "Не удалось записать файл:"},
    {"LoadError", "Файл не является сохраненным отчетом этой программы:"},
    {"EmailCaption", "Отправка отчета"},
    {"EmailTo", "Адрес получателя:"},
    {"EmailSubject", "Тема:"},
    {"EmailSend", "Отправить"},
    {"EmailSent", "Отчет отправлен."},
    {"EmailFailed", "Отчет не отправлен:"},
    {"EmailNoServer", "Не указан SMTP-сервер в настройках электронной почты."},
    {"EmailBody", "Отчет во вложении."},
};

struct Store
{
    std::mutex mutex;
    QHash<QString, QString> texts;
};

Store &store()
{
    static Store s;
    return s;
}

} // namespace

const ReportTextEntry *reportTextEntries(int *count)
{
    if (count)
        *count = int(std::size(kEntries));
    return kEntries;
}

// Looks in the loaded overrides first, under the lock, then in the built-in table. That table
// never changes, so it is scanned without the lock. An unknown name gives an empty string.
QString reportText(const char *name)
{
    Store &s = store();
    {
        std::unique_lock lock(s.mutex);
        const auto it = s.texts.constFind(QLatin1String(name));
        if (it != s.texts.cend())
            return *it;
    }
    for (const ReportTextEntry &e : kEntries)
        if (qstrcmp(e.name, name) == 0)
            return QString::fromUtf8(e.builtin);
    return QString();
}

namespace {

// The engine follows every language with its own texts from the companion file "<language>.xml" (a
// missing one keeps them).
const bool kFollowsLanguage = (addLanguageListener([](const QString &filePath) {
                                   // The language file path loses its last three characters, so
                                   // "lang/English.lng" leads to "lang/English.xml". A load that
                                   // fails leaves the current texts as they are.
                                   loadReportTexts(filePath.left(filePath.size() - 3) + QStringLiteral("xml"));
                               }),
                               true);

} // namespace

// Parses the whole file into a local hash before touching the store, so a file that turns out
// malformed halfway changes no text. The first element must be reportEngineTexts. Text elements
// with an empty name are skipped, and a name given twice keeps its last text.
bool loadReportTexts(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    QXmlStreamReader xml(&f);
    QHash<QString, QString> read;
    bool root = false;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (!root) {
            if (xml.name() != QLatin1String("reportEngineTexts"))
                return false;
            root = true;
        } else if (xml.name() == QLatin1String("text")) {
            const QString name = xml.attributes().value(QLatin1String("name")).toString();
            const QString text = xml.readElementText();
            if (!name.isEmpty())
                read.insert(name, text);
        }
    }
    if (xml.hasError() || !root)
        return false;
    Store &s = store();
    std::unique_lock lock(s.mutex);
    // Only names found in the built-in table are taken. Overrides from earlier loads that this
    // file does not name stay, so a file holding only the root element returns true and changes
    // nothing.
    for (auto it = read.cbegin(); it != read.cend(); ++it)
        for (const ReportTextEntry &e : kEntries)
            if (it.key() == QLatin1String(e.name))
                s.texts.insert(it.key(), it.value());
    return true;
}

// Drops every override, so reportText falls back to the built-in table for every name.
void resetReportTexts()
{
    Store &s = store();
    std::unique_lock lock(s.mutex);
    s.texts.clear();
}

} // namespace bw
