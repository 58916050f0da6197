/*
 * Builds the self-contained HTML report of a run as one string. reportHtml computes the counts and
 * attention rows once. It then writes the head with its policy and style, followed by the header,
 * overview, attention, facts, tasks and archive sections in that order, all through one Page that
 * appends markup. Page keeps two paths apart: raw appends markup as given, while text escapes
 * machine texts and number writes digits. The class names written here are the ones kStyle
 * colours.
 */
#include "engine/report/report_html.h"

#include <algorithm>
#include <map>

#include "engine/report/html_text.h"
#include "engine/report/run_summary.h"

namespace zep::report {
namespace {

// Nothing may be loaded or sent: no script, image, font, frame, form target or base; the page's
// own style element is the one source it has.
const char kPolicy[] =
    "default-src 'none'; style-src 'unsafe-inline'; img-src 'none'; base-uri 'none'; form-action 'none'";

// The header classes match the looks writeHeader picks. outcome-failed, outcome-stopped and
// outcome-time-limit match the outcome classes of writeTaskRows, whose blanks become dashes. In
// print, details show their content and summaries are hidden, so folded tables print in full, and
// even-row shading is dropped.
const char kStyle[] = R"(
:root { font: 14px/1.4 "Segoe UI", "DejaVu Sans", Arial, sans-serif; color: #1b1b1b; background: #fff; }
body { margin: 0; }
header { padding: 14px 24px 12px; color: #fff; }
header.finished { background: #1d6b35; }
header.attention { background: #8a5a00; }
header.stopped { background: #5a4a8a; }
header.failed { background: #a11d1d; }
header h1 { margin: 0 0 4px; font-size: 26px; }
header p { margin: 0; font-size: 15px; }
main { padding: 8px 24px 24px; }
h2 { font-size: 18px; margin: 20px 0 8px; border-bottom: 1px solid #ccc; }
table { border-collapse: collapse; margin: 4px 0 8px; }
th, td { text-align: left; vertical-align: top; padding: 2px 10px 2px 0; }
thead th { border-bottom: 1px solid #999; }
td.n, th.n { text-align: right; }
.overview { display: flex; flex-wrap: wrap; gap: 0 40px; }
.overview th { font-weight: normal; color: #555; white-space: nowrap; }
.counts td { font-weight: bold; }
.kind { white-space: nowrap; font-weight: bold; }
.failed .kind, .outcome-failed, .outcome-time-limit { color: #a11d1d; }
.stopped .kind, .outcome-stopped { color: #5a4a8a; }
.name, .tasks td:nth-child(3), .tasks td:nth-child(6) { word-break: break-all; }
.tasks td:nth-child(1), .tasks td:nth-child(5), .tasks th:nth-child(1), .tasks th:nth-child(5) { text-align: right; }
.tasks td:nth-child(5) { white-space: nowrap; }
.none { color: #1d6b35; font-weight: bold; }
.missing { color: #777; font-style: italic; }
.more { color: #555; }
summary { cursor: pointer; color: #0b4f8a; }
thead + tbody tr:nth-child(even) { background: #f3f3f3; }
@media print {
  :root { font-size: 10pt; }
  header { color: #000; background: none !important; border: 2px solid #000; }
  details::details-content { content-visibility: visible; display: contents; }
  summary { display: none; }
  thead + tbody tr:nth-child(even) { background: none; }
  h2 { break-after: avoid; }
  tr { break-inside: avoid; }
}
)";

// Collects the page in html_. Each method returns the Page so calls chain, and take moves the
// string out, so it is the last call made.
class Page {
public:
    // Appends without escaping, so its argument must be markup or a fixed name such as an outcome;
    // texts from the machine go through text instead.
    Page& raw(const char* markup) {
        html_ += markup;
        return *this;
    }
    Page& raw(const std::string& markup) {
        html_ += markup;
        return *this;
    }
    Page& text(const std::string& text) {
        appendEscaped(html_, text);
        return *this;
    }
    Page& number(uint64_t value) {
        html_ += std::to_string(value);
        return *this;
    }
    // A row of the overview: a label and a machine text.
    Page& fact(const char* label, const std::string& value) {
        // The label is a literal from this file and goes in raw, while the value is escaped.
        raw("<tr><th>").raw(label).raw("</th><td>").text(value).raw("</td></tr>\n");
        return *this;
    }
    Page& count(const char* key, const char* label, uint64_t value) {
        // data-count names the count, giving each cell a fixed handle apart from its label text.
        raw("<tr><th>").raw(label).raw("</th><td class=\"n\" data-count=\"").raw(key).raw("\">").number(value);
        raw("</td></tr>\n");
        return *this;
    }
    Page& size(const char* key, const char* label, uint64_t bytes) {
        // The cell shows the rounded size while data-bytes keeps the exact count: 1536 bytes shows
        // "1.50 KB" with data-bytes="1536".
        raw("<tr><th>").raw(label).raw("</th><td class=\"n\" data-count=\"").raw(key).raw("\" data-bytes=\"").number(bytes);
        raw("\">").text(sizeText(bytes)).raw("</td></tr>\n");
        return *this;
    }
    std::string take() { return std::move(html_); }

private:
    std::string html_;
};

std::string taskName(const TaskRecord& task) {
    // With a product the name reads "product / task"; without one, it is the task name alone.
    return task.product.empty() ? task.name : task.product + " / " + task.name;
}

// The class of the header and its first line, which tell the outcome at a glance.
void writeHeader(Page& page, const RunRecord& run, const RunCounts& counts, size_t attention) {
    const char* look = "finished";
    std::string verdict;
    // The wording agrees in number: 1 gives "1 thing needs attention", 3 gives "3 things need
    // attention".
    const std::string things = std::to_string(attention) + (attention == 1 ? " thing needs" : " things need") + " attention";
    const std::string tasks = counts.failed == 0 ? std::string("every task succeeded")
                                                 : std::to_string(counts.failed) + " of " + std::to_string(counts.tasks) +
                                                       (counts.tasks == 1 ? " task" : " tasks") + " failed";
    // Example: a finished run with 2 of 10 tasks failed and 3 attention rows gets the class
    // "attention" and "Finished: 2 of 10 tasks failed; 3 things need attention". With no rows it
    // keeps "finished" and drops the second part. Stopped and Failed always name the attention
    // count, even when it is 0.
    switch (run.outcome) {
        case RunOutcome::Finished:
            if (attention != 0) look = "attention";
            verdict = "Finished: " + tasks + (attention == 0 ? "" : "; " + things);
            break;
        case RunOutcome::Stopped:
            look = "stopped";
            verdict = "Stopped on request after " + std::to_string(counts.tasks) +
                      (counts.tasks == 1 ? " task" : " tasks") + "; " + things;
            break;
        case RunOutcome::Failed:
            look = "failed";
            verdict = "Failed: " + things;
            break;
    }
    // data-outcome holds the outcome's name apart from the look in class, which can be "attention"
    // for a finished run.
    page.raw("<header class=\"").raw(look).raw("\" data-outcome=\"").raw(outcomeName(run.outcome)).raw("\">\n");
    page.raw("<h1>").text(verdict).raw("</h1>\n<p>").text(run.computer).raw(" &middot; ").text(run.operatingSystem);
    page.raw(" &middot; ").text(run.startUtc).raw(" &middot; ").text(durationText(run.durationMilliseconds));
    page.raw(" &middot; ").number(counts.tasks).raw(" tasks, ").number(counts.failed).raw(" failed, ");
    page.number(counts.stopped).raw(" stopped</p>\n</header>\n");
}

void writeOverview(Page& page, const RunRecord& run, const RunCounts& counts) {
    std::string sections;
    // Sections are joined with ", ", so "a" and "b" give "a, b".
    for (const std::string& s : run.sections) sections += (sections.empty() ? "" : ", ") + s;
    page.raw("<section id=\"run\">\n<h2>The run</h2>\n<div class=\"overview\">\n<table>\n");
    // Start and End each show the UTC and the local time in one cell.
    page.fact("Computer", run.computer)
        .fact("Operating system", run.operatingSystem)
        .fact("Architecture", run.architecture)
        .fact("User", run.user)
        .fact("Start", run.startUtc + " UTC, " + run.startLocal + " local")
        .fact("End", run.endUtc + " UTC, " + run.endLocal + " local")
        .fact("Duration", durationText(run.durationMilliseconds));
    page.raw("</table>\n<table>\n");
    page.fact("Outcome", outcomeName(run.outcome))
        .fact("Program version", run.programVersion)
        .fact("Configuration version", run.configurationVersion)
        .fact("Sections", sections)
        .fact("Jobs", std::to_string(run.jobs))
        .fact("Archive", run.archiveName);
    page.raw("</table>\n<table class=\"counts\">\n");
    // Four tables inside the flex div wrap side by side: machine, run, task counts and file
    // counts.
    page.count("tasks", "Tasks in all", counts.tasks)
        .count("succeeded", "Succeeded", counts.succeeded)
        .count("failed", "Failed", counts.failed)
        .count("stopped", "Stopped", counts.stopped);
    page.raw("</table>\n<table class=\"counts\">\n");
    page.count("filesListed", "Files listed", counts.filesListed)
        .count("filesCollected", "Files collected", counts.filesCollected)
        .count("filesCut", "Files cut", counts.filesCut)
        .count("entries", "Archive entries", counts.entries)
        .size("bytes", "Before compression", counts.bytes)
        .size("compressedBytes", "After compression", counts.compressedBytes);
    page.raw("</table>\n</div>\n<p class=\"more\">The archive's counts are those of the entries written before "
             "this page; the manifest, the configuration and the result log follow it.</p>\n</section>\n");
}

void writeAttentionRow(Page& page, const AttentionRow& row) {
    // "failed" and "time limit" share the failed class and colour, "stopped" has its own, and any
    // other kind is "other". The kind itself is written escaped into data-kind and into the first
    // cell.
    page.raw("<tr class=\"attention ").raw(row.kind == "failed" || row.kind == "time limit" ? "failed" : row.kind == "stopped" ? "stopped" : "other");
    page.raw("\" data-kind=\"").text(row.kind).raw("\"><td class=\"kind\">").text(row.kind).raw("</td><td>");
    // Both branches leave five cells. With a task they hold the section and the task name; without
    // one, the section cell is empty and the task cell reads "the run".
    if (row.task) page.text(row.task->section).raw("</td><td class=\"name\">").text(taskName(*row.task));
    else page.raw("</td><td>the run");
    page.raw("</td><td class=\"name\">");
    // An empty subject shows in grey italics what the row is about: the task or the run.
    if (row.subject.empty()) page.raw("<span class=\"missing\">").raw(row.task ? "the task" : "the run").raw("</span>");
    else page.text(row.subject);
    page.raw("</td><td class=\"name\">").text(row.text).raw("</td></tr>\n");
}

void writeAttentionTable(Page& page, const std::vector<AttentionRow>& rows, size_t from, size_t to) {
    page.raw("<table>\n<thead><tr><th>Kind</th><th>Section</th><th>Task</th><th>Concerning</th><th>What happened</th>"
             "</tr></thead>\n<tbody>\n");
    // Writes the half-open range from..to, and the caller keeps to within rows.
    for (size_t i = from; i < to; ++i) writeAttentionRow(page, rows[i]);
    page.raw("</tbody>\n</table>\n");
}

void writeAttention(Page& page, const std::vector<AttentionRow>& rows) {
    page.raw("<section id=\"attention\">\n<h2>Needs attention (").number(rows.size()).raw(")</h2>\n");
    // An empty list still writes its section, with a green line that says so.
    if (rows.empty()) {
        page.raw("<p class=\"none\">Nothing needs attention: every task succeeded, no command ended with an error "
                 "code, no file was cut or left unread.</p>\n</section>\n");
        return;
    }
    // Up to kAttentionRowsOpen rows stay in view. The rows after them, up to kAttentionRowsShown,
    // go into one folded table, and beyond that only their number is given. With no more rows than
    // the first limit, only the first table is written.
    const size_t open = std::min(rows.size(), kAttentionRowsOpen);
    const size_t shown = std::min(rows.size(), kAttentionRowsShown);
    writeAttentionTable(page, rows, 0, open);
    if (shown > open) {
        page.raw("<details>\n<summary>").number(shown - open).raw(" more</summary>\n");
        writeAttentionTable(page, rows, open, shown);
        page.raw("</details>\n");
    }
    if (rows.size() > shown)
        page.raw("<p class=\"more\">").number(rows.size() - shown).raw(" more are left out here; zepmanifest.json lists "
                                                                        "every one.</p>\n");
    page.raw("</section>\n");
}

void notCollected(Page& page, const char* what) {
    page.raw("<p class=\"missing\">").raw(what).raw(": not collected by this run.</p>\n");
}

void writeFacts(Page& page, const Facts& facts) {
    page.raw("<section id=\"facts\">\n<h2>What the engineer asks first</h2>\n");
    // Each fact is optional. An absent fact reads "not collected by this run", while a collected
    // empty list reads "none".
    if (!facts.products) {
        notCollected(page, "Products");
    } else {
        page.raw("<table>\n<thead><tr><th>Product</th><th>Found</th><th>Version</th><th>Folder</th></tr></thead>\n<tbody>\n");
        for (const ProductFact& p : *facts.products) {
            page.raw("<tr class=\"product\"><td>").text(p.name).raw("</td><td>").raw(p.found ? "yes" : "no").raw("</td><td>");
            // An empty version or folder shows as "not found" rather than an empty cell.
            if (p.version.empty()) page.raw("<span class=\"missing\">not found</span>");
            else page.text(p.version);
            page.raw("</td><td class=\"name\">");
            if (p.folder.empty()) page.raw("<span class=\"missing\">not found</span>");
            else page.text(p.folder);
            page.raw("</td></tr>\n");
        }
        page.raw("</tbody>\n</table>\n");
    }
    page.raw("<table>\n");
    page.raw("<tr><th>Products' services running</th><td>");
    if (!facts.productServicesRunning) {
        page.raw("<span class=\"missing\">not collected by this run</span>");
    } else if (facts.productServicesRunning->empty()) {
        page.raw("none");
    } else {
        for (size_t i = 0; i < facts.productServicesRunning->size(); ++i)
            page.raw(i ? ", " : "").text((*facts.productServicesRunning)[i]);
    }
    page.raw("</td></tr>\n<tr><th>Scanner driver</th><td>");
    if (facts.scannerDriver) page.text(*facts.scannerDriver);
    else page.raw("<span class=\"missing\">not collected by this run</span>");
    page.raw("</td></tr>\n<tr><th>Fixed drives</th><td>");
    if (!facts.fixedDrives) {
        page.raw("<span class=\"missing\">not collected by this run</span>");
    } else if (facts.fixedDrives->empty()) {
        page.raw("none");
    } else {
        for (size_t i = 0; i < facts.fixedDrives->size(); ++i) {
            const DriveFact& d = (*facts.fixedDrives)[i];
            // Drives are separated by "; ", each written as its root and free space, such as a
            // root followed by "12.0 GB free", or "free space not known" when the size is absent.
            page.raw(i ? "; " : "").text(d.root).raw(" ");
            page.text(d.freeBytes ? sizeText(*d.freeBytes) + " free" : std::string("free space not known"));
        }
    }
    page.raw("</td></tr>\n<tr><th>Last start of the system</th><td>");
    if (facts.lastStart) page.text(*facts.lastStart);
    else page.raw("<span class=\"missing\">not collected by this run</span>");
    page.raw("</td></tr>\n</table>\n</section>\n");
}

// The first entries with their sizes, then how many more and their total. The markup of a
// row is kept short: a run may have thousands of tasks.
void writeTaskEntries(Page& page, const RunRecord& run, const TaskRecord& task) {
    if (task.entries.empty()) {
        page.raw("<span class=\"missing\">none</span>");
        return;
    }
    // The first kEntriesPerTask entries are listed. When more remain, a last line gives how many
    // are left, the total count, and the size of all the task's entries, the shown ones included.
    // task.entries holds indexes into run.entries.
    const size_t shown = std::min(task.entries.size(), kEntriesPerTask);
    for (size_t i = 0; i < shown; ++i) {
        const EntryRecord& entry = run.entries[task.entries[i]];
        page.raw("<div>").text(entry.name).raw(" (").text(sizeText(entry.size)).raw(")</div>");
    }
    if (task.entries.size() == shown) return;
    uint64_t bytes = 0;
    for (size_t index : task.entries) bytes += run.entries[index].size;
    page.raw("<div class=\"more\">and ").number(task.entries.size() - shown).raw(" more; ").number(task.entries.size());
    page.raw(" in all, ").text(sizeText(bytes)).raw("</div>");
}

void writeTaskRows(Page& page, const RunRecord& run, size_t from, size_t to) {
    page.raw("<table class=\"tasks\">\n<thead><tr><th>#</th><th>Section</th><th>Task</th><th>Outcome</th><th>Time"
             "</th><th>Archive entries</th></tr></thead>\n<tbody>\n");
    for (size_t i = from; i < to; ++i) {
        const TaskRecord& task = run.tasks[i];
        // Rows are numbered from 1 by their place in run.tasks.
        page.raw("<tr class=\"task\"><td>").number(i + 1).raw("</td><td>").text(task.section).raw("</td><td>");
        page.text(taskName(task));
        if (!task.subject.empty()) page.raw("<div class=\"more\">").text(task.subject).raw("</div>");
        // A succeeded cell gets no class. Any other outcome gets "outcome-" followed by its name
        // with blanks turned to dashes, so "time limit" becomes "outcome-time-limit", which kStyle
        // colours.
        if (task.outcome == TaskOutcome::Succeeded) {
            page.raw("</td><td>");
        } else {
            std::string look = outcomeName(task.outcome);
            std::replace(look.begin(), look.end(), ' ', '-');
            page.raw("</td><td class=\"outcome-").raw(look).raw("\">");
        }
        page.raw(outcomeName(task.outcome)).raw("</td><td>").text(durationText(task.milliseconds)).raw("</td><td>");
        writeTaskEntries(page, run, task);
        page.raw("</td></tr>\n");
    }
    page.raw("</tbody>\n</table>\n");
}

void writeTasks(Page& page, const RunRecord& run) {
    page.raw("<section id=\"tasks\">\n<h2>Every task (").number(run.tasks.size()).raw(")</h2>\n");
    // Up to kTaskRowsOpen tasks show in an open table. A longer list is still written in full, but
    // folded under a summary that gives its count.
    if (run.tasks.size() <= kTaskRowsOpen) {
        writeTaskRows(page, run, 0, run.tasks.size());
    } else {
        page.raw("<details>\n<summary>Show all ").number(run.tasks.size()).raw(" tasks</summary>\n");
        writeTaskRows(page, run, 0, run.tasks.size());
        page.raw("</details>\n");
    }
    page.raw("</section>\n");
}

// The sums that writeArchive keeps for one folder.
struct FolderTotal {
    uint64_t entries = 0;
    uint64_t bytes = 0;
    uint64_t compressedBytes = 0;
};

void writeRedaction(Page& page, const RunRecord& run) {
    // Writes nothing for an unredacted run. A redacted run gets the note, and the table only when
    // some files stayed unredacted.
    if (!run.redacted) return;
    page.raw("<p>Computer, user and network names in this archive are replaced by stand-ins (host-1, user-1, "
             "domain-1, documentation addresses); the key stays with the customer.</p>\n");
    if (run.unredacted.empty()) return;
    // The status texts match those the manifest writes for the same files.
    page.raw("<details open>\n<summary>Files that are no text (").number(run.unredacted.size());
    page.raw(")</summary>\n<table>\n<thead><tr><th>File</th><th class=\"n\">Size</th><th>Status</th></tr></thead>\n"
             "<tbody>\n");
    for (const UnredactedRecord& file : run.unredacted) {
        page.raw("<tr class=\"entry\"><td class=\"name\">").text(file.name).raw("</td><td class=\"n\">");
        page.text(sizeText(file.size)).raw("</td><td>").text(file.leftOut ? "left out: not redactable" : "not redacted");
        page.raw("</td></tr>\n");
    }
    page.raw("</tbody>\n</table>\n</details>\n");
}

void writeArchive(Page& page, const RunRecord& run) {
    std::map<std::string, FolderTotal> folders;
    for (const EntryRecord& entry : run.entries) {
        const size_t slash = entry.name.find_last_of('/');
        // The folder is the name up to and including its last '/', so "logs/app/a.txt" counts
        // under "logs/app/". A name without '/' counts under the empty key, which is shown as
        // "(root)".
        FolderTotal& total = folders[slash == std::string::npos ? std::string() : entry.name.substr(0, slash + 1)];
        ++total.entries;
        total.bytes += entry.size;
        total.compressedBytes += entry.compressedSize;
    }
    // The map is ordered by folder name, and stable_sort keeps that order among folders of equal
    // size while putting the largest first.
    std::vector<std::pair<std::string, FolderTotal>> byBytes(folders.begin(), folders.end());
    std::stable_sort(byBytes.begin(), byBytes.end(),
                     [](const auto& a, const auto& b) { return a.second.bytes > b.second.bytes; });

    page.raw("<section id=\"archive\">\n<h2>The archive</h2>\n<p>").text(run.archiveName).raw(": ");
    page.number(run.entries.size()).raw(" entries in ").number(folders.size()).raw(" folders before this page; "
                                                                                     "zepmanifest.json lists every entry.</p>\n");
    // Twenty or fewer folders open the details; more start folded.
    page.raw("<details").raw(byBytes.size() <= 20 ? " open" : "").raw(">\n<summary>Totals per folder</summary>\n");
    page.raw("<table>\n<thead><tr><th>Folder</th><th class=\"n\">Entries</th><th class=\"n\">Size</th><th class=\"n\">"
             "Compressed</th></tr></thead>\n<tbody>\n");
    // Only the kFoldersShown largest folders are listed, and a line counts the rest.
    const size_t shownFolders = std::min(byBytes.size(), kFoldersShown);
    for (size_t i = 0; i < shownFolders; ++i) {
        const auto& [folder, total] = byBytes[i];
        page.raw("<tr class=\"folder\"><td class=\"name\">").text(folder.empty() ? "(root)" : folder);
        page.raw("</td><td class=\"n\">").number(total.entries).raw("</td><td class=\"n\">").text(sizeText(total.bytes));
        page.raw("</td><td class=\"n\">").text(sizeText(total.compressedBytes)).raw("</td></tr>\n");
    }
    page.raw("</tbody>\n</table>\n");
    if (byBytes.size() > shownFolders)
        page.raw("<p class=\"more\">").number(byBytes.size() - shownFolders).raw(" smaller folders are left out here.</p>\n");
    page.raw("</details>\n");

    // These are pointers into run.entries. partial_sort brings the count largest to the front,
    // largest first; the rest stay unordered, and the order among equal sizes is not fixed.
    std::vector<const EntryRecord*> largest;
    for (const EntryRecord& entry : run.entries) largest.push_back(&entry);
    const size_t count = std::min(largest.size(), kLargestEntries);
    std::partial_sort(largest.begin(), largest.begin() + static_cast<std::ptrdiff_t>(count), largest.end(),
                      [](const EntryRecord* a, const EntryRecord* b) { return a->size > b->size; });
    page.raw("<details open>\n<summary>The ").number(count).raw(" largest entries</summary>\n<table>\n<thead><tr><th>Entry"
                                                                 "</th><th class=\"n\">Size</th><th class=\"n\">Compressed"
                                                                 "</th></tr></thead>\n<tbody>\n");
    for (size_t i = 0; i < count; ++i) {
        page.raw("<tr class=\"entry\"><td class=\"name\">").text(largest[i]->name).raw("</td><td class=\"n\">");
        page.text(sizeText(largest[i]->size)).raw("</td><td class=\"n\">").text(sizeText(largest[i]->compressedSize));
        page.raw("</td></tr>\n");
    }
    page.raw("</tbody>\n</table>\n</details>\n");
    // The redaction note sits inside the archive section, after the entry tables.
    writeRedaction(page, run);
    page.raw("</section>\n");
}

}  // namespace

std::string reportHtml(const RunRecord& run) {
    // Counts and attention rows are computed once and passed on, so the header, the overview and
    // the attention section show the same numbers.
    const RunCounts counts = countRun(run);
    const std::vector<AttentionRow> attention = attentionRows(run);
    Page page;
    page.raw("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n");
    // The policy meta comes before the style and body it governs.
    page.raw("<meta http-equiv=\"Content-Security-Policy\" content=\"").raw(kPolicy).raw("\">\n");
    page.raw("<meta name=\"referrer\" content=\"no-referrer\">\n");
    page.raw("<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n");
    // The computer name in the title is escaped, while the outcome name goes in raw.
    page.raw("<title>Zepscope report: ").text(run.computer).raw(", ").raw(outcomeName(run.outcome)).raw("</title>\n");
    page.raw("<style>").raw(kStyle).raw("</style>\n</head>\n<body>\n");
    writeHeader(page, run, counts, attention.size());
    page.raw("<main>\n");
    writeOverview(page, run, counts);
    writeAttention(page, attention);
    writeFacts(page, run.facts);
    writeTasks(page, run);
    writeArchive(page, run);
    page.raw("</main>\n</body>\n</html>\n");
    // take moves the finished page out of Page.
    return page.take();
}

}  // namespace zep::report
