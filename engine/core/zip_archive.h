#pragma once
// One zip file written through the run-time zip library "qzip.dll".
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/core/archive_names.h"
#include "engine/zep_export.h"
#include "platform/files.h"
#include "platform/library.h"
#include "qzip/qzip_api.h"

// What one request to add a file left in the archive.
struct ArchiveAddition {
    bool added = false;  // the archive holds the file, added now or by an earlier request
    std::string entry;   // the entry that holds it
    bool cut = false;    // that entry holds only the file's last bytes
    // That entry is not named after the file's path: another file had the name, an earlier
    // write of the file is in the archive, it holds a cut, or a character was replaced.
    bool copy = false;
    uint32_t error = 0;    // when not added: the system's error code, 0 when none is known
    bool stopped = false;  // when not added: a stop came while it was being added
    bool shown = false;    // added now, whole, and the observer was shown every byte of the entry
    bool leftOut = false;  // not added: the archive is redacted and the file is no text
};

// The text of a failure to archive with its reason, where one is known:
//   ("Failed to archive", disk full) -> "Failed to archive (error 112: There is not enough space on the disk.)"
std::string failedToArchive(const std::string& text, const ArchiveAddition& addition);

namespace zep::redact {
class Redactor;
}

class ZEP_API ZipArchive {
public:
    // A file of a redacted archive that is no text, so that nothing in it could be replaced.
    struct UnredactedFile {
        std::string entry;  // the entry it has or would have had (its name redacted)
        uint64_t size = 0;
        bool leftOut = true;  // false: archived as it is (keepBinary)
    };

    // Shown the bytes of a file as the library reads them into its entry, in order.
    using ByteObserver = std::function<void(const char* bytes, size_t count)>;

    ZipArchive() = default;
    // Settles the archive before the library is unloaded.
    ~ZipArchive();
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    // Starts a new archive at zipPath (an existing file there is deleted) and binds the library.
    [[nodiscard]] bool open(const std::string& zipPath);
    // Adds one file: true when added now or held from an earlier request. A non-zero truncateTo
    // below the file's size archives a copy of the file's last truncateTo bytes instead. An
    // empty file is refused: an output file that a command left empty holds no result.
    [[nodiscard]] bool addFile(const std::string& path, uint64_t truncateTo) { return add(path, truncateTo, false).added; }
    // The same, telling which entry holds the file. A file is archived once, under the name its
    // path has on disk; a request for more of it than an earlier one archived (the whole file
    // after a cut, or a longer cut) adds that under a name of its own. No two entries have names
    // that differ only in case: a file whose name is taken (the same path on another drive, a
    // second cut copy of that name) is archived as a copy named with a counter. An empty file
    // becomes an empty entry when emptyFiles is set and is refused otherwise. When the whole file
    // is archived now, observer is shown its bytes as they go into the entry (ArchiveAddition::
    // shown then tells that it saw all of them): the caller needs no read of its own. details:
    // the file's attributes and size as the caller has just looked them up, so that they are
    // not asked for again, and its name when a directory search gave it (how the folder spells
    // it), so that it is not searched for again.
    [[nodiscard]] ArchiveAddition add(const std::string& path, uint64_t truncateTo, bool emptyFiles,
                                      const ByteObserver& observer = {}, const zep::FindData* details = nullptr);
    // A file this run has just written (a command's output, a report): archived whole, also
    // when an earlier write of it is in the archive, each write under an entry of its own (the
    // later ones named with a counter, as copies are). An empty file is refused.
    [[nodiscard]] ArchiveAddition addOutput(const std::string& path);
    // The same under entryName ("/" between folders) when the library names entries as asked
    // and no entry has that name yet; otherwise as addOutput, named after the file's path.
    [[nodiscard]] ArchiveAddition addOutputAs(const std::string& path, const std::string& entryName);
    // The name addOutputAs would give path's entry now.
    std::string entryNameFor(const std::string& path, const std::string& entryName);
    // The library holds the directory records of the latest additions back for a moment (at most
    // about a second) and writes them with the next ones: settle() writes them now, with the
    // archive at its smallest size. Called where a run's additions are over.
    void settle();
    // A large file being added (or copied for the archive) is abandoned when this flag is set
    // while it is added (the archive keeps every file added before it); an addition that starts
    // once it is set goes through, whatever its size. Null for none.
    void abandonLargeFileWhen(const std::atomic<bool>* stopFlag) { stopFlag_ = stopFlag; }

