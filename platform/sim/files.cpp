/*
 * Simulates the Windows file calls (open, read, write, seek, delete, move, find, attributes,
 * version info) on the host file system. Most calls first take s_.core.hold(), may be made to fail
 * through core.failing, turn the Windows path into a host path with s_.hostPath, and report
 * trouble through setLastError with Windows error codes. Open streams live in one map shared by
 * every SimFiles instance, keyed by raw handle, while each instance lists its own handles in fds_
 * and its searches in searches_, all numbered from next_. A search collects every match in
 * findFirst and findNext hands them out one by one. The platform's simulated links are added to
 * listings and attributes beside the host's own symbolic links.
 */
#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <filesystem>

#include "platform/sim/areas.h"
#include "platform/sim/wildcard.h"

namespace fsys = std::filesystem;

namespace zep::sim {
namespace {

// State of one open handle. The Windows path is kept for later core.failing checks on reads and
// writes. write lets moveFile reopen the stream with the same access.
struct OpenFile {
    std::FILE* file;
    std::string host;
    std::string path;  // as opened
    bool deleteOnClose;
    bool linkItself = false;  // a link opened as itself (kOpenReparsePoint): its target's bytes stand in
    bool write = false;
};

// Looks only at the name itself: symlink_status does not follow a link, and with the error_code
// form a failure gives a status that is not a link instead of throwing.
bool isHostLink(const std::string& host) {
    std::error_code ec;
    return fsys::is_symlink(fsys::symlink_status(host, ec));
}

// Whether anything stands at the name, a link that leads nowhere included.
bool nameTaken(const std::string& host) {
    // Unlike fsys::exists, which follows a link and so reports a dangling one as absent.
    std::error_code ec;
    return fsys::symlink_status(host, ec).type() != fsys::file_type::not_found;
}

// Seeks with a 64-bit offset on either host and returns 0 on success, as fseek does.
int seekFile(std::FILE* f, int64_t offset, int whence) {
#ifdef _WIN32
    return _fseeki64(f, offset, whence);
#else
    return fseeko(f, offset, whence);
#endif
}

// 64-bit counterpart of ftell, used to save and restore positions and to check writes against the
// file size.
int64_t tellFile(std::FILE* f) {
#ifdef _WIN32
    return _ftelli64(f);
#else
    return ftello(f);
#endif
}

// Maps a host error to the nearest Windows error code; any error not listed here becomes
// kGenFailure.
uint32_t win32Error(const std::error_code& ec) {
    if (ec == std::errc::no_such_file_or_directory) return err::kFileNotFound;
    if (ec == std::errc::not_a_directory) return err::kPathNotFound;
    // Windows refuses to replace a folder by a file as it refuses to open a folder as a file.
    if (ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted ||
        ec == std::errc::is_a_directory)
        return err::kAccessDenied;
    if (ec == std::errc::file_exists) return err::kAlreadyExists;
    if (ec == std::errc::no_space_on_device) return err::kDiskFull;
    if (ec == std::errc::directory_not_empty) return 145;  // ERROR_DIR_NOT_EMPTY
    return err::kGenFailure;
}

// FILETIME of a time in whole seconds since 1970.
uint64_t fileTime(int64_t seconds) { return static_cast<uint64_t>(seconds + 11644473600ll) * 10000000ull; }

// stat follows links, so size and times are those of the target, and the call returns false when
// stat fails, e.g. for a link that leads nowhere. The name is stored as given, so callers choose
// what the entry shows. Folders report size 0. A name such as ".cache" gets kHidden, while "." and
// ".." do not. With fileTime, a time of 0 seconds becomes (0 + 11644473600) * 10000000 =
// 116444736000000000.
bool details(const std::string& host, const std::string& name, FindData& d) {
    struct stat st;
    if (::stat(host.c_str(), &st) != 0) return false;
    const bool dir = S_ISDIR(st.st_mode);
    d.name = name;
    d.attributes = dir ? attr::kDirectory : attr::kArchive;
#ifndef _WIN32
    // A symbolic link on the host stands for a junction or symbolic link on Windows.
    struct stat link;
    // lstat is needed here because the stat above has already followed the link.
    if (::lstat(host.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) d.attributes |= attr::kReparsePoint;
#endif
    if (!name.empty() && name[0] == '.' && name != "." && name != "..") d.attributes |= attr::kHidden;
    d.creationTime = fileTime(st.st_ctime);
    d.lastAccessTime = fileTime(st.st_atime);
    d.lastWriteTime = fileTime(st.st_mtime);
    d.size = dir ? 0 : static_cast<uint64_t>(st.st_size);
    return true;
}

// A function-local static, so every SimFiles instance shares one map, built on first use.
std::map<RawHandle, OpenFile>& openFiles() {
    static std::map<RawHandle, OpenFile> files;
    return files;
}

}  // namespace

// Closes only the streams of handles this instance still owns, found through fds_. Files marked
// delete-on-close are not removed here, and entries of other instances stay in the shared map.
SimFiles::~SimFiles() {
    const auto held = s_.core.hold();
    for (auto& [h, index] : fds_) {
        auto it = openFiles().find(h);
        if (it != openFiles().end()) {
            std::fclose(it->second.file);
            openFiles().erase(it);
        }
    }
}

// The handle must be both in the shared map and in this instance's fds_, so a handle from another
// instance fails with kInvalidHandle. A delete-on-close file is removed only after fclose, and an
// error from that removal is ignored.
bool SimFiles::close(RawHandle file) {
    const auto held = s_.core.hold();
    auto it = openFiles().find(file);
    if (it == openFiles().end() || fds_.erase(file) == 0) {
        s_.core.setLastError(err::kInvalidHandle);
        return false;
    }
    std::fclose(it->second.file);
    std::error_code ec;
    if (it->second.deleteOnClose) fsys::remove(it->second.host, ec);
    openFiles().erase(it);
    return true;
}

// Returns false for an unknown search without setting a last error.
bool SimFiles::findClose(RawHandle search) {
    const auto held = s_.core.hold();
    return searches_.erase(search) == 1;
}

// The share mode is ignored. Checks run in a fixed order: a missing parent folder, then a folder
// at the name, then the disposition, which picks the fopen mode. CreateNew and CreateAlways use
// "wb+", which creates or truncates; OpenExisting uses "rb" or "rb+" depending on write access;
// OpenAlways keeps an existing file's bytes.
File SimFiles::open(const std::string& path, uint32_t desiredAccess, uint32_t, Disposition disposition,
                    uint32_t flagsAndAttributes) {
    const auto held = s_.core.hold();
    if (s_.core.failing("CreateFileA", path)) return {};
    const std::string host = s_.hostPath(path);
    std::error_code ec;
    const fsys::path p(host);
    // Checked first, so a missing folder gives kPathNotFound rather than the kFileNotFound a
    // missing file gets.
    if (!fsys::exists(p.parent_path(), ec)) {
        s_.core.setLastError(err::kPathNotFound);
        return {};
    }
    // Without kOpenReparsePoint a link is followed, as on Windows: what is written reaches its
    // target, and a link that leads nowhere is created there.
    const bool linkItself = (flagsAndAttributes & attr::kOpenReparsePoint) && isHostLink(host);
    // fsys::exists follows links, so a dangling link counts as absent unless it is being opened as
    // itself.
    const bool exists = fsys::exists(p, ec) || linkItself;
    if (!linkItself && exists && fsys::is_directory(p, ec)) {
        s_.core.setLastError(err::kAccessDenied);
        return {};
    }
    const bool write = desiredAccess & access::kWrite;
    const char* mode = nullptr;
    switch (disposition) {
        case Disposition::CreateNew:
            // The name is taken by a link too, wherever it leads.
            if (exists || nameTaken(host)) {
                s_.core.setLastError(err::kFileExists);
                return {};
            }
            mode = "wb+";
            break;
        case Disposition::CreateAlways: mode = "wb+"; break;
        case Disposition::OpenExisting:
            if (!exists) {
                s_.core.setLastError(err::kFileNotFound);
                return {};
            }
            mode = write ? "rb+" : "rb";
            break;
        // An existing file is opened without truncation; a missing one is created with "wb+".
        case Disposition::OpenAlways: mode = exists ? (write ? "rb+" : "rb") : "wb+"; break;
    }
    // A link opened as itself is allowed only with OpenExisting; every other disposition fails
    // with kStoppedOnSymlink.
    if (linkItself && disposition != Disposition::OpenExisting) {
        // The simulation does not write links themselves.
        s_.core.setLastError(err::kStoppedOnSymlink);
        return {};
    }
    // fopen follows a host link, so a link opened as itself reads its target's bytes. If that
    // target is gone, fopen fails and the error is kFileNotFound instead of kAccessDenied.
    std::FILE* f = std::fopen(host.c_str(), mode);
    if (!f) {
        s_.core.setLastError(linkItself ? err::kFileNotFound : err::kAccessDenied);
        return {};
    }
    // A handle number is taken only after fopen succeeds, so failed opens use none.
    const RawHandle h = next_++;
    fds_[h] = 0;
    openFiles()[h] = OpenFile{f, host, path, (flagsAndAttributes & attr::kDeleteOnClose) != 0, linkItself, write};
    return File(this, h);
}

bool SimFiles::read(RawHandle file, void* buffer, uint32_t size, uint32_t& done) {
    const auto held = s_.core.hold();
    done = 0;
    auto it = openFiles().find(file);
    if (it == openFiles().end()) {
        s_.core.setLastError(err::kInvalidHandle);
        return false;
    }
    if (s_.core.failing("ReadFile", it->second.path)) return false;
    // The C standard requires a positioning call between output and input on an update stream;
    // seeking by 0 from SEEK_CUR meets that rule without moving.
    seekFile(it->second.file, 0, SEEK_CUR);  // switching from writing to reading
    // A short count is not an error: at end of file the call succeeds with done 0.
    done = static_cast<uint32_t>(std::fread(buffer, 1, size, it->second.file));
    if (std::ferror(it->second.file)) {
        std::clearerr(it->second.file);
        s_.core.setLastError(err::kAccessDenied);
        return false;
    }
    return true;
}

bool SimFiles::write(RawHandle file, const void* buffer, uint32_t size, uint32_t& done) {
    const auto held = s_.core.hold();
    done = 0;
    auto it = openFiles().find(file);
    if (it == openFiles().end()) {
        s_.core.setLastError(err::kInvalidHandle);
        return false;
    }
    if (s_.core.failing("WriteFile", it->second.path)) return false;
    // The same positioning rule applies when switching from reading to writing.
    seekFile(it->second.file, 0, SEEK_CUR);
    // With the disk full, overwriting bytes inside the current size still succeeds, but a write
    // past the end fails. Example: position 90, 20 bytes, file size 100 gives 110 > 100, so
    // kDiskFull.
    if (s_.core.diskFull()) {
        std::error_code ec;
        const uint64_t fileSize = fsys::file_size(it->second.host, ec);
        if (static_cast<uint64_t>(tellFile(it->second.file)) + size > fileSize) {
            s_.core.setLastError(err::kDiskFull);
            return false;
        }
    }
    // writableBytes may allow fewer than size; the short count then fails below with kDiskFull,
    // and done keeps the bytes actually written.
    const size_t allowed = s_.core.writableBytes(size);
    done = static_cast<uint32_t>(std::fwrite(buffer, 1, allowed, it->second.file));
    // What is written is seen at once by anyone reading the file, as on Windows.
    if (done == allowed && std::fflush(it->second.file) != 0) done = 0;
    if (done != size) {
        s_.core.setLastError(err::kDiskFull);
        return false;
    }
    return true;
}

// An unknown handle returns false without setting a last error. position is optional and receives
// the new absolute offset.
bool SimFiles::seek(RawHandle file, int64_t offset, Seek from, uint64_t* position) {
    const auto held = s_.core.hold();
    auto it = openFiles().find(file);
    if (it == openFiles().end()) return false;
    const int whence = from == Seek::Begin ? SEEK_SET : from == Seek::Current ? SEEK_CUR : SEEK_END;
    if (seekFile(it->second.file, offset, whence) != 0) {
        s_.core.setLastError(err::kInvalidParameter);
        return false;
    }
    if (position) *position = static_cast<uint64_t>(tellFile(it->second.file));
    return true;
}

// The flush makes buffered bytes reach the file before its size is read through the host path.
bool SimFiles::size(RawHandle file, uint64_t& out) {
    const auto held = s_.core.hold();
    auto it = openFiles().find(file);
    if (it == openFiles().end()) return false;
    std::fflush(it->second.file);
    std::error_code ec;
    out = fsys::file_size(it->second.host, ec);
    return !ec;
}

// The name passed to details is the last host path component, used only to decide kHidden for
// names that start with a dot.
bool SimFiles::timeAndAttributes(RawHandle file, uint64_t& lastWriteTime, uint32_t& attributes) {
    const auto held = s_.core.hold();
    auto it = openFiles().find(file);
    if (it == openFiles().end()) {
        s_.core.setLastError(err::kInvalidHandle);
        return false;
    }
    std::fflush(it->second.file);
    FindData found;
    const std::string& host = it->second.host;
    // When the path has no '/', find_last_of gives npos, npos + 1 wraps to 0, and the whole string
    // is used as the name.
    if (!details(host, host.substr(host.find_last_of('/') + 1), found)) return false;
    lastWriteTime = found.lastWriteTime;
    attributes = found.attributes;
    return true;
}

// A Windows host refuses to delete a file that is held open; POSIX hosts allow unlinking an open
// file.
bool SimFiles::openFilesCanBeDeleted() {
#ifdef _WIN32
    return false;
#else
    return true;
#endif
}

// Cuts or extends the file to the current stream position. The flush comes first so buffered
// writes reach the file before its size is set. When changeAllowed refuses, the call fails with
// kGenFailure.
bool SimFiles::setEndOfFile(RawHandle file) {
    const auto held = s_.core.hold();
    auto it = openFiles().find(file);
    if (it == openFiles().end()) return false;
    std::fflush(it->second.file);
    if (!s_.core.changeAllowed()) {
        s_.core.setLastError(err::kGenFailure);
        return false;
    }
    std::error_code ec;
    fsys::resize_file(it->second.host, static_cast<uintmax_t>(tellFile(it->second.file)), ec);
    return !ec;
}

bool SimFiles::flush(RawHandle file) {
    const auto held = s_.core.hold();
    auto it = openFiles().find(file);
    return it != openFiles().end() && std::fflush(it->second.file) == 0;
}

uint32_t SimFiles::attributes(const std::string& path) {
    const auto held = s_.core.hold();
    // This check passes no path, so only failures scripted for the call as a whole apply.
    if (s_.core.failing("GetFileAttributesA")) return attr::kInvalid;
    const std::string host = s_.hostPath(path);
    FindData d;
    // A junction or symbolic link shows as one, with the attributes of what it leads to, also
    // when that is gone.
    const SimPlatform::Link* link = s_.linkAt(path);
    // For a simulated link whose target is gone, details fails, yet the link still reports
    // kDirectory | kReparsePoint.
    if (!details(host, host.substr(host.find_last_of('/') + 1), d)) {
        if (link && link->reparsePoint) return attr::kDirectory | attr::kReparsePoint;
        s_.core.setLastError(err::kFileNotFound);
        return attr::kInvalid;
    }
    if (link && link->reparsePoint) d.attributes |= attr::kReparsePoint;
    return d.attributes;
}

// details gets an empty name, so out.name is left empty. Stripping the long-path prefix turns
// "\\?\C:\a" into "C:\a" before the wildcard check; any '*' or '?' in the name gives
// kFileNotFound.
bool SimFiles::pathInformation(const std::string& path, FindData& out) {
    const auto held = s_.core.hold();
    if (s_.core.failing("GetFileAttributesExA")) return false;
    const std::string host = s_.hostPath(path);
    const std::string name = path.rfind("\\\\?\\", 0) == 0 ? path.substr(4) : path;  // past the long-path prefix
    if (name.find_first_of("*?") != std::string::npos || !details(host, "", out)) {
        s_.core.setLastError(err::kFileNotFound);
        return false;
    }
    return true;
}

bool SimFiles::createDirectory(const std::string& path, const std::string&) {
    const auto held = s_.core.hold();
    if (s_.core.failing("CreateDirectoryA")) return false;
    std::string host = s_.hostPath(path);
    while (host.size() > 1 && host.back() == '/') host.pop_back();
    std::error_code ec;
    // An existing name gives kAlreadyExists even when it is a file. The parent must be a folder,
    // otherwise kPathNotFound.
    if (fsys::exists(host, ec)) {
        s_.core.setLastError(err::kAlreadyExists);
        return false;
    }
    if (!fsys::is_directory(fsys::path(host).parent_path(), ec)) {
        s_.core.setLastError(err::kPathNotFound);
        return false;
    }
    if (!fsys::create_directory(host, ec)) {
        s_.core.setLastError(win32Error(ec));
        return false;
    }
    return true;
}

bool SimFiles::removeDirectory(const std::string& path) {
    const auto held = s_.core.hold();
    std::error_code ec;
    const std::string host = s_.hostPath(path);
    // A name that is not a folder, such as a file, fails with kFileNotFound. A folder that still
    // has entries fails through win32Error with 145.
    if (!fsys::is_directory(host, ec) || !fsys::remove(host, ec)) {
        s_.core.setLastError(ec ? win32Error(ec) : err::kFileNotFound);
        return false;
    }
    return true;
}

bool SimFiles::deleteFile(const std::string& path) {
    const auto held = s_.core.hold();
    // Refusals come in a fixed order: a scripted failure, then changeAllowed, then a folder at the
    // name (kAccessDenied).
    if (s_.core.failing("DeleteFileA")) return false;
    if (!s_.core.changeAllowed()) {
        s_.core.setLastError(err::kGenFailure);
        return false;
    }
    std::error_code ec;
    const std::string host = s_.hostPath(path);
    if (fsys::is_directory(host, ec)) {
        s_.core.setLastError(err::kAccessDenied);
        return false;
    }
    // fsys::remove returns false without an error when nothing is there, and that case becomes
    // kFileNotFound.
    if (!fsys::remove(host, ec)) {
        s_.core.setLastError(ec ? win32Error(ec) : err::kFileNotFound);
        return false;
    }
    return true;
}

// fsys::rename replaces an existing file at the destination. Open streams on the source are closed
// before the rename and reopened afterwards at their saved positions. On success they reopen under
// the new name; on failure they reopen under the old one. They use "rb+" or "rb" so the file's
// bytes are never truncated.
bool SimFiles::moveFile(const std::string& from, const std::string& to) {
    const auto held = s_.core.hold();
    if (s_.core.failing("MoveFileExA", to)) return false;
    std::error_code ec;
    // A link at the destination is replaced itself; a folder, or a link to one, is not replaced.
    if (fsys::is_directory(s_.hostPath(to), ec)) {
        s_.core.setLastError(err::kAccessDenied);
        return false;
    }
    const std::string hostFrom = s_.hostPath(from), hostTo = s_.hostPath(to);
    // A file open under the old name is the same file under the new one. The C library of a
    // Windows host cannot rename a file it holds open: it lets go of it for the move.
    std::vector<std::pair<OpenFile*, int64_t>> moved;
    // Matching is by exact host path text, so a handle opened under another spelling of the same
    // file is left as it is.
    for (auto& [h, open] : openFiles()) {
        if (open.host != hostFrom) continue;
        moved.emplace_back(&open, tellFile(open.file));
        std::fclose(open.file);
    }
    fsys::rename(hostFrom, hostTo, ec);
    const uint32_t error = ec ? win32Error(ec) : err::kSuccess;
    for (auto& [open, position] : moved) {
        if (!ec) {
            open->host = hostTo;
            open->path = to;
        }
        open->file = std::fopen(open->host.c_str(), open->write ? "rb+" : "rb");
        if (open->file) seekFile(open->file, position, SEEK_SET);
    }
    if (error != err::kSuccess) s_.core.setLastError(error);
    return error == err::kSuccess;
}

// The simulated file system has no short names: the long form is the path itself when it exists.
bool SimFiles::longPathName(const std::string& path, std::string& out) {
    // The input is returned unchanged, including any long-path prefix.
    const auto held = s_.core.hold();
    if (s_.core.failing("GetLongPathNameA")) return false;
    std::error_code ec;
    if (!fsys::exists(s_.hostPath(path), ec)) {
        s_.core.setLastError(err::kFileNotFound);
        return false;
    }
    out = path;
    return true;
}

// Splits the pattern at its last '\' or '/': "C:\logs\*.txt" gives dir "C:\logs" and mask "*.txt".
// A mask without wildcards means at most one direct lookup, and an empty mask finds nothing. A
// mask with wildcards lists "." and ".." first, then host entries in the iterator's order, then
// simulated links. Every entry is collected now; the first is returned and findNext hands out the
// rest.
FileSystem::Search SimFiles::findFirst(const std::string& pattern, FindData& out) {
    const auto held = s_.core.hold();
    if (s_.core.failing("FindFirstFileA")) return {};
    const size_t cut = pattern.find_last_of("\\/");
    const std::string dir = cut == std::string::npos ? "" : pattern.substr(0, cut);
    const std::string mask = cut == std::string::npos ? pattern : pattern.substr(cut + 1);
    std::string hostDir = s_.hostPath(dir + "\\");
    Search_ search;
    FindData d;
    if (mask.find_first_of("*?") == std::string::npos) {
        if (!mask.empty() && details(s_.hostPath(dir + "\\" + mask), mask, d)) search.entries.push_back(d);
    } else {
        std::error_code ec;
        for (const char* dot : {".", ".."})
            if (matchesWildcard(mask, dot) && details(hostDir + dot, dot, d)) search.entries.push_back(d);
        // With the error_code form, a folder that cannot be read gives no entries instead of
        // throwing.
        for (const auto& entry : fsys::directory_iterator(hostDir, ec)) {
            const std::string name = entry.path().filename().string();
            if (matchesWildcard(mask, name) && details(hostDir + name, name, d)) search.entries.push_back(d);
        }
        addLinks(dir, mask, search.entries);
    }
    if (search.entries.empty()) {
        s_.core.setLastError(err::kFileNotFound);
        return {};
    }
    out = search.entries[0];
    search.next = 1;
    const RawHandle h = next_++;
    searches_[h] = std::move(search);
    return Search(this, h);
}

// The simulated links of a folder, listed with the details of the folders they lead to.
void SimFiles::addLinks(const std::string& folder, const std::string& mask, std::vector<FindData>& entries) {
    // The folder is resolved through simulated links and upper-cased, and each link's path up to
    // its last '\' must match it exactly. A link whose target cannot be stat'ed is left out.
    if (s_.links.empty()) return;
    const std::string parent = upper(s_.followLinks(folder));
    for (const auto& [path, link] : s_.links) {
        FindData d;
        if (path.substr(0, path.find_last_of('\\')) != parent || !matchesWildcard(mask, link.name) ||
            !details(s_.hostPath(link.target), link.name, d))
            continue;
        if (link.reparsePoint) d.attributes |= attr::kReparsePoint;
        entries.push_back(d);
    }
}

// The host's own identity of what the path leads to (its real path, host links followed), numbered
// in the order first asked about; the volume serial number stands for the drive letter.
bool SimFiles::identity(const std::string& path, FileIdentity& out) {
    // fsys::canonical fails for a path that does not exist. A followed path that does not start
    // with a drive letter and ':' also gives kFileNotFound.
    const auto held = s_.core.hold();
    if (s_.core.failing("GetFileInformationByHandle", path)) return false;
    const std::string followed = s_.followLinks(path);
    std::error_code ec;
    const std::string real = fsys::canonical(s_.hostPath(followed), ec).string();
    if (ec || followed.size() < 2 || followed[1] != ':') {
        s_.core.setLastError(err::kFileNotFound);
        return false;
    }
    // emplace keeps an existing entry, so a path seen before keeps its number, and each new path
    // gets the next one: the first gets 1, the second 2.
    const auto index = identities_.emplace(real, identities_.size() + 1).first->second;
    // The low byte is the upper-cased drive letter character, so "c:" and "C:" paths share one
    // serial, while other drives differ.
    out.volumeSerial = 0x5A000000u | static_cast<unsigned char>(std::toupper(static_cast<unsigned char>(followed[0])));
    out.fileIndex = index;
    return true;
}

// details follows links, so attributes come from the target. kReparsePoint is set only when the
// handle was opened on the link itself, and cleared otherwise.
bool SimFiles::facts(RawHandle file, OpenFileFacts& out) {
    const auto held = s_.core.hold();
    auto it = openFiles().find(file);
    if (it == openFiles().end()) {
        s_.core.setLastError(err::kInvalidHandle);
        return false;
    }
    if (s_.core.failing("GetFileInformationByHandle", it->second.path)) return false;
    std::fflush(it->second.file);
    const OpenFile& f = it->second;
    FindData d;
    std::error_code ec;
    if (!details(f.host, "", d)) {
        s_.core.setLastError(err::kFileNotFound);
        return false;
    }
    out.attributes = d.attributes;
    out.links = static_cast<uint32_t>(fsys::hard_link_count(f.host, ec));
    if (f.linkItself) {
        // The link itself is where it stands.
        out.attributes |= attr::kReparsePoint;
        const fsys::path link(f.host);
        // Only the parent folder is resolved and the link's own name is appended, so the final
        // path names the link and not its target.
        out.finalPath = s_.windowsPath((fsys::canonical(link.parent_path(), ec) / link.filename()).string());
    } else {
        out.attributes &= ~attr::kReparsePoint;
        out.finalPath = s_.windowsPath(fsys::canonical(f.host, ec).string());
    }
    return true;
}

// The path comes out empty when canonical fails or windowsPath returns nothing, and that is
// reported as kFileNotFound.
bool SimFiles::finalPath(const std::string& path, std::string& out) {
    const auto held = s_.core.hold();
    if (s_.core.failing("GetFinalPathNameByHandleW", path)) return false;
    std::error_code ec;
    const std::string real = fsys::canonical(s_.hostPath(path), ec).string();
    out = ec ? std::string() : s_.windowsPath(real);
    if (out.empty()) s_.core.setLastError(err::kFileNotFound);
    return !out.empty();
}

bool SimFiles::findNext(RawHandle search, FindData& out) {
    const auto held = s_.core.hold();
    auto it = searches_.find(search);
    // An unknown search handle also gives kNoMoreFiles.
    if (it == searches_.end() || it->second.next >= it->second.entries.size()) {
        s_.core.setLastError(err::kNoMoreFiles);
        return false;
    }
    out = it->second.entries[it->second.next++];
    return true;
}

bool SimFiles::diskFreeBytes(const std::string& root, uint64_t& totalFree) {
    const auto held = s_.core.hold();
    if (s_.core.failing("GetDiskFreeSpaceExA")) return false;
    // Free space is looked up by the upper-cased first character of the root: "\\?\c:\" gives 'C'.
    // An empty root returns false without setting a last error.
    const std::string drive = root.rfind("\\\\?\\", 0) == 0 ? root.substr(4) : root;
    if (drive.empty()) return false;
    auto it = s_.system.freeBytes.find(static_cast<char>(std::toupper(static_cast<unsigned char>(drive[0]))));
    if (it == s_.system.freeBytes.end()) {
        s_.core.setLastError(err::kPathNotFound);
        return false;
    }
    totalFree = it->second;
    return true;
}

// The simulated block holds the upper-case path of its file; queries look the value up there.
bool SimFiles::versionInfo(const std::string& path, std::vector<uint8_t>& block) {
    // Paths are compared upper-cased, so case does not matter. The block holds that upper-case
    // path so that queryVersionValue can find the same entry.
    const auto held = s_.core.hold();
    if (s_.core.failing("GetFileVersionInfoSizeA")) return false;
    const std::string name = upper(path.rfind("\\\\?\\", 0) == 0 ? path.substr(4) : path);
    for (const auto& [file, values] : s_.versionResources) {
        if (upper(file) != name) continue;
        block.assign(name.begin(), name.end());
        return true;
    }
    s_.core.setLastError(1813);  // ERROR_RESOURCE_TYPE_NOT_FOUND
    return false;
}

// subBlock is matched exactly. An unknown block or a missing value returns false without setting a
// last error.
bool SimFiles::queryVersionValue(const std::vector<uint8_t>& block, const std::string& subBlock,
                                 std::string& value) {
    const auto held = s_.core.hold();
    const std::string name(block.begin(), block.end());
    for (const auto& [file, values] : s_.versionResources) {
        if (upper(file) != name) continue;
        auto it = values.find(subBlock);
        if (it == values.end()) return false;
        value = it->second;
        return true;
    }
    return false;
}

}  // namespace zep::sim
