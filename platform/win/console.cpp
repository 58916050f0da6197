#include "platform/console.h"

#include <vector>

#include "platform/win/wide.h"
#include "platform/win/win.h"

namespace zep::console {
namespace {

ControlHandler installed = nullptr;

// A console screen, not a file, a pipe or the null device (also a character device, but only a
// console screen answers GetConsoleMode).
bool isConsoleScreen(HANDLE handle) {
    DWORD mode = 0;
    return handle && handle != INVALID_HANDLE_VALUE && GetFileType(handle) == FILE_TYPE_CHAR &&
           GetConsoleMode(handle, &mode);
}

HANDLE handleOf(std::FILE* stream) { return GetStdHandle(stream == stderr ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE); }

bool fitsAnsiCodePage(const std::wstring& text) {
    if (GetACP() == CP_UTF8) return true;
    BOOL usedDefault = FALSE;
    return WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), static_cast<int>(text.size()), nullptr, 0,
                               nullptr, &usedDefault) > 0 &&
           !usedDefault;
}

std::vector<std::wstring> components(const std::wstring& path) {
    std::vector<std::wstring> parts;
    size_t begin = 0;
    for (size_t end; (end = path.find(L'\\', begin)) != std::wstring::npos; begin = end + 1)
        parts.push_back(path.substr(begin, end - begin));
    parts.push_back(path.substr(begin));
    return parts;
}

// The short form of the longest start of the path that exists (the path itself, or a folder
// above it), and in `length` how much of the path it stands for; empty when none exists.
std::wstring shortFormOfExistingStart(const std::wstring& path, size_t& length) {
    std::vector<wchar_t> buffer(32768);
    for (length = path.size(); length != std::wstring::npos && length > 0; length = path.rfind(L'\\', length - 1)) {
        const std::wstring start = path.substr(0, length);
        const DWORD written = GetShortPathNameW(start.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
        if (written > 0 && written < buffer.size()) return std::wstring(buffer.data(), written);
    }
    length = 0;
    return {};
}

BOOL WINAPI onControlEvent(DWORD type) {
    ControlEvent event;
    switch (type) {
        case CTRL_C_EVENT: event = ControlEvent::Interrupt; break;
        case CTRL_BREAK_EVENT: event = ControlEvent::Break; break;
        case CTRL_CLOSE_EVENT: event = ControlEvent::Close; break;
        case CTRL_LOGOFF_EVENT: event = ControlEvent::Logoff; break;
        case CTRL_SHUTDOWN_EVENT: event = ControlEvent::Shutdown; break;
        default: return FALSE;
    }
    return installed && installed(event) ? TRUE : FALSE;
}

}  // namespace

void writeText(std::FILE* stream, const std::string& utf8) {
    if (utf8.empty()) return;
    HANDLE out = handleOf(stream);
    const std::wstring text = win::wide(utf8);
    if (isConsoleScreen(out)) {
        std::fflush(stream);
        DWORD written = 0;
        if (WriteConsoleW(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr)) return;
    }
    const int n = WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                      nullptr);
    if (n <= 0) {
        std::fputs(utf8.c_str(), stream);
        return;
    }
    std::string bytes(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), &bytes[0], n, nullptr, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), stream);
}

std::string pathForOutput(std::FILE* stream, const std::string& path) {
    const std::wstring wide = win::wide(path);
    if (isConsoleScreen(handleOf(stream)) || fitsAnsiCodePage(wide)) return path;
    size_t shortened = 0;
    const std::wstring shortStart = shortFormOfExistingStart(wide, shortened);
    // The long name of each component that the code page holds, for people; the short name of
    // the others.
    const std::vector<std::wstring> longParts = components(wide.substr(0, shortened));
    const std::vector<std::wstring> shortParts = components(shortStart);
    if (shortened == 0 || longParts.size() != shortParts.size()) return path;
    std::wstring printable;
    for (size_t i = 0; i < longParts.size(); ++i) {
        if (i) printable += L'\\';
        printable += fitsAnsiCodePage(longParts[i]) ? longParts[i] : shortParts[i];
    }
    return win::utf8(printable + wide.substr(shortened));
}

bool standardErrorIsConsole() { return isConsoleScreen(GetStdHandle(STD_ERROR_HANDLE)); }

bool setControlHandler(ControlHandler handler) {
    installed = handler;
    return SetConsoleCtrlHandler(onControlEvent, TRUE) != 0;
}

void endProcessNow(uint32_t exitCode) {
    TerminateProcess(GetCurrentProcess(), exitCode);
    // TerminateProcess on the own process does not return; should it, ExitProcess ends it.
    ExitProcess(exitCode);
}

}  // namespace zep::console
