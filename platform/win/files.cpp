/*
 * Puts file system operations behind FileSystem using the wide-character Win32 calls. Most paths
 * pass through systemPath, which gives long paths the "\\?\" prefix, and results are turned back
 * into UTF-8 strings and 64-bit values. Opened files and searches come back as File and Search
 * objects tied to this instance, and their raw handles return to read, write, seek, findNext and
 * the close calls. The final-path and file-index queries bind newer system functions by name and
 * take another route when those are absent.
 */
#include "platform/win/areas.h"
#include "platform/win/wide.h"
#include "platform/win/win.h"

#include <winternl.h>

#include <cstring>
#include <string>

namespace zep::win {
namespace {

HANDLE handle(RawHandle h) { return reinterpret_cast<HANDLE>(h); }

// The high half goes into the upper 32 bits: dwHighDateTime 1 and dwLowDateTime 2 give
// 0x100000002.
uint64_t fileTime(const FILETIME& t) { return (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime; }

// WIN32_FIND_DATAW and WIN32_FILE_ATTRIBUTE_DATA name these fields alike.
template <class Info>
FindData details(const Info& d) {
    FindData r;
    r.attributes = d.dwFileAttributes;
    r.creationTime = fileTime(d.ftCreationTime);
    r.lastAccessTime = fileTime(d.ftLastAccessTime);
    r.lastWriteTime = fileTime(d.ftLastWriteTime);
    // The size is joined the same way: high 1 and low 0 give 4294967296 bytes.
    r.size = (static_cast<uint64_t>(d.nFileSizeHigh) << 32) | d.nFileSizeLow;
    return r;
}

FindData findData(const WIN32_FIND_DATAW& d) {
    FindData r = details(d);
    // Only the find data carries a name, so pathInformation fills in the other fields without one.
    r.name = utf8(d.cFileName);
    return r;
}

// Paths of MAX_PATH characters and more (directories to be created from 248 on) reach the
// system only made absolute and given the long-path prefix ("\\?\C:\..." or
// "\\?\UNC\server\...").
constexpr size_t kLongPath = MAX_PATH - 12;

std::wstring systemPath(const std::string& path) {
    std::wstring w = wide(path);
    // Short paths, and paths that already carry the prefix, pass unchanged. A 300-character
    // "C:\a\..." becomes "\\?\C:\a\...".
    if (w.size() < kLongPath || w.rfind(L"\\\\?\\", 0) == 0) return w;
    // Given no buffer, GetFullPathNameW returns the size needed including the terminator. Zero
    // means it failed, and then the path is passed on as given.
    std::wstring full(GetFullPathNameW(w.c_str(), 0, nullptr, nullptr), L'\0');
    if (full.empty()) return w;
    // The second call returns the length without the terminator, so the resize drops the
    // terminator.
    full.resize(GetFullPathNameW(w.c_str(), static_cast<DWORD>(full.size()), &full[0], nullptr));
    // "\\server\share\x" loses its leading two backslashes and becomes "\\?\UNC\server\share\x".
    if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

// A path that a system function fills in, grown until it fits.
template <class Fill>
bool filledPath(Fill fill, std::string& out) {
    // Starts with MAX_PATH characters of room. fill returns the characters written when they fit,
    // or a size at least as large as the buffer when they do not.
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = fill(&buffer[0], static_cast<DWORD>(buffer.size()));
        if (n == 0) return false;
        // A result equal to the buffer size also counts as too small, since the terminator would
        // not fit.
        if (n < buffer.size()) {
            out = utf8(buffer.data(), n);
            return true;
        }
        // For example, a 400-character answer for 260 characters of room gives a 401-character
        // buffer and a second try.
        buffer.assign(n + 1, L'\0');
    }
}

// GetFinalPathNameByHandleW (bound by name: systems before Vista have none) in the usual form:
// "\\?\C:\dir" becomes "C:\dir", "\\?\UNC\server\share" becomes "\\server\share".
bool finalPathOf(HANDLE h, std::string& out) {
    using Fn = DWORD(WINAPI*)(HANDLE, LPWSTR, DWORD, DWORD);
    // Looked up once per process, because the static keeps the first answer.
    static const auto fn = reinterpret_cast<Fn>(systemFunction("kernel32.dll", "GetFinalPathNameByHandleW"));
    if (!fn) {
        // Callers that read GetLastError then learn why no path came.
        SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
        return false;
    }
    std::string path;
    if (!filledPath([&](wchar_t* buffer, DWORD size) { return fn(h, buffer, size, FILE_NAME_NORMALIZED); }, path))
        return false;
    // "\\?\UNC\" is 8 characters and "\\?\" is 4, hence the substr offsets.
    if (path.rfind("\\\\?\\UNC\\", 0) == 0)
        out = "\\\\" + path.substr(8);
    else if (path.rfind("\\\\?\\", 0) == 0)
        out = path.substr(4);
    else
        out = path;
    return true;
}

class WinFiles final : public FileSystem {
public:
    bool close(RawHandle h) override { return CloseHandle(handle(h)) != FALSE; }
    bool findClose(RawHandle h) override { return FindClose(handle(h)) != FALSE; }

    File open(const std::string& path, uint32_t desiredAccess, uint32_t shareMode, Disposition disposition,
              uint32_t flagsAndAttributes) override {
        // The Disposition value is passed straight through as CreateFileW's creation disposition,
        // so its values must equal the system's.
        const DWORD how = static_cast<DWORD>(disposition);
        HANDLE h =
            CreateFileW(systemPath(path).c_str(), desiredAccess, shareMode, nullptr, how, flagsAndAttributes, nullptr);
        // Failure returns an empty File, and the reason stays in GetLastError.
        if (h == INVALID_HANDLE_VALUE) return {};
        return File(this, reinterpret_cast<RawHandle>(h));
    }

    bool read(RawHandle file, void* buffer, uint32_t size, uint32_t& done) override {
        DWORD n = 0;
        const BOOL ok = ReadFile(handle(file), buffer, size, &n, nullptr);
        done = n;
        return ok != FALSE;
    }

    bool write(RawHandle file, const void* buffer, uint32_t size, uint32_t& done) override {
        DWORD n = 0;
        const BOOL ok = WriteFile(handle(file), buffer, size, &n, nullptr);
        done = n;
        return ok != FALSE;
    }

    bool seek(RawHandle file, int64_t offset, Seek from, uint64_t* position) override {
        LARGE_INTEGER distance, result;
        distance.QuadPart = offset;
        // Seek is cast to the move method the same way. position is optional and is written only
        // on success.
        if (!SetFilePointerEx(handle(file), distance, &result, static_cast<DWORD>(from))) return false;
        if (position) *position = static_cast<uint64_t>(result.QuadPart);
        return true;
    }

    bool size(RawHandle file, uint64_t& out) override {
        LARGE_INTEGER s;
        if (!GetFileSizeEx(handle(file), &s)) return false;
        out = static_cast<uint64_t>(s.QuadPart);
        return true;
    }

    bool timeAndAttributes(RawHandle file, uint64_t& lastWriteTime, uint32_t& attributes) override {
        FILE_BASIC_INFO info;
        if (!GetFileInformationByHandleEx(handle(file), FileBasicInfo, &info, sizeof info)) return false;
        // FILE_BASIC_INFO's times use the same 100 ns-since-1601 scale that fileTime produces.
        lastWriteTime = static_cast<uint64_t>(info.LastWriteTime.QuadPart);
        attributes = info.FileAttributes;
        return true;
    }

    bool openFilesCanBeDeleted() override { return true; }

    bool setEndOfFile(RawHandle file) override { return SetEndOfFile(handle(file)) != FALSE; }
    bool flush(RawHandle file) override { return FlushFileBuffers(handle(file)) != FALSE; }
    uint32_t attributes(const std::string& path) override {
        // INVALID_FILE_ATTRIBUTES on failure is returned as is.
        return GetFileAttributesW(systemPath(path).c_str());
    }

    bool pathInformation(const std::string& path, FindData& out) override {
        WIN32_FILE_ATTRIBUTE_DATA data;
        if (!GetFileAttributesExW(systemPath(path).c_str(), GetFileExInfoStandard, &data)) return false;
        out = details(data);
        return true;
    }

    bool identity(const std::string& path, FileIdentity& out) override {
        constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
        // Access 0 with every share mode reads metadata without locking others out.
        // FILE_FLAG_BACKUP_SEMANTICS is needed to open a directory.
        HANDLE h = CreateFileW(systemPath(path).c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (h == INVALID_HANDLE_VALUE) return false;
        BY_HANDLE_FILE_INFORMATION info;
        const BOOL known = GetFileInformationByHandle(h, &info);
        // The error is saved before CloseHandle, which can overwrite it, and restored below on
        // failure.
        const DWORD error = GetLastError();
        CloseHandle(h);
        if (!known) {
            SetLastError(error);
            return false;
        }
        out.volumeSerial = info.dwVolumeSerialNumber;
        // Together, the volume serial and file index identify the file: two paths with equal pairs
        // reach the same file.
        out.fileIndex = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
        return true;
    }

    bool facts(RawHandle file, OpenFileFacts& out) override {
        BY_HANDLE_FILE_INFORMATION info;
        if (!GetFileInformationByHandle(handle(file), &info)) return false;
        out.attributes = info.dwFileAttributes;
        // links counts the hard links naming this file.
        out.links = info.nNumberOfLinks;
        // A system or file system that cannot tell where the file was reached leaves it empty.
        if (!finalPathOf(handle(file), out.finalPath)) out.finalPath.clear();
        return true;
    }

    bool finalPath(const std::string& path, std::string& out) override {
        constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
        HANDLE h = CreateFileW(systemPath(path).c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (h == INVALID_HANDLE_VALUE) return false;
        const bool found = finalPathOf(h, out);
        const DWORD error = GetLastError();
        CloseHandle(h);
        // The error from finalPathOf is kept past CloseHandle, so the caller sees why no path
        // came.
        SetLastError(error);
        return found;
    }

    bool fileIndex(const std::string& path, uint64_t& index) override {
        using Query = LONG(NTAPI*)(HANDLE, IO_STATUS_BLOCK*, void*, ULONG, FILE_INFORMATION_CLASS);
        // Bound once from ntdll. A system without this function gets the base class's answer
        // instead.
        static const auto query = reinterpret_cast<Query>(systemFunction("ntdll.dll", "NtQueryInformationFile"));
        if (!query) return FileSystem::fileIndex(path, index);
        constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
        // The path is opened as a directory, with no access, through open so that it passes
        // through systemPath.
        const File folder = open(path, 0, kShareAll, Disposition::OpenExisting, FILE_FLAG_BACKUP_SEMANTICS);
        if (!folder) return false;
        IO_STATUS_BLOCK io{};
        FILE_INTERNAL_INFORMATION info{};
        // A negative NTSTATUS means failure, and then the base class answers as well.
        if (query(handle(folder.get()), &io, &info, sizeof info, FileInternalInformation) < 0)
            return FileSystem::fileIndex(path, index);
        index = static_cast<uint64_t>(info.IndexNumber.QuadPart);
        return true;
    }

    bool createDirectory(const std::string& path, const std::string& templateDir) override {
        // An empty templateDir creates a plain directory. Otherwise CreateDirectoryExW gives the
        // new directory the template's attributes.
        if (templateDir.empty()) return CreateDirectoryW(systemPath(path).c_str(), nullptr) != FALSE;
        return CreateDirectoryExW(systemPath(templateDir).c_str(), systemPath(path).c_str(), nullptr) != FALSE;
    }

    bool removeDirectory(const std::string& path) override {
        return RemoveDirectoryW(systemPath(path).c_str()) != FALSE;
    }

    bool deleteFile(const std::string& path) override {
        return DeleteFileW(systemPath(path).c_str()) != FALSE;
    }

    bool moveFile(const std::string& from, const std::string& to) override {
        // An existing target is replaced. Without MOVEFILE_COPY_ALLOWED, a file cannot move to
        // another volume.
        return MoveFileExW(systemPath(from).c_str(), systemPath(to).c_str(), MOVEFILE_REPLACE_EXISTING) != FALSE;
    }

    bool longPathName(const std::string& path, std::string& out) override {
        const std::wstring w = wide(path);
        // The path is passed as given, without systemPath's long-path prefix.
        return filledPath([&](wchar_t* buffer, DWORD size) { return GetLongPathNameW(w.c_str(), buffer, size); }, out);
    }

    Search findFirst(const std::string& pattern, FindData& out) override {
        WIN32_FIND_DATAW d;
        // On failure, out is left untouched and the Search is empty.
        HANDLE h = FindFirstFileW(systemPath(pattern).c_str(), &d);
        if (h == INVALID_HANDLE_VALUE) return {};
        out = findData(d);
        return Search(this, reinterpret_cast<RawHandle>(h));
    }

    bool findNext(RawHandle search, FindData& out) override {
        WIN32_FIND_DATAW d;
        // Returns false after the last entry, and GetLastError then gives ERROR_NO_MORE_FILES.
        if (!FindNextFileW(handle(search), &d)) return false;
        out = findData(d);
        return true;
    }

    bool diskFreeBytes(const std::string& root, uint64_t& totalFree) override {
        ULARGE_INTEGER free;
        // The last parameter receives the total free bytes of the volume, not the amount the
        // caller's quota allows.
        if (!GetDiskFreeSpaceExW(wide(root).c_str(), nullptr, nullptr, &free)) return false;
        totalFree = free.QuadPart;
        return true;
    }

    bool versionInfo(const std::string& path, std::vector<uint8_t>& block) override {
        DWORD ignored = 0;
        const std::wstring w = systemPath(path);
        const DWORD size = GetFileVersionInfoSizeW(w.c_str(), &ignored);
        // Zero means the file has no version resource or could not be read.
        if (size == 0) return false;
        block.assign(size, 0);
        return GetFileVersionInfoW(w.c_str(), 0, size, block.data()) != FALSE;
    }

    bool queryVersionValue(const std::vector<uint8_t>& block, const std::string& subBlock,
                           std::string& value) override {
        // The system may change the block while it answers, so it works on a copy.
        std::vector<uint8_t> copy = block;
        void* data = nullptr;
        UINT length = 0;
        // An empty block, a missing sub-block and a null pointer all give false.
        if (copy.empty() || !VerQueryValueW(copy.data(), wide(subBlock).c_str(), &data, &length) || !data)
            return false;
        if (subBlock.rfind("\\StringFileInfo", 0) == 0) {
            // A string's length counts characters.
            const wchar_t* text = static_cast<const wchar_t*>(data);
            // A string's length counts characters. wcsnlen stops at the terminator within those
            // length characters, so the terminator is not copied into value.
            value = utf8(text, wcsnlen(text, length));
        } else {
            // Other values, such as "\VarFileInfo\Translation", come as raw bytes, with length
            // counting bytes.
            value.assign(static_cast<const char*>(data), length);
        }
        return true;
    }
};

}  // namespace

FileSystem& files() {
    // One WinFiles serves the whole process and is built on the first call.
    static WinFiles instance;
    return instance;
}

}  // namespace zep::win