    // The entries lost with an archive that vanished during its use (deleted or renamed in a
    // way the hold could not stop: another path to it, a network folder, its folder removed), in
    // the order they were added; the additions after went into a new archive at the path.
    const std::vector<std::string>& lostEntries() const { return lostEntries_; }
    // Whether an entry of the file at path was lost that way (a later addition may have put the
    // file into the new archive).
    bool lostFile(const std::string& path);
    // Stops holding the archive (see add): others may delete or rename it again.
    void letGo() { static_cast<void>(hold_.reset()); }

    // From now on the archive is redacted: entry names and the text of every entry pass
    // through redactor (in a copy beside the archive; the observer of an addition still sees
    // the file's own bytes); a file that is no text is left out (keepBinary: archived as it
    // is), and listed in unredactedFiles either way.
    void redactWith(std::shared_ptr<zep::redact::Redactor> redactor, bool keepBinary);
    const std::vector<UnredactedFile>& unredactedFiles() const { return unredacted_; }
    // The name an entry of the file at path gets: its path's entry name, redacted when the archive is.
    std::string entryNameOf(const std::string& path) const;

    bool isOpen() const { return archiveFn_ != nullptr; }
    // The entries this object added, in order; a request that an earlier entry answers adds none.
    // After a loss of the archive (lostEntries), those of the new one.
    const std::vector<std::string>& entriesAdded() const { return entriesAdded_; }
    // Settles every open archive of the process; the caller holds the lock of the additions.
    static void settleAllLocked();
    const std::string& path() const { return zipPath_; }

private:
    void settleLocked();

    struct Held {
        uint64_t keptBytes;  // 0: the whole file
        std::string entry;
    };
    ArchiveAddition addVersion(const std::string& path, uint64_t truncateTo, bool emptyFiles,
                               const ByteObserver& observer, const zep::FindData* details, bool newWrite,
                               const std::string* chosenEntry = nullptr);
    bool entryNameFree(const std::string& entryName) const;
    // The library adds file, under entryName when one is given (the library then supports the
    // extended call); the outcome goes to result: added, shown (observer saw every byte of the
    // entry), or why it failed. begunNow: the library began a new archive at the path.
    void archive(const std::string& file, const std::string* entryName, const ByteObserver& observer,
                 ArchiveAddition& result, bool& begunNow);
    // After an addition that went in: holds the archive, and when the library had to begin it
    // anew while it held entries, records those as lost.
    void holdArchive(bool begunNow);
    // The stop flag an addition starting now watches: none once the stop has come.
    const std::atomic<bool>* stopToWatch() const;
    // The folder beside the archive, where copies are made, as the disk spells it.
    std::string copyFolder();
    // A free entry name for the n-th file of that name beside the archive (from 2 on).
    std::string freeEntryName(const std::string& fileName);
    // A copy of path in the archive's folder whose entry name is free: the last keptBytes bytes
    // ("<name>(trunc)") or, with keptBytes 0, the whole file ("<name>(2)"); empty on failure,
    // result.error (or result.stopped) then set.
    std::string makeCopy(const std::string& path, const std::string& fileName, uint64_t size, uint64_t keptBytes,
                         ArchiveAddition& result);

    // A redacted archive: the copy to archive in place of file (empty: file as it is), or
    // false when nothing is to be archived (result says why). observed: observer was shown
    // every byte of the file.
    bool redactForArchive(const std::string& file, const std::string& entry, uint64_t size, const ByteObserver& observer,
                          std::string& copy, bool& observed, ArchiveAddition& result);

    std::shared_ptr<zep::redact::Redactor> redactor_;
    bool keepBinary_ = false;
    std::vector<UnredactedFile> unredacted_;
    unsigned redactedCopies_ = 0;
    std::unordered_map<std::string, Held> held_;  // key: the file's path on disk
    std::vector<std::string> lostEntries_;
    std::unordered_set<std::string> lostFiles_;   // the paths on disk of the files lost
    // Opened after the first addition, reading and sharing reading and writing but not deletion,
    // so that nobody deletes or renames the archive while the run adds to it.
    zep::File hold_;
    std::unordered_set<std::string> entryKeys_;   // the entry names in the archive (entryNameKey)
    std::vector<std::string> entriesAdded_;
    zep::FolderSpellings folders_;                // folder spellings found on disk
    std::string zipPath_;
    zep::Libraries::Library library_;
    ZpArchiveFn archiveFn_ = nullptr;
    ZpArchiveEntryFn archiveEntryFn_ = nullptr;  // the library's extended call, when it has one
    ZpInitFn initFn_ = nullptr;
    const std::atomic<bool>* stopFlag_ = nullptr;
    ZpOptions options_{};
    ZpCommand command_{};
    ZpUserFunctions functions_{};
    char* fileList_[1] = {nullptr};
};
