#pragma once
// The registry. Views: the engine behaves as the 32-bit program on 64-bit Windows in both
// builds, so "Own" is the 32-bit view (KEY_WOW64_32KEY) and "View64" the 64-bit view
// (KEY_WOW64_64KEY). Every operation returns a Win32 error code (0 = success).
#include <cstdint>
#include <string>
#include <vector>

#include "handle.h"

namespace zep {

enum class RegRoot { ClassesRoot, CurrentUser, LocalMachine, Users, CurrentConfig };
enum class RegView { Own, View64 };

namespace regtype {
constexpr uint32_t kNone = 0, kSz = 1, kExpandSz = 2, kBinary = 3, kDword = 4, kDwordBigEndian = 5,
                   kLink = 6, kMultiSz = 7, kResourceList = 8, kFullResourceDescriptor = 9,
                   kResourceRequirementsList = 10, kQword = 11;
}

namespace regaccess {
constexpr uint32_t kQueryValue = 0x0001, kEnumerateSubKeys = 0x0008, kRead = 0x20019;
}

struct RegValue {
    uint32_t type = 0;
    std::vector<uint8_t> data;
};

struct RegKeyInfo {
    uint32_t subKeys = 0;
    uint32_t maxSubKeyLength = 0;
    uint32_t values = 0;
    uint32_t maxValueNameLength = 0;
    uint32_t maxValueLength = 0;
    uint64_t lastWriteTime = 0;  // FILETIME
};

class Registry {
public:
    virtual ~Registry() = default;
    [[nodiscard]] virtual bool close(RawHandle key) = 0;
    using Key = UniqueHandle<Registry, &Registry::close>;

    virtual uint32_t open(RegRoot root, const std::string& subKey, RegView view, uint32_t access,
                          Key& out) = 0;
    // A subkey of an open key, opened relative to it: the system finds it from there rather
    // than from the root (on 64-bit Windows the view of the parent's handle still applies).
    virtual uint32_t openSubKey(RawHandle parent, const std::string& name, RegView view, uint32_t access,
                                Key& out) = 0;
    // Reads at most maxSize bytes; a larger value gives kMoreData.
    virtual uint32_t queryValue(RawHandle key, const std::string& name, size_t maxSize,
                                RegValue& out) = 0;
    // The size of a value's data, without reading it.
    virtual uint32_t valueSize(RawHandle key, const std::string& name, uint32_t& size) = 0;
    virtual uint32_t queryInfo(RawHandle key, RegKeyInfo& out) = 0;
    // Enumeration by index; kNoMoreItems past the end.
    virtual uint32_t enumKey(RawHandle key, uint32_t index, std::string& name) = 0;
    // One call per value: the name into a buffer of nameSize characters (its terminator
    // included) and the data into one of dataSize bytes, both sized once per key from queryInfo;
    // a longer name or larger data gives kMoreData. On failure name holds whatever the system
    // left in its buffer.
    virtual uint32_t enumValue(RawHandle key, uint32_t index, uint32_t nameSize, uint32_t dataSize,
                               std::string& name, RegValue& out) = 0;
};

}  // namespace zep
