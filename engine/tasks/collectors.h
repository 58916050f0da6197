#pragma once
// Tasks that the engine answers by asking the system itself: "OS", "Proc" and "EnvVars".
#include <cstdint>
#include <string>

#include "engine/core/owned_element.h"

namespace zep {

OwnedElement collectOsInfo();
OwnedElement collectProcessInfo();
OwnedElement collectEnvVars();

// A function of a library in the system folder, bound by name; null when missing.
void* loadSystemFunction(const std::string& libraryFile, const std::string& functionName);

// Enables one privilege in the process token: 0 on success, else the system error code.
uint32_t enablePrivilege(const std::string& privilegeName, uint32_t attributes);

}  // namespace zep
