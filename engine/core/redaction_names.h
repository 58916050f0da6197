#pragma once
// The names a redacted run replaces, as this computer tells them: its NetBIOS and DNS names,
// its DNS and NetBIOS domains, the user the run runs as and the users that have a profile
// folder (the system's own accounts and folders aside), and the words of a word list.
#include <string>
#include <vector>

#include "engine/redact/redactor.h"

namespace zep {

// The computer's names, its domains and its users.
redact::Names gatherRedactionNames();

// The words of a word list, one a line (UTF-8 or the code page; blanks around a word and empty
// lines are ignored). False, with the reason in error, when the file cannot be read.
bool readRedactionWords(const std::string& path, std::vector<std::string>& words, std::string& error);

// Whether the name is one of the system's own accounts or profile folders, which tell nothing
// of the customer and stay as they are ("Administrator", "Public", "Default", ...).
bool isBuiltInAccountName(const std::string& name);

}  // namespace zep
