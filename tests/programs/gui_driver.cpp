// Drives the dialog program for the end-to-end tests as a user would, through its windows:
// reads one command per line on standard input and answers one line on standard output,
// "ok" with the answer's words, "timeout", "disabled" or "error" with a reason.
//
//   find <ms> <control> <title>   a visible dialog with that caption and a control of that number;
//                                 control 0: any visible top-level window with that caption
//   gone <ms> <window>            waits until the window no longer exists
//   text <window> <control>       the control's text (backslash, CR and LF escaped as \\ \r \n)
//   settext <window> <control> <text>   the text in UTF-8
//   state <window> <control>      enabled and visible, as 0 or 1
//   click <window> <control>      the control's command, as a click sends it; refused when disabled
//   key <window> escape|enter|space  the key, as the keyboard sends it: to the dialog, and the
//                                 space bar to the control that has the focus
//   alt <window> <letter>         the letter with Alt held, as for an accelerator
//   focus <window>                the number of the control that has the keyboard focus; 0 when
//                                 the focus is on no control of the window
//   cursor                        the cursor that the thread with the input shows, as a handle of
//                                 that program's own (Wine's cursors are per process)
//   rect <window> <control>       the control's client area on the screen: left top width height
//   close <window>                the close box
//   syscommand <window> <number>  an entry of the system menu
//   progress <window> <control>   position and upper limit of a progress bar
//   rows <window> <control>       the rows of a list view, one "row <text>" line each, then "ok <count>"
//   children <window>             number, class and text of each child, for diagnosis
//   running <process id>          1 while that process runs, else 0
//   reveal <window>               moves an owned window below its owner, where nothing covers it
//                                 (without a window manager, Wine leaves an owned window black
//                                 where it lies over its owner)
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\\') out += "\\\\";
        else if (c == '\r') out += "\\r";
        else if (c == '\n') out += "\\n";
        else out += c;
    }
    return out;
}

void answer(const std::string& line) {
    std::cout << line << std::endl;
}

HWND parseWindow(const std::string& word) { return reinterpret_cast<HWND>(std::stoull(word, nullptr, 16)); }

std::string windowWord(HWND window) {
    char text[32];
    std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(window)));
    return text;
}

std::string windowText(HWND window) {
    std::vector<char> buffer(65536);
    const LRESULT length = SendMessageA(window, WM_GETTEXT, buffer.size(), reinterpret_cast<LPARAM>(buffer.data()));
    return std::string(buffer.data(), length > 0 ? static_cast<size_t>(length) : 0);
}

struct Wanted {
    std::string title;
    int control;
    HWND found = nullptr;
};

BOOL CALLBACK matchDialog(HWND window, LPARAM context) {
    auto* wanted = reinterpret_cast<Wanted*>(context);
    char className[64] = "";
    GetClassNameA(window, className, sizeof className);
    if (!IsWindowVisible(window)) return TRUE;
    if (wanted->control && (std::string(className) != "#32770" || !GetDlgItem(window, wanted->control))) return TRUE;
    char title[512] = "";
    GetWindowTextA(window, title, sizeof title);
    if (wanted->title != title) return TRUE;
    wanted->found = window;
    return FALSE;
}

// Polls until the condition holds or the time is up.
template <class Condition>
bool waitFor(DWORD milliseconds, Condition condition) {
    const DWORD start = GetTickCount();
    for (;;) {
        if (condition()) return true;
        if (GetTickCount() - start >= milliseconds) return false;
        Sleep(50);
    }
}

