#pragma once

#include "print/ReportEngine.h"
#include "print/ReportExport.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace bw {

class FbConnection;

// Captions and value texts of the exported request list, from the language file.
struct RequestListTexts
{
    QString title;
    QStringList captions;        // number, received, changed, group, topic, refinement, status, executor,
                                 // importance, contact
    QStringList statusTexts;     // CURRENT_STATE 0..4
    QStringList importanceTexts; // IMP 1..3
};
inline constexpr int kRequestListColumns = 10;

// One row per request, in the order of ids, read afresh from the database: number, received, changed,
// group name, topic, refinement, status text, executor name, importance text, contact. Requests deleted
// meanwhile are left out. Throws DbError.
std::shared_ptr<ReportData> requestListData(FbConnection &conn, const QList<int> &ids, const RequestListTexts &texts);

// A landscape list report over that data: a caption row on every page, one line per request.
ReportTemplate requestListTemplate(const RequestListTexts &texts);

// Lays the list out and writes it. progress (optional) is told the rows laid out and may cancel by
// returning false: nothing is written then and the result is false. Throws std::runtime_error when the file
// cannot be written.
bool exportRequestList(const std::shared_ptr<ReportData> &data, const RequestListTexts &texts, ExportFormat format,
                       const QString &path, const std::function<bool(int done, int total)> &progress = {});

} // namespace bw
