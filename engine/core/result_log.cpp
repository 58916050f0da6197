// The result logs: the main log "zeplog.xml" and the extra logs, built and filled with TinyXML.
#include <vector>

#include "engine/core/xml_file.h"
#include "engine/zep.h"
#include "platform/platform.h"

using namespace zep;

namespace {

// The declaration is returned unowned. Each caller links it into a document, which then frees it.
TiXmlDeclaration* makeDeclaration(const std::string& encoding) {
    return new TiXmlDeclaration("1.0", encoding.c_str(), "");
}

void appendSection(TiXmlElement* root, const std::string& name) {
    auto* section = new TiXmlElement("Section");
    section->SetAttribute("option", name.c_str());
    // Linking at once makes root the section's owner.
    root->LinkEndChild(section);
}

// Every "Section" of root whose option is sectionName, with case.
void findSections(TiXmlElement* root, const std::string& sectionName, std::vector<TiXmlElement*>& found) {
    if (!root) return;
    for (TiXmlElement* s = root->FirstChildElement("Section"); s; s = s->NextSiblingElement("Section")) {
        const char* option = s->Attribute("option");
        if (option && sectionName == option) found.push_back(s);
    }
}

}  // namespace

bool Cdiagcore::createDefaultLogFile(const std::string& sysinfoName, const std::string& corvanName,
                                     const std::string& scanName, const std::string& malwareName) {
    // logDoc is not cleared here, so anything already in it stays in front of the new declaration.
    logDoc.LinkEndChild(makeDeclaration(xmlEncoding));
    logRoot = new TiXmlElement("zeplog");
    for (const std::string* name : {&sysinfoName, &corvanName, &scanName, &malwareName})
        if (!name->empty()) appendSection(logRoot, *name);
    logDoc.LinkEndChild(logRoot);
    return saveLogFile();
}

bool Cdiagcore::saveLogFile() {
    // The failure is kept in logSaveFailed_; the run documents read it to leave the main log out
    // of the entries archived later.
    logSaveFailed_ = saveXmlFile(logDoc, logFile) != err::kSuccess;
    return !logSaveFailed_;
}

bool Cdiagcore::createExtraLogFile(const std::string& sectionName, TiXmlDocument& document,
                                   TiXmlElement** rootPointer, std::string path) {
    // The new root goes back through rootPointer, so the caller can find its sections later. The
    // document stays the caller's.
    startExtraLog(sectionName, document, rootPointer);
    return saveXmlFile(document, path) == err::kSuccess;
}

void Cdiagcore::startExtraLog(const std::string& sectionName, TiXmlDocument& document, TiXmlElement** rootPointer) {
    // Clear frees everything the document held, so a root pointer from an earlier start no longer
    // points to a live element.
    document.Clear();
    document.LinkEndChild(makeDeclaration(xmlEncoding));
    auto* root = new TiXmlElement("zeplog");
    *rootPointer = root;
    if (!sectionName.empty()) appendSection(root, sectionName);
    document.LinkEndChild(root);
}

void Cdiagcore::appendToLogFile(const std::string& sectionName, TiXmlElement* result, bool toMain, bool toSection,
                                bool toProduct) {
    // Takes ownership of the raw result, so the caller must not free it afterwards. A result that
    // matches no section is freed here.
    appendToLogFile(sectionName, OwnedElement(result), toMain, toSection, toProduct);
}

void Cdiagcore::appendToLogFile(const std::string& sectionName, OwnedElement result, bool toMain, bool toSection,
                                bool toProduct) {
    if (!result) return;
    std::vector<TiXmlElement*> sections;
    // The same section name is searched in up to three logs. A log whose root is null adds
    // nothing.
    if (toMain) findSections(logRoot, sectionName, sections);
    if (toSection) findSections(sectionLogRoot, sectionName, sections);
    if (toProduct) findSections(productLogRoot, sectionName, sections);
    if (sections.empty()) return;
    // Every section but the last takes a copy and the last the result itself: a result of a
    // hundred megabytes is never held twice.
    for (size_t i = 0; i + 1 < sections.size(); ++i) sections[i]->LinkEndChild(result->Clone());
    appendChild(*sections.back(), std::move(result));
}
