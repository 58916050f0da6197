#include "platform/win/areas.h"
#include "platform/win/win.h"

#include <cstring>
#include <string>

namespace zep::win {
namespace {

HANDLE handle(RawHandle h) { return reinterpret_cast<HANDLE>(h); }

uint64_t fileTime(const FILETIME& t) { return (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime; }

// WIN32_FIND_DATAA and WIN32_FILE_ATTRIBUTE_DATA name these fields alike.
template <class Info>
FindData details(const Info& d) {
    FindData r;
    r.attributes = d.dwFileAttributes;
    r.creationTime = fileTime(d.ftCreationTime);
    r.lastAccessTime = fileTime(d.ftLastAccessTime);
    r.lastWriteTime = fileTime(d.ftLastWriteTime);
    r.size = (static_cast<uint64_t>(d.nFileSizeHigh) << 32) | d.nFileSizeLow;
    return r;
}

FindData findData(const WIN32_FIND_DATAA& d) {
    FindData r = details(d);
    r.name = d.cFileName;
    return r;
}

FindData findData(const WIN32_FIND_DATAW& d) {
    FindData r = details(d);
    char name[MAX_PATH * 2];
    const int n = WideCharToMultiByte(CP_ACP, 0, d.cFileName, -1, name, sizeof name, nullptr, nullptr);
    r.name = n > 0 ? name : "";
    return r;
}

// The ANSI functions refuse paths of MAX_PATH characters and more (directories to be created
// from 248 on); such paths reach the system through the wide functions, in the ANSI code page as
// the ANSI functions would read them, made absolute and given the long-path prefix
// ("\\?\C:\..." or "\\?\UNC\server\...").
constexpr size_t kLongPath = MAX_PATH - 12;

bool isLong(const std::string& path) { return path.size() >= kLongPath; }

std::wstring longPath(const std::string& path) {
    const int length = MultiByteToWideChar(CP_ACP, 0, path.data(), static_cast<int>(path.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, path.data(), static_cast<int>(path.size()), &wide[0], length);
    if (wide.rfind(L"\\\\?\\", 0) == 0) return wide;
    std::wstring full(GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr), L'\0');
    if (full.empty()) return wide;
    full.resize(GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), &full[0], nullptr));
    if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

class WinFiles final : public FileSystem {
public:
    bool close(RawHandle h) override { return CloseHandle(handle(h)) != FALSE; }
    bool findClose(RawHandle h) override { return FindClose(handle(h)) != FALSE; }

    File open(const std::string& path, uint32_t desiredAccess, uint32_t shareMode, Disposition disposition,
              uint32_t flagsAndAttributes) override {
        const DWORD how = static_cast<DWORD>(disposition);
        HANDLE h = isLong(path) ? CreateFileW(longPath(path).c_str(), desiredAccess, shareMode, nullptr, how,
                                              flagsAndAttributes, nullptr)
                                : CreateFileA(path.c_str(), desiredAccess, shareMode, nullptr, how, flagsAndAttributes,
                                              nullptr);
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

    bool lastWriteTime(RawHandle file, uint64_t& out) override {
        FILETIME written;
        if (!GetFileTime(handle(file), nullptr, nullptr, &written)) return false;
        out = fileTime(written);
        return true;
    }

    bool openFilesCanBeDeleted() override { return true; }

    bool setEndOfFile(RawHandle file) override { return SetEndOfFile(handle(file)) != FALSE; }
    bool flush(RawHandle file) override { return FlushFileBuffers(handle(file)) != FALSE; }
    uint32_t attributes(const std::string& path) override {
        return isLong(path) ? GetFileAttributesW(longPath(path).c_str()) : GetFileAttributesA(path.c_str());
    }

    bool pathInformation(const std::string& path, FindData& out) override {
        WIN32_FILE_ATTRIBUTE_DATA data;
        const BOOL found = isLong(path) ? GetFileAttributesExW(longPath(path).c_str(), GetFileExInfoStandard, &data)
                                        : GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data);
        if (!found) return false;
        out = details(data);
        return true;
    }

