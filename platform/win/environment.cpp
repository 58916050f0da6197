#include <cstring>

#include "platform/win/areas.h"
#include "platform/win/win.h"

namespace zep::win {
namespace {

std::vector<std::string> captureBlock() {
    std::vector<std::string> entries;
    char* block = GetEnvironmentStringsA();
    if (!block) return entries;
    for (const char* p = block; *p; p += entries.back().size() + 1) entries.emplace_back(p);
    FreeEnvironmentStringsA(block);
    return entries;
}

// Taken while the library loads, before anything changes the environment.
const std::vector<std::string> initialEntries = captureBlock();

class WinEnvironment final : public Environment {
public:
    bool get(const std::string& name, std::string& value) override {
        const DWORD needed = GetEnvironmentVariableA(name.c_str(), nullptr, 0);
        if (needed == 0) return false;
        std::string buf(needed, '\0');
        const DWORD n = GetEnvironmentVariableA(name.c_str(), &buf[0], needed);
        if (n == 0 || n >= needed) return false;
        buf.resize(n);
        value = buf;
        return true;
    }

    bool set(const std::string& name, const std::string& value) override {
        return SetEnvironmentVariableA(name.c_str(), value.c_str()) != FALSE;
    }

    bool expand(const std::string& text, std::string& out) override {
        const DWORD needed = ExpandEnvironmentStringsA(text.c_str(), nullptr, 0);
        if (needed == 0) return false;
        std::string buf(needed + 1, '\0');
        const DWORD n = ExpandEnvironmentStringsA(text.c_str(), &buf[0], needed + 1);
        if (n == 0 || n > needed + 1) return false;
        buf.resize(std::strlen(buf.c_str()));
        out = buf;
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
