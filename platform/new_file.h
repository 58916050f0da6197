#pragma once
// Files that a program running with administrator rights writes into folders that others may
// have prepared. Each is created new by the program and is never reached through a link: a
// symbolic link or junction at its name, or another name of someone else's file (a hard link),
// would turn a write meant for the program's own file against the file it leads to.
#include <cstdint>
#include <string>

#include "platform/files.h"

namespace zep {

// A new file at path, open with the access and sharing asked for. Whatever stood at the name
// (a file, a link to a file wherever it leads or to nothing, one name of a file that has
// others) is replaced as the name it is, without being opened: a link's target and the other
// names of a file keep their content. Nothing is open, with the system's error, when a folder
// or a link to one stands there or the name cannot be replaced.
File createNewFile(const std::string& path, uint32_t desiredAccess, uint32_t shareMode,
                   uint32_t flagsAndAttributes = attr::kNormal);

// A file that the program made, opened again as it is (to append to it): nothing, with
// ERROR_STOPPED_ON_SYMLINK, when the name no longer leads to a plain file of its own there.
File openOwnFile(const std::string& path, uint32_t desiredAccess, uint32_t shareMode);

// Whether the open file is a plain file standing at path itself: not a link opened as itself,
// no second name, and reached at path without a link of its own being followed (the links of
// the folders above it aside). A system that cannot tell where a file was reached is taken at
// its attributes.
bool isPlainFileAt(RawHandle file, const std::string& path);

// Makes the name free for whoever creates the file there next (a system service, a command):
// what stands there is replaced by an empty file of the program's own, which is then deleted.
// False, with the system's error, when the name cannot be freed.
bool freeFileName(const std::string& path);

}  // namespace zep
