#include "engine/files/enumeration.h"

#include <algorithm>
#include <unordered_map>

#include "engine/core/messages.h"
#include "engine/core/private_entries.h"
#include "engine/files/path_expression.h"
#include "platform/platform.h"

namespace zep {
namespace {

const char kApplicationData[] = "\\Application Data";
// Where the system cannot tell which folder a path leads to, junctions and symbolic links are
// entered only while the path stays within the classic limit of 260 characters: a link that leads
// back up the tree would otherwise be walked until paths reach the system's limit of 32,767.
constexpr size_t kLinkDepthLimit = 260;

std::string withBackslash(const std::string& directory) {
    return !directory.empty() && directory.back() == '\\' ? directory : directory + "\\";
}

bool startsWith(const std::string& text, const std::string& start) { return text.compare(0, start.size(), start) == 0; }

bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Calls visit(entry) for every entry of a directory search, "." and ".." included, but the run's
// own (its lock file, the folder of outputs before their turn); a search that finds nothing or
// cannot run visits nothing.
template <class Visit>
void searchDirectory(const std::string& pattern, Visit visit) {
    FindData entry;
    FileSystem::Search search = fs().findFirst(pattern, entry);
    if (!search) return;
    const std::string folder = pattern.substr(0, pattern.find_last_of('\\') + 1);
    do {
        if (!isPrivateEntry(folder, entry.name)) visit(entry);
    } while (fs().findNext(search.get(), entry));
}

// Some file systems (a few network shares among them) give every file the index 0, which tells
// nothing about which folder a path leads to.
bool knownIndex(const std::string& folder, uint64_t& index) { return fs().fileIndex(folder, index) && index != 0; }

// Two folders of the same index are the same folder when they are on the same volume. Asking for
// the volume is slow on some systems, so it is asked only then (each volume's root folder has
// the same index on NTFS). When it cannot be told, the folder counts as the same: a walk that
// leaves out a folder ends, one that goes round a loop would not.
bool sameFolder(const std::string& one, const std::string& other) {
    FileIdentity a, b;
    return !fs().identity(one, a) || !fs().identity(other, b) || a == b;
}

// One recursive walk: the folders it is inside, by what they are rather than by their path, so
// that a link back to one of them is not entered again (Wine does not always mark links as
// reparse points, and a path through a link is a new path at every turn).
struct Walk {
    struct Folder {
        uint64_t index;
        std::string path;
    };
    std::string appData;
    const std::atomic<bool>* stop = nullptr;
    std::vector<Folder> inside;
    std::vector<UnfollowedLink>* unfollowed = nullptr;
    // When given: for every folder listed whole, the names of the plain files its search found,
    // so that a caller after every file need not search each folder a second time.
    std::unordered_map<std::string, std::vector<std::string>>* filesOf = nullptr;

