#pragma once
// The report page of a run ("zepreport.html"), for a person: one self-contained HTML5 file that
// makes no request of any kind and needs no script. The run's outcome and counts come first,
// then what needs attention, the facts the engineer asks first, every task, and the archive.
#include <string>

#include "engine/report/run_record.h"

namespace zep::report {

// Long lists show this many rows and fold the rest away; past their limit they say how many
// rows the manifest has beyond the page.
constexpr size_t kAttentionRowsOpen = 25;
constexpr size_t kAttentionRowsShown = 2000;
constexpr size_t kTaskRowsOpen = 200;
constexpr size_t kEntriesPerTask = 2;
constexpr size_t kFoldersShown = 100;
constexpr size_t kLargestEntries = 20;

std::string reportHtml(const RunRecord& run);

}  // namespace zep::report
