// The result logs: the main log "zeplog.xml" and the extra logs, built and filled with TinyXML.
#include "engine/core/xml_file.h"
#include "engine/zep.h"
#include "platform/platform.h"

using namespace zep;

namespace {

TiXmlDeclaration* makeDeclaration(const std::string& encoding) {
    return new TiXmlDeclaration("1.0", encoding.c_str(), "");
}

void appendSection(TiXmlElement* root, const std::string& name) {
    auto* section = new TiXmlElement("Section");
    section->SetAttribute("option", name.c_str());
    root->LinkEndChild(section);
}

// A deep copy of result under every "Section" of root whose option is sectionName, with case.
void copyIntoSections(TiXmlElement* root, const std::string& sectionName, const TiXmlElement& result) {
    if (!root) return;
    for (TiXmlElement* s = root->FirstChildElement("Section"); s; s = s->NextSiblingElement("Section")) {
        const char* option = s->Attribute("option");
        if (option && sectionName == option) s->LinkEndChild(result.Clone());
    }
}

}  // namespace

bool Cdiagcore::createDefaultLogFile(const std::string& sysinfoName, const std::string& corvanName,
                                     const std::string& scanName, const std::string& malwareName) {
    logDoc.LinkEndChild(makeDeclaration(xmlEncoding));
    logRoot = new TiXmlElement("zeplog");
    for (const std::string* name : {&sysinfoName, &corvanName, &scanName, &malwareName})
        if (!name->empty()) appendSection(logRoot, *name);
    logDoc.LinkEndChild(logRoot);
    return saveLogFile();
}

bool Cdiagcore::saveLogFile() {
    logSaveFailed_ = saveXmlFile(logDoc, logFile) != err::kSuccess;
    return !logSaveFailed_;
}

bool Cdiagcore::createExtraLogFile(const std::string& sectionName, TiXmlDocument& document,
                                   TiXmlElement** rootPointer, std::string path) {
    document.Clear();
    document.LinkEndChild(makeDeclaration(xmlEncoding));
    auto* root = new TiXmlElement("zeplog");
    *rootPointer = root;
    if (!sectionName.empty()) appendSection(root, sectionName);
    document.LinkEndChild(root);
    return saveXmlFile(document, path) == err::kSuccess;
}

void Cdiagcore::appendToLogFile(const std::string& sectionName, TiXmlElement* result, bool toMain, bool toSection,
                                bool toProduct) {
    if (!result) return;
    if (toMain) copyIntoSections(logRoot, sectionName, *result);
    if (toSection) copyIntoSections(sectionLogRoot, sectionName, *result);
    if (toProduct) copyIntoSections(productLogRoot, sectionName, *result);
    delete result;
}
