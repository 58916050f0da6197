#pragma once
// Who owns an XML element, in its type: an OwnedElement is the holder's to hand on (to a parent
// element, a log) or to free; a plain pointer or reference to an element only borrows it.
#include <tinyxml.h>

#include <memory>

namespace zep {

using OwnedElement = std::unique_ptr<TiXmlElement>;

// A deep copy of an element, owned by the caller.
inline OwnedElement cloneElement(const TiXmlNode& element) {
    return OwnedElement(element.Clone()->ToElement());
}

// Hands child over to parent, which frees it with itself, and lends it back.
inline TiXmlElement* appendChild(TiXmlElement& parent, OwnedElement child) {
    TiXmlElement* borrowed = child.get();
    parent.LinkEndChild(child.release());
    return borrowed;
}

}  // namespace zep
