#include "platform/console.h"

#include "platform/win/wide.h"
#include "platform/win/win.h"

namespace zep::console {
namespace {

ControlHandler installed = nullptr;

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
    HANDLE out = GetStdHandle(stream == stderr ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    const std::wstring text = win::wide(utf8);
    DWORD mode = 0;
    if (out && out != INVALID_HANDLE_VALUE && GetFileType(out) == FILE_TYPE_CHAR && GetConsoleMode(out, &mode)) {
        std::fflush(stream);
        DWORD written = 0;
        if (WriteConsoleW(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr)) return;
    }
    UINT codePage = GetConsoleOutputCP();
    if (codePage == 0) codePage = GetACP();
    const int n = WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                      nullptr);
    if (n <= 0) {
        std::fputs(utf8.c_str(), stream);
        return;
    }
    std::string bytes(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), &bytes[0], n, nullptr, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), stream);
}

bool standardErrorIsConsole() {
    HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    if (error == nullptr || error == INVALID_HANDLE_VALUE) return false;
    // The null device is a character device too; only a console screen answers GetConsoleMode.
    DWORD mode = 0;
    return GetFileType(error) == FILE_TYPE_CHAR && GetConsoleMode(error, &mode);
}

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
