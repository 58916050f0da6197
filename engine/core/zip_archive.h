#pragma once
// One zip file written through the run-time zip library "qzip.dll".
#include <atomic>
#include <cstdint>
#include <set>
#include <string>

#include "engine/zep_export.h"
#include "platform/library.h"
#include "qzip/qzip_api.h"

class ZEP_API ZipArchive {
public:
    ZipArchive() = default;
    // Settles the archive before the library is unloaded.
    ~ZipArchive();
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    // Starts a new archive at zipPath (an existing file there is deleted) and binds the library.
    bool open(const std::string& zipPath);
    // Adds one file, once: true when added now or recorded by an earlier call. A non-zero
    // truncateTo archives a copy of the file's last truncateTo bytes instead.
    bool addFile(const std::string& path, uint32_t truncateTo);
    // The library holds the directory records of the latest additions back for a moment (at most
    // about a second) and writes them with the next ones: settle() writes them now, with the
    // archive at its smallest size. Called where a run's additions are over.
    void settle();
    // A large file being added is abandoned once this flag is set (the archive keeps every file
    // added before it); null for none.
    void abandonLargeFileWhen(const std::atomic<bool>* stopFlag) { stopFlag_ = stopFlag; }

    bool isOpen() const { return archiveFn_ != nullptr; }
    // Settles every open archive of the process; the caller holds the lock of the additions.
    static void settleAllLocked();
    const std::string& path() const { return zipPath_; }

private:
    void settleLocked();

    std::set<std::string> added_;
    std::string zipPath_;
    zep::Libraries::Library library_;
    ZpArchiveFn archiveFn_ = nullptr;
    ZpInitFn initFn_ = nullptr;
    const std::atomic<bool>* stopFlag_ = nullptr;
    ZpOptions options_{};
    ZpCommand command_{};
    ZpUserFunctions functions_{};
    char* fileList_[1] = {nullptr};
};
