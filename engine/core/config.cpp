// The configuration file: loading, the root and its four sections, and the queries on them.
#include "engine/core/config_numbers.h"
#include "engine/core/helpers.h"
#include "engine/core/messages.h"
#include "engine/core/xml_file.h"
#include "engine/zep.h"
#include "platform/platform.h"

using namespace zep;

namespace {

// The first "Section" under the root whose "option" is name, compared without case.
TiXmlElement* findSection(TiXmlElement* root, const char* name) {
    // A null root, as from a document that failed to load, finds no section. Where several
    // sections match, only the first is used.
    if (!root) return nullptr;
    for (TiXmlElement* s = root->FirstChildElement("Section"); s; s = s->NextSiblingElement("Section")) {
        const char* option = s->Attribute("option");
        if (option && equalsIgnoringCase(option, name)) return s;
    }
    return nullptr;
}

// With elementsOnly false every child node counts, comments and text included.
int countChildren(TiXmlElement* section, bool elementsOnly) {
    int n = 0;
    for (TiXmlNode* c = section->FirstChild(); c; c = c->NextSibling())
        if (!elementsOnly || c->ToElement()) ++n;
    return n;
}

}  // namespace

std::unique_ptr<TiXmlDocument> Cdiagcore::getDocPtr(std::string& errorText) {
    // Every load also refreshes isWow64 as a side effect.
    isWow64 = sys().isWow64();
    auto document = std::make_unique<TiXmlDocument>(configFile.c_str());
    std::string description;
    if (loadXmlFile(*document, configFile, description)) return document;
    // On failure the caller gets the file name with the loader's description, and a null document.
    errorText = configFile + " - " + description;
    return nullptr;
}

// document receives ownership of the loaded file; the returned root points into it and is valid
// only while document lives.
TiXmlElement* Cdiagcore::openConfigRoot(std::unique_ptr<TiXmlDocument>& document, std::string& errorText) {
    document = getDocPtr(errorText);
    if (!document) return nullptr;
    TiXmlElement* root = getRootElement(document.get());
    if (!root) errorText = messageText(MessageId::MissingRootNode);
    return root;
}

void Cdiagcore::freeDocPtr(TiXmlDocument* document) { delete document; }

TiXmlElement* Cdiagcore::getRootElement(TiXmlDocument* document) {
    return document ? document->FirstChildElement("DiagConfig") : nullptr;
}

TiXmlElement* Cdiagcore::getSysinfoRoot(TiXmlElement* root) { return findSection(root, "sysinfo"); }
TiXmlElement* Cdiagcore::getCorvanProdInfoRoot(TiXmlElement* root) { return findSection(root, "corvan"); }
TiXmlElement* Cdiagcore::getScanSampRoot(TiXmlElement* root) { return findSection(root, "scan"); }
TiXmlElement* Cdiagcore::getMalwareRoot(TiXmlElement* root) { return findSection(root, "malware"); }

const char* Cdiagcore::getConfigFileVersion() {
    std::string ignored;
    // Load errors are ignored: a file that cannot be read has no root and gives null.
    std::unique_ptr<TiXmlDocument> document = getDocPtr(ignored);
    TiXmlElement* root = getRootElement(document.get());
    const char* version = root ? root->Attribute("version") : nullptr;
    // The returned text points into the document, so a document that answered is kept in
    // answeredDocs_ instead of being freed on return. Without a version the document is freed and
    // null is returned.
    if (version) answeredDocs_.push_back(std::move(document));
    return version;
}

const char* Cdiagcore::getRptEmailAddr(std::string& errorText) {
    std::unique_ptr<TiXmlDocument> document = getDocPtr(errorText);
    TiXmlElement* root = getRootElement(document.get());
    const char* email = root ? root->Attribute("email") : nullptr;
    // An absent address gives an empty literal, and the document is freed here.
    if (!email) return "";
    answeredDocs_.push_back(std::move(document));
    return email;
}

uint32_t Cdiagcore::getDefaultFlags(std::string& errorText) {
    std::unique_ptr<TiXmlDocument> document;
    TiXmlElement* root = openConfigRoot(document, errorText);
    if (!root) return 0;
    uint32_t flags = 0;
    // Only sysinfo and corvan are selected by default; scan and malware are never set here.
    if (getSysinfoRoot(root)) flags |= kFlagSysinfo;
    if (getCorvanProdInfoRoot(root)) flags |= kFlagCorvan;
    return flags;
}

int32_t Cdiagcore::getTotalTasks(uint32_t flags, std::string& errorText) {
    std::unique_ptr<TiXmlDocument> document;
    TiXmlElement* root = openConfigRoot(document, errorText);
    if (!root) return 0;
    int32_t total = 0;
    if (TiXmlElement* s = (flags & kFlagSysinfo) ? getSysinfoRoot(root) : nullptr) total += countChildren(s, true);
    if (TiXmlElement* s = (flags & kFlagCorvan) ? getCorvanProdInfoRoot(root) : nullptr) total += countChildren(s, true);
    // The scan section counts every child node; the other sections count only their elements.
    if (TiXmlElement* s = (flags & kFlagScan) ? getScanSampRoot(root) : nullptr) total += countChildren(s, false);
    if (TiXmlElement* s = (flags & kFlagMalware) ? getMalwareRoot(root) : nullptr) total += countChildren(s, true);
    return total;
}

uint64_t Cdiagcore::getMaxFileSize() {
    std::string ignored;
    const std::unique_ptr<TiXmlDocument> document = getDocPtr(ignored);
    TiXmlElement* root = getRootElement(document.get());
    const char* maxsize = root ? root->Attribute("maxsize") : nullptr;
    // A value out of range stops the run before it starts; here it means no limit.
    if (!maxsize || !configNumberError(*root, "maxsize").empty()) return 0;
    // Accepted values lie between 0 and kLargestConfigNumber, so the product fits in 64 bits. "10"
    // gives 10485760 bytes, and "0" gives 0, which also reads as no limit.
    return static_cast<uint64_t>(readConfigNumber(maxsize)) * kBytesPerMegabyte;
}

bool Cdiagcore::getDefaultRedact() {
    std::string ignored;
    const std::unique_ptr<TiXmlDocument> document = getDocPtr(ignored);
    TiXmlElement* root = getRootElement(document.get());
    const char* value = root ? root->Attribute("redact") : nullptr;
    std::string text = value ? value : "";
    // Lowering the ASCII letters makes "TRUE" and "True" enable redaction. No blanks are trimmed,
    // so " true" does not enable it.
    for (char& c : text) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return text == "true";
}

uint32_t Cdiagcore::getJobs() {
    std::string ignored;
    const std::unique_ptr<TiXmlDocument> document = getDocPtr(ignored);
    TiXmlElement* root = getRootElement(document.get());
    // Without a root, or when jobsValue gives no value, the run uses one job at a time.
    return root ? jobsValue(root->Attribute("jobs")).value_or(1) : 1;
}
