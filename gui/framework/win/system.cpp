// System services of the dialogs: errors, icons, display, cursor, threads, shell.
#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

#include <algorithm>

#include "gui/framework/system.h"
#include "gui/framework/win/text.h"

namespace gui {

uint32_t lastErrorCode() { return GetLastError(); }

void exitProcess(int exitCode) { ExitProcess(static_cast<UINT>(exitCode)); }

// GetModuleHandleA(nullptr) is the executable's own module, so the icon comes from the program's
// resources.
Handle loadIcon(int resourceId) { return LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(resourceId)); }

Size iconSize() { return {GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON)}; }

// Returns the screen's colour depth in bits per pixel. It is 0 when no screen device context is
// obtained, which the welcome dialog's test for more than 8 treats as few colours.
int displayBitsPerPixel() {
    HDC screen = GetDC(nullptr);
    if (!screen) return 0;
    const int bits = GetDeviceCaps(screen, BITSPIXEL);
    ReleaseDC(nullptr, screen);
    return bits;
}

// Only Cursor::Wait gives the hourglass; every other value gives the arrow with a busy sign.
void setCursor(Cursor cursor) { SetCursor(LoadCursorA(nullptr, cursor == Cursor::Wait ? IDC_WAIT : IDC_APPSTARTING)); }

namespace {

// A heap record that carries the procedure and its argument to the new thread; threadEntry takes
// ownership of it and frees it.
struct ThreadStart {
    Thread::Procedure procedure;
    void* argument;
};

DWORD WINAPI threadEntry(void* start) {
    // Copied out before the delete, so the call reads no freed memory.
    const ThreadStart s = *static_cast<ThreadStart*>(start);
    delete static_cast<ThreadStart*>(start);
    return s.procedure(s.argument);
}

}  // namespace

// Destroying a started Thread blocks until its procedure returns.
Thread::~Thread() { join(); }

bool Thread::start(Procedure procedure, void* argument, uint32_t& threadId) {
    auto* start = new ThreadStart{procedure, argument};
    DWORD id = 0;
    HANDLE thread = CreateThread(nullptr, 0, threadEntry, start, 0, &id);
    // threadEntry never runs, so the record is freed here. The error is saved and restored so that
    // lastErrorCode() still reports CreateThread's failure after the delete.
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

// A Thread that never started, or was already joined, returns at once.
void Thread::join() {
    if (!handle_) return;
    WaitForSingleObject(handle_, INFINITE);
    CloseHandle(handle_);
    handle_ = nullptr;
}

bool tempFolder(std::string& folder) {
    wchar_t buffer[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, buffer);
    // GetTempPathW returns the length without the terminator, or the size it needs when the buffer
    // is too small. A result of MAX_PATH + 1 or more therefore means the path did not fit.
    if (length == 0 || length >= MAX_PATH + 1) return false;
    folder = utf8(buffer, length);
    return true;
}

// The wide call: the command line names a folder of the user's profile, whatever its script.
bool startWindowsProgram(const std::string& fileName, const std::string& commandLine) {
    wchar_t folder[MAX_PATH + 1];
    const UINT length = GetWindowsDirectoryW(folder, MAX_PATH + 1);
    if (length == 0 || length >= MAX_PATH + 1) return false;
    const std::wstring program = std::wstring(folder, length) + L"\\" + wide(fileName);
    // CreateProcessW may write into its command-line argument, so it gets this writable copy.
    std::wstring line = wide(commandLine);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(program.c_str(), &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return false;
    // Both handles are closed at once: the program is started, not waited for.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

bool openWebPage(const std::string& url) {
    // S_FALSE: already initialised on this thread by an earlier page; the page opens again.
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))) return false;
    // ShellExecute returns a status number in a handle type; values above 32 mean success.
    const auto result = reinterpret_cast<INT_PTR>(ShellExecuteA(nullptr, "open", url.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    return result > 32;
}

bool openDocument(const std::string& path) {
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))) return false;
    const auto result =
        reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"open", wide(path).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    return result > 32;
}

// Returns 0 for a path that matches nothing, the same as for an empty file.
int64_t fileSize(const std::string& path) {
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(wide(path).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return 0;
    FindClose(search);
    // The high and low halves are combined: high 1 and low 16 give 4294967312.
    return (static_cast<int64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
}

bool fileExists(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(wide(path).c_str());
    // A directory counts as not existing.
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool readFileTail(const std::string& path, size_t maxBytes, std::string& tail, uint64_t& size) {
    // The sharing flags let the file be read while another process writes to it, renames it or
    // deletes it.
    HANDLE file = CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER length{};
    bool read = GetFileSizeEx(file, &length) != FALSE;
    if (read) {
        size = static_cast<uint64_t>(length.QuadPart);
        // Only the last bytes are read: size 1000 with maxBytes 256 reads 256 bytes from offset
        // 744, and a file smaller than maxBytes is read whole.
        const auto wanted = static_cast<size_t>(std::min<uint64_t>(size, maxBytes));
        LARGE_INTEGER start{};
        start.QuadPart = static_cast<LONGLONG>(size - wanted);
        tail.assign(wanted, '\0');
        read = SetFilePointerEx(file, start, nullptr, FILE_BEGIN) != FALSE;
        for (size_t done = 0; read && done < wanted;) {
            DWORD got = 0;
            // A short read is followed by another read. A read of 0 bytes ends the loop with
            // false, leaving size at the length found and tail partly filled.
            read = ReadFile(file, &tail[done], static_cast<DWORD>(wanted - done), &got, nullptr) && got > 0;
            done += got;
        }
    }
    CloseHandle(file);
    return read;
}

}  // namespace gui
