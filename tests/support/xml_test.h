#pragma once
// Reading result elements in tests: an attribute as text, an element parsed from markup.
#include <tinyxml.h>

#include <memory>
#include <string>

// The attribute's value; "(none)" when the element or the attribute is missing.
inline std::string attributeOf(const TiXmlElement* e, const char* name) {
    const char* value = e ? e->Attribute(name) : nullptr;
    return value ? value : "(none)";
}

// The root element of the markup, owned by the caller.
inline std::unique_ptr<TiXmlElement> element(const std::string& xml) {
    TiXmlDocument doc;
    doc.Parse(xml.c_str());
    return std::unique_ptr<TiXmlElement>(doc.RootElement()->Clone()->ToElement());
}
