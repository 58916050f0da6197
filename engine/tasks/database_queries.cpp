// Cdiagcore::getInfoFromDataBase: runs the queries written for the installed console database
// and those for every version, each into a CSV file in the temporary folder that is archived
// and deleted at once.
#include "engine/tasks/database_queries.h"

#include <memory>
#include <string>

#include "engine/core/helpers.h"
#include "engine/core/log_text.h"
#include "engine/tasks/command_runner.h"
#include "engine/zep.h"
#include "platform/new_file.h"
#include "platform/platform.h"

namespace zep {
namespace {

const char kManagementToolsKey[] = "Software\\Corvan\\WVD\\Management Tools";
const char kConnectionValue[] = "DatabaseConnectionMS";
const char kCatalog[] = "Catalog=CORVAN";
const char kArchived[] = "Archive successful";
const char kNotArchived[] = "Failed to archive output file";
const char kStoppedBeforeLastQuery[] = "The collection was stopped: the remaining queries were not run.";

// The version code of the two characters after the catalog prefix: "51" gives 0x51; a
// single digit before the ";" ending the name gives its high half, so "5;" is 0x50.
uint8_t catalogVersion(char first, char second) {
    uint8_t code = static_cast<uint8_t>((first & 0x0F) << 4);
    if (second != ';') code |= static_cast<uint8_t>(second & 0x0F);
    return code;
}

}  // namespace

uint8_t consoleDatabaseVersion() {
    // The console is a 32-bit program: on 64-bit Windows its key is in the 32-bit view.
    Registry::Key key;
    if (reg().open(RegRoot::LocalMachine, kManagementToolsKey, RegView::Own, regaccess::kQueryValue, key) !=
        err::kSuccess)
        return 0;
    RegKeyInfo info;
    RegValue value;
    if (reg().queryInfo(key.get(), info) != err::kSuccess ||
        reg().queryValue(key.get(), kConnectionValue, info.maxValueLength, value) != err::kSuccess)
        return 0;
    // The value is read as a text: up to its first NUL, and NULs past its end.
    std::string text(value.data.begin(), value.data.end());
    text = text.substr(0, text.find('\0')) + std::string(2, '\0');
    const size_t at = text.find(kCatalog);
    if (at == std::string::npos) return 0;
    const size_t after = at + sizeof kCatalog - 1;
    return catalogVersion(text[after], text[after + 1]);
}

}  // namespace zep

using namespace zep;

OwnedElement Cdiagcore::getInfoFromDataBase(const char* elementName) {
    const uint8_t version = consoleDatabaseVersion();
    const std::string folder = getTempFolder();
    auto result = std::make_unique<TiXmlElement>(elementName);
    for (const DatabaseQuery* query = databaseQueries(); query->key; ++query) {
        if (query->versionCode != version && query->versionCode != kEveryDatabaseVersion) continue;
        // The queries left are not run, and not each reported: the task says it once.
        if (progress.stopRequested) {
            result->SetAttribute("Error", kStoppedBeforeLastQuery);
            break;
        }
        const std::string output = folder + query->outputBaseName + ".csv";
        // A file left by an earlier run must not pass for the result of this one, and sqlcmd
        // must not write through a link that stands at the name.
        freeFileName(output);
        // Quoted, so that a temporary folder with blanks reaches sqlcmd as one word.
        const std::string commandLine = std::string(query->command) + " -o \"" + output + "\"";
        TiXmlElement* child =
            appendChild(*result, runCommand(nullptr, commandLine.c_str(), query->key, nullptr, progress.stopRequested));
        child->SetAttribute("OutputFile", escapeControlChars(output.c_str()));
        const ArchiveAddition added = logsArchive.addOutput(output);
        if (added.added) {
            child->SetAttribute("ArchiveStatus", kArchived);
            nameArchiveEntry(*child, added);
            archivedFiles.push_back(output);
        } else {
            child->SetAttribute("ArchiveStatus", failedToArchive(kNotArchived, added));
        }
        fs().deleteFile(output);
    }
    if (filesChanged) filesChanged(filesChangedContext);
    return result;
}
