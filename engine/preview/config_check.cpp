// Cdiagcore::checkConfiguration: the configuration read whole against the vocabulary of the
// tasks and the rules of their attributes, before any run.
#include "engine/preview/config_check.h"

#include <tinyxml.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <iterator>
#include <optional>
#include <vector>

#include "engine/core/code_page_text.h"
#include "engine/core/config_numbers.h"
#include "engine/core/helpers.h"
#include "engine/core/xml_file.h"
#include "engine/files/path_expression.h"
#include "engine/files/registry_path.h"
#include "engine/tasks/task_table.h"
#include "engine/zep.h"

namespace zep {
namespace {

enum Section { Sysinfo, Corvan, Scan, Malware, SectionCount };
constexpr const char* kSectionNames[SectionCount] = {"sysinfo", "corvan", "scan", "malware"};
// The sections in the order a run takes them; "scan" is never run.
constexpr Section kRunOrder[] = {Sysinfo, Corvan, Malware};

struct NumberAttribute {
    const char* task;
    const char* attribute;
};
constexpr NumberAttribute kNumbers[] = {{"CollectFiles", "maxsize"}, {"CollectFiles", "age"}};
constexpr const char* kSwitches[] = {"recursive", "checksums", "notruncate"};

// The attributes that the tasks working on files, keys and event logs read and those they cannot
// do without; every other task reads none. The driver reads its own of a task outside the
// products, and those of a "Product".
struct TaskAttributes {
    const char* task;
    const char* read[8];  // ended by null
    const char* required;  // null: none; "path" is also met by "reg"
};
const TaskAttributes kTaskAttributes[] = {
    {"CollectFiles", {"path", "reg", "recursive", "checksums", "maxsize", "notruncate", "age"}, "path"},
    {"ListFiles", {"path", "reg", "recursive", "checksums"}, "path"},
    {"CollectReg", {"reg", "reglog", "regendlog", "endreglog"}, "reg"},
    {"EventLog", {"source"}, "source"},
};
constexpr TaskAttributes kNoAttributes = {nullptr, {}, nullptr};
constexpr const char* kDriverAttributes[] = {"log", "endlog"};
constexpr const char* kProductAttributes[] = {"name", "productlog"};

// Blanks, an optional sign and digits, as the engine reads its numbers, and nothing after them.
bool isNumber(const char* text) {
    const char* p = text;
    while (*p == ' ' || *p == '\t') ++p;
    if (*p == '+' || *p == '-') ++p;
    if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
    while (std::isdigit(static_cast<unsigned char>(*p))) ++p;
    while (*p == ' ' || *p == '\t') ++p;
    return *p == '\0';
}

bool isOneOf(const char* name, std::initializer_list<const char*> names) {
    return std::any_of(names.begin(), names.end(), [&](const char* n) { return std::strcmp(name, n) == 0; });
}

std::string quoted(const char* text) { return std::string("\"") + text + "\""; }

// Calls onTask for each task of a section in run order (the tasks of each "Product" in the
// corvan section) and onStray for an entry of the corvan section that is no "Product".
template <typename OnTask, typename OnStray>
void forEachTask(const TiXmlElement* section, bool corvan, OnTask onTask, OnStray onStray) {
    for (const TiXmlElement* entry = section->FirstChildElement(); entry; entry = entry->NextSiblingElement()) {
        if (!corvan) {
            onTask(entry);
        } else if (std::strcmp(entry->Value(), "Product") != 0) {
            onStray(entry);
        } else {
            for (const TiXmlElement* task = entry->FirstChildElement(); task; task = task->NextSiblingElement())
                onTask(task);
        }
    }
}

class Checker {
public:
    std::vector<ConfigFinding> check(const TiXmlDocument& document) {
        const TiXmlElement* root = document.FirstChildElement("DiagConfig");
        if (!root) {
            add(document.RootElement(), "no \"DiagConfig\" element at the top level");
            return take();
        }
        checkNumber(root, "maxsize");
        if (const char* jobs = root->Attribute("jobs"); jobs && !jobsValue(jobs))
            add(root, "\"jobs\" is not a whole number from 1 to " + std::to_string(kMaxCommandJobs) + ": " +
                          quoted(jobs));
        if (const char* redact = root->Attribute("redact");
            redact && !equalsIgnoringCase(redact, "true") && !equalsIgnoringCase(redact, "false"))
            add(root, "\"redact\" is neither true nor false: " + quoted(redact));
        const TiXmlElement* sections[SectionCount] = {};
        for (const TiXmlElement* s = root->FirstChildElement("Section"); s; s = s->NextSiblingElement("Section"))
            checkSection(s, sections);
        for (Section section : kRunOrder) followRegistryLogs(sections[section], section);
        checkNames(root);
        if (regLogActive_)
            add(regLogStart_, "the \"reglog\" file " + quoted(regLogName_.c_str()) +
                                  " is never ended by a \"regendlog\"");
        return take();
    }

private:
    void add(const TiXmlNode* node, std::string text) { findings_.push_back({node ? node->Row() : 0, std::move(text)}); }

