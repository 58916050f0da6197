#include "engine/core/output_file.h"

#include "platform/file_io.h"
#include "platform/platform.h"

namespace zep {

File createOutputFile(const std::string& path) {
    return fs().open(path, access::kWrite, share::kRead, Disposition::CreateAlways);
}

uint32_t saveTextFile(const std::string& path, const std::string& text) {
    File file = createOutputFile(path);
    if (!file) return sys().lastError();
    if (!writeAll(file.get(), text.data(), text.size())) return sys().lastError();
    if (!file.reset()) return sys().lastError();
    return err::kSuccess;
}

}  // namespace zep
