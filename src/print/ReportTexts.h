#pragma once

#include <QString>

namespace bw {

// The report engine's own texts (preview captions, hints, export names, its messages), built-in in
// Russian and replaced from the language's companion file lang/<name>.xml:
//
//   <?xml version="1.0" encoding="UTF-8"?>
//   <reportEngineTexts language="English">
//     <text name="Print">Print</text>
//     ...
//   </reportEngineTexts>
//
// Names the file does not give keep their current text; unknown names are ignored.

QString reportText(const char *name);

// Reads a companion file. A missing or malformed file changes nothing and returns false.
bool loadReportTexts(const QString &path);

// Back to the built-in texts (tests).
void resetReportTexts();

// Every name with its built-in text, in a stable order (for the shipped files and their test).
struct ReportTextEntry
{
    const char *name;
    const char *builtin;
};
const ReportTextEntry *reportTextEntries(int *count);

} // namespace bw