// The text of a list view row, read through a buffer inside the list view's own process.
bool rowText(HWND list, int row, std::string& text) {
    DWORD processId = 0;
    GetWindowThreadProcessId(list, &processId);
    HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, processId);
    if (!process) return false;
    constexpr int kTextSize = 1024;
    char* remote = static_cast<char*>(
        VirtualAllocEx(process, nullptr, sizeof(LVITEMA) + kTextSize, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    bool ok = false;
    if (remote) {
        LVITEMA item{};
        item.mask = LVIF_TEXT;
        item.iItem = row;
        item.pszText = remote + sizeof(LVITEMA);
        item.cchTextMax = kTextSize;
        char buffer[kTextSize] = "";
        if (WriteProcessMemory(process, remote, &item, sizeof item, nullptr)) {
            SendMessageA(list, LVM_GETITEMTEXTA, row, reinterpret_cast<LPARAM>(remote));
            ok = ReadProcessMemory(process, remote + sizeof(LVITEMA), buffer, sizeof buffer, nullptr) != FALSE;
            buffer[kTextSize - 1] = '\0';
            text = buffer;
        }
        VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    }
    CloseHandle(process);
    return ok;
}

// The cursor of the thread that has the input.
HCURSOR shownCursor() {
    CURSORINFO info{};
    info.cbSize = sizeof info;
    return GetCursorInfo(&info) ? info.hCursor : nullptr;
}

BOOL CALLBACK listChild(HWND child, LPARAM) {
    char className[64] = "";
    GetClassNameA(child, className, sizeof className);
    answer("child " + std::to_string(GetDlgCtrlID(child)) + " " + className + " " + escaped(windowText(child)));
    return TRUE;
}

void run(const std::string& line) {
    std::istringstream in(line);
    std::string command;
    in >> command;
    if (command == "find") {
        Wanted wanted;
        DWORD milliseconds = 0;
        in >> milliseconds >> wanted.control;
        std::getline(in >> std::ws, wanted.title);
        const bool found = waitFor(milliseconds, [&] {
            EnumWindows(matchDialog, reinterpret_cast<LPARAM>(&wanted));
            return wanted.found != nullptr;
        });
        answer(found ? "ok " + windowWord(wanted.found) : "timeout");
        return;
    }
    if (command == "gone") {
        DWORD milliseconds = 0;
        std::string word;
        in >> milliseconds >> word;
        HWND window = parseWindow(word);
        answer(waitFor(milliseconds, [&] { return !IsWindow(window); }) ? "ok" : "timeout");
        return;
    }

    if (command == "cursor") {
        answer("ok " + windowWord(reinterpret_cast<HWND>(shownCursor())));
        return;
    }

    if (command == "running") {
        DWORD processId = 0;
        in >> processId;
        HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, processId);
        const bool running = process && WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
        if (process) CloseHandle(process);
        answer(running ? "ok 1" : "ok 0");
        return;
    }

    std::string word;
    in >> word;
    HWND window = parseWindow(word);
    if (!IsWindow(window)) {
        answer("error no window " + word);
        return;
    }
    int id = 0;
    if (command == "text" || command == "settext" || command == "state" || command == "click" ||
        command == "progress" || command == "rows" || command == "rect") {
        in >> id;
    }
    HWND control = id ? GetDlgItem(window, id) : nullptr;
    if (id && !control) {
        answer("error no control " + std::to_string(id));
        return;
    }

    if (command == "text") {
        answer("ok " + escaped(windowText(control)));
    } else if (command == "settext") {
        std::string text;
        std::getline(in.ignore(1), text);
        std::wstring wide(text.size() + 1, L'\0');
        wide.resize(static_cast<size_t>(
            MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &wide[0], static_cast<int>(wide.size()))));
        SendMessageW(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(wide.c_str()));
        answer("ok");
    } else if (command == "state") {
        answer(std::string("ok ") + (IsWindowEnabled(control) ? "1" : "0") + " " + (IsWindowVisible(control) ? "1" : "0"));
    } else if (command == "click") {
        if (!IsWindowEnabled(control)) {
            answer("disabled");
            return;
        }
        PostMessageA(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(control));
        answer("ok");
    } else if (command == "key") {
        std::string key;
        in >> key;
        const WPARAM code = key == "escape" ? VK_ESCAPE : key == "space" ? VK_SPACE : VK_RETURN;
        HWND target = window;
        if (code == VK_SPACE) {
            GUITHREADINFO info{};
            info.cbSize = sizeof info;
            if (GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info) && info.hwndFocus)
                target = info.hwndFocus;
        }
        PostMessageA(target, WM_KEYDOWN, code, 1);
        PostMessageA(target, WM_KEYUP, code, 0xC0000001);
        answer("ok");
    } else if (command == "alt") {
        std::string letter;
        in >> letter;
        // Bit 29: the Alt key is down.
        PostMessageA(window, WM_SYSCHAR, static_cast<unsigned char>(letter.empty() ? 0 : letter[0]), 0x20000001);
        answer("ok");
    } else if (command == "focus") {
        GUITHREADINFO info{};
        info.cbSize = sizeof info;
        const DWORD thread = GetWindowThreadProcessId(window, nullptr);
        const bool known = GetGUIThreadInfo(thread, &info) != FALSE;
        const bool inside = known && info.hwndFocus && IsChild(window, info.hwndFocus);
        answer("ok " + std::to_string(inside ? GetDlgCtrlID(info.hwndFocus) : 0));
    } else if (command == "rect") {
        RECT client{};
        GetClientRect(control, &client);
        POINT origin{0, 0};
        ClientToScreen(control, &origin);
        answer("ok " + std::to_string(origin.x) + " " + std::to_string(origin.y) + " " + std::to_string(client.right) +
               " " + std::to_string(client.bottom));
    } else if (command == "close") {
        PostMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0);
        answer("ok");
    } else if (command == "syscommand") {
        WPARAM number = 0;
        in >> number;
        PostMessageA(window, WM_SYSCOMMAND, number, 0);
        answer("ok");
    } else if (command == "progress") {
        const LRESULT position = SendMessageA(control, PBM_GETPOS, 0, 0);
        const LRESULT upper = SendMessageA(control, PBM_GETRANGE, FALSE, 0);
        answer("ok " + std::to_string(position) + " " + std::to_string(upper));
    } else if (command == "rows") {
        const int count = static_cast<int>(SendMessageA(control, LVM_GETITEMCOUNT, 0, 0));
        for (int row = 0; row < count; ++row) {
            std::string text;
            if (!rowText(control, row, text)) {
                answer("error row " + std::to_string(row));
                return;
            }
            answer("row " + escaped(text));
        }
        answer("ok " + std::to_string(count));
    } else if (command == "reveal") {
        HWND owner = GetWindow(window, GW_OWNER);
        RECT ownerRect{}, rect{};
        if (owner && GetWindowRect(owner, &ownerRect) && GetWindowRect(window, &rect) &&
            rect.top < ownerRect.bottom && rect.bottom > ownerRect.top && rect.left < ownerRect.right &&
            rect.right > ownerRect.left) {
            SetWindowPos(window, nullptr, ownerRect.left, ownerRect.bottom + 8, 0, 0,
                         SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
        RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
        answer("ok");
    } else if (command == "children") {
        EnumChildWindows(window, listChild, 0);
        answer("ok");
    } else {
        answer("error unknown command " + command);
    }
}

}  // namespace

int main() {
    std::string line;
    while (std::getline(std::cin, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) run(line);
    }
    return 0;
}
