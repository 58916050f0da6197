#pragma once
// The files a run writes for itself (result logs, the report page, the manifest, the output files
// of commands, also where they wait for their turn) are created through one door, so that one rule
// decides how a file of the run comes to be: it is made new, and nothing that stood at its name (a
// file, a link wherever it leads, another name of someone's file) is opened or written through.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/files.h"

namespace zep {

// The file at path, created new and empty for writing (others may read it); whatever stood at
// the name is replaced as the name it is (createNewFile). Invalid, with the platform's last
// error, when it cannot be (a folder, or a link to one, stands there).
File createOutputFile(const std::string& path);

// The first of "<base><suffix>", "<base>.2<suffix>", "<base>.3<suffix>", ... that can be made new,
// a link at a name not followed; its path in madePath. Open for writing; others may read it, and it
// may be renamed while open (moveIntoPlace). Invalid when none can be made.
File createNewFileNamed(const std::string& base, const std::string& suffix, std::string& madePath);

// The folder at path, made new; false, with the platform's last error, when anything stands there.
bool createNewFolder(const std::string& path);

// The first of "<base>", "<base>.2", "<base>.3", ... that createNewFolder makes; nothing when
// none can be made.
std::optional<std::string> createNewFolderNamed(const std::string& base);

// Renames from to to on the same volume, replacing what stands at to as the name it is: nothing a
// link there led to is written. The file at from may still be open (shared for deletion). What
// then stands at to must be a plain file of its own: anything else put at from meanwhile (a link,
// another name of a file) is taken away again, and the result is false with
// ERROR_STOPPED_ON_SYMLINK.
bool moveIntoPlace(const std::string& from, const std::string& to);

// Writes text as the whole content of the file at path. Returns 0, or the platform's error
// code when the file cannot be created or not every byte can be written.
[[nodiscard]] uint32_t saveTextFile(const std::string& path, const std::string& text);

}  // namespace zep
