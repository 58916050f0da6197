/*
 * Keeps one process-wide list of the run's own entries, guarded by a mutex. Each PrivateEntry adds
 * a record under a fresh id when it is built and removes it by that id when it is destroyed, and
 * isPrivateEntry searches the list when a directory listing asks about a name. A record holds the
 * folder's path and, when the file system reports it, the folder's identity. The atomic count is
 * updated to the list's size after every change.
 */
#include "engine/core/private_entries.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>
#include <vector>

#include "engine/core/helpers.h"
#include "platform/platform.h"
#include "platform/sync.h"

namespace zep {
namespace {

struct Registered {
    uint64_t id;
    std::string folder;
    std::optional<FileIdentity> folderIdentity;
    std::string name;
};

struct Registrations {
    Mutex lock;
    std::vector<Registered> entries;
    uint64_t lastId = 0;
    // Read without the lock: a listing while the run holds nothing costs nothing more.
    std::atomic<size_t> count{0};
};

Registrations& registrations() {
    static Registrations r;
    return r;
}

std::optional<FileIdentity> identityOf(const std::string& folder) {
    FileIdentity identity;
    // A failed query or a zero file index gives no identity, so such a folder can only be matched
    // by its path.
    if (!fs().identity(folder, identity) || identity.fileIndex == 0) return std::nullopt;
    return identity;
}

bool sameFolder(const Registered& entry, const std::string& folder) {
    // When both the registered identity and the current one are known, they alone decide, even
    // when they differ. If either is missing, the paths are compared ignoring case.
    if (entry.folderIdentity) {
        const std::optional<FileIdentity> found = identityOf(folder);
        if (found) return *found == *entry.folderIdentity;
    }
    return equalsIgnoringCase(folder, entry.folder.c_str());
}

}  // namespace

PrivateEntry::PrivateEntry(const std::string& folder, const std::string& name) {
    Registrations& r = registrations();
    // The identity is looked up before the lock is taken, so this file system call never holds up
    // other registrations or lookups.
    Registered entry{0, folder, identityOf(folder), name};
    std::lock_guard<Mutex> held(r.lock);
    // Ids start at 1 and only grow. That leaves 0 free to mean that nothing is registered, so a
    // moved-from object's destructor erases nothing.
    entry.id = id_ = ++r.lastId;
    r.entries.push_back(std::move(entry));
    r.count = r.entries.size();
}

PrivateEntry::~PrivateEntry() {
    if (id_ == 0) return;
    Registrations& r = registrations();
    std::lock_guard<Mutex> held(r.lock);
    r.entries.erase(std::remove_if(r.entries.begin(), r.entries.end(), [&](const Registered& e) { return e.id == id_; }),
                    r.entries.end());
    r.count = r.entries.size();
}

PrivateEntry& PrivateEntry::operator=(PrivateEntry&& other) noexcept {
    if (this != &other) {
        // The registration this object held moves into a temporary, which unregisters it when the
        // block ends. Only then is other's id taken over, and other is left holding 0.
        PrivateEntry gone(std::move(*this));
        id_ = other.id_;
        other.id_ = 0;
    }
    return *this;
}

bool isPrivateEntry(const std::string& folder, const std::string& name) {
    Registrations& r = registrations();
    if (r.count == 0) return false;
    std::lock_guard<Mutex> held(r.lock);
    return std::any_of(r.entries.begin(), r.entries.end(), [&](const Registered& e) {
        // The name is compared first because that needs no system call. sameFolder may query the
        // folder's identity, and it does so while the lock is held.
        return equalsIgnoringCase(name, e.name.c_str()) && sameFolder(e, folder);
    });
}

}  // namespace zep
