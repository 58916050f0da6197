#pragma once
// The calling interface of the zip library "qzip.dll": "ZpInit" and "ZpArchive" with their three
// records. On 32-bit Windows the records have the byte layout the engine relies on.
#include <cstddef>
#include <cstdint>

#if defined(_WIN32) && !defined(_WIN64)
#define ZP_CALL __stdcall
#else
#define ZP_CALL
#endif

extern "C" {

using ZpPrintFn = int(ZP_CALL*)(char* text, unsigned long length);

// Options (156 bytes on 32-bit Windows). Fields other than the named ones stay zero.
struct ZpOptions {
    char* date;
    char* rootDir;                   // offset 4: "."
    char* tempDir;
    int32_t useTempDir;
    int32_t suffix;
    int32_t encrypt;
    int32_t includeSystemAndHidden;  // offset 24
    int32_t reserved[31];
    char level;                      // offset 152: '0'..'9'
    char padding[3];
};

// One archiving request, passed by value (16 bytes on 32-bit Windows).
struct ZpCommand {
    int32_t fileCount;  // offset 0
    char* zipPath;      // offset 4
    char** files;       // offset 8
    char* reserved;     // offset 12
};

// Asked while a large file is read into the archive, with its name and size: any answer but 0
// abandons that file (the archive keeps every file added before it, and ZpArchive returns
// kZpAbandoned).
using ZpServiceFn = int(ZP_CALL*)(const char* name, uint64_t size);
constexpr int kZpAbandoned = 9;

// Shown the bytes of a file as they are read into its entry, on the thread that called
// ZpArchive, in order and each byte once; then, once the entry is in the archive, called with
// no bytes (null, 0). A caller that sees that last call has seen exactly the entry's content,
// without reading the file a second time.
using ZpReadFn = void(ZP_CALL*)(const char* name, const unsigned char* bytes, uint32_t count);

// Callbacks (6 pointers): the print function, which must print nothing, and the service and
// read functions (either may be null); the others stay null.
struct ZpUserFunctions {
    ZpPrintFn print;
    void* unused[3];
    ZpServiceFn service;  // offset 16
    ZpReadFn read;        // offset 20
};

// One file added under an entry name of the caller's choosing: the extended, optional call
// "ZpArchiveEntry" (a library without it names every entry after its file's path, and a caller
// that needs another name makes a copy of the file). The session's service and read functions
// apply as to ZpArchive.
struct ZpEntryRequest {
    uint32_t size;          // sizeof(ZpEntryRequest)
    const char* zipPath;
    const char* file;
    const char* entryName;  // UTF-8, "/" between folders; null: named after the file's path
    uint32_t systemError;   // out: for a failed addition, the system's error code (0: none known)
    uint32_t newArchive;    // out: 1 when the addition began a new archive (no file was at zipPath)
};

using ZpInitFn = int(ZP_CALL*)(ZpUserFunctions* functions);
using ZpArchiveFn = int(ZP_CALL*)(ZpCommand command, ZpOptions* options);
using ZpArchiveEntryFn = int(ZP_CALL*)(ZpEntryRequest* request, ZpOptions* options);

int ZP_CALL ZpInit(ZpUserFunctions* functions);
int ZP_CALL ZpArchive(ZpCommand command, ZpOptions* options);
int ZP_CALL ZpArchiveEntry(ZpEntryRequest* request, ZpOptions* options);
}

#if defined(_WIN32) && !defined(_WIN64)
static_assert(sizeof(ZpOptions) == 156, "options record layout");
static_assert(offsetof(ZpOptions, rootDir) == 4 && offsetof(ZpOptions, includeSystemAndHidden) == 24 &&
                  offsetof(ZpOptions, level) == 152,
              "options record offsets");
static_assert(sizeof(ZpCommand) == 16 && offsetof(ZpCommand, zipPath) == 4 && offsetof(ZpCommand, files) == 8,
              "command record layout");
static_assert(sizeof(ZpUserFunctions) == 24 && offsetof(ZpUserFunctions, service) == 16 &&
                  offsetof(ZpUserFunctions, read) == 20,
              "user functions record layout");
static_assert(sizeof(ZpEntryRequest) == 24 && offsetof(ZpEntryRequest, entryName) == 12 &&
                  offsetof(ZpEntryRequest, systemError) == 16 && offsetof(ZpEntryRequest, newArchive) == 20,
              "entry request layout");
#endif
