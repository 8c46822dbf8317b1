/*
 * Applies a language file, an INI file, to the running program. Windows register their texts with
 * LanguageRegistry as getter and setter pairs under a section and key, and register catalogue
 * targets with fill callbacks. applyLanguage reads the file, sets the registered texts in
 * window-table order, then the catalogue messages and console texts, and then runs the fills. The
 * language name and locale from the file are kept in function-local statics. The locale decides
 * collation and Qt's own translations, and listeners are told the file path. Helpers build the
 * path in the lang folder, list that folder's .ini files with their language names, and derive the
 * report engine file name.
 */
#include "i18n/LanguageFile.h"

#include "base/AppState.h"
#include "base/Collation.h"
#include "base/Catalogue.h"
#include "base/IniFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QTranslator>

#include <algorithm>
#include <limits>
#include <memory>

namespace bw {

namespace {

const QString kLangSection = QStringLiteral("Lang");
const QString kLangKey = QStringLiteral("Lang");
const QString kMessagesSection = QStringLiteral("Messages");

// These statics are made on first use, so they already exist when another module's initialisation
// reads them through currentLanguageLocale.
QString &languageNameStore()
{
    static QString name;
    return name;
}

QString &languageLocaleStore()
{
    static QString locale;
    return locale;
}

// Position of (section, key) in the window tables, so texts are applied in table order whatever order
// the windows registered in. Keys the tables do not know come last.
qint64 tableRank(const QString &section, const QString &key)
{
    // Sections and keys are compared without regard to case. The rank is the section index times
    // 1000 plus the key index, so the third key of the second section ranks 1*1000+2 = 1002. This
    // keeps table order only while a section has fewer than 1000 keys.
    const auto sections = windowSections();
    for (size_t s = 0; s < sections.size(); ++s) {
        if (section.compare(QLatin1StringView(sections[s].name), Qt::CaseInsensitive) != 0)
            continue;
        const auto keys = sections[s].keys;
        for (size_t k = 0; k < keys.size(); ++k) {
            if (key.compare(QLatin1StringView(keys[k].key), Qt::CaseInsensitive) == 0)
                return qint64(s) * 1000 + qint64(k);
        }
        // The first section with a matching name decides. A key it lacks ranks last, just like an
        // unknown section.
        break;
    }
    return std::numeric_limits<qint64>::max();
}

} // namespace

LanguageRegistry &LanguageRegistry::instance()
{
    static LanguageRegistry registry;
    return registry;
}

void LanguageRegistry::add(Owner owner, const QString &section, const QString &key, std::function<QString()> get,
                           std::function<void(const QString &)> set)
{
    add(owner, section, key, TextAccess{std::move(get), std::move(set)});
}

void LanguageRegistry::add(Owner owner, const QString &section, const QString &key, TextAccess access)
{
    if (!access.set)
        return; // nothing could ever be changed
    // Section and key are trimmed. Entries are appended, not merged, so a key registered twice is
    // set twice.
    m_entries.append(Entry{owner, section.trimmed(), key.trimmed(), std::move(access)});
}

int LanguageRegistry::addSection(Owner owner, const QString &section,
                                 const std::function<std::optional<TextAccess>(const WindowKey &)> &resolve)
{
    // Only sections the tables know are taken. An unknown section or a missing resolver adds
    // nothing and returns 0.
    const WindowSection *known = findWindowSection(section);
    if (!known || !resolve)
        return 0;
    int added = 0;
    for (const WindowKey &k : known->keys) {
        std::optional<TextAccess> access = resolve(k);
        // Keys the resolver cannot map, or maps without a setter, are skipped and not counted.
        if (!access || !access->set)
            continue;
        add(owner, known->sectionName(), k.keyName(), std::move(*access));
        ++added;
    }
    return added;
}

void LanguageRegistry::addTarget(Owner owner, CatalogueTarget target, TargetFill fill)
{
    if (fill)
        m_targets.append(Target{owner, target, std::move(fill)});
}

void LanguageRegistry::remove(Owner owner)
{
    // Every entry and target of that owner goes, whichever method registered it.
    m_entries.removeIf([owner](const Entry &e) { return e.owner == owner; });
    m_targets.removeIf([owner](const Target &t) { return t.owner == owner; });
}

void LanguageRegistry::clear()
{
    m_entries.clear();
    m_targets.clear();
}

QString languageFilePath(const QString &programDir, const QString &languageFile)
{
    if (languageFile.isEmpty())
        return QString();
    // For example, languageFile "English.ini" gives lang/English.ini under programDir. An empty
    // file name gives an empty path, which applyLanguage(QString) treats as no file.
    return QDir(programDir).filePath(QStringLiteral("lang/") + languageFile);
}

void applyLanguage(const IniFile &ini)
{
    // Without a Lang key the name is "Русский", the language of the built-in texts.
    languageNameStore() = ini.readString(kLangSection, kLangKey, QStringLiteral("Русский"));
    languageLocaleStore() = ini.readString(kLangSection, QStringLiteral("Locale"));

    // Work on copies: a setter or a fill may register or remove texts while we walk.
    LanguageRegistry &registry = LanguageRegistry::instance();
    QList<LanguageRegistry::Entry> entries = registry.m_entries;
    const QList<LanguageRegistry::Target> targets = registry.m_targets;

    QList<std::pair<qint64, qsizetype>> order;
    order.reserve(entries.size());
    for (qsizetype i = 0; i < entries.size(); ++i)
        order.append({tableRank(entries.at(i).section, entries.at(i).key), i});
    // The stable sort keeps registration order among equal ranks, including all unknown keys,
    // which share the largest rank.
    std::stable_sort(order.begin(), order.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });

