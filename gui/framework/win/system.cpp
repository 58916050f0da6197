// System services of the dialogs: errors, icons, display, cursor, threads, shell.
#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

#include <vector>

#include "gui/framework/system.h"
#include "gui/framework/win/text.h"

namespace gui {

uint32_t lastErrorCode() { return GetLastError(); }

std::string systemErrorText(uint32_t code) {
    char* text = nullptr;
    const DWORD length =
        FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<char*>(&text), 0,
                       nullptr);
    std::string message = length > 0 && text ? std::string(text, length) : std::string();
    LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.pop_back();
    return message;
}

void exitProcess(int exitCode) { ExitProcess(static_cast<UINT>(exitCode)); }

Handle loadIcon(int resourceId) { return LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(resourceId)); }

Size iconSize() { return {GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON)}; }

int displayBitsPerPixel() {
    HDC screen = GetDC(nullptr);
    if (!screen) return 0;
    const int bits = GetDeviceCaps(screen, BITSPIXEL);
    ReleaseDC(nullptr, screen);
    return bits;
}

void setCursor(Cursor cursor) { SetCursor(LoadCursorA(nullptr, cursor == Cursor::Wait ? IDC_WAIT : IDC_APPSTARTING)); }

namespace {

struct ThreadStart {
    Thread::Procedure procedure;
    void* argument;
};

DWORD WINAPI threadEntry(void* start) {
    const ThreadStart s = *static_cast<ThreadStart*>(start);
    delete static_cast<ThreadStart*>(start);
    return s.procedure(s.argument);
}

}  // namespace

Thread::~Thread() { join(); }

bool Thread::start(Procedure procedure, void* argument, uint32_t& threadId) {
    auto* start = new ThreadStart{procedure, argument};
    DWORD id = 0;
    HANDLE thread = CreateThread(nullptr, 0, threadEntry, start, 0, &id);
    if (!thread) {
        const DWORD error = GetLastError();
        delete start;
        SetLastError(error);
        return false;
    }
    handle_ = thread;
    threadId = id;
    return true;
}

void Thread::join() {
    if (!handle_) return;
    WaitForSingleObject(handle_, INFINITE);
    CloseHandle(handle_);
    handle_ = nullptr;
}

bool tempFolder(std::string& folder) {
    wchar_t buffer[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, buffer);
    if (length == 0 || length >= MAX_PATH + 1) return false;
    folder = utf8(buffer, length);
    return true;
}

bool startWindowsProgram(const std::string& fileName, const std::string& commandLine) {
    char folder[MAX_PATH + 1];
    const UINT length = GetWindowsDirectoryA(folder, sizeof folder);
    if (length == 0 || length >= sizeof folder) return false;
    const std::string program = std::string(folder, length) + "\\" + fileName;
    std::vector<char> line(commandLine.begin(), commandLine.end());
    line.push_back('\0');
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process))
        return false;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

bool openWebPage(const std::string& url) {
    // S_FALSE: already initialised on this thread by an earlier page; the page opens again.
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))) return false;
    const auto result = reinterpret_cast<INT_PTR>(ShellExecuteA(nullptr, "open", url.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    return result > 32;
}

int64_t fileSize(const std::string& path) {
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(wide(path).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return 0;
    FindClose(search);
    return (static_cast<int64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
}

}  // namespace gui