    bool identity(const std::string& path, FileIdentity& out) override {
        constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
        HANDLE h = isLong(path) ? CreateFileW(longPath(path).c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                                              FILE_FLAG_BACKUP_SEMANTICS, nullptr)
                                : CreateFileA(path.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (h == INVALID_HANDLE_VALUE) return false;
        BY_HANDLE_FILE_INFORMATION info;
        const BOOL known = GetFileInformationByHandle(h, &info);
        const DWORD error = GetLastError();
        CloseHandle(h);
        if (!known) {
            SetLastError(error);
            return false;
        }
        out.volumeSerial = info.dwVolumeSerialNumber;
        out.fileIndex = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
        return true;
    }

    bool createDirectory(const std::string& path, const std::string& templateDir) override {
        if (isLong(path) || isLong(templateDir)) {
            if (templateDir.empty()) return CreateDirectoryW(longPath(path).c_str(), nullptr) != FALSE;
            return CreateDirectoryExW(longPath(templateDir).c_str(), longPath(path).c_str(), nullptr) != FALSE;
        }
        if (templateDir.empty()) return CreateDirectoryA(path.c_str(), nullptr) != FALSE;
        return CreateDirectoryExA(templateDir.c_str(), path.c_str(), nullptr) != FALSE;
    }

    bool removeDirectory(const std::string& path) override {
        return (isLong(path) ? RemoveDirectoryW(longPath(path).c_str()) : RemoveDirectoryA(path.c_str())) != FALSE;
    }

    bool deleteFile(const std::string& path) override {
        return (isLong(path) ? DeleteFileW(longPath(path).c_str()) : DeleteFileA(path.c_str())) != FALSE;
    }

    bool moveFile(const std::string& from, const std::string& to) override {
        return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != FALSE;
    }

    bool longPathName(const std::string& path, std::string& out) override {
        const DWORD needed = GetLongPathNameA(path.c_str(), nullptr, 0);
        if (needed == 0) return false;
        std::string buf(needed, '\0');
        const DWORD n = GetLongPathNameA(path.c_str(), &buf[0], needed);
        if (n == 0 || n >= needed) return false;
        buf.resize(n);
        out = buf;
        return true;
    }

    // FindNextFileA continues a search that either function began.
    Search findFirst(const std::string& pattern, FindData& out) override {
        HANDLE h = INVALID_HANDLE_VALUE;
        if (isLong(pattern)) {
            WIN32_FIND_DATAW d;
            h = FindFirstFileW(longPath(pattern).c_str(), &d);
            if (h != INVALID_HANDLE_VALUE) out = findData(d);
        } else {
            WIN32_FIND_DATAA d;
            h = FindFirstFileA(pattern.c_str(), &d);
            if (h != INVALID_HANDLE_VALUE) out = findData(d);
        }
        if (h == INVALID_HANDLE_VALUE) return {};
        return Search(this, reinterpret_cast<RawHandle>(h));
    }

    bool findNext(RawHandle search, FindData& out) override {
        WIN32_FIND_DATAA d;
        if (!FindNextFileA(handle(search), &d)) return false;
        out = findData(d);
        return true;
    }

    bool diskFreeBytes(const std::string& root, uint64_t& totalFree) override {
        ULARGE_INTEGER free;
        if (!GetDiskFreeSpaceExA(root.c_str(), nullptr, nullptr, &free)) return false;
        totalFree = free.QuadPart;
        return true;
    }

    bool versionInfo(const std::string& path, std::vector<uint8_t>& block) override {
        DWORD ignored = 0;
        const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
        if (size == 0) return false;
        block.assign(size, 0);
        return GetFileVersionInfoA(path.c_str(), 0, size, block.data()) != FALSE;
    }

    bool queryVersionValue(const std::vector<uint8_t>& block, const std::string& subBlock,
                           std::string& value) override {
        // VerQueryValueA may convert strings inside the block, so it works on a copy.
        std::vector<uint8_t> copy = block;
        void* data = nullptr;
        UINT length = 0;
        if (copy.empty() || !VerQueryValueA(copy.data(), subBlock.c_str(), &data, &length) || !data) return false;
        const char* bytes = static_cast<const char*>(data);
        if (subBlock.rfind("\\StringFileInfo", 0) == 0)
            value.assign(bytes, strnlen(bytes, length));
        else
            value.assign(bytes, length);
        return true;
    }
};

}  // namespace

FileSystem& files() {
    static WinFiles instance;
    return instance;
}

}  // namespace zep::win