    std::vector<ConfigFinding> take() {
        std::stable_sort(findings_.begin(), findings_.end(),
                         [](const ConfigFinding& a, const ConfigFinding& b) { return a.line < b.line; });
        return std::move(findings_);
    }

    void checkSection(const TiXmlElement* section, const TiXmlElement* (&sections)[SectionCount]) {
        const char* option = section->Attribute("option");
        if (!option) return add(section, "a \"Section\" without \"option\"");
        int index = 0;
        while (index < SectionCount && !equalsIgnoringCase(option, kSectionNames[index])) ++index;
        if (index == SectionCount) return add(section, "unknown section " + quoted(option));
        if (sections[index])
            return add(section, "a second " + quoted(kSectionNames[index]) + " section, which a run ignores");
        sections[index] = section;
        if (index == Scan) return;  // its entries are counted, never run
        checkFileName(section, "sectionlog");
        forEachTask(
            section, index == Corvan,
            [&](const TiXmlElement* task) {
                if (index != Corvan) checkFileName(task, "log");
                checkTask(task, index == Corvan);
            },
            [&](const TiXmlElement* entry) {
                add(entry, quoted(entry->Value()) + " in the corvan section is no \"Product\"");
            });
        if (index == Corvan)
            for (const TiXmlElement* product = section->FirstChildElement("Product"); product;
                 product = product->NextSiblingElement("Product")) {
                checkFileName(product, "productlog");
                reportIgnored(product, "", std::begin(kProductAttributes), std::end(kProductAttributes));
            }
    }

    // A name the run turns into a file of the log folder, with environment references expanded
    // as the run expands them.
    void checkFileName(const TiXmlElement* element, const char* attribute) {
        const char* value = element->Attribute(attribute);
        if (!value) return;
        const std::optional<std::string> expanded = expandEnvironment(value);
        const std::string problem = fileNameProblem(expanded ? *expanded : std::string(value));
        if (!problem.empty())
            add(element, quoted(attribute) + " is no plain file name in the log folder: " + quoted(value) + " (" +
                             problem + ")");
    }

    // inProduct: a task of a "Product", whose results go where the product's go.
    void checkTask(const TiXmlElement* task, bool inProduct) {
        const char* name = task->Value();
        if (!findTaskRow(name)) return add(task, "unknown task " + quoted(name));
        for (const NumberAttribute& n : kNumbers)
            if (std::strcmp(name, n.task) == 0) checkNumber(task, n.attribute);
        if (isOneOf(name, {"ListFiles", "CollectFiles"})) checkFileTask(task);
        checkTaskAttributes(task, inProduct);
        if (std::strcmp(name, "CollectReg") == 0) {
            checkFileName(task, "reglog");
            const char* key = task->Attribute("reg");
            if (key && !parseRegistryPath(key)) add(task, "registry path " + quoted(key) + " has an unknown root");
        }
    }

    void checkNumber(const TiXmlElement* element, const char* attribute) {
        const char* value = element->Attribute(attribute);
        if (value && !isNumber(value)) return add(element, quoted(attribute) + " is not a number: " + quoted(value));
        const std::string refused = configNumberError(*element, attribute);
        if (!refused.empty()) add(element, refused);
    }

