#pragma once

#include <QString>

#include <optional>

namespace bw {

struct StaffList;

// What the task list shows for a task's linked request in the text window: one "label value" line per
// field (DLG120 .. DLG132), a line of stars and the full description. Nothing when no request has that ID.
// The executor's name comes from the workspace's staff list.
std::optional<QString> linkedRequestText(int requestId, const StaffList &staff);

} // namespace bw
