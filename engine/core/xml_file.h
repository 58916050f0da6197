#pragma once
// The engine's XML files (the configuration and the result logs), read and written through the
// platform: the XML library parses from memory and prints to memory.
#include <cstdint>
#include <string>

class TiXmlDocument;

namespace zep {

// Elements nested deeper than this are refused before the library parses them: it walks the
// nesting by recursion, and thousands of levels overflow the stack.
constexpr size_t kDeepestNesting = 100;

// Reads path into document as the library's own file loading would, line breaks normalised, its
// texts in UTF-8 whatever encoding the file declares (see decodeXmlText). False with the reason
// in errorText: the library's own description ("Failed to open file" for a file that cannot be
// opened or read, "Error document empty." for an empty one), an encoding that cannot be read,
// or the refusal of a nesting deeper than kDeepestNesting.
bool loadXmlFile(TiXmlDocument& document, const std::string& path, std::string& errorText);

// How deep the elements of an XML text nest, counted up to limit + 1 (markup that is not an
// element, such as comments, CDATA sections and declarations, is skipped).
size_t nestingDepth(const std::string& text, size_t limit);

// The document as the library prints it: four spaces of indentation per level, each line ended
// by CR LF as in every text file of the system.
std::string printXml(const TiXmlDocument& document);

// Writes the printed document to path, replacing the file only once the new one is whole (it is
// written to a new file beside it, "<path>.new", which then takes its place). Returns 0, or the
// platform's error code when the file cannot be created, not every byte can be written or the new
// file cannot take the old one's place; the old file then stays as it was.
[[nodiscard]] uint32_t saveXmlFile(const TiXmlDocument& document, const std::string& path);

}  // namespace zep
