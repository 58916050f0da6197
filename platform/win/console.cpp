#include "platform/console.h"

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
