#pragma once
// Reads a zip file for tests, independently of the writer and as strictly as the common readers
// (Info-ZIP, Python's zipfile, Explorer): the end record only among the last 64 KiB + 22 bytes,
// the end records (ZIP64 too), every central directory record and its local header, and each
// entry's data inflated with zlib and checked against its CRC. Problems are collected in
// `problems` rather than thrown.
#include <zlib.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

struct ZipEntryRead {
    std::string name;
    uint16_t flags = 0;
    uint16_t method = 0;
    uint32_t attributes = 0;
    uint64_t size = 0;
    uint16_t dosTime = 0;
    uint16_t dosDate = 0;
    int64_t utcTime = -1;  // the extended timestamp's modification time; -1 when absent
    uint64_t ntfsTime = 0;  // the NTFS field's modification time (FILETIME); 0 when absent
    std::string data;
};

struct ZipRead {
    std::vector<ZipEntryRead> entries;
    std::vector<std::string> problems;
    bool ok() const { return problems.empty(); }
    const ZipEntryRead* find(const std::string& name) const {
        for (const auto& e : entries)
            if (e.name == name) return &e;
        return nullptr;
    }
};

namespace zipread {

inline uint64_t le(const std::string& b, size_t at, int n) {
    uint64_t v = 0;
    if (at + n > b.size()) return 0;
    for (int i = n - 1; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(b[at + i]);
    return v;
}

inline bool inflateRaw(const std::string& in, uint64_t size, std::string& out) {
    z_stream z{};
    if (inflateInit2(&z, -15) != Z_OK) return false;
    out.assign(static_cast<size_t>(size), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int rc = inflate(&z, Z_FINISH);
    const bool ok = rc == Z_STREAM_END && z.avail_out == 0 && z.avail_in == 0;
    inflateEnd(&z);
    return ok;
}

}  // namespace zipread

inline ZipRead readZip(const std::string& hostPath) {
    using zipread::le;
    ZipRead r;
    std::ifstream in(hostPath, std::ios::binary);
    std::ostringstream whole;
    whole << in.rdbuf();
    const std::string b = whole.str();
    if (b.size() < 22) {
        r.problems.push_back("no end record");
        return r;
    }
    // The end record ends in a comment of at most 65,535 bytes: readers look no further back.
    const size_t earliest = b.size() > 0xFFFF + 22 ? b.size() - (0xFFFF + 22) : 0;
    size_t end = b.size() - 22;
    while (le(b, end, 4) != 0x06054b50) {
        if (end == earliest) {
            r.problems.push_back("no end record in the last 65,557 bytes");
            return r;
        }
        --end;
    }
    uint64_t count = le(b, end + 10, 2), cdSize = le(b, end + 12, 4), cdOffset = le(b, end + 16, 4);
    size_t endRecords = end;
    if (end >= 20 && le(b, end - 20, 4) == 0x07064b50) {
        const size_t z = static_cast<size_t>(le(b, end - 20 + 8, 8));
        if (le(b, z, 4) != 0x06064b50) r.problems.push_back("bad zip64 end record");
        count = le(b, z + 32, 8);
        cdSize = le(b, z + 40, 8);
        cdOffset = le(b, z + 48, 8);
        endRecords = z;
    }
    // Readers take any other distance as bytes put in front of the archive and shift every offset.
    if (cdOffset + cdSize != endRecords) r.problems.push_back("the directory does not end where the end records begin");
    size_t at = static_cast<size_t>(cdOffset);
    for (uint64_t i = 0; i < count; ++i) {
        if (le(b, at, 4) != 0x02014b50) {
            r.problems.push_back("bad central record " + std::to_string(i));
            return r;
        }
        ZipEntryRead e;
        e.flags = static_cast<uint16_t>(le(b, at + 8, 2));
        e.method = static_cast<uint16_t>(le(b, at + 10, 2));
        e.dosTime = static_cast<uint16_t>(le(b, at + 12, 2));
        e.dosDate = static_cast<uint16_t>(le(b, at + 14, 2));
        const uint32_t crc = static_cast<uint32_t>(le(b, at + 16, 4));
        uint64_t packed = le(b, at + 20, 4);
        e.size = le(b, at + 24, 4);
        const size_t nameLen = le(b, at + 28, 2), extraLen = le(b, at + 30, 2), commentLen = le(b, at + 32, 2);
        e.attributes = static_cast<uint32_t>(le(b, at + 38, 4));
        uint64_t local = le(b, at + 42, 4);
        e.name = b.substr(at + 46, nameLen);
        for (size_t x = at + 46 + nameLen; x + 4 <= at + 46 + nameLen + extraLen;) {
            const uint64_t tag = le(b, x, 2), len = le(b, x + 2, 2);
            size_t f = x + 4;
            if (tag == 1) {
                if (e.size == 0xFFFFFFFF) e.size = le(b, f, 8), f += 8;
                if (packed == 0xFFFFFFFF) packed = le(b, f, 8), f += 8;
                if (local == 0xFFFFFFFF) local = le(b, f, 8), f += 8;
            }
            if (tag == 0x5455 && len >= 5 && (le(b, f, 1) & 1)) e.utcTime = static_cast<int32_t>(le(b, f + 1, 4));
            if (tag == 0x000a && len >= 32 && le(b, f + 4, 2) == 1 && le(b, f + 6, 2) >= 8) e.ntfsTime = le(b, f + 8, 8);
            x += 4 + len;
        }
        at += 46 + nameLen + extraLen + commentLen;
        const size_t l = static_cast<size_t>(local);
        if (le(b, l, 4) != 0x04034b50 || b.compare(l + 30, le(b, l + 26, 2), e.name) != 0) {
            r.problems.push_back("bad local header of " + e.name);
            continue;
        }
        const std::string stored = b.substr(l + 30 + le(b, l + 26, 2) + le(b, l + 28, 2), static_cast<size_t>(packed));
        if (e.method == 0) {
            e.data = stored;
        } else if (e.method != 8 || !zipread::inflateRaw(stored, e.size, e.data)) {
            r.problems.push_back("cannot inflate " + e.name);
        }
        if (e.data.size() != e.size ||
            crc32(0, reinterpret_cast<const Bytef*>(e.data.data()), static_cast<uInt>(e.data.size())) != crc)
            r.problems.push_back("size or CRC differs for " + e.name);
        r.entries.push_back(std::move(e));
    }
    if (at != cdOffset + cdSize) r.problems.push_back("central directory size differs");
    return r;
}

// The entry name under which the archive holds a file of a drive: its path below the drive,
// with forward slashes (C:\Zep Logs\a.xml -> Zep Logs/a.xml).
inline std::string entryNameOf(const std::string& windowsPath) {
    std::string name = windowsPath.substr(3);
    for (char& c : name)
        if (c == '\\') c = '/';
    return name;
}
