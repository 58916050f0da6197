// The lines a command printed in element mode, as the runner keeps them on its result element.
#pragma once

#include <tinyxml.h>

#include <string>
#include <vector>

#include "engine/tasks/output_lines.h"

inline std::vector<std::string> outputLines(const TiXmlElement* e) {
    for (const TiXmlNode* n = e ? e->FirstChild() : nullptr; n; n = n->NextSibling())
        if (const auto* lines = dynamic_cast<const zep::OutputLines*>(n)) return lines->texts();
    return {};
}
