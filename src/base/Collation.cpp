#include "base/Collation.h"

#include <QCollator>

#include <memory>

namespace bw {

namespace {

QLocale (*g_localeSource)() = nullptr;

} // namespace

void setCollationLocaleSource(QLocale (*source)())
{
    g_localeSource = source;
}

int compareText(QStringView a, QStringView b)
{
    // One collator per locale in use; the locale changes only when a language is applied.
    static std::unique_ptr<QCollator> collator;
    const QLocale locale = g_localeSource ? g_localeSource() : QLocale(QLocale::Russian, QLocale::Russia);
    if (!collator || collator->locale() != locale) {
        collator = std::make_unique<QCollator>(locale);
        collator->setCaseSensitivity(Qt::CaseInsensitive);
    }
    const int c = collator->compare(a, b);
    if (c != 0)
        return c < 0 ? -1 : 1;
    const int raw = a.compare(b);
    return raw < 0 ? -1 : (raw > 0 ? 1 : 0);
}

} // namespace bw
