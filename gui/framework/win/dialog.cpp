// Modal dialogs from templates, and message dispatch through each dialog's tables.
#include <windows.h>

#include "gui/framework/app.h"
#include "gui/framework/controls.h"
#include "gui/framework/dialog.h"
#include "gui/framework/win/text.h"

namespace gui {

// These checks tie the plain numbers of dialog.h to the system's constants, so a mismatch stops
// the build.
static_assert(msg::kPaint == WM_PAINT && msg::kShowWindow == WM_SHOWWINDOW && msg::kSetCursor == WM_SETCURSOR &&
              msg::kQueryDragIcon == WM_QUERYDRAGICON && msg::kSysCommand == WM_SYSCOMMAND && msg::kProgram == WM_APP);
static_assert(kIdOk == IDOK && kIdCancel == IDCANCEL);
static_assert(box::kOkCancel == MB_OKCANCEL && box::kIconError == MB_ICONERROR &&
              box::kIconWarning == MB_ICONWARNING && box::kIconInformation == MB_ICONINFORMATION);

namespace {

HWND hwnd(Handle window) { return static_cast<HWND>(window); }

// Messages whose answer is the dialog procedure's own result rather than DWLP_MSGRESULT.
bool answersDirectly(UINT message) {
    // For these messages the procedure's return value is itself the answer. For other messages,
    // TRUE only means the message was handled, and the answer goes in DWLP_MSGRESULT.
    switch (message) {
        case WM_QUERYDRAGICON:
        case WM_CTLCOLORMSGBOX:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORDLG:
        case WM_CTLCOLORSCROLLBAR:
        case WM_CTLCOLORSTATIC:
        case WM_COMPAREITEM:
        case WM_VKEYTOITEM:
        case WM_CHARTOITEM:
            return true;
        default:
            return false;
    }
}

}  // namespace

struct DialogEvents {
    static INT_PTR CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_INITDIALOG) {
            auto* dialog = reinterpret_cast<Dialog*>(lParam);
            // The Dialog pointer passed to DialogBoxParamW arrives here and is stored in DWLP_USER
            // for later messages. window_ is set before onInitDialog so that bindControls works
            // inside it.
            SetWindowLongPtrA(window, DWLP_USER, lParam);
            dialog->window_ = window;
            return dialog->onInitDialog() ? TRUE : FALSE;
        }
        auto* dialog = reinterpret_cast<Dialog*>(GetWindowLongPtrA(window, DWLP_USER));
        // Messages that arrive before WM_INITDIALOG find no pointer and get the default handling.
        if (!dialog) return FALSE;
        if (message == WM_COMMAND) return command(*dialog, LOWORD(wParam), HIWORD(wParam));
        // Only the first entry matching the message runs. A false answer from it gives the message
        // to the default handling.
        for (const MessageEntry& entry : dialog->messages()) {
            if (entry.id != message) continue;
            Message m{message, wParam, lParam};
            if (!(dialog->*entry.handler)(m)) return FALSE;
            if (answersDirectly(message)) return m.result;
            SetWindowLongPtrA(window, DWLP_MSGRESULT, m.result);
            return TRUE;
        }
        return FALSE;
    }

    // Clicks, menu entries and keyboard commands; other notifications of controls are left alone.
    static INT_PTR command(Dialog& dialog, int id, int notification) {
        // Menu commands carry 0, the same as BN_CLICKED, and accelerators carry 1. Other control
        // notifications, such as edit changes, are not dispatched.
        if (notification != BN_CLICKED && notification != 1) return FALSE;
        // A table entry for IDOK or IDCANCEL replaces the ending below, so that handler must call
        // endDialog itself.
        for (const CommandEntry& entry : dialog.commands()) {
            if (entry.id == id) {
                (dialog.*entry.handler)();
                return TRUE;
            }
        }
        // Escape and the close box also arrive as IDCANCEL.
        if (id == IDOK || id == IDCANCEL) {
            dialog.endDialog(id);
            return TRUE;
        }
        return FALSE;
    }
};

Dialog::Dialog(int templateId) : templateId_(templateId) {}

intptr_t Dialog::doModal(const Dialog* owner) {
    const INT_PTR result = DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(templateId_),
                                           owner ? hwnd(owner->window_) : nullptr, DialogEvents::procedure,
                                           reinterpret_cast<LPARAM>(this));
    // The window is gone once DialogBoxParamW returns.
    window_ = nullptr;
    return result;
}

// The dialog ends, and doModal returns this result, only after the current handler returns.
void Dialog::endDialog(intptr_t result) { EndDialog(hwnd(window_), result); }

bool Dialog::post(unsigned id, uintptr_t wParam, intptr_t lParam) const {
    return PostMessageA(hwnd(window_), id, wParam, lParam) != FALSE;
}

int Dialog::messageBox(const std::string& text, unsigned style) const {
    // This needs the App object to exist, since the caption comes from it.
    return messageBox(text, style, App::instance().caption());
}

int Dialog::messageBox(const std::string& text, unsigned style, const std::string& caption) const {
    return MessageBoxW(hwnd(window_), wide(text).c_str(), wide(caption).c_str(), style);
}

int messageBox(const std::string& text, unsigned style) {
    return MessageBoxW(nullptr, wide(text).c_str(), wide(App::instance().caption()).c_str(), style);
}

void Dialog::bindControls(std::initializer_list<Control*> controls) const {
    for (Control* control : controls) control->bind(*this);
}

void Dialog::setFocus(const Control& control) const {
    // The TRUE in lParam makes wParam a window handle rather than a next/previous flag.
    SendMessageA(hwnd(window_), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control.window()), TRUE);
}

void Dialog::appendSystemMenuEntry(int command, const std::string& text) const {
    HMENU menu = GetSystemMenu(hwnd(window_), FALSE);
    if (!menu) return;
    // Each call adds its own separator, so two entries get two separators.
    AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING, command, wide(text).c_str());
}

void Dialog::setIcon(Handle icon) const {
    SendMessageA(hwnd(window_), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    SendMessageA(hwnd(window_), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
}

bool Dialog::isMinimised() const { return IsIconic(hwnd(window_)) != FALSE; }

Size Dialog::clientSize() const {
    RECT r{};
    GetClientRect(hwnd(window_), &r);
    // The client rectangle starts at 0,0, so its size is simply right and bottom.
    return {r.right - r.left, r.bottom - r.top};
}

void Dialog::paintIcon(Handle icon, int x, int y) const {
    PAINTSTRUCT paint;
    HDC context = BeginPaint(hwnd(window_), &paint);
    if (!context) return;
    // This asks the dialog to erase the background under the icon before the icon is drawn.
    SendMessageA(hwnd(window_), WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(context), 0);
    DrawIcon(context, x, y, static_cast<HICON>(icon));
    EndPaint(hwnd(window_), &paint);
}

}  // namespace gui
