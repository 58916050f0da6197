#include "platform/win/areas.h"
#include "platform/win/win.h"

namespace zep::win {
namespace {

HKEY rootKey(RegRoot root) {
    switch (root) {
        case RegRoot::ClassesRoot: return HKEY_CLASSES_ROOT;
        case RegRoot::CurrentUser: return HKEY_CURRENT_USER;
        case RegRoot::LocalMachine: return HKEY_LOCAL_MACHINE;
        case RegRoot::Users: return HKEY_USERS;
        case RegRoot::CurrentConfig: return HKEY_CURRENT_CONFIG;
    }
    return HKEY_LOCAL_MACHINE;
}

HKEY key(RawHandle h) { return reinterpret_cast<HKEY>(h); }

class WinRegistry final : public Registry {
public:
    bool close(RawHandle h) override { return RegCloseKey(key(h)) == ERROR_SUCCESS; }

    // On 64-bit Windows "Own" is the 32-bit view whichever build runs; 32-bit Windows has one
    // view and older systems refuse the view flags, so none is passed there.
    uint32_t open(RegRoot root, const std::string& subKey, RegView view, uint32_t access, Key& out) override {
        return openBelow(rootKey(root), subKey, view, access, out);
    }

    uint32_t openSubKey(RawHandle parent, const std::string& name, RegView view, uint32_t access, Key& out) override {
        return openBelow(key(parent), name, view, access, out);
    }

    uint32_t queryValue(RawHandle h, const std::string& name, size_t maxSize, RegValue& out) override {
        std::vector<uint8_t> data(maxSize);
        DWORD type = 0, size = static_cast<DWORD>(maxSize);
        const LONG rc = RegQueryValueExA(key(h), name.c_str(), nullptr, &type, data.data(), &size);
        if (rc != ERROR_SUCCESS) return static_cast<uint32_t>(rc);
        data.resize(size);
        out = RegValue{type, std::move(data)};
        return ERROR_SUCCESS;
    }

    uint32_t valueSize(RawHandle h, const std::string& name, uint32_t& size) override {
        DWORD bytes = 0;
        const LONG rc = RegQueryValueExA(key(h), name.c_str(), nullptr, nullptr, nullptr, &bytes);
        if (rc == ERROR_SUCCESS || rc == ERROR_MORE_DATA) size = bytes;
        return static_cast<uint32_t>(rc);
    }

    uint32_t queryInfo(RawHandle h, RegKeyInfo& out) override {
        DWORD subKeys = 0, maxSubKey = 0, values = 0, maxValueName = 0, maxValue = 0;
        FILETIME written{};
        const LONG rc = RegQueryInfoKeyA(key(h), nullptr, nullptr, nullptr, &subKeys, &maxSubKey, nullptr, &values,
                                         &maxValueName, &maxValue, nullptr, &written);
        if (rc != ERROR_SUCCESS) return static_cast<uint32_t>(rc);
        out = RegKeyInfo{subKeys, maxSubKey, values, maxValueName, maxValue,
                         (static_cast<uint64_t>(written.dwHighDateTime) << 32) | written.dwLowDateTime};
        return ERROR_SUCCESS;
    }

    uint32_t enumKey(RawHandle h, uint32_t index, std::string& name) override {
        char buf[256];
        DWORD size = sizeof buf;
        const LONG rc = RegEnumKeyExA(key(h), index, buf, &size, nullptr, nullptr, nullptr, nullptr);
        if (rc == ERROR_SUCCESS) name.assign(buf, size);
        return static_cast<uint32_t>(rc);
    }

    uint32_t enumValue(RawHandle h, uint32_t index, uint32_t nameSize, uint32_t dataSize, std::string& name,
                       RegValue& out) override {
        std::string nameBuf(nameSize, '\0');
        // Never a null data buffer: with one the call would report the size instead of failing.
        std::vector<uint8_t> data(dataSize ? dataSize : 1);
        DWORD nameLength = nameSize, dataLength = dataSize, type = 0;
        const LONG rc =
            RegEnumValueA(key(h), index, nameBuf.data(), &nameLength, nullptr, &type, data.data(), &dataLength);
        if (rc != ERROR_SUCCESS) {
            name.assign(nameBuf.c_str());
            return static_cast<uint32_t>(rc);
        }
        name.assign(nameBuf.data(), nameLength);
        data.resize(dataLength);
        out = RegValue{type, std::move(data)};
        return ERROR_SUCCESS;
    }

private:
    uint32_t openBelow(HKEY parent, const std::string& subKey, RegView view, uint32_t access, Key& out) {
        REGSAM sam = access;
        if (system().isWow64()) sam |= view == RegView::View64 ? KEY_WOW64_64KEY : KEY_WOW64_32KEY;
        HKEY h = nullptr;
        const LONG rc = RegOpenKeyExA(parent, subKey.c_str(), 0, sam, &h);
        if (rc == ERROR_SUCCESS) out = Key(this, reinterpret_cast<RawHandle>(h));
        return static_cast<uint32_t>(rc);
    }
};

}  // namespace

Registry& registry() {
    static WinRegistry instance;
    return instance;
}

}  // namespace zep::win
