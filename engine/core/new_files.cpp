/*
 * Files and folders are made only when nothing stands at the name. The numbered variants try one
 * name after another while the failure says the name is taken, and stop at once on any other
 * error. The caller then reads that error from the system's last error.
 */
#include "engine/core/new_files.h"

#include "platform/platform.h"

namespace zep {
namespace {

// Names tried before giving up: a folder holding this many leftovers has something else wrong.
constexpr unsigned kNamesTried = 100;

// An n of 1 gives the bare base, so the names run base, base.2, up to base.100.
std::string numbered(const std::string& base, unsigned n) { return n == 1 ? base : base + "." + std::to_string(n); }

bool nameTaken(uint32_t error) { return error == err::kFileExists || error == err::kAlreadyExists; }

}  // namespace

File createNewFile(const std::string& path) {
    return fs().open(path, access::kWrite, share::kRead, Disposition::CreateNew);
}

bool createNewFolder(const std::string& path) { return fs().createDirectory(path); }

File createNewFileNamed(const std::string& base, const std::string& suffix, std::string& madePath) {
    for (unsigned n = 1; n <= kNamesTried; ++n) {
        const std::string path = numbered(base, n) + suffix;
        File file = createNewFile(path);
        if (file) {
            madePath = path;
            return file;
        }
        // Any error other than a taken name ends the search, since the next name would not get
        // round it.
        if (!nameTaken(sys().lastError())) break;
    }
    return {};
}

std::optional<std::string> createNewFolderNamed(const std::string& base) {
    for (unsigned n = 1; n <= kNamesTried; ++n) {
        const std::string path = numbered(base, n);
        if (createNewFolder(path)) return path;
        if (!nameTaken(sys().lastError())) break;
    }
    return std::nullopt;
}

bool moveIntoPlace(const std::string& from, const std::string& to) { return fs().moveFile(from, to); }

}  // namespace zep
