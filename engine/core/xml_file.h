#pragma once
// The engine's XML files (the configuration and the result logs), read and written through the
// platform: the XML library parses from memory and prints to memory.
#include <cstdint>
#include <string>

class TiXmlDocument;

namespace zep {

// Reads path into document as the library's own file loading would: line breaks normalised,
// the encoding taken from the file. False with the library's error on the document: "Failed to
// open file" for a file that cannot be opened or read, "Error document empty." for an empty one.
bool loadXmlFile(TiXmlDocument& document, const std::string& path);

// The document as the library prints it: four spaces of indentation per level, each line ended
// by CR LF as in every text file of the system.
std::string printXml(const TiXmlDocument& document);

// Writes the printed document to path, replacing the file. Returns 0, or the platform's error
// code when the file cannot be created or not every byte can be written.
uint32_t saveXmlFile(const TiXmlDocument& document, const std::string& path);

}  // namespace zep
