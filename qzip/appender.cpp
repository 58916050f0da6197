#include "qzip/appender.h"

#include <algorithm>
#include <chrono>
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

using Clock = std::chrono::steady_clock;

// An entry waits at most this long for a commit while additions keep coming; a pause commits
// at once (the idle close). So an entry is in the directory on disk within a second.
constexpr auto kCommitAfter = std::chrono::milliseconds(500);
// Free room set up in front of a directory written past the end of the file: at least this,
// half the file's size up to kMostRoomForData, and four directories (so that the commits of a
// burst fill it no faster than the entries).
constexpr uint64_t kLeastRoom = uint64_t{256} << 10;
constexpr uint64_t kMostRoomForData = uint64_t{64} << 20;

// What is known of one archive. The file holds the entries up to dataEnd, free room up to
// directoryOffset, then the committed directory and its end records, which end the file.
struct ArchiveState {
    std::string directory;  // the central records of every entry written, committed or not
    uint64_t count = 0;
    uint64_t committedCount = 0;  // the records the end records describe: the first ones
    uint64_t dataEnd = 0;
    uint64_t directoryOffset = 0;
    uint64_t fileSize = 0;
    std::string end;                 // the end records, the file's last bytes
    Clock::time_point waitingSince;  // when the oldest entry not yet committed was written

