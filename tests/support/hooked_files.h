/*
 * Wraps another file system and forwards every call to it unchanged, with four exceptions that let
 * a test watch or steer a walk. The open and findFirst calls record their path or pattern, and
 * their handles are rewrapped around this object, so later closes come back through close and
 * findClose, which forward them. The pathInformation and findFirst calls run the after hook once
 * the inner call has returned, so the caller still gets the first result, but anything the hook
 * changes shows in the calls that follow. The fileIndex call lets changeIndex rewrite a found
 * index.
 */
#pragma once
// A file system that passes every call to another one and runs a test's hook after each
// directory search begins and after each attribute query: files can vanish, or a stop be
// requested, in the middle of a walk.
#include <functional>
#include <string>
#include <vector>

#include "platform/platform.h"

class HookedFiles final : public zep::FileSystem {
public:
    explicit HookedFiles(zep::FileSystem& inner) : inner_(inner) {}

    // Called after each FindFirstFileA and GetFileAttributesExA with the function's name and the
    // pattern or path, whatever the call found.
    std::function<void(const std::string& function, const std::string& path)> after;
    // Filled by findFirst, whether or not the pattern matched anything.
    std::vector<std::string> searches;  // every pattern searched, in order
    // Filled by open, including paths whose open failed.
    std::vector<std::string> opened;    // every path opened, in order
    // When set, changes the index that fileIndex gives (folders of two volumes may share one).
    std::function<void(const std::string& path, uint64_t& index)> changeIndex;

    bool close(zep::RawHandle file) override { return inner_.close(file); }
    bool findClose(zep::RawHandle search) override { return inner_.findClose(search); }
    File open(const std::string& path, uint32_t desiredAccess, uint32_t shareMode, zep::Disposition disposition,
              uint32_t flags) override {
        // The inner call comes first, so the path is recorded after the file is already open and
        // before the caller sees it.
        File inner = inner_.open(path, desiredAccess, shareMode, disposition, flags);
        opened.push_back(path);
        // The handle is taken out of the inner wrapper so that the inner object never closes it;
        // only the returned wrapper owns it.
        return File(this, inner.release());
    }
    bool read(zep::RawHandle file, void* buffer, uint32_t size, uint32_t& done) override {
        return inner_.read(file, buffer, size, done);
    }
    bool write(zep::RawHandle file, const void* buffer, uint32_t size, uint32_t& done) override {
        return inner_.write(file, buffer, size, done);
    }
    bool seek(zep::RawHandle file, int64_t offset, zep::Seek from, uint64_t* position) override {
        return inner_.seek(file, offset, from, position);
    }
    bool size(zep::RawHandle file, uint64_t& out) override { return inner_.size(file, out); }
    bool timeAndAttributes(zep::RawHandle file, uint64_t& lastWriteTime, uint32_t& attributes) override {
        return inner_.timeAndAttributes(file, lastWriteTime, attributes);
    }
    bool setEndOfFile(zep::RawHandle file) override { return inner_.setEndOfFile(file); }
    bool flush(zep::RawHandle file) override { return inner_.flush(file); }
    uint32_t attributes(const std::string& path) override { return inner_.attributes(path); }
    // The hook runs whether or not the path was found, and under the name "GetFileAttributesExA".
    // Deleting the path inside the hook does not change the found result returned here.
    bool pathInformation(const std::string& path, zep::FindData& out) override {
        const bool found = inner_.pathInformation(path, out);
        if (after) after("GetFileAttributesExA", path);
        return found;
    }
    bool identity(const std::string& path, zep::FileIdentity& out) override { return inner_.identity(path, out); }
    bool fileIndex(const std::string& path, uint64_t& index) override {
        // A failed lookup returns at once without calling changeIndex, so the hook only ever sees
        // an index the inner system produced.
        if (!inner_.fileIndex(path, index)) return false;
        if (changeIndex) changeIndex(path, index);
        return true;
    }
    bool facts(zep::RawHandle file, zep::OpenFileFacts& out) override { return inner_.facts(file, out); }
    bool finalPath(const std::string& path, std::string& out) override { return inner_.finalPath(path, out); }
    bool createDirectory(const std::string& path, const std::string& templateDir) override {
        return inner_.createDirectory(path, templateDir);
    }
    bool removeDirectory(const std::string& path) override { return inner_.removeDirectory(path); }
    bool deleteFile(const std::string& path) override { return inner_.deleteFile(path); }
    bool moveFile(const std::string& from, const std::string& to) override { return inner_.moveFile(from, to); }
    bool longPathName(const std::string& path, std::string& out) override { return inner_.longPathName(path, out); }
    // The hook gets the pattern after out already holds the first match, so a file it removes can
    // still come back from this call but not from findNext.
    Search findFirst(const std::string& pattern, zep::FindData& out) override {
        Search inner = inner_.findFirst(pattern, out);
        Search search(this, inner.release());
        searches.push_back(pattern);
        if (after) after("FindFirstFileA", pattern);
        return search;
    }
    bool findNext(zep::RawHandle search, zep::FindData& out) override { return inner_.findNext(search, out); }
    bool diskFreeBytes(const std::string& root, uint64_t& totalFree) override {
        return inner_.diskFreeBytes(root, totalFree);
    }
    bool versionInfo(const std::string& path, std::vector<uint8_t>& block) override {
        return inner_.versionInfo(path, block);
    }
    bool queryVersionValue(const std::vector<uint8_t>& block, const std::string& subBlock,
                           std::string& value) override {
        return inner_.queryVersionValue(block, subBlock, value);
    }
    bool openFilesCanBeDeleted() override { return inner_.openFilesCanBeDeleted(); }

private:
    // Held by reference and not owned: the inner file system must outlive this object and every
    // handle it gave out.
    zep::FileSystem& inner_;
};
