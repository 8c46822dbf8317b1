#pragma once

#include <QLocale>
#include <QStringView>

namespace bw {

// Where the collation takes the interface language's locale from (the language file module sets it);
// Russian until then.
void setCollationLocaleSource(QLocale (*source)());

// Compares two texts the way people of the interface language sort names: by the collation of the
// language file's locale (Ё with Е, after Д and before Ж in Russian; letter case only as a tie-break),
// then, for texts the collation finds equal, by their characters, so the order is total and repeatable.
// User-interface thread only.
int compareText(QStringView a, QStringView b);

} // namespace bw
