// Controls of a dialog, reached through their windows.
#include <windows.h>
#include <commctrl.h>

#include <vector>

#include "gui/framework/controls.h"
#include "gui/framework/win/text.h"

namespace gui {

void Control::bind(const Dialog& dialog) { window_ = GetDlgItem(static_cast<HWND>(dialog.window()), id_); }

void Control::setText(const std::string& text) { SetWindowTextW(static_cast<HWND>(window_), wide(text).c_str()); }

std::string Control::text() const {
    const int length = GetWindowTextLengthW(static_cast<HWND>(window_));
    std::vector<wchar_t> buffer(static_cast<size_t>(length) + 1);
    const int copied = GetWindowTextW(static_cast<HWND>(window_), buffer.data(), length + 1);
    return utf8(buffer.data(), copied > 0 ? static_cast<size_t>(copied) : 0);
}

void Control::enable(bool enabled) { EnableWindow(static_cast<HWND>(window_), enabled ? TRUE : FALSE); }

void Control::show(bool visible) { ShowWindow(static_cast<HWND>(window_), visible ? SW_SHOW : SW_HIDE); }

void ProgressBar::setRange(int maximum) { SendMessageA(static_cast<HWND>(window_), PBM_SETRANGE32, 0, maximum); }

void ProgressBar::setPosition(int position) { SendMessageA(static_cast<HWND>(window_), PBM_SETPOS, position, 0); }

void ListView::addFullWidthColumn(const std::string& heading) {
    RECT client{};
    GetClientRect(static_cast<HWND>(window_), &client);
    LVCOLUMNW column{};
    column.mask = LVCF_FMT | LVCF_TEXT | LVCF_WIDTH;
    column.fmt = LVCFMT_CENTER;
    column.cx = client.right - client.left;
    std::wstring text = wide(heading);
    column.pszText = &text[0];
    SendMessageW(static_cast<HWND>(window_), LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
}

int ListView::rowCount() const {
    return static_cast<int>(SendMessageA(static_cast<HWND>(window_), LVM_GETITEMCOUNT, 0, 0));
}

void ListView::appendRow(const std::string& text) {
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    item.iItem = rowCount();
    std::wstring copy = wide(text);
    copy.push_back(L'\0');
    item.pszText = &copy[0];
    SendMessageW(static_cast<HWND>(window_), LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
}

}  // namespace gui
