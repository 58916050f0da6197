#pragma once
// Files, directories and volumes. Paths are Windows paths in UTF-8; failures
// return false (or an invalid handle) and leave the code in System::lastError.
#include <cstdint>
#include <string>
#include <vector>

#include "handle.h"

namespace zep {

namespace access {
constexpr uint32_t kRead = 0x80000000, kWrite = 0x40000000;
}
namespace share {
constexpr uint32_t kNone = 0, kRead = 1, kWrite = 2, kDelete = 4;
}
enum class Disposition { CreateNew = 1, CreateAlways = 2, OpenExisting = 3, OpenAlways = 4 };
enum class Seek { Begin = 0, Current = 1, End = 2 };

namespace attr {
constexpr uint32_t kReadOnly = 0x1, kHidden = 0x2, kSystem = 0x4, kDirectory = 0x10,
                   kArchive = 0x20, kNormal = 0x80, kReparsePoint = 0x400,
                   kInvalid = 0xFFFFFFFF;
// For open(): the system deletes the file when its last handle is closed.
constexpr uint32_t kDeleteOnClose = 0x04000000;
// For open(): a link at the name is opened as itself, not followed (FILE_FLAG_OPEN_REPARSE_POINT).
constexpr uint32_t kOpenReparsePoint = 0x00200000;
}

// One entry of a directory search (WIN32_FIND_DATAW, its name in UTF-8).
struct FindData {
    uint32_t attributes = 0;
    uint64_t creationTime = 0;  // FILETIME: 100 ns since 1601-01-01 UTC
    uint64_t lastAccessTime = 0;
    uint64_t lastWriteTime = 0;
    uint64_t size = 0;
    std::string name;
};

// What a path leads to once links and junctions are followed: two paths with equal identities
// name the same file or folder (BY_HANDLE_FILE_INFORMATION's volume serial number and file index).
struct FileIdentity {
    uint32_t volumeSerial = 0;
    uint64_t fileIndex = 0;
    bool operator==(const FileIdentity& o) const { return volumeSerial == o.volumeSerial && fileIndex == o.fileIndex; }
    bool operator!=(const FileIdentity& o) const { return !(*this == o); }
};

// What an open file is, once it is open: its attributes (a link opened as itself shows
// kReparsePoint), how many names it has (hard links), and the full path it was reached at with
// every link followed, in the usual form (C:\dir\file, \\server\share\file).
struct OpenFileFacts {
    uint32_t attributes = 0;
    uint32_t links = 0;
    std::string finalPath;
};

class FileSystem {
public:
    virtual ~FileSystem() = default;
    [[nodiscard]] virtual bool close(RawHandle file) = 0;
    [[nodiscard]] virtual bool findClose(RawHandle search) = 0;
    using File = UniqueHandle<FileSystem, &FileSystem::close>;
    using Search = UniqueHandle<FileSystem, &FileSystem::findClose>;

    // CreateFileA.
    virtual File open(const std::string& path, uint32_t desiredAccess, uint32_t shareMode,
                      Disposition disposition, uint32_t flagsAndAttributes = attr::kNormal) = 0;
    virtual bool read(RawHandle file, void* buffer, uint32_t size, uint32_t& done) = 0;
    [[nodiscard]] virtual bool write(RawHandle file, const void* buffer, uint32_t size, uint32_t& done) = 0;
    virtual bool seek(RawHandle file, int64_t offset, Seek from, uint64_t* position = nullptr) = 0;
    virtual bool size(RawHandle file, uint64_t& out) = 0;
    // GetFileInformationByHandleEx (FileBasicInfo): the last write time (FILETIME as in FindData)
    // and the attributes of an open file, without a look-up of its path.
    virtual bool timeAndAttributes(RawHandle file, uint64_t& lastWriteTime, uint32_t& attributes) = 0;
    [[nodiscard]] virtual bool setEndOfFile(RawHandle file) = 0;
    [[nodiscard]] virtual bool flush(RawHandle file) = 0;

    virtual uint32_t attributes(const std::string& path) = 0;
    // GetFileAttributesExA: attributes, times and size of one path (no name, no wildcards).
    virtual bool pathInformation(const std::string& path, FindData& out) = 0;
    // CreateFileA without access (FILE_FLAG_BACKUP_SEMANTICS, so folders open too) and
    // GetFileInformationByHandle: the identity of the file or folder that path leads to.
    virtual bool identity(const std::string& path, FileIdentity& out) = 0;
    // The index alone of the file or folder that path leads to (NtQueryInformationFile,
    // FileInternalInformation), without its volume, which some systems (Wine among them) take
    // long to tell. Equal indexes on two volumes are not the same file.
    virtual bool fileIndex(const std::string& path, uint64_t& index) {
        FileIdentity whole;
        if (!identity(path, whole)) return false;
        index = whole.fileIndex;
        return true;
    }
    // GetFileInformationByHandle and GetFinalPathNameByHandleW of an open file.
    virtual bool facts(RawHandle file, OpenFileFacts& out) = 0;
    // The full path that path leads to with every link followed (GetFinalPathNameByHandleW of
    // it opened with backup semantics, so folders too), in the form of OpenFileFacts::finalPath.
    virtual bool finalPath(const std::string& path, std::string& out) = 0;
    // CreateDirectoryA, or CreateDirectoryExA with a template directory when one is given.
    virtual bool createDirectory(const std::string& path, const std::string& templateDir = {}) = 0;
    virtual bool removeDirectory(const std::string& path) = 0;
    virtual bool deleteFile(const std::string& path) = 0;
    // MoveFileExA with MOVEFILE_REPLACE_EXISTING: a link at `to` is replaced itself, its
    // target untouched.
    virtual bool moveFile(const std::string& from, const std::string& to) = 0;
    // GetLongPathNameA.
    virtual bool longPathName(const std::string& path, std::string& out) = 0;
    // FindFirstFileA / FindNextFileA.
    virtual Search findFirst(const std::string& pattern, FindData& out) = 0;
    virtual bool findNext(RawHandle search, FindData& out) = 0;
    // GetDiskFreeSpaceExA: the volume's total free bytes (not the caller's quota).
    virtual bool diskFreeBytes(const std::string& root, uint64_t& totalFree) = 0;
    // GetFileVersionInfoSizeA + GetFileVersionInfoA: false when the size is 0 or the read fails.
    virtual bool versionInfo(const std::string& path, std::vector<uint8_t>& block) = 0;
    // VerQueryValueA on a block from versionInfo: the bytes of the value (a string value
    // without its terminating NUL); false when the block has no such value.
    virtual bool queryVersionValue(const std::vector<uint8_t>& block, const std::string& subBlock,
                                   std::string& value) = 0;

    // Whether a file opened sharing deletion may be deleted or renamed while it is open. On
    // Windows it may; the simulated system on a Windows host opens its files through the C
    // library, which cannot share deletion.
    virtual bool openFilesCanBeDeleted() = 0;
};

using File = FileSystem::File;

}  // namespace zep