    // A missing attribute that the task needs fails it at run time; one that nothing reads
    // (a time limit on a command, an extra log of a product's task) would let a user believe in
    // a setting that is never applied.
    void checkTaskAttributes(const TiXmlElement* task, bool inProduct) {
        const char* name = task->Value();
        const TaskAttributes* found = std::find_if(std::begin(kTaskAttributes), std::end(kTaskAttributes),
                                                   [&](const TaskAttributes& t) { return std::strcmp(name, t.task) == 0; });
        const TaskAttributes& t = found != std::end(kTaskAttributes) ? *found : kNoAttributes;
        if (t.required && !task->Attribute(t.required) &&
            !(std::strcmp(t.required, "path") == 0 && task->Attribute("reg")))
            add(task, quoted(name) + " has no " + quoted(t.required));
        std::vector<const char*> read(std::begin(t.read), std::end(t.read));
        if (!inProduct) read.insert(read.end(), std::begin(kDriverAttributes), std::end(kDriverAttributes));
        reportIgnored(task, inProduct ? " in a \"Product\"" : "", read.begin(), read.end());
    }

    // Each attribute of element that is none of the names read (null entries are skipped).
    template <typename Names>
    void reportIgnored(const TiXmlElement* element, const char* where, Names first, Names last) {
        for (const TiXmlAttribute* a = element->FirstAttribute(); a; a = a->Next()) {
            const auto known = [&](const char* n) { return n && std::strcmp(a->Name(), n) == 0; };
            if (std::none_of(first, last, known))
                add(element, quoted(a->Name()) + " is ignored by " + quoted(element->Value()) + where);
        }
    }

    void checkFileTask(const TiXmlElement* task) {
        for (const char* name : kSwitches) {
            const char* value = task->Attribute(name);
            if (value && !equalsIgnoringCase(value, "true") && !equalsIgnoringCase(value, "false"))
                add(task, quoted(name) + " is neither true nor false: " + quoted(value));
        }
        const char* reg = task->Attribute("reg");
        if (reg && !parseRegistryPath(reg)) add(task, "registry path " + quoted(reg) + " has an unknown root");
        // A path that follows a registry value is split only once the value is read.
        const char* path = task->Attribute("path");
        if (path && !reg && splitPathExpression(path).base.empty())
            add(task, "path expression " + quoted(path) + " has no folder before its first star");
    }

    // The result logs copy task elements with their attributes: a name the log cannot write as it
    // is comes out in another form there.
    void checkNames(const TiXmlElement* element) {
        checkName(element, element->ValueStr(), "element");
        for (const TiXmlAttribute* a = element->FirstAttribute(); a; a = a->Next())
            checkName(element, a->NameTStr(), "attribute");
        for (const TiXmlElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement())
            checkNames(child);
    }

    void checkName(const TiXmlElement* element, const std::string& name, const char* kind) {
        const std::string written = logText_.logName(name);
        if (written != name)
            add(element, std::string("the ") + kind + " name " + quoted(name.c_str()) + " is written as " +
                             quoted(written.c_str()) + " in the logs, whose code page or XML does not allow it");
    }

    // A "reglog" file stays open from the task that names it to one that ends it, across the
    // sections of a run, as the registry tasks choose their dump files.
    void followRegistryLogs(const TiXmlElement* section, Section kind) {
        if (!section) return;
        forEachTask(
            section, kind == Corvan, [&](const TiXmlElement* task) { followRegistryLog(task); },
            [](const TiXmlElement*) {});
    }

    void followRegistryLog(const TiXmlElement* task) {
        if (std::strcmp(task->Value(), "CollectReg") != 0) return;
        const bool wasActive = regLogActive_;
        chooseRegistryDumpFile(*task, regLogActive_, regLogName_);
        if (!wasActive && regLogActive_) regLogStart_ = task;
    }

    std::vector<ConfigFinding> findings_;
    CodePageText logText_;
    bool regLogActive_ = false;
    std::string regLogName_;
    const TiXmlElement* regLogStart_ = nullptr;
};

}  // namespace

std::vector<ConfigFinding> checkConfigDocument(const TiXmlDocument& document) { return Checker().check(document); }

}  // namespace zep

using namespace zep;

std::vector<std::string> Cdiagcore::checkConfiguration() {
    TiXmlDocument document(configFile.c_str());
    std::string description;
    if (!loadXmlFile(document, configFile, description)) {
        const std::string text = configFile + " - " + description;
        if (!document.Error() || document.ErrorRow() <= 0) return {text};
        return {"Line " + std::to_string(document.ErrorRow()) + ", column " + std::to_string(document.ErrorCol()) +
                ": " + text};
    }
    std::vector<std::string> lines;
    for (const ConfigFinding& finding : checkConfigDocument(document))
        lines.push_back("Line " + std::to_string(finding.line) + ": " + finding.text);
    return lines;
}