    for (const auto &[rank, index] : order) {
        const LanguageRegistry::Entry &e = entries.at(index);
        // The text a window currently shows is passed to readString as the default. Without a
        // getter that default is an empty string.
        const QString current = e.access.get ? e.access.get() : QString();
        e.access.set(ini.readString(e.section, e.key, current));
    }

    // Catalogue messages and console texts follow the same scheme, each with its current text as
    // the default.
    for (const int n : catalogueNumbers())
        setMessage(n, ini.readString(kMessagesSection, catalogueKey(n), msg(n)));
    for (const QString &name : consoleTextNames())
        setConsoleText(name, ini.readString(QStringLiteral("Console"), name, consoleText(name.toLatin1().constData())));

    // The fills run last, so they read the catalogue after it has been updated from the file.
    for (const LanguageRegistry::Target &t : targets)
        t.fill(catalogueTarget(t.target).texts());
}

namespace {

std::vector<std::function<void(const QString &)>> &languageListeners()
{
    static std::vector<std::function<void(const QString &)>> listeners;
    return listeners;
}

// The collation of every module follows the interface language.
const bool kCollationFollows = (setCollationLocaleSource(&currentLanguageLocale), true);

} // namespace

void addLanguageListener(std::function<void(const QString &filePath)> listener)
{
    languageListeners().push_back(std::move(listener));
}

namespace {

// Qt's own texts (the file and print dialogs, the menus of text fields, the standard buttons) follow the
// language file's locale, from the translations Qt installs (qtbase_ru.qm and the like). A language Qt has no
// translation for keeps them English.
void followWithQtTexts(const QLocale &locale)
{
    static QTranslator *installed = nullptr;
    static QString installedFor;
    // Without an application object nothing happens and installedFor stays unchanged, so a later
    // call tries again. Asking twice for the same locale does nothing the second time.
    if (!QCoreApplication::instance() || locale.name() == installedFor)
        return;
    if (installed) {
        QCoreApplication::removeTranslator(installed);
        delete installed;
        installed = nullptr;
    }
    // installedFor is set even when loading fails, so a locale without a Qt translation is not
    // tried again on every call. The old translator is already gone, which leaves Qt's texts in
    // English.
    installedFor = locale.name();
    auto translator = std::make_unique<QTranslator>();
    if (translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        // The static takes ownership and deletes the translator when the locale changes. If
        // loading fails, unique_ptr deletes it.
        installed = translator.release();
        QCoreApplication::installTranslator(installed);
    }
}

} // namespace

