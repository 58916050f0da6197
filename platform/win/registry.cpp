#include "platform/win/areas.h"
#include "platform/win/wide.h"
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

bool isStringType(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

// String data as UTF-8, its terminating NULs kept; other data unchanged. An odd last byte,
// which is no whole character, stays as it is.
std::vector<uint8_t> decodedData(DWORD type, const std::vector<uint8_t>& data) {
    if (!isStringType(type)) return data;
    std::u16string units(data.size() / 2, u'\0');
    for (size_t i = 0; i < units.size(); ++i)
        units[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    const std::string text = unicode::toUtf8(units);
    std::vector<uint8_t> decoded(text.begin(), text.end());
    if (data.size() % 2) decoded.push_back(data.back());
    return decoded;
}

// The whole value, however large: the size is asked first, and again should the value grow
// between the two calls.
uint32_t readValue(HKEY h, const std::wstring& name, RegValue& out) {
    DWORD type = 0, size = 0;
    LONG rc = RegQueryValueExW(h, name.c_str(), nullptr, &type, nullptr, &size);
    std::vector<uint8_t> data;
    for (int attempt = 0; rc == ERROR_SUCCESS || rc == ERROR_MORE_DATA; ++attempt) {
        data.assign(size ? size : 1, 0);
        rc = RegQueryValueExW(h, name.c_str(), nullptr, &type, data.data(), &size);
        if (rc == ERROR_SUCCESS) {
            data.resize(size);
            out = RegValue{type, decodedData(type, data)};
            return ERROR_SUCCESS;
        }
        if (attempt == 8) break;
    }
    return static_cast<uint32_t>(rc);
}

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

    // The data of the string types comes as UTF-16 and leaves as UTF-8; maxSize applies to what
    // leaves, as the 8-bit function applies it to its own converted data.
    uint32_t queryValue(RawHandle h, const std::string& name, size_t maxSize, RegValue& out) override {
        RegValue value;
        const uint32_t rc = readValue(key(h), wide(name), value);
        if (rc != ERROR_SUCCESS) return rc;
        if (value.data.size() > maxSize) return ERROR_MORE_DATA;
        out = std::move(value);
        return ERROR_SUCCESS;
    }

    uint32_t valueSize(RawHandle h, const std::string& name, uint32_t& size) override {
        RegValue value;
        const uint32_t rc = readValue(key(h), wide(name), value);
        if (rc == ERROR_SUCCESS) size = static_cast<uint32_t>(value.data.size());
        return rc;
    }

    uint32_t queryInfo(RawHandle h, RegKeyInfo& out) override {
        DWORD subKeys = 0, maxSubKey = 0, values = 0, maxValueName = 0, maxValue = 0;
        FILETIME written{};
        const LONG rc = RegQueryInfoKeyW(key(h), nullptr, nullptr, nullptr, &subKeys, &maxSubKey, nullptr, &values,
                                         &maxValueName, &maxValue, nullptr, &written);
        if (rc != ERROR_SUCCESS) return static_cast<uint32_t>(rc);
        out = RegKeyInfo{subKeys, maxSubKey, values, maxValueName, maxValue,
                         (static_cast<uint64_t>(written.dwHighDateTime) << 32) | written.dwLowDateTime};
        return ERROR_SUCCESS;
    }

    uint32_t enumKey(RawHandle h, uint32_t index, std::string& name) override {
        wchar_t buf[256];
        DWORD size = 256;
        const LONG rc = RegEnumKeyExW(key(h), index, buf, &size, nullptr, nullptr, nullptr, nullptr);
        if (rc == ERROR_SUCCESS) name = utf8(buf, size);
        return static_cast<uint32_t>(rc);
    }

    // The sizes are those queryInfo reports: characters of the name, bytes of the UTF-16 data.
    uint32_t enumValue(RawHandle h, uint32_t index, uint32_t nameSize, uint32_t dataSize, std::string& name,
                       RegValue& out) override {
        std::wstring nameBuf(nameSize + 1, L'\0');
        // Never a null data buffer: with one the call would report the size instead of failing.
        std::vector<uint8_t> data(dataSize ? dataSize : 1);
        DWORD nameLength = nameSize, dataLength = dataSize, type = 0;
        const LONG rc =
            RegEnumValueW(key(h), index, &nameBuf[0], &nameLength, nullptr, &type, data.data(), &dataLength);
        if (rc != ERROR_SUCCESS) {
            name = utf8(nameBuf.c_str());
            return static_cast<uint32_t>(rc);
        }
        name = utf8(nameBuf.data(), nameLength);
        data.resize(dataLength);
        out = RegValue{type, decodedData(type, data)};
        return ERROR_SUCCESS;
    }

private:
    uint32_t openBelow(HKEY parent, const std::string& subKey, RegView view, uint32_t access, Key& out) {
        REGSAM sam = access;
        if (system().isWow64()) sam |= view == RegView::View64 ? KEY_WOW64_64KEY : KEY_WOW64_32KEY;
        HKEY h = nullptr;
        const LONG rc = RegOpenKeyExW(parent, wide(subKey).c_str(), 0, sam, &h);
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
