#include "qzip/appender.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <map>
#include <mutex>
#include <string_view>

#include "platform/file_io.h"
#include "platform/platform.h"
#include "qzip/deflate.h"
#include "qzip/entry_name.h"
#include "qzip/open_archive.h"
#include "qzip/zip_records.h"

using zep::fs;

namespace qzip {
namespace {

// What is known of one archive after the last successful addition: the central directory
// and the end records after it, kept together as they are written.
struct ArchiveState {
    std::string tail;  // the central directory records, then the end records
    size_t directorySize = 0;
    uint64_t count = 0;
    uint64_t directoryOffset = 0;
    uint64_t fileSize = 0;

    std::string_view end() const { return std::string_view(tail).substr(directorySize); }
    // Sets the directory to its first directorySize bytes and writes the end records after it.
    void closeDirectory(size_t size) {
        tail.resize(size);
        directorySize = size;
        tail += endRecords(count, directoryOffset, directorySize);
        fileSize = directoryOffset + tail.size();
    }
};

// Entries that may reach this size get a local header with ZIP64 sizes.
constexpr uint64_t kZip64HeaderFrom = uint64_t{1} << 31;
constexpr uint32_t kIoBlock = 1u << 20;

std::mutex& lock() {
    static std::mutex m;
    return m;
}

std::map<std::string, ArchiveState>& knownArchives() {
    static std::map<std::string, ArchiveState> archives;
    return archives;
}

std::string keyOf(const std::string& path) {
    std::string key = path;
    for (char& c : key)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return key;
}

bool readSome(zep::RawHandle file, char* buffer, size_t size, size_t& done) {
    uint32_t n = 0;
    if (!fs().read(file, buffer, static_cast<uint32_t>(std::min<size_t>(size, kIoBlock)), n)) return false;
    done = n;
    return true;
}

bool readAt(zep::RawHandle file, uint64_t offset, std::string& out, size_t size) {
    out.resize(size);
    return fs().seek(file, static_cast<int64_t>(offset), zep::Seek::Begin) && zep::readExactly(file, out.data(), size);
}

// Buffers kept from one addition to the next, so that small files cost no allocation and no
// clearing of memory.
struct Buffers {
    std::string data;
    std::string packed;
    std::string entry;  // local header and data of a small entry, written in one piece
};

Buffers& buffers() {
    static Buffers kept;
    return kept;
}

int64_t secondsSince1970(uint64_t fileTime) {
    constexpr int64_t kFileTimeTo1970 = 11644473600;
    return static_cast<int64_t>(fileTime / 10000000) - kFileTimeTo1970;
}

// Brings state up to the archive on disk: kept when the file still ends as it was left,
// otherwise read from the file's own end records and central directory.
bool loadState(zep::RawHandle zip, ArchiveState& state) {
    uint64_t size = 0;
    if (!fs().size(zip, size)) return false;
    if (size == 0) {
        state = ArchiveState{};
        return true;
    }
    std::string tail;
    if (state.fileSize == size && !state.end().empty() &&
        readAt(zip, size - state.end().size(), tail, state.end().size()) && tail == state.end())
        return true;
    const size_t tailSize = static_cast<size_t>(std::min(size, kMaxTail));
    if (!readAt(zip, size - tailSize, tail, tailSize)) return false;
    const auto found = findDirectory(tail, size);
    if (!found) return false;
    state = ArchiveState{};
    state.count = found->count;
    state.directoryOffset = found->offset;
    if (!readAt(zip, found->offset, state.tail, static_cast<size_t>(found->size))) return false;
    state.directorySize = state.tail.size();
    state.tail += tail.substr(tail.size() - (size - found->offset - found->size));
    state.fileSize = size;
    return true;
}

// Writes entryBytes (when given), the directory and the end records at offset, and cuts the
// file after them when it was longer (sizeOnDisk; unknown after a failed write, so always cut
// then). What the cut removes may be the copy of the directory that a large entry set aside:
// the new directory is flushed to the disk first, so that the cut is the switch from one to the
// other also when the power fails.
constexpr uint64_t kUnknownSize = UINT64_MAX;

bool writeTail(zep::RawHandle zip, uint64_t offset, const std::string& entryBytes, const ArchiveState& state,
               uint64_t sizeOnDisk) {
    if (!fs().seek(zip, static_cast<int64_t>(offset), zep::Seek::Begin) ||
        !zep::writeAll(zip, entryBytes.data(), entryBytes.size()) ||
        !zep::writeAll(zip, state.tail.data(), state.tail.size()))
        return false;
    return state.fileSize >= sizeOnDisk || (fs().flush(zip) && fs().setEndOfFile(zip));
}

// A large entry is written where the directory begins, over it. Before its first byte goes
// there, a copy of the directory with end records of its own is written past the furthest the
// entry and its new directory can reach, and flushed to the disk: until the new directory is in
// place and the file is cut after it, the file ends in that copy, which describes every entry
// completed before. Returns the file's size with the copy, or nothing when it cannot be written.
std::optional<uint64_t> setDirectoryAside(zep::RawHandle zip, const ArchiveState& state, const EntryInfo& entry,
                                          uint64_t furthestDataEnd) {
    const uint64_t copyAt =
        furthestDataEnd + state.directorySize + longestCentralRecord(entry) + kLongestEndRecords;
    std::string copy = state.tail.substr(0, state.directorySize);
    copy += endRecords(state.count, copyAt, state.directorySize);
    if (!fs().seek(zip, static_cast<int64_t>(copyAt), zep::Seek::Begin) ||
        !zep::writeAll(zip, copy.data(), copy.size()) || !fs().flush(zip))
        return std::nullopt;
    return copyAt + copy.size();
}

// The time and size from the open file and the attributes by name (as a directory listing
// shows them). None of these needs a directory search, and none asks for the volume, which
// GetFileInformationByHandle does (a round trip to the mount manager under Wine). False when
// the open file cannot be queried.
bool describe(const std::string& path, zep::RawHandle source, EntryInfo& entry, uint64_t& size) {
    uint64_t written = 0;
    if (!fs().size(source, size) || !fs().lastWriteTime(source, written)) return false;
    entry.attributes = fs().attributes(path);
    if (entry.attributes == zep::attr::kInvalid) entry.attributes = zep::attr::kArchive;
    entry.attributes &= 0xFF;
    entry.unixTime = secondsSince1970(written);
    // Readers take the MS-DOS fields as local time; the extended timestamp keeps UTC.
    uint64_t local = 0;
    dosDateTime(zep::sys().localFileTime(written, local) ? secondsSince1970(local) : entry.unixTime, entry.dosDate,
                entry.dosTime);
    return true;
}

// Compressed data gathered up to this size is written together with the directory.
constexpr size_t kGatheredLimit = size_t{1} << 20;

// Reads the whole of a small file, to its end even when it has grown since its size was taken
// (a read that gives less than asked is at the end). got receives the length.
bool readSmallFile(zep::RawHandle source, uint64_t sizeHint, std::string& data, size_t& got) {
    got = 0;
    const size_t wanted = static_cast<size_t>(std::max<uint64_t>(sizeHint + 1, 4096));
    if (data.size() < wanted) data.resize(wanted);
    for (;;) {
        size_t n = 0;
        const size_t asked = data.size() - got;
        if (!readSome(source, data.data() + got, asked, n)) return false;
        got += n;
        if (n < asked || got >= kSplitFrom) return true;
        data.resize(data.size() * 2);
    }
}

// Called once before a large entry's first write, with the furthest its data can reach; false
// stops the entry.
using BeforeOverwrite = std::function<bool(uint64_t furthestDataEnd)>;

// Compresses the source into the entry at offset. An entry whose header and data stay below
// kGatheredLimit is left in entryBytes for the caller to write with the directory; a larger one
// is written here as it is compressed (what is still gathered at the end is left in
// entryBytes). entry receives sizes and CRC, end the offset after the data.
ZipResult compressEntry(zep::RawHandle zip, zep::RawHandle source, uint64_t sizeHint, int level, uint64_t offset,
                        EntryInfo& entry, std::string& entryBytes, uint64_t& end,
                        const BeforeOverwrite& beforeOverwrite) {
    entryBytes.clear();
    std::string& data = buffers().data;
    size_t got = 0;
    if (sizeHint < kSplitFrom) {
        if (!readSmallFile(source, sizeHint, data, got)) return kReadError;
        if (got < kSplitFrom) {
            Compressed c;
            std::string& packed = buffers().packed;
            compressBuffer(data.data(), got, level, packed, c);
            entry.method = c.method;
            entry.crc = c.crc;
            entry.size = c.size;
            entry.compressedSize = c.compressedSize;
            entryBytes = localHeader(entry, false);
            entryBytes += packed;
            end = offset + entryBytes.size();
            return kOk;
        }
    }
    // The compressed data gathers behind the header and goes to the file a megabyte at a time;
    // what is still gathered at the end is left for the caller, like a small entry. The source
    // is read no further than the size it had when opened (or than the first read gave), so
    // the entry cannot outgrow the room its first write sets aside.
    const uint64_t limit = std::max<uint64_t>(sizeHint, got);
    const bool zip64 = limit >= kZip64HeaderFrom;
    entryBytes = localHeader(entry, zip64);
    const size_t headerSize = entryBytes.size();
    bool flushed = false;
    const auto flush = [&] {
        if (!flushed && (!beforeOverwrite(offset + headerSize + streamBound(limit, level)) ||
                         !fs().seek(zip, static_cast<int64_t>(offset), zep::Seek::Begin)))
            return false;
        flushed = true;
        const bool ok = zep::writeAll(zip, entryBytes.data(), entryBytes.size());
        entryBytes.clear();
        return ok;
    };
    bool readFailed = false;
    const ReadFn read = [&](char* buffer, size_t size, size_t& done) {
        readFailed = !readSome(source, buffer, size, done);
        return !readFailed;
    };
    const WriteFn write = [&](const char* bytes, size_t size) {
        entryBytes.append(bytes, size);
        return entryBytes.size() < kGatheredLimit || flush();
    };
    Compressed c;
    if (!compressStream(std::string_view(data.data(), got), read, sizeHint, limit, level, write, c))
        return readFailed ? kReadError : kWriteError;
    entry.method = c.method;
    entry.crc = c.crc;
    entry.size = c.size;
    entry.compressedSize = c.compressedSize;
    // The header has the same length with the sizes known.
    const std::string header = localHeader(entry, zip64);
    end = offset + header.size() + c.compressedSize;
    if (!flushed) {
        entryBytes.replace(0, header.size(), header);
        return kOk;
    }
    if (!flush() || !fs().seek(zip, static_cast<int64_t>(offset), zep::Seek::Begin) ||
        !zep::writeAll(zip, header.data(), header.size()))
        return kWriteError;
    return kOk;
}

}  // namespace

ZipResult addToArchive(const std::string& zipPath, const std::string& filePath, int level) {
    EntryInfo entry;
    const EntryName name = entryName(filePath);
    if (name.name.empty() || name.name.size() > 0xFFFF) return kBadParameters;
    entry.name = name.name;
    entry.utf8 = name.utf8;

    auto source = fs().open(filePath, zep::access::kRead, zep::share::kRead | zep::share::kWrite | zep::share::kDelete,
                            zep::Disposition::OpenExisting);
    if (!source) return kNothingToDo;
    uint64_t sizeHint = 0;
    if (!describe(filePath, source.get(), entry, sizeHint)) return kReadError;

    std::lock_guard<std::mutex> guard(lock());
    const std::string key = keyOf(zipPath);
    const auto known = knownArchives().find(key);
    OpenArchive& open = OpenArchive::instance();
    struct Release {
        OpenArchive& open;
        ~Release() { open.release(); }
    } release{open};
    const uint64_t sizeLeft = known == knownArchives().end() ? UINT64_MAX : known->second.fileSize;
    const zep::RawHandle zip = open.acquire(key, zipPath, sizeLeft);
    if (!zip) return kCreateError;
    ArchiveState& state = knownArchives()[key];
    if (!loadState(zip, state)) {
        // Not ours to keep open.
        knownArchives().erase(key);
        open.close();
        return kBadArchive;
    }
    const bool newArchive = state.fileSize == 0;
    const size_t directoryBefore = state.directorySize;
    uint64_t sizeOnDisk = state.fileSize;

    entry.localHeaderOffset = state.directoryOffset;
    std::string& entryBytes = buffers().entry;
    uint64_t dataEnd = 0;
    const BeforeOverwrite setAside = [&](uint64_t furthestDataEnd) {
        sizeOnDisk = kUnknownSize;
        const std::optional<uint64_t> size = setDirectoryAside(zip, state, entry, furthestDataEnd);
        if (size) sizeOnDisk = *size;
        return size.has_value();
    };
    const ZipResult written = compressEntry(zip, source.get(), sizeHint, level, state.directoryOffset, entry,
                                            entryBytes, dataEnd, setAside);
    if (written == kOk) {
        state.tail.resize(state.directorySize);
        state.tail += centralRecord(entry);
        state.count += 1;
        // A gathered entry is written here, in front of the directory.
        const uint64_t tailAt = dataEnd - entryBytes.size();
        state.directoryOffset = dataEnd;
        state.closeDirectory(state.tail.size());
        if (writeTail(zip, tailAt, entryBytes, state, sizeOnDisk)) return kOk;
        state.count -= 1;
        state.directoryOffset = entry.localHeaderOffset;
        state.closeDirectory(directoryBefore);
    }
    if (newArchive) {
        // The failed first addition leaves no archive behind.
        knownArchives().erase(key);
        open.close();
        fs().deleteFile(zipPath);
    } else if (!writeTail(zip, state.directoryOffset, {}, state, kUnknownSize)) {
        // The previous directory could not be put back in its place. The file still ends in it,
        // or in its copy set aside, and keeps every earlier entry; the next addition reads the
        // file again.
        knownArchives().erase(key);
    }
    return written == kOk ? kWriteError : written;
}

}  // namespace qzip
