#include "platform/new_file.h"

#include <atomic>
#include <cstdio>

#include "platform/name_rules.h"
#include "platform/platform.h"

namespace zep {
namespace {

// Names tried for the new file beside a taken name before giving up.
constexpr unsigned kTemporaryNames = 64;

bool nameTaken(uint32_t error) { return error == err::kFileExists || error == err::kAlreadyExists; }

size_t lastSeparator(const std::string& path) { return path.find_last_of("\\/"); }

// A short name of the same folder that no one can foretell exactly: the clock and a counter.
std::string temporaryName(const std::string& path) {
    static std::atomic<uint32_t> counter{0};
    const uint32_t n = counter++ * 0x9E3779B9u ^ sys().tickCount();
    char name[32];
    std::snprintf(name, sizeof name, "~zep%08x.tmp", static_cast<unsigned>(n));
    const size_t cut = lastSeparator(path);
    return (cut == std::string::npos ? std::string() : path.substr(0, cut + 1)) + name;
}

}  // namespace

File createNewFile(const std::string& path, uint32_t desiredAccess, uint32_t shareMode, uint32_t flagsAndAttributes) {
    const uint32_t flags = flagsAndAttributes | attr::kOpenReparsePoint;
    File file = fs().open(path, desiredAccess, shareMode, Disposition::CreateNew, flags);
    if (file || !nameTaken(sys().lastError())) return file;
    // The new file is made beside the name and put in its place, which replaces the name
    // itself: a link there is not followed, and another name of a file stays with its file.
    for (unsigned attempt = 0; attempt < kTemporaryNames; ++attempt) {
        const std::string temporary = temporaryName(path);
        File made = fs().open(temporary, desiredAccess, shareMode | share::kDelete, Disposition::CreateNew, flags);
        if (!made) {
            if (nameTaken(sys().lastError())) continue;
            return {};
        }
        if (fs().moveFile(temporary, path)) return made;
        const uint32_t error = sys().lastError();
        static_cast<void>(made.reset());
        if (!(flagsAndAttributes & attr::kDeleteOnClose)) fs().deleteFile(temporary);
        sys().setLastError(error);
        return {};
    }
    return {};
}

File openOwnFile(const std::string& path, uint32_t desiredAccess, uint32_t shareMode) {
    File file = fs().open(path, desiredAccess, shareMode, Disposition::OpenExisting, attr::kOpenReparsePoint);
    if (!file || isPlainFileAt(file.get(), path)) return file;
    static_cast<void>(file.reset());
    sys().setLastError(err::kStoppedOnSymlink);
    return {};
}

bool isPlainFileAt(RawHandle file, const std::string& path) {
    OpenFileFacts facts;
    if (!fs().facts(file, facts)) return false;
    if ((facts.attributes & (attr::kReparsePoint | attr::kDirectory)) || facts.links > 1) return false;
    const size_t cut = lastSeparator(path);
    std::string folder;
    if (facts.finalPath.empty() || cut == std::string::npos || !fs().finalPath(path.substr(0, cut + 1), folder))
        return true;
    if (folder.empty() || (folder.back() != '\\' && folder.back() != '/')) folder += '\\';
    return names::sameName(facts.finalPath, folder + path.substr(cut + 1));
}

bool freeFileName(const std::string& path) {
    File file = createNewFile(path, access::kWrite, share::kNone);
    if (!file) return false;
    static_cast<void>(file.reset());
    return fs().deleteFile(path);
}

}  // namespace zep
