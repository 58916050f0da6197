/*
 * Builds the run's manifest as one line of JSON for scripts. manifestJson sets the run's own
 * fields and the totals from countRun. It then hands attention rows, facts, tasks and archive
 * entries to small builders, each returning one JSON value. ordered_json keeps keys in the order
 * they are set, so the output follows the order of this code.
 */
#include "engine/report/manifest_json.h"

#include <nlohmann/json.hpp>

#include "engine/report/run_summary.h"

namespace zep::report {
namespace {

using Json = nlohmann::ordered_json;

// A text that may be missing is left out rather than written empty.
void putText(Json& object, const char* key, const std::string& text) {
    // A script therefore tests whether the key is present, not whether the string is empty.
    if (!text.empty()) object[key] = text;
}

Json taskJson(const RunRecord& run, const TaskRecord& task) {
    Json json;
    json["section"] = task.section;
    putText(json, "product", task.product);
    json["name"] = task.name;
    putText(json, "subject", task.subject);
    json["outcome"] = outcomeName(task.outcome);
    putText(json, "error", task.error);
    // A task without commands has neither an exitCode nor a commands key.
    if (!task.commands.empty()) {
        // The task's exit code: the first other than 0 among its commands.
        uint32_t exitCode = 0;
        Json commands = Json::array();
        for (const CommandExit& command : task.commands) {
            // Once a nonzero code is taken, later ones appear only in the list: exits 0, 3, 5 give
            // an exitCode of 3.
            if (exitCode == 0) exitCode = command.exitCode;
            commands.push_back({{"name", command.name}, {"exitCode", command.exitCode}});
        }
        json["exitCode"] = exitCode;
        json["commands"] = std::move(commands);
    }
    json["milliseconds"] = task.milliseconds;
    Json entries = Json::array();
    // task.entries holds indexes into run.entries, and each is written out as that entry's name.
    for (size_t index : task.entries) entries.push_back(run.entries[index].name);
    json["entries"] = std::move(entries);
    return json;
}

// sha1 is left out when empty, while size, compressedSize and crc32 are always written.
Json entryJson(const EntryRecord& entry) {
    Json json{{"name", entry.name},
              {"size", entry.size},
              {"compressedSize", entry.compressedSize},
              {"crc32", entry.crc32}};
    putText(json, "sha1", entry.sha1);
    return json;
}

Json attentionJson(const AttentionRow& row) {
    Json json;
    json["kind"] = row.kind;
    // A row without a task concerns the whole run and gets no section, product or task key.
    if (row.task) {
        json["section"] = row.task->section;
        putText(json, "product", row.task->product);
        json["task"] = row.task->name;
    }
    putText(json, "subject", row.subject);
    json["text"] = row.text;
    return json;
}

template <typename T, typename Write>
void putFact(Json& facts, const char* key, const std::optional<T>& fact, Write write) {
    // A fact the run did not collect is written as null, which a script can tell apart from a
    // collected empty list or text.
    facts[key] = fact ? write(*fact) : Json(nullptr);
}

Json factsJson(const Facts& facts) {
    Json json = Json::object();
    // Each product keeps its found flag, and version and folder are left out when empty.
    putFact(json, "products", facts.products, [](const std::vector<ProductFact>& products) {
        Json list = Json::array();
        for (const ProductFact& p : products) {
            Json product{{"name", p.name}, {"found", p.found}};
            putText(product, "version", p.version);
            putText(product, "folder", p.folder);
            list.push_back(std::move(product));
        }
        return list;
    });
    putFact(json, "productServicesRunning", facts.productServicesRunning,
            [](const std::vector<std::string>& services) { return Json(services); });
    putFact(json, "scannerDriver", facts.scannerDriver, [](const std::string& state) { return Json(state); });
    putFact(json, "fixedDrives", facts.fixedDrives, [](const std::vector<DriveFact>& drives) {
        Json list = Json::array();
        for (const DriveFact& d : drives)
            list.push_back({{"root", d.root}, {"freeBytes", d.freeBytes ? Json(*d.freeBytes) : Json(nullptr)}});
        return list;
    });
    putFact(json, "lastStart", facts.lastStart, [](const std::string& time) { return Json(time); });
    return json;
}

}  // namespace

std::string manifestJson(const RunRecord& run) {
    // countRun and attentionRows are the same helpers the HTML report calls, so the manifest and
    // the page give the same numbers.
    const RunCounts counts = countRun(run);
    Json json;
    json["schemaVersion"] = kManifestSchemaVersion;
    json["program"] = {{"name", "Zepscope"}, {"version", run.programVersion}};
    json["configurationVersion"] = run.configurationVersion;
    json["computer"] = run.computer;
    json["operatingSystem"] = run.operatingSystem;
    json["architecture"] = run.architecture;
    json["user"] = run.user;
    json["start"] = run.startUtc;
    json["end"] = run.endUtc;
    json["durationMilliseconds"] = run.durationMilliseconds;
    json["sections"] = run.sections;
    json["jobs"] = run.jobs;
    json["outcome"] = outcomeName(run.outcome);
    json["exitCode"] = run.exitCode;
    json["counts"] = {{"tasks", counts.tasks},
                      {"succeeded", counts.succeeded},
                      {"failed", counts.failed},
                      {"stopped", counts.stopped},
                      {"filesListed", counts.filesListed},
                      {"filesCollected", counts.filesCollected},
                      {"filesCut", counts.filesCut},
                      {"entries", counts.entries},
                      {"bytes", counts.bytes},
                      {"compressedBytes", counts.compressedBytes}};
    Json attention = Json::array();
    for (const AttentionRow& row : attentionRows(run)) attention.push_back(attentionJson(row));
    json["needsAttention"] = std::move(attention);
    json["facts"] = factsJson(run.facts);
    Json tasks = Json::array();
    for (const TaskRecord& task : run.tasks) tasks.push_back(taskJson(run, task));
    json["tasks"] = std::move(tasks);
    Json entries = Json::array();
    for (const EntryRecord& entry : run.entries) entries.push_back(entryJson(entry));
    json["archive"] = {{"name", run.archiveName}, {"entries", std::move(entries)}, {"laterEntries", run.laterEntries}};
    // redacted and notRedactable appear only for a redacted run; otherwise the archive object
    // holds name, entries and laterEntries alone.
    if (run.redacted) {
        Json unredacted = Json::array();
        for (const UnredactedRecord& file : run.unredacted)
            unredacted.push_back({{"name", file.name},
                                  {"size", file.size},
                                  {"status", file.leftOut ? "left out: not redactable" : "not redacted"}});
        json["archive"]["redacted"] = true;
        json["archive"]["notRedactable"] = std::move(unredacted);
    }
    // A text that is not valid UTF-8 (a name the system gave in another form) is written with
    // U+FFFD in place of the bytes that are not.
    return json.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace zep::report
