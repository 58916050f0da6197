#include "engine/core/zip_archive.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <vector>

#include "engine/core/archive_names.h"
#include "engine/core/library_loader.h"
#include "engine/core/redacted_copy.h"
#include "engine/core/system_error_text.h"
#include "engine/zep.h"
#include "platform/console.h"
#include "platform/file_io.h"
#include "platform/new_file.h"
#include "platform/platform.h"
#include "platform/sync.h"

using namespace zep;

namespace {

constexpr uint32_t kCopyBlock = 1u << 20;
// Counters tried for the name of a copy before giving up.
constexpr unsigned kCopyNames = 10000;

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

// The observer of the addition in progress (set under additionLock) and whether the library
// has told that the entry is complete, for the library's read function.
struct ReadWatch {
    const ZipArchive::ByteObserver* observer = nullptr;
    bool ended = false;
};
std::atomic<ReadWatch*> currentReadWatch{nullptr};

int ZP_CALL discardPrint(char*, unsigned long length) { return static_cast<int>(length); }

void ZP_CALL showRead(const char*, const unsigned char* bytes, uint32_t count) {
    ReadWatch* watch = currentReadWatch.load();
    if (!watch) return;
    if (!bytes)
        watch->ended = true;
    else if (*watch->observer)
        (*watch->observer)(reinterpret_cast<const char*>(bytes), count);
}

int ZP_CALL abandonWhenStopped(const char*, uint64_t) {
    const std::atomic<bool>* flag = currentStopFlag.load();
    return flag && flag->load() ? 1 : 0;
}

// Copies count bytes from the source's current position to the copy, a block at a time, so
// that a file of any size passes through a buffer of one block; a stop ends it between two
// blocks (stopped then set).
bool copyBytes(RawHandle source, RawHandle copy, uint64_t count, const std::atomic<bool>* stop, bool& stopped) {
    std::vector<char> buffer(static_cast<size_t>(std::min<uint64_t>(count, kCopyBlock)));
    while (count > 0) {
        stopped = stop && stop->load();
        if (stopped) return false;
        const auto part = static_cast<size_t>(std::min<uint64_t>(count, buffer.size()));
        if (!readExactly(source, buffer.data(), part) || !writeAll(copy, buffer.data(), part)) return false;
        count -= part;
    }
    return true;
}

std::string fileNameOf(const std::string& path) {
    const size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Why the zip library could not read a file: the error of opening it as the library does, 0
// when it opens.
uint32_t readError(const std::string& path) {
    File file = fs().open(path, access::kRead, share::kRead | share::kWrite | share::kDelete, Disposition::OpenExisting);
    return file ? 0 : sys().lastError();
}

// Deletes a copy once it has been archived or has failed to be.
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

std::string failedToArchive(const std::string& text, const ArchiveAddition& addition) {
    if (addition.leftOut) return text + " (left out: not redactable)";
    if (addition.stopped) return text + " (the collection was stopped while the file was being added)";
    if (addition.error != 0) return text + " (" + systemErrorText(addition.error) + ")";
    return text;
}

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
    static_cast<void>(hold_.reset());
    zipPath_ = zipPath;
    // Also a link at the name goes, as the link it is: the archive is made new. An archive of the
    // name that the library still has open (it closes it a moment after its last addition) cannot
    // be replaced, but its name can be deleted.
    if (!freeFileName(zipPath_)) fs().deleteFile(zipPath_);
    archiveFn_ = nullptr;
    archiveEntryFn_ = nullptr;
    initFn_ = nullptr;
    options_ = ZpOptions{};
    functions_ = ZpUserFunctions{};
    options_.rootDir = kRootDirectory;
    options_.level = '6';
    command_ = ZpCommand{};
    command_.zipPath = zipPath_.data();
    command_.reserved = nullptr;
    held_.clear();
    entryKeys_.clear();
    entriesAdded_.clear();
    lostEntries_.clear();
    lostFiles_.clear();

    library_ = loadLocalLibrary(LibraryFolder::Program, "qzip.dll");
    if (library_) {
        auto archive = reinterpret_cast<ZpArchiveFn>(libs().procAddress(library_.get(), "ZpArchive"));
        auto init = reinterpret_cast<ZpInitFn>(libs().procAddress(library_.get(), "ZpInit"));
        if (archive && init) {
            functions_.print = discardPrint;
            functions_.service = abandonWhenStopped;
            functions_.read = showRead;
            if (init(&functions_) == 0) {
                archiveFn_ = archive;
                initFn_ = init;
                archiveEntryFn_ =
                    reinterpret_cast<ZpArchiveEntryFn>(libs().procAddress(library_.get(), "ZpArchiveEntry"));
            }
        }
    }
    // A library that did not bind is of no use; whether it unloads changes nothing for the archive.
    if (!archiveFn_) static_cast<void>(library_.reset());
    std::lock_guard<zep::Mutex> writing(additionLock());
    if (isOpen())
        openArchives().insert(this);
    else
        openArchives().erase(this);
    return isOpen();
}

ArchiveAddition ZipArchive::add(const std::string& path, uint64_t truncateTo, bool emptyFiles,
                                const ByteObserver& observer, const FindData* details) {
    return addVersion(path, truncateTo, emptyFiles, observer, details, false);
}

ArchiveAddition ZipArchive::addOutput(const std::string& path) { return addVersion(path, 0, false, {}, nullptr, true); }

bool ZipArchive::entryNameFree(const std::string& entryName) const {
    return archiveEntryFn_ && !entryKeys_.count(entryNameKey(entryName));
}

ArchiveAddition ZipArchive::addOutputAs(const std::string& path, const std::string& entryName) {
    if (!entryNameFree(entryName)) return addOutput(path);
    return addVersion(path, 0, false, {}, nullptr, true, &entryName);
}

std::string ZipArchive::entryNameFor(const std::string& path, const std::string& entryName) {
    return entryNameFree(entryName) ? entryName : entryNameOf(onDiskPath(path, folders_));
}

ArchiveAddition ZipArchive::addVersion(const std::string& path, uint64_t truncateTo, bool emptyFiles,
                                       const ByteObserver& observer, const FindData* details, bool newWrite,
                                       const std::string* chosenEntry) {
    ArchiveAddition result;
    FindData found;
    if (details) {
        found = *details;
    } else if (!fs().pathInformation(path, found)) {
        result.error = sys().lastError();
        return result;
    }
    if ((found.attributes & attr::kDirectory) || (found.size == 0 && !emptyFiles)) return result;

    const uint64_t keptBytes = truncateTo != 0 && found.size > truncateTo ? truncateTo : 0;
    const std::string name = onDiskPath(path, folders_, details && !details->name.empty());
    const std::string ownEntry = entryNameOf(name);
    const auto held = held_.find(name);
    if (held != held_.end() && !newWrite) {
        const Held& h = held->second;
        if (h.keptBytes == 0 || (keptBytes != 0 && keptBytes <= h.keptBytes)) {
            result.added = true;
            result.entry = h.entry;
            result.cut = h.keptBytes != 0;
            result.copy = h.entry != ownEntry || entryNameReplacesCharacters(name);
            return result;
        }
    }
    if (!isOpen()) return result;

    // A cut is always a copy. A whole file whose entry name is taken (by another file, or by an
    // earlier write of this one) goes under a counted name: the library takes the name given,
    // or, without the extended call, a copy of that name is archived.
    std::string file = name;
    std::string entry = ownEntry;
    std::optional<CopyRemover> copyRemover;
    const bool renamed = (newWrite && held != held_.end()) || entryKeys_.count(entryNameKey(ownEntry)) != 0;
    if (keptBytes != 0 || (renamed && !archiveEntryFn_)) {
        file = makeCopy(name, fileNameOf(name), found.size, keptBytes, result);
        if (file.empty()) return result;
        copyRemover.emplace(file);
        entry = entryNameOf(file);
    } else if (chosenEntry) {
        entry = *chosenEntry;
    } else if (renamed) {
        entry = freeEntryName(fileNameOf(name));
    }
    // A cut copy holds less than the file: what the library reads of it tells nothing of the file.
    const ByteObserver none;
    bool begunNow = false;
    if (redactor_) {
        // The redaction reads the file and shows the observer its own bytes; the library then
        // reads the redacted copy (or the file, when nothing in it was replaced), shown to none.
        std::string redacted;
        bool observed = false;
        if (!redactForArchive(file, entry, keptBytes != 0 ? keptBytes : found.size, keptBytes == 0 ? observer : none,
                              redacted, observed, result))
            return result;
        std::optional<CopyRemover> redactedRemover;
        if (!redacted.empty()) redactedRemover.emplace(redacted);
        archive(redacted.empty() ? file : redacted, &entry, none, result, begunNow);
        result.shown = result.added && observed && keptBytes == 0 && observer;
    } else {
        const bool ownName = entry == (file == name ? ownEntry : archiveEntryName(file));
        archive(file, ownName ? nullptr : &entry, keptBytes == 0 ? observer : none, result, begunNow);
    }
    if (!result.added) return result;
    holdArchive(begunNow);
    result.entry = entry;
    result.cut = keptBytes != 0;
    result.copy = entry != ownEntry || entryNameReplacesCharacters(name);
    entryKeys_.insert(entryNameKey(result.entry));
    entriesAdded_.push_back(result.entry);
    held_[name] = Held{keptBytes, result.entry};
    return result;
}

void ZipArchive::holdArchive(bool begunNow) {
    if (begunNow && !entriesAdded_.empty()) {
        lostEntries_.insert(lostEntries_.end(), entriesAdded_.begin(), entriesAdded_.end());
        for (const auto& [file, held] : held_) lostFiles_.insert(file);
        entriesAdded_.clear();
        entryKeys_.clear();
        held_.clear();
        static_cast<void>(hold_.reset());
    }
    if (!hold_) hold_ = fs().open(zipPath_, access::kRead, share::kRead | share::kWrite, Disposition::OpenExisting);
}

bool ZipArchive::lostFile(const std::string& path) {
    return !lostFiles_.empty() && lostFiles_.count(onDiskPath(path, folders_)) != 0;
}

const std::atomic<bool>* ZipArchive::stopToWatch() const {
    // What the run keeps after a stop (the output of the command that was stopped, the results
    // that had finished, the logs) is archived whole.
    return stopFlag_ && !stopFlag_->load() ? stopFlag_ : nullptr;
}

void ZipArchive::archive(const std::string& file, const std::string* entryName, const ByteObserver& observer,
                         ArchiveAddition& result, bool& begunNow) {
    std::string name = file;
    ReadWatch watch;
    watch.observer = &observer;
    const std::atomic<bool>* stop = stopToWatch();
    int code = 0;
    uint32_t error = 0;
    {
        std::lock_guard<zep::Mutex> writing(additionLock());
        currentStopFlag = stop;
        currentReadWatch = &watch;
        options_.includeSystemAndHidden = 1;
        if (archiveEntryFn_) {
            ZpEntryRequest request{sizeof(ZpEntryRequest), zipPath_.c_str(), name.c_str(),
                                   entryName ? entryName->c_str() : nullptr, 0, 0};
            code = archiveEntryFn_(&request, &options_);
            error = request.systemError;
            begunNow = request.newArchive != 0;
        } else {
            command_.fileCount = 1;
            fileList_[0] = name.data();
            command_.files = fileList_;
            code = archiveFn_(command_, &options_);
            fileList_[0] = nullptr;
        }
        currentReadWatch = nullptr;
        currentStopFlag = nullptr;
    }
    result.added = code == 0;
    result.shown = result.added && watch.ended && observer;
    if (result.added) return;
    result.stopped = code == kZpAbandoned;
    if (!result.stopped) result.error = error != 0 ? error : readError(file);
}

std::string ZipArchive::copyFolder() {
    return onDiskPath(zipPath_.substr(0, zipPath_.find_last_of("\\/") + 1), folders_);
}

std::string ZipArchive::freeEntryName(const std::string& fileName) {
    const std::string folder = copyFolder();
    for (unsigned n = 2;; ++n) {
        const std::string entry = entryNameOf(folder + countedFileName(fileName, n));
        if (!entryKeys_.count(entryNameKey(entry))) return entry;
    }
}

std::string ZipArchive::makeCopy(const std::string& path, const std::string& fileName, uint64_t size,
                                 uint64_t keptBytes, ArchiveAddition& result) {
    File source = fs().open(path, access::kRead, share::kRead | share::kWrite, Disposition::OpenExisting);
    if (!source || !fs().size(source.get(), size)) {
        result.error = sys().lastError();
        return {};
    }
    const uint64_t count = keptBytes != 0 && keptBytes < size ? keptBytes : size;
    if (!fs().seek(source.get(), static_cast<int64_t>(size - count), Seek::Begin)) {
        result.error = sys().lastError();
        return {};
    }
    // The copy is made beside the archive: that folder exists and takes new files, whichever
    // log directory the run was given.
    const std::string folder = copyFolder();
    const std::atomic<bool>* stop = stopToWatch();
    for (unsigned n = keptBytes != 0 ? 1 : 2; n < kCopyNames; ++n) {
        const std::string copyPath = folder + countedFileName(fileName, n) + (keptBytes != 0 ? "(trunc)" : "");
        if (entryKeys_.count(entryNameKey(entryNameOf(copyPath)))) continue;
        // Never over a file of that name: it is none of this copy's business.
        File copy =
            fs().open(copyPath, access::kWrite, share::kNone, Disposition::CreateNew, attr::kOpenReparsePoint);
        if (!copy) {
            result.error = sys().lastError();
            if (result.error == err::kFileExists || result.error == err::kAlreadyExists) continue;
            return {};
        }
        bool copied = copyBytes(source.get(), copy.get(), count, stop, result.stopped);
        result.error = copied || result.stopped ? 0 : sys().lastError();
        copied = copy.reset() && copied;
        if (copied) return copyPath;
        if (result.error == 0 && !result.stopped) result.error = sys().lastError();
        fs().deleteFile(copyPath);
        return {};
    }
    return {};
}

void ZipArchive::redactWith(std::shared_ptr<redact::Redactor> redactor, bool keepBinary) {
    redactor_ = std::move(redactor);
    keepBinary_ = keepBinary;
    unredacted_.clear();
}

std::string ZipArchive::entryNameOf(const std::string& path) const {
    const std::string entry = archiveEntryName(path);
    return redactor_ ? redactor_->text(entry) : entry;
}

bool ZipArchive::redactForArchive(const std::string& file, const std::string& entry, uint64_t size,
                                  const ByteObserver& observer, std::string& copy, bool& observed,
                                  ArchiveAddition& result) {
    copy.clear();
    observed = false;
    // Only the extended call names an entry other than its file's path.
    if (!archiveEntryFn_) {
        result.error = err::kNotSupported;
        return false;
    }
    const std::string folder = copyFolder();
    RedactedCopy made = RedactedCopy::Failed;
    for (unsigned tries = 0; tries < kCopyNames; ++tries) {
        copy = folder + "zepredact-" + std::to_string(++redactedCopies_) + ".tmp";
        made = makeRedactedCopy(*redactor_, file, copy, observer, stopToWatch(), result.error, result.stopped);
        if (made != RedactedCopy::Failed || (result.error != err::kFileExists && result.error != err::kAlreadyExists))
            break;
    }
    // Text was read whole; a file found to be no text only in part.
    observed = made == RedactedCopy::Made || made == RedactedCopy::Unchanged;
    switch (made) {
    case RedactedCopy::Made: return true;
    case RedactedCopy::Unchanged: copy.clear(); return true;
    case RedactedCopy::Failed: copy.clear(); return false;
    case RedactedCopy::NotText: break;
    }
    copy.clear();
    result.error = 0;
    unredacted_.push_back({entry, size, !keepBinary_});
    if (keepBinary_) return true;
    result.leftOut = true;
    return false;
}

void diaEndProcessNow(int exitCode) {
    // The lock is never given back: no addition starts once the process is ending. What the
    // library holds back is written first.
    additionLock().lock();
    ZipArchive::settleAllLocked();
    zep::console::endProcessNow(static_cast<uint32_t>(exitCode));
}
