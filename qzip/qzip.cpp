// The library's two functions. Nothing is printed: the print callback is kept but never needed.
#include <atomic>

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
    int level = 6;
    if (options && options->level >= '0' && options->level <= '9') level = options->level - '0';
    const ZpServiceFn service = serviceFunction();
    qzip::StopCheck stop;
    if (service)
        stop = [service](const std::string& file, uint64_t size) { return service(file.c_str(), size) != 0; };
    const ZpReadFn read = readFunction();
    for (int32_t i = 0; i < command.fileCount; ++i) {
        const char* file = command.files[i];
        if (!file) return qzip::kBadParameters;
        qzip::ReadObserver shown;
        if (read)
            shown = [read, file](const char* bytes, size_t count) {
                read(file, reinterpret_cast<const unsigned char*>(bytes), static_cast<uint32_t>(count));
            };
        const int result = qzip::addToArchive(command.zipPath, file, level, stop, shown);
        if (result != qzip::kOk) return result;
    }
    return qzip::kOk;
}
}
