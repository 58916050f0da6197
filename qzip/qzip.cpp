// The library's functions. Nothing is printed: the print callback is kept but never needed.
#include <atomic>
#include <optional>
#include <string>

#include "platform/platform.h"
#include "qzip/appender.h"
#include "qzip/qzip_api.h"

namespace {

// The service function of the current session, asked while a large file is added.
std::atomic<ZpServiceFn>& serviceFunction() {
    static std::atomic<ZpServiceFn> service{nullptr};
    return service;
}

// The read function of the current session, shown the bytes of every file added.
std::atomic<ZpReadFn>& readFunction() {
    static std::atomic<ZpReadFn> read{nullptr};
    return read;
}

// Adds one file with the session's functions, under entryName when one is given.
int addInSession(const char* zipPath, const char* file, const char* entryName, const ZpOptions* options,
                 bool* newArchive = nullptr) {
    int level = 6;
    if (options && options->level >= '0' && options->level <= '9') level = options->level - '0';
    const ZpServiceFn service = serviceFunction();
    qzip::StopCheck stop;
    if (service)
        stop = [service](const std::string& path, uint64_t size) { return service(path.c_str(), size) != 0; };
    const ZpReadFn read = readFunction();
    qzip::ReadObserver shown;
    if (read)
        shown = [read, file](const char* bytes, size_t count) {
            read(file, reinterpret_cast<const unsigned char*>(bytes), static_cast<uint32_t>(count));
        };
    return qzip::addToArchive(zipPath, file, level, stop, shown,
                              entryName ? std::optional<std::string>(entryName) : std::nullopt, newArchive);
}

}  // namespace

extern "C" {

// A new session: an archive still open from the last one gets its final directory and is closed.
int ZP_CALL ZpInit(ZpUserFunctions* functions) {
    qzip::closeArchive(true);
    serviceFunction() = functions ? functions->service : nullptr;
    readFunction() = functions ? functions->read : nullptr;
    return qzip::kOk;
}

int ZP_CALL ZpArchive(ZpCommand command, ZpOptions* options) {
    if (!command.zipPath || !command.files || command.fileCount < 1) return qzip::kBadParameters;
    for (int32_t i = 0; i < command.fileCount; ++i) {
        if (!command.files[i]) return qzip::kBadParameters;
        const int result = addInSession(command.zipPath, command.files[i], nullptr, options);
        if (result != qzip::kOk) return result;
    }
    return qzip::kOk;
}

int ZP_CALL ZpArchiveEntry(ZpEntryRequest* request, ZpOptions* options) {
    if (!request || request->size < sizeof(ZpEntryRequest) || !request->zipPath || !request->file)
        return qzip::kBadParameters;
    request->systemError = 0;
    bool newArchive = false;
    const int result = addInSession(request->zipPath, request->file, request->entryName, options, &newArchive);
    if (result != qzip::kOk && result != qzip::kAborted) request->systemError = zep::sys().lastError();
    request->newArchive = result == qzip::kOk && newArchive ? 1 : 0;
    return result;
}
}
