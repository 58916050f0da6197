#include "engine/core/zip_archive.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <vector>

#include "engine/core/library_loader.h"
#include "engine/zep.h"
#include "platform/console.h"
#include "platform/file_io.h"
#include "platform/platform.h"
#include "platform/sync.h"

using namespace zep;

namespace {

constexpr uint64_t kTruncateSourceLimit = 268435456;  // 256 MiB
constexpr uint64_t k4GiB = uint64_t{1} << 32;
constexpr uint32_t kCopyBlock = 1u << 20;

char kRootDirectory[] = ".";

// Held while the zip library is called: one archive call at a time in the process, and none
// once the process is ending.
zep::Mutex& additionLock() {
    static zep::Mutex lock;
    return lock;
}

// The archives open in the process (under additionLock), settled when it ends at once.
std::set<ZipArchive*>& openArchives() {
    static std::set<ZipArchive*> archives;
    return archives;
}

// The stop flag of the addition in progress (set under additionLock), read by the library's
// service function, which receives no context of its own.
std::atomic<const std::atomic<bool>*> currentStopFlag{nullptr};

int ZP_CALL discardPrint(char*, unsigned long length) { return static_cast<int>(length); }

int ZP_CALL abandonWhenStopped(const char*, uint64_t) {
    const std::atomic<bool>* flag = currentStopFlag.load();
    return flag && flag->load() ? 1 : 0;
}

// Short 8.3 names that the system makes always hold a "~"; a path without one is its own long
// form, and the lookup, which searches every folder of the path, is spared.
std::string longForm(const std::string& path) {
    std::string longPath;
    if (path.find('~') == std::string::npos) return path;
    return fs().longPathName(path, longPath) ? longPath : path;
}

// Copies count bytes from the source's current position to the copy.
bool copyBytes(RawHandle source, RawHandle copy, uint64_t count) {
    std::vector<char> buffer(static_cast<size_t>(std::min<uint64_t>(count, kCopyBlock)));
    while (count > 0) {
        const auto part = static_cast<size_t>(std::min<uint64_t>(count, buffer.size()));
        if (!readExactly(source, buffer.data(), part) || !writeAll(copy, buffer.data(), part)) return false;
        count -= part;
    }
    return true;
}

// A copy of the last `limit` bytes of path, as "<name>(trunc)" in folder; nothing on failure
// (no copy is left behind then).
std::optional<std::string> makeTruncatedCopy(const std::string& path, uint32_t limit, const std::string& folder) {
    const size_t slash = path.find_last_of("\\/");
    if (slash == std::string::npos) return std::nullopt;
    const std::string copyPath = folder + path.substr(slash + 1) + "(trunc)";
    bool copied = false;
    {
        File copy = fs().open(copyPath, access::kWrite, share::kNone, Disposition::CreateAlways);
        if (!copy) return std::nullopt;
        File source = fs().open(path, access::kRead, share::kRead | share::kWrite, Disposition::OpenExisting);
        uint64_t size = 0;
        // Files of 256 MiB and more are not archived at all under a limit.
        copied = source && fs().size(source.get(), size) && size < k4GiB && size <= kTruncateSourceLimit &&
                 size > limit && fs().seek(source.get(), static_cast<int64_t>(size - limit), Seek::Begin) &&
                 copyBytes(source.get(), copy.get(), limit);
        copied = copy.reset() && copied;
    }
    if (!copied) {
        fs().deleteFile(copyPath);
        return std::nullopt;
    }
    return longForm(copyPath);
}

// Deletes the truncated copy once it has been archived or has failed to be.
class CopyRemover {
public:
    explicit CopyRemover(std::string path) : path_(std::move(path)) {}
    ~CopyRemover() { fs().deleteFile(path_); }
    CopyRemover(const CopyRemover&) = delete;
    CopyRemover& operator=(const CopyRemover&) = delete;

private:
    std::string path_;
};

}  // namespace

ZipArchive::~ZipArchive() {
    settle();
    std::lock_guard<zep::Mutex> writing(additionLock());
    openArchives().erase(this);
}

void ZipArchive::settle() {
    std::lock_guard<zep::Mutex> writing(additionLock());
    settleLocked();
}

void ZipArchive::settleLocked() {
    // A new session of the library first finishes the archive still open from the last one.
    if (initFn_ && archiveFn_) initFn_(&functions_);
}

void ZipArchive::settleAllLocked() {
    for (ZipArchive* archive : openArchives()) archive->settleLocked();
}

bool ZipArchive::open(const std::string& zipPath) {
    settle();
    zipPath_ = zipPath;
    fs().deleteFile(zipPath_);
    archiveFn_ = nullptr;
    initFn_ = nullptr;
    options_ = ZpOptions{};
    functions_ = ZpUserFunctions{};
    options_.rootDir = kRootDirectory;
    options_.level = '6';
    command_ = ZpCommand{};
    command_.zipPath = zipPath_.data();
    command_.reserved = nullptr;

    library_ = loadLocalLibrary(LibraryFolder::Program, "qzip.dll");
    if (library_) {
        auto archive = reinterpret_cast<ZpArchiveFn>(libs().procAddress(library_.get(), "ZpArchive"));
        auto init = reinterpret_cast<ZpInitFn>(libs().procAddress(library_.get(), "ZpInit"));
        if (archive && init) {
            functions_.print = discardPrint;
            functions_.service = abandonWhenStopped;
            if (init(&functions_) == 0) {
                archiveFn_ = archive;
                initFn_ = init;
            }
        }
    }
    if (!archiveFn_) library_.reset();
    std::lock_guard<zep::Mutex> writing(additionLock());
    if (isOpen())
        openArchives().insert(this);
    else
        openArchives().erase(this);
    return isOpen();
}

bool ZipArchive::addFile(const std::string& path, uint32_t truncateTo) {
    FindData found;
    if (!fs().pathInformation(path, found) || (found.attributes & attr::kDirectory)) return false;
    if (found.size == 0) return false;

    std::string name = longForm(path);
    if (added_.count(name)) return true;
    // Recorded before archiving: a file that fails below is not tried again.
    added_.insert(name);

    if (!isOpen()) return false;
    std::optional<CopyRemover> copyRemover;
    if (truncateTo != 0 && found.size > truncateTo) {
        // The copy is made beside the archive: that folder exists and takes new files, whichever
        // log directory the run was given.
        auto copy = makeTruncatedCopy(name, truncateTo, zipPath_.substr(0, zipPath_.find_last_of("\\/") + 1));
        if (!copy) return false;
        name = *copy;
        copyRemover.emplace(name);
    }
    options_.includeSystemAndHidden = 1;
    command_.fileCount = 1;
    fileList_[0] = name.data();
    command_.files = fileList_;
    bool added = false;
    {
        std::lock_guard<zep::Mutex> writing(additionLock());
        currentStopFlag = stopFlag_;
        added = archiveFn_(command_, &options_) == 0;
        currentStopFlag = nullptr;
    }
    fileList_[0] = nullptr;
    return added;
}

void diaEndProcessNow(int exitCode) {
    // The lock is never given back: no addition starts once the process is ending. What the
    // library holds back is written first.
    additionLock().lock();
    ZipArchive::settleAllLocked();
    zep::console::endProcessNow(static_cast<uint32_t>(exitCode));
}