    bool uncommitted() const { return count > committedCount; }
    bool commitDue() const { return uncommitted() && Clock::now() - waitingSince >= kCommitAfter; }
    // The most a commit writes with `more` bytes of records added to the directory.
    uint64_t commitBytes(size_t more) const { return directory.size() + more + kLongestEndRecords; }
    // True when `size` bytes of entry fit the room and leave room for the commit after it.
    bool fits(uint64_t size, size_t recordSize) const {
        return directoryOffset >= dataEnd && directoryOffset - dataEnd >= size + commitBytes(recordSize);
    }
    uint64_t newRoom() const {
        return std::max({kLeastRoom, std::min(fileSize / 2, kMostRoomForData), 4 * commitBytes(0)});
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

bool writeAt(zep::RawHandle file, uint64_t offset, const std::string& bytes) {
    return fs().seek(file, static_cast<int64_t>(offset), zep::Seek::Begin) &&
           zep::writeAll(file, bytes.data(), bytes.size());
}

// Buffers kept from one addition to the next, so that small files cost no allocation and no
// clearing of memory.
struct Buffers {
    std::string data;
    std::string packed;
    std::string entry;      // local header and data of a small entry, written in one piece
    std::string committed;  // a directory with its end records, written in one piece
};

Buffers& buffers() {
    static Buffers kept;
    return kept;
}

// Brings state up to the archive on disk: kept when the file still ends as it was left,
// otherwise read from the file's own end records and central directory (the room then starts
// at the directory: whatever lies before it stays as it is).
bool loadState(zep::RawHandle zip, ArchiveState& state) {
    uint64_t size = 0;
    if (!fs().size(zip, size)) return false;
    std::string tail;
    if (state.fileSize == size && size > 0 && readAt(zip, size - state.end.size(), tail, state.end.size()) &&
        tail == state.end)
        return true;
    state = ArchiveState{};
    if (size == 0) return true;
    const size_t tailSize = static_cast<size_t>(std::min(size, kMaxTail));
    if (!readAt(zip, size - tailSize, tail, tailSize)) return false;
    const auto found = findDirectory(tail, size);
    if (!found) return false;
    state.count = state.committedCount = found->count;
    state.dataEnd = state.directoryOffset = found->offset;
    if (!readAt(zip, found->offset, state.directory, static_cast<size_t>(found->size))) return false;
    state.end = tail.substr(tail.size() - (size - found->offset - found->size));
    state.fileSize = size;
    return true;
}

// Writes the directory of every entry written, with its end records, in one piece, and makes
// the file end there. The old directory is never touched before the new one is in place:
// - in the room, as far back as it goes (at least `room` bytes stay free in front of it), or
//   with final right behind the last entry; then the file is cut after it: the cut switches
//   from the old directory to the new one;
// - when the room is too small, past the end of the file with fresh room in front of it. Should
//   this write fail, the file is cut back to where it ended.
// With durable (at the end of a burst of additions, and at the end of a session) the new
// directory is flushed to the disk before the cut or any later write over the old one, so that
// a power loss in the pause that follows finds the archive whole with every entry; flushing
// every commit of a burst would cost more than the additions themselves.
bool commit(zep::RawHandle zip, ArchiveState& state, uint64_t room, bool final, bool durable = false) {
    const uint64_t size = state.directory.size();
    const uint64_t most = state.commitBytes(0);
    uint64_t at = 0;
    bool grows = false;
    if (state.fileSize == 0) {
        // Nothing on disk yet to keep whole: the first entry's directory goes right behind it.
        at = state.dataEnd;
        grows = true;
    } else if (final && state.directoryOffset >= state.dataEnd + most) {
        at = state.dataEnd;
    } else if (!final && state.directoryOffset >= state.dataEnd + room + most) {
        at = state.directoryOffset - most;
    } else {
        at = std::max(state.fileSize, state.dataEnd + room + state.newRoom());
        grows = true;
    }
    std::string& bytes = buffers().committed;
    bytes.assign(state.directory);
    bytes += endRecords(state.count, at, size);
    if (!writeAt(zip, at, bytes) || (durable && !fs().flush(zip)) || (!grows && !fs().setEndOfFile(zip))) {
        const uint32_t error = zep::sys().lastError();
        if (grows && fs().seek(zip, static_cast<int64_t>(state.fileSize), zep::Seek::Begin)) fs().setEndOfFile(zip);
        zep::sys().setLastError(error);
        return false;
    }
    state.committedCount = state.count;
    state.directoryOffset = at;
    state.end.assign(bytes, size, std::string::npos);
    state.fileSize = at + bytes.size();
    // A final commit that had to grow the file first is done again, behind the last entry.
    return !final || state.directoryOffset == state.dataEnd || commit(zip, state, 0, true, durable);
}

// Makes room for size bytes of entry (with a record of recordSize) at dataEnd. A new archive
// has all the room it needs: the file holds nothing yet.
bool makeRoom(zep::RawHandle zip, ArchiveState& state, uint64_t size, size_t recordSize) {
    return state.fileSize == 0 || state.fits(size, recordSize) ||
           commit(zip, state, size + state.commitBytes(recordSize), false);
}

// Commits what is held back; with final, also gives up the free room.
bool settle(zep::RawHandle zip, ArchiveState& state, bool final, bool durable) {
    const bool due = state.uncommitted() || (final && state.directoryOffset > state.dataEnd);
    return !due || commit(zip, state, 0, final, durable);
}

// The time and attributes from the open file. This looks up neither the path again nor,
// as GetFileInformationByHandle does, the volume (a round trip to the mount
// manager under Wine). Wine shows a file whose name begins with a dot as hidden by its name
// alone, which only the attribute query by name tells. False when the open file cannot be
// queried.
bool describe(const std::string& path, zep::RawHandle source, EntryInfo& entry) {
    uint64_t written = 0;
    uint32_t attributes = 0;
    if (!fs().timeAndAttributes(source, written, attributes)) return false;
    const size_t nameStart = path.find_last_of("\\/") + 1;
    if (path.compare(nameStart, 1, ".") == 0) {
        const uint32_t byName = fs().attributes(path);
        if (byName != zep::attr::kInvalid) attributes = byName;
    }
    entry.attributes = attributes & 0xFF;
    entry.fileTime = written;
    // Readers take the MS-DOS fields as local time; the extended fields keep UTC.
    uint64_t local = 0;
    dosDateTime(secondsSince1970(zep::sys().localFileTime(written, local) ? local : written), entry.dosDate,
                entry.dosTime);
    return true;
}

// Compressed data gathered up to this size is written in one piece once complete.
constexpr size_t kGatheredLimit = size_t{1} << 20;

// The first kSplitFrom bytes of a file, read before its size is asked: most files collected are
// smaller, and those are then known whole without the query (a read that gives less than asked
// is at the end).
struct Head {
    size_t got = 0;
    bool whole = false;
};

// Reads the head into buffers().data and tells the file's size: the head's length when the head
// is the whole file, otherwise the size of the open file.
bool readHeadAndSize(zep::RawHandle source, Head& head, uint64_t& size) {
    std::string& data = buffers().data;
    if (data.size() < kSplitFrom) data.resize(kSplitFrom);
    head = Head{};
    while (head.got < kSplitFrom && !head.whole) {
        size_t n = 0;
        const size_t asked = kSplitFrom - head.got;
        if (!readSome(source, data.data() + head.got, asked, n)) return false;
        head.got += n;
        head.whole = n < asked;
    }
    size = head.got;
    return head.whole || fs().size(source, size);
}

// Called once before a large entry's first write at offset, with the furthest its data can
// reach; false stops the entry.
using BeforeWrite = std::function<bool(uint64_t furthestDataEnd)>;

// Compresses the source into the entry at offset. An entry whose header and data stay below
// kGatheredLimit is left in entryBytes for the caller to write; a larger one is written here as
// it is compressed (what is still gathered at the end is left in entryBytes). The head, already
// read and shown, is in buffers().data. entry receives sizes and CRC, end the offset after the
// data. stop is asked before every further read of a large file; shown sees every byte read
// after the head, in order.
ZipResult compressEntry(zep::RawHandle zip, zep::RawHandle source, const Head& head, uint64_t sizeHint, int level,
                        uint64_t offset, EntryInfo& entry, std::string& entryBytes, uint64_t& end,
                        const BeforeWrite& beforeWrite, const std::function<bool()>& stop, const ReadObserver& shown) {
    entryBytes.clear();
    const std::string& data = buffers().data;
    const size_t got = head.got;
    if (head.whole) {
        Compressed c;
        std::string& packed = buffers().packed;
        compressBuffer(data.data(), got, level, packed, c);
        entry.method = c.method;
        entry.crc = c.crc;
        entry.size = c.size;
        entry.compressedSize = c.compressedSize;
        entryBytes += localHeader(entry, false);
        entryBytes += packed;
        end = offset + entryBytes.size();
        return kOk;
    }
    // The compressed data gathers behind the header and goes to the file a megabyte at a time;
    // what is still gathered at the end is left for the caller, like a small entry. The source
    // is read no further than the size it had when opened (or than the first read gave), so
    // the entry cannot outgrow the room its first write sets aside.
    const uint64_t limit = std::max<uint64_t>(sizeHint, got);
    const bool zip64 = limit >= kZip64HeaderFrom;
    entryBytes += localHeader(entry, zip64);
    const size_t headerSize = entryBytes.size();
    bool flushed = false;
    const auto flush = [&] {
        if (!flushed && !beforeWrite(offset + headerSize + streamBound(limit, level))) return false;
        if (!flushed && !fs().seek(zip, static_cast<int64_t>(offset), zep::Seek::Begin)) return false;
        flushed = true;
        const bool ok = zep::writeAll(zip, entryBytes.data(), entryBytes.size());
        entryBytes.clear();
        return ok;
    };
    bool readFailed = false;
    bool stopped = false;
    const ReadFn read = [&](char* buffer, size_t size, size_t& done) {
        stopped = stop && stop();
        readFailed = !stopped && !readSome(source, buffer, size, done);
        if (!stopped && !readFailed && shown && done > 0) shown(buffer, done);
        return !stopped && !readFailed;
    };
    const WriteFn write = [&](const char* bytes, size_t size) {
        entryBytes.append(bytes, size);
        return entryBytes.size() < kGatheredLimit || flush();
    };
    Compressed c;
    if (!compressStream(std::string_view(data.data(), got), read, sizeHint, limit, level, write, c))
        return stopped ? kAborted : readFailed ? kReadError : kWriteError;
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
    if (!flush() || !writeAt(zip, offset, header)) return kWriteError;
    return kOk;
}

// Compresses the entry at state.dataEnd and writes it, making room for it (and for the
// commit after it) as it goes; end receives the offset after its data.
ZipResult writeEntry(zep::RawHandle zip, zep::RawHandle source, const std::string& filePath, const Head& head,
                     uint64_t sizeHint, int level, ArchiveState& state, EntryInfo& entry,
                     const StopCheck& stopRequested, const ReadObserver& shown, uint64_t& end) {
    std::string& entryBytes = buffers().entry;
    const size_t recordSize = longestCentralRecord(entry);
    // A large entry takes long: the entries before it are committed first.
    const BeforeWrite beforeWrite = [&](uint64_t furthestDataEnd) {
        return settle(zip, state, false, false) && makeRoom(zip, state, furthestDataEnd - state.dataEnd, recordSize);
    };
    const std::function<bool()> stop = [&] { return stopRequested && stopRequested(filePath, sizeHint); };
    const ZipResult result = compressEntry(zip, source, head, sizeHint, level, state.dataEnd, entry, entryBytes, end,
                                           beforeWrite, stop, shown);
    if (result != kOk || entryBytes.empty()) return result;
    // A gathered entry, or the last of a large one, goes to the file here.
    const uint64_t at = end - entryBytes.size();
    return makeRoom(zip, state, end - state.dataEnd, recordSize) && writeAt(zip, at, entryBytes) ? kOk : kWriteError;
}

// The writer's step before the open archive is closed: what is held back is committed. When
// that fails, the archive still ends in its last directory; the state is dropped, so that the
// next addition reads the file again.
void beforeClose(const std::string& key, zep::RawHandle zip, bool final) {
    const auto known = knownArchives().find(key);
    if (known == knownArchives().end()) return;
    if (!settle(zip, known->second, final, true)) knownArchives().erase(known);
}

}  // namespace

ZipResult addToArchive(const std::string& zipPath, const std::string& filePath, int level,
                       const StopCheck& stopRequested, const ReadObserver& shown,
                       const std::optional<std::string>& givenName, bool* begunNow) {
    EntryInfo entry;
    const EntryName name = givenName ? givenEntryName(*givenName) : entryName(filePath);
    if (name.name.empty() || name.name.size() > 0xFFFF) return kBadParameters;
    entry.name = name.name;
    entry.utf8 = name.utf8;

    auto source = fs().open(filePath, zep::access::kRead, zep::share::kRead | zep::share::kWrite | zep::share::kDelete,
                            zep::Disposition::OpenExisting);
    if (!source) return kNothingToDo;
    if (!describe(filePath, source.get(), entry)) return kReadError;

    std::lock_guard<std::mutex> guard(lock());
    OpenArchive& open = OpenArchive::instance();
    static const bool writerSet = (open.setWriter(lock(), beforeClose), true);
    (void)writerSet;
    const std::string key = keyOf(zipPath);
    const auto known = knownArchives().find(key);
    struct Release {
        OpenArchive& open;
        ~Release() { open.release(); }
    } release{open};
    const uint64_t sizeLeft = known == knownArchives().end() ? UINT64_MAX : known->second.fileSize;
    bool kept = false;
    const zep::RawHandle zip = open.acquire(key, zipPath, sizeLeft, kept);
    if (!zip) return kCreateError;
    // On the handle of the last addition the file is as that addition left it.
    ArchiveState& state = knownArchives()[key];
    if (!(kept && known != knownArchives().end()) && !loadState(zip, state)) {
        // Not ours to keep open.
        knownArchives().erase(key);
        open.drop();
        return kBadArchive;
    }
    const bool newArchive = state.fileSize == 0;
    if (begunNow) *begunNow = newArchive;
    Head head;
    uint64_t sizeHint = 0;
    uint64_t dataEnd = 0;
    ZipResult result = readHeadAndSize(source.get(), head, sizeHint) ? kOk : kReadError;
    if (result == kOk) {
        if (shown && head.got > 0) shown(buffers().data.data(), head.got);
        // Entries held back too long, or before a file that takes long, are committed first;
        // should that fail, they wait for the next try.
        if (state.commitDue() || (state.uncommitted() && sizeHint >= kGatheredLimit)) commit(zip, state, 0, false);
        entry.localHeaderOffset = state.dataEnd;
        result = writeEntry(zip, source.get(), filePath, head, sizeHint, level, state, entry, stopRequested, shown,
                            dataEnd);
    }
    if (result == kOk) {
        if (!state.uncommitted()) state.waitingSince = Clock::now();
        state.directory += centralRecord(entry);
        state.count += 1;
        state.dataEnd = dataEnd;
        // The first entry makes the file a zip at once: an archive without entries would have
        // to start with free room, which not every reader accepts. Until that commit is on
        // disk there is no archive, and the addition has failed.
        if (state.commitDue() || state.committedCount == 0) commit(zip, state, 0, false);
        if (state.committedCount == 0) {
            result = kWriteError;
        } else {
            // Kept open it would stand in the way of whoever deletes or renames it next.
            if (!fs().openFilesCanBeDeleted()) open.close(false, true);
            if (shown) shown(nullptr, 0);
            return kOk;
        }
    }
    if (newArchive && state.committedCount == 0) {
        const uint32_t error = zep::sys().lastError();
        // The failed first addition leaves no archive behind.
        knownArchives().erase(key);
        open.drop();
        fs().deleteFile(zipPath);
        zep::sys().setLastError(error);
    }
    return result;
}

void closeArchive(bool final) { OpenArchive::instance().close(final); }

}  // namespace qzip
