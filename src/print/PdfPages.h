#pragma once

#include "print/ReportEngine.h"

#include <QString>

#include <memory>

namespace bw {

// Writes prepared pages straight into a PDF file, page after page as they are handed over: text as runs of
// glyphs of the report's own fonts (embedded, only the glyphs used), rules as strokes. What it draws is what
// paintPage() draws on any other device, at a small part of the painter's cost: one text operation per
// line of a cell, positions computed once, each page compressed and written when it is added, so that a
// report of thousands of pages never sits in memory as a document.
//
// Some pages it cannot draw by itself (pictures, characters the report's fonts lack, fonts without
// TrueType outlines): add() then returns false and the caller writes the report through Qt's PDF painter.
class PdfPages final
{
public:
    // Throws std::runtime_error when the file cannot be created.
    PdfPages(const QString &path, const QString &title, bool landscape);
    ~PdfPages();
    PdfPages(const PdfPages &) = delete;
    PdfPages &operator=(const PdfPages &) = delete;

    // Adds one page of the report (its fonts are looked up in report.fonts); false when this writer cannot
    // draw it (nothing of it is written then, and the file is to be given up).
    bool add(const PreparedReport &report, int page);
    // Writes the fonts and the document's index and closes the file; throws std::runtime_error when the
    // file could not be written.
    void finish();
    int pageCount() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace bw