void applyLanguage(const QString &filePath)
{
    // An empty name must not open anything (it would name the folder itself).
    applyLanguage(filePath.isEmpty() ? IniFile::fromBytes(QByteArray()) : IniFile(filePath));
    followWithQtTexts(currentLanguageLocale());
    // Listeners are told only about a real file, never about the empty-path case.
    if (!filePath.isEmpty()) {
        for (const auto &listener : languageListeners())
            listener(filePath);
    }
}

void applyLanguage()
{
    applyLanguage(languageFilePath(appState().ProgramDir, appState().LanguageFile));
}

QString currentLanguageName()
{
    return languageNameStore();
}

QLocale currentLanguageLocale()
{
    const QString name = languageLocaleStore().trimmed();
    if (!name.isEmpty()) {
        const QLocale locale(name);
        // Qt gives a name it does not know the language C. Such a locale is used only when the
        // name really is "C"; otherwise the language name decides.
        if (locale.language() != QLocale::C || name.compare(QLatin1String("C"), Qt::CaseInsensitive) == 0)
            return locale;
    }
    // Without the key: the language whose name the file gives ("English", "Русский"); the built-in texts
    // are Russian.
    const QString language = languageNameStore().trimmed();
    // The cache is keyed by the language name, so the search over every QLocale language runs only
    // when that name changes. With no match the result stays Russian, Russia.
    static QString cachedName;
    static QLocale cached(QLocale::Russian, QLocale::Russia);
    if (language != cachedName) {
        cachedName = language;
        cached = QLocale(QLocale::Russian, QLocale::Russia);
        for (int l = QLocale::AnyLanguage + 1; l <= QLocale::LastLanguage; ++l) {
            const auto lang = QLocale::Language(l);
            const QLocale candidate(lang);
            // Enum values that do not produce a locale of that same language are skipped, so only
            // languages Qt actually has are compared.
            if (candidate.language() != lang)
                continue;
            // The name matches either the English name or the native name, without regard to case,
            // for example "English" or "Русский".
            if (language.compare(QLocale::languageToString(lang), Qt::CaseInsensitive) == 0 ||
                language.compare(candidate.nativeLanguageName(), Qt::CaseInsensitive) == 0) {
                cached = candidate;
                break;
            }
        }
    }
    return cached;
}

QString languageName(const QString &filePath)
{
    if (filePath.isEmpty())
        return QString();
    return IniFile(filePath).readString(kLangSection, kLangKey);
}

QString reportEngineFile(const QString &languageFile)
{
    // The last three characters are replaced with "xml", so "English.ini" becomes "English.xml". A
    // name shorter than three characters becomes just "xml".
    return languageFile.left(std::max<qsizetype>(0, languageFile.size() - 3)) + QStringLiteral("xml");
}

QList<std::pair<QString, QString>> availableLanguages(const QString &programDir)
{
    QDir dir(QDir(programDir).filePath(QStringLiteral("lang")));
    // Hidden and system files are included. The list is sorted without regard to case, and files
    // without a Lang name are left out. Each pair holds the file name and the language name.
    QStringList files = dir.entryList({QStringLiteral("*.ini")}, QDir::Files | QDir::Hidden | QDir::System);
    std::sort(files.begin(), files.end(),
              [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    QList<std::pair<QString, QString>> out;
    for (const QString &f : files) {
        const QString name = languageName(dir.filePath(f));
        if (!name.isEmpty())
            out.append({f, name});
    }
    return out;
}

} // namespace bw
