/*
 * Reads and changes the process environment through the wide-character system calls, converting
 * names and values to and from UTF-8. The environment block, as it stood when the library loaded,
 * is copied once into initialEntries. initialBlock returns that snapshot however the variables
 * change later.
 */
#include <cstring>

#include "platform/win/areas.h"
#include "platform/win/wide.h"
#include "platform/win/win.h"

namespace zep::win {
namespace {

std::vector<std::string> captureBlock() {
    std::vector<std::string> entries;
    wchar_t* block = GetEnvironmentStringsW();
    if (!block) return entries;
    // The block is a run of NUL-terminated strings ended by an empty one, so the loop stops at the
    // double NUL.
    for (const wchar_t* p = block; *p; p += std::wcslen(p) + 1) entries.push_back(utf8(p));
    FreeEnvironmentStringsW(block);
    return entries;
}

// Taken while the library loads, before anything changes the environment.
const std::vector<std::string> initialEntries = captureBlock();

class WinEnvironment final : public Environment {
public:
    bool get(const std::string& name, std::string& value) override {
        const std::wstring w = wide(name);
        const DWORD needed = GetEnvironmentVariableW(w.c_str(), nullptr, 0);
        if (needed == 0) return false;
        std::wstring buf(needed, L'\0');
        const DWORD n = GetEnvironmentVariableW(w.c_str(), &buf[0], needed);
        // needed counts the terminator and n does not, so n >= needed means the variable grew
        // between the two calls.
        if (n == 0 || n >= needed) return false;
        value = utf8(buf.data(), n);
        return true;
    }

    bool set(const std::string& name, const std::string& value) override {
        return SetEnvironmentVariableW(wide(name).c_str(), wide(value).c_str()) != FALSE;
    }

    bool expand(const std::string& text, std::string& out) override {
        const std::wstring w = wide(text);
        const DWORD needed = ExpandEnvironmentStringsW(w.c_str(), nullptr, 0);
        if (needed == 0) return false;
        // needed already counts the terminator, and one extra character is slack. An n above the
        // buffer size means the buffer was still too small.
        std::wstring buf(needed + 1, L'\0');
        const DWORD n = ExpandEnvironmentStringsW(w.c_str(), &buf[0], needed + 1);
        if (n == 0 || n > needed + 1) return false;
        out = utf8(buf.c_str());
        return true;
    }

    std::vector<std::string> initialBlock() override { return initialEntries; }
};

}  // namespace

Environment& environment() {
    static WinEnvironment instance;
    return instance;
}

}  // namespace zep::win
