#include "engine/core/output_file.h"

#include "platform/file_io.h"
#include "platform/new_file.h"
#include "platform/platform.h"

namespace zep {
namespace {

// Names tried before giving up: a folder holding this many leftovers has something else wrong.
constexpr unsigned kNamesTried = 100;

std::string numbered(const std::string& base, unsigned n) { return n == 1 ? base : base + "." + std::to_string(n); }

bool nameTaken(uint32_t error) { return error == err::kFileExists || error == err::kAlreadyExists; }

// What someone else put at the name of a file that was to take its place goes again, as the name
// it is, so that nothing of the run reads or writes through it.
bool takeAway(const std::string& path) {
    fs().deleteFile(path);
    sys().setLastError(err::kStoppedOnSymlink);
    return false;
}

}  // namespace

File createOutputFile(const std::string& path) { return createNewFile(path, access::kWrite, share::kRead); }

File createNewFileNamed(const std::string& base, const std::string& suffix, std::string& madePath) {
    for (unsigned n = 1; n <= kNamesTried; ++n) {
        const std::string path = numbered(base, n) + suffix;
        File file = fs().open(path, access::kWrite, share::kRead | share::kDelete, Disposition::CreateNew,
                              attr::kNormal | attr::kOpenReparsePoint);
        if (file) {
            madePath = path;
            return file;
        }
        if (!nameTaken(sys().lastError())) break;
    }
    return {};
}

bool createNewFolder(const std::string& path) { return fs().createDirectory(path); }

std::optional<std::string> createNewFolderNamed(const std::string& base) {
    for (unsigned n = 1; n <= kNamesTried; ++n) {
        const std::string path = numbered(base, n);
        if (createNewFolder(path)) return path;
        if (!nameTaken(sys().lastError())) break;
    }
    return std::nullopt;
}

bool moveIntoPlace(const std::string& from, const std::string& to) {
    if (!fs().moveFile(from, to)) return false;
    const File moved = openOwnFile(to, access::kRead, share::kRead | share::kWrite | share::kDelete);
    return moved || takeAway(to);
}

uint32_t saveTextFile(const std::string& path, const std::string& text) {
    File file = createOutputFile(path);
    if (!file) return sys().lastError();
    if (!writeAll(file.get(), text.data(), text.size())) return sys().lastError();
    if (!file.reset()) return sys().lastError();
    return err::kSuccess;
}

}  // namespace zep
