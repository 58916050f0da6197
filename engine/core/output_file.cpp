#include "engine/core/output_file.h"

#include "platform/file_io.h"
#include "platform/new_file.h"
#include "platform/platform.h"

namespace zep {

// Made new, never written through a link or another name of a file that stood at the name.
File createOutputFile(const std::string& path) { return createNewFile(path, access::kWrite, share::kRead); }

uint32_t saveTextFile(const std::string& path, const std::string& text) {
    File file = createOutputFile(path);
    if (!file) return sys().lastError();
    if (!writeAll(file.get(), text.data(), text.size())) return sys().lastError();
    if (!file.reset()) return sys().lastError();
    return err::kSuccess;
}

}  // namespace zep