    enum class Choice { Enter, ListOnly, Skip };
    // Skip: the folder leads back into one the walk is inside (recorded in unfollowed). Enter:
    // pushed onto `inside` when its index is known (entered then tells), for leave() to pop.
    Choice choose(const std::string& folder, uint32_t attributes, bool& entered) {
        entered = false;
        uint64_t index = 0;
        if (!knownIndex(folder, index))
            return !(attributes & attr::kReparsePoint) || folder.size() < kLinkDepthLimit ? Choice::Enter
                                                                                           : Choice::ListOnly;
        for (const Folder& f : inside) {
            if (f.index != index || !sameFolder(f.path, folder)) continue;
            if (unfollowed) unfollowed->push_back({withBackslash(folder), f.path});
            return Choice::Skip;
        }
        inside.push_back({index, withBackslash(folder)});
        entered = true;
        return Choice::Enter;
    }
    void leave(bool entered) {
        if (entered) inside.pop_back();
    }
};

// listDirectories, appending to one list instead of returning a list per level, so that a deep
// walk copies each path once.
//
// With prefix "ab" and suffix "cd" below E:\Data\: E:\Data\abcd\ and E:\Data\abQcd\ are listed,
// and E:\Data\abZ\ is searched further down, where E:\Data\abZ\deep\Ycd\ is listed. With both
// empty and recursive set, every directory is listed after the directories below it, and the
// starting directory last, as given.
void appendDirectories(const std::string& directory, const std::string& prefix, const std::string& suffix,
                       bool recursive, Walk& walk, std::vector<std::string>& out) {
    // A walk below a large folder takes long: a stop ends it at the next folder.
    if (walk.stop && *walk.stop) return;
    const std::string parent = withBackslash(directory);
    const std::string start = parent + prefix;
    const bool listedWhole = prefix.empty() && suffix.empty();
    std::vector<std::string> files;
    searchDirectory(parent + "*", [&](const FindData& entry) {
        if (!(entry.attributes & attr::kDirectory)) {
            if (listedWhole && walk.filesOf) files.push_back(entry.name);
            return;
        }
        if (entry.name == "." || entry.name == "..") return;
        const std::string full = parent + entry.name;
        if (!startsWith(full, start)) return;
        const bool matches = suffix.empty() || endsWith(full, suffix);
        if (matches && !(recursive && suffix.empty() && full != walk.appData)) return out.push_back(full + "\\");
        bool entered = false;
        switch (walk.choose(full, entry.attributes, entered)) {
            case Walk::Choice::Skip: return;
            case Walk::Choice::ListOnly:
                if (matches) out.push_back(full + "\\");
                return;
            case Walk::Choice::Enter:
                // The star of a directory pattern with a suffix spans several levels.
                appendDirectories(full + "\\", "", suffix, true, walk, out);
                walk.leave(entered);
        }
    });
    if (!listedWhole) return;
    out.push_back(directory);
    if (walk.filesOf) (*walk.filesOf)[directory] = std::move(files);
}

// The folder that a recursive walk lists but does not enter: "Application Data" inside the
// local application-data folder is a junction back to that folder itself, so entering it
// would never end.
std::string unenteredAppData() {
    std::string localAppData;
    return env().get("LOCALAPPDATA", localAppData) ? localAppData + kApplicationData : std::string();
}

std::string joinName(const std::string& directory, const std::string& name) {
    const size_t skip = !name.empty() && name[0] == '\\' ? 1 : 0;
    return withBackslash(directory) + name.substr(skip);
}

// A star in a directory component (a backslash after the first star), or no backslash at all.
bool isMultiLevel(const std::string& expression) {
    const size_t star = expression.find('*');
    if (expression.find('\\') == std::string::npos) return true;
    return star != std::string::npos && expression.find('\\', star) != std::string::npos;
}

// The part of a candidate that must exist before it is searched: up to the component that
// holds its first star, or the whole candidate when it has none.
std::string testPathOf(const std::string& candidate) {
    const size_t star = candidate.find('*');
    if (star == std::string::npos) return candidate;
    const size_t backslash = candidate.rfind('\\', star);
    return backslash == std::string::npos ? std::string() : candidate.substr(0, backslash);
}

std::string afterLeadingStar(const std::string& remainder) {
    if (startsWith(remainder, "*\\")) return remainder.substr(2);
    if (startsWith(remainder, "\\")) return remainder.substr(1);
    return remainder;
}

std::vector<std::string> walkDirectories(const std::string& directory, const std::string& prefix,
                                         const std::string& suffix, bool recursive, const std::atomic<bool>* stop,
                                         std::vector<UnfollowedLink>* unfollowed,
                                         std::unordered_map<std::string, std::vector<std::string>>* filesOf) {
    std::vector<std::string> directories;
    Walk walk{unenteredAppData(), stop, {}, unfollowed, filesOf};
    uint64_t start = 0;
    if (knownIndex(directory, start)) walk.inside.push_back({start, withBackslash(directory)});
    appendDirectories(directory, prefix, suffix, recursive, walk, directories);
    return directories;
}

}  // namespace

bool pathExists(const std::string& path, bool& isFile, std::string& error) {
    const uint32_t attributes = fs().attributes(path);
    if (attributes == attr::kInvalid) {
        error = formatMessage(MessageId::ErrorCode, {std::to_string(sys().lastError())});
        return false;
    }
    isFile = !(attributes & attr::kDirectory);
    return true;
}

bool checkBaseDirectory(const std::string& base, bool& isFile, std::string& error) {
    if (base.empty()) {
        error = messageText(MessageId::InvalidPathAttribute);
        return false;
    }
    std::string codeText;
    if (!pathExists(base, isFile, codeText)) {
        // The code text begins with a blank: two follow the full stop.
        error = std::string(messageText(MessageId::InvalidPath)) + " " + codeText;
        return false;
    }
    return !isFile;
}

std::vector<std::string> listFiles(const std::string& directory, const std::string& remainder,
                                   const std::string& prefix) {
    const std::string pattern =
        (directory.empty() ? directory : withBackslash(directory)) + prefix + remainder;
    std::vector<std::string> names;
    searchDirectory(pattern, [&](const FindData& entry) {
        if (!(entry.attributes & attr::kDirectory)) names.push_back(entry.name);
    });
    return names;
}

std::vector<std::string> listDirectories(const std::string& directory, const std::string& prefix,
                                         const std::string& suffix, bool recursive, const std::atomic<bool>* stop,
                                         std::vector<UnfollowedLink>* unfollowed) {
    return walkDirectories(directory, prefix, suffix, recursive, stop, unfollowed, nullptr);
}

std::vector<std::string> enumeratePath(const std::string& expression, std::string& error, bool includeDirectories,
                                       const std::atomic<bool>& stop, bool recursive,
                                       std::vector<UnfollowedLink>* unfollowed, std::set<std::string>* unlisted) {
    const PathExpressionParts parts = splitPathExpression(expression);
    bool isFile = false;
    if (!checkBaseDirectory(parts.base, isFile, error)) {
        if (!isFile) return {};
        if (unlisted) unlisted->insert(parts.base);
        return {parts.base};
    }

    std::vector<std::string> found;
    if (!isMultiLevel(expression)) {
        // Every file of every folder: the walk's own search of each folder tells them.
        const bool everyFile = parts.prefix.empty() && parts.remainder == "*";
        std::unordered_map<std::string, std::vector<std::string>> filesOf;
        const std::vector<std::string> directories =
            recursive ? walkDirectories(parts.base, "", "", true, &stop, unfollowed, everyFile ? &filesOf : nullptr)
                      : std::vector<std::string>{parts.base};
        for (auto d = directories.rbegin(); d != directories.rend(); ++d) {
            // After a stop no folder is searched again; what the walk found still counts.
            const auto listed = filesOf.find(*d);
            if (stop && listed == filesOf.end()) return found;
            const std::vector<std::string> names =
                listed != filesOf.end() ? std::move(listed->second) : listFiles(*d, parts.remainder, parts.prefix);
            if (includeDirectories) found.push_back(*d);
            for (const std::string& name : names) found.push_back(joinName(*d, name));
        }
    } else {
        const std::string tail = afterLeadingStar(parts.remainder);
        for (const std::string& d :
             listDirectories(parts.base, parts.prefix, parts.suffix, recursive, &stop, unfollowed)) {
            if (stop) return found;
            // The base comes back as written: a drive without a backslash ("E:") is searched in
            // its root, not in the folder named by "E:" and the tail.
            const std::string candidate = d.back() == '\\' || tail.empty() || tail[0] == '\\' ? d + tail : d + "\\" + tail;
            const std::string testPath = testPathOf(candidate);
            bool candidateIsFile = false;
            std::string candidateError;
            if (!pathExists(testPath, candidateIsFile, candidateError)) continue;
            // A file where the expression wants a folder (a profile with a file named Temp for
            // C:\Users\*\Temp\*) does not fit it: skipped, as a missing folder is.
            if (candidateIsFile && testPath != candidate) continue;
            std::vector<std::string> nested =
                enumeratePath(candidate, error, includeDirectories, stop, recursive, unfollowed, unlisted);
            found.insert(found.end(), std::make_move_iterator(nested.begin()), std::make_move_iterator(nested.end()));
        }
    }
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
}

}  // namespace zep
