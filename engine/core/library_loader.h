#pragma once
// The only way the system loads a library: by full path from the program's folder or the
// system folder, never through the default search path.
#include <string>

#include "platform/library.h"

namespace zep {

enum class LibraryFolder { Program, System };

Libraries::Library loadLocalLibrary(LibraryFolder where, const std::string& fileName);

}  // namespace zep
