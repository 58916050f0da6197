#pragma once
// Files and folders that the run makes under names of its own choosing (the file a log is saved
// into before it takes the log's place, the folder of the outputs of commands run ahead), and the
// step that puts such a file in its place. Each is made new: nothing that already stands at the
// name is opened or written through.
#include <optional>
#include <string>

#include "platform/files.h"

namespace zep {

// The file at path, made new and open for writing (others may read it); an invalid handle, with
// the system's error, when anything stands at that name.
File createNewFile(const std::string& path);

// The folder at path, made new; false, with the system's error, when anything stands there.
bool createNewFolder(const std::string& path);

// The first of "<base><suffix>", "<base>.2<suffix>", "<base>.3<suffix>", ... that createNewFile
// makes; its path in madePath. An invalid handle when none can be made.
File createNewFileNamed(const std::string& base, const std::string& suffix, std::string& madePath);

// The first of "<base>", "<base>.2", "<base>.3", ... that createNewFolder makes; nothing when
// none can be made.
std::optional<std::string> createNewFolderNamed(const std::string& base);

// Renames from to to on the same volume, replacing what stands at to: the name at to then leads to
// the file that was at from, and nothing it led to before (a link's target) is written.
bool moveIntoPlace(const std::string& from, const std::string& to);

}  // namespace zep
