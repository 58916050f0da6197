#pragma once
// What is wrong in a configuration, found without running anything: sections and task names
// that a run does not know, attributes of the wrong kind, registry paths with an unknown root,
// path expressions that cannot be split, "reglog" sequences that never end, and element and
// attribute names that the logs cannot write as they are.
#include <string>
#include <vector>

class TiXmlDocument;

namespace zep {

struct ConfigFinding {
    int line;  // 0 when the file has no line to point at
    std::string text;
};

// The findings of a document that has loaded, in the order of the file.
std::vector<ConfigFinding> checkConfigDocument(const TiXmlDocument& document);

}  // namespace zep
