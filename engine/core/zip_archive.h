#pragma once
// One zip file written through the run-time zip library "qzip.dll".
#include <cstdint>
#include <set>
#include <string>

#include "engine/zep_export.h"
#include "platform/library.h"
#include "qzip/qzip_api.h"

class ZEP_API ZipArchive {
public:
    ZipArchive() = default;
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    // Starts a new archive at zipPath (an existing file there is deleted) and binds the library.
    bool open(const std::string& zipPath);
    // Adds one file, once: true when added now or recorded by an earlier call. A non-zero
    // truncateTo archives a copy of the file's last truncateTo bytes instead.
    bool addFile(const std::string& path, uint32_t truncateTo);

    bool isOpen() const { return archiveFn_ != nullptr; }
    const std::string& path() const { return zipPath_; }

private:
    std::set<std::string> added_;
    std::string zipPath_;
    zep::Libraries::Library library_;
    ZpArchiveFn archiveFn_ = nullptr;
    ZpOptions options_{};
    ZpCommand command_{};
    ZpUserFunctions functions_{};
    char* fileList_[1] = {nullptr};
};
