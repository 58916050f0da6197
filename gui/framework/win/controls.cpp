// Controls of a dialog, reached through their windows.
#include <windows.h>
#include <commctrl.h>

#include <vector>

#include "gui/framework/controls.h"
#include "gui/framework/win/text.h"

namespace gui {

// The handle is whatever GetDlgItem finds in the dialog's window at this moment, so binding only
// works once that window exists, from onInitDialog on; before that window_ stays null.
void Control::bind(const Dialog& dialog) { window_ = GetDlgItem(static_cast<HWND>(dialog.window()), id_); }

void Control::setText(const std::string& text) { SetWindowTextW(static_cast<HWND>(window_), wide(text).c_str()); }

std::string Control::text() const {
    // The length comes first so the buffer can hold the text plus its terminator: "abc" gives
    // length 3, a buffer of 4, and copied 3.
    const int length = GetWindowTextLengthW(static_cast<HWND>(window_));
    std::vector<wchar_t> buffer(static_cast<size_t>(length) + 1);
    const int copied = GetWindowTextW(static_cast<HWND>(window_), buffer.data(), length + 1);
    // Only the characters actually copied are kept, and a zero or failing copy gives an empty
    // string.
    return utf8(buffer.data(), copied > 0 ? static_cast<size_t>(copied) : 0);
}

void Control::enable(bool enabled) { EnableWindow(static_cast<HWND>(window_), enabled ? TRUE : FALSE); }

void Control::show(bool visible) { ShowWindow(static_cast<HWND>(window_), visible ? SW_SHOW : SW_HIDE); }

// An indeterminate box reads as unchecked, since only BST_CHECKED compares true.
bool CheckBox::checked() const { return SendMessageW(static_cast<HWND>(window_), BM_GETCHECK, 0, 0) == BST_CHECKED; }

void CheckBox::setChecked(bool checked) {
    SendMessageW(static_cast<HWND>(window_), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

Picture::~Picture() {
    // Frees the bitmap the last successful showFitted created and handed to the control.
    if (fitted_) DeleteObject(static_cast<HBITMAP>(fitted_));
}

namespace {

// A device context of its own with a bitmap selected into it, given back in reverse order.
class DrawingSurface {
public:
    DrawingSurface(HDC screen, HBITMAP bitmap) : context_(CreateCompatibleDC(screen)) {
        // The bitmap is selected only when the context exists. previous_ stays null when either
        // step fails, so get() returns null and callers draw nothing.
        if (context_) previous_ = SelectObject(context_, bitmap);
    }
    ~DrawingSurface() {
        if (!context_) return;
        // The old object is put back before the context goes, so the bitmap is no longer selected
        // anywhere when it is later deleted.
        SelectObject(context_, previous_);
        DeleteDC(context_);
    }
    DrawingSurface(const DrawingSurface&) = delete;
    DrawingSurface& operator=(const DrawingSurface&) = delete;
    HDC get() const { return previous_ ? context_ : nullptr; }

private:
    HDC context_;
    HGDIOBJ previous_ = nullptr;
};

// The bitmap drawn at the size of the area: scaled to its width (or its height, when that is
// the tighter one) and centred, the margins in the colour of the bitmap's top left pixel.
HBITMAP fittedCopy(HDC screen, HBITMAP source, int width, int height, bool smooth) {
    BITMAP info{};
    if (!GetObjectA(source, sizeof info, &info) || info.bmWidth <= 0 || info.bmHeight <= 0) return nullptr;
    int scaledWidth = width;
    // For a 200×100 bitmap in a 300×120 area, the height would be 100·300/200 = 150, which is over
    // 120. The height is therefore taken as the limit: the size becomes 240×120, drawn at x = 30,
    // y = 0.
    int scaledHeight = MulDiv(info.bmHeight, width, info.bmWidth);
    if (scaledHeight > height) {
        scaledHeight = height;
        scaledWidth = MulDiv(info.bmWidth, height, info.bmHeight);
    }
    // The bitmap is made compatible with the screen, not with a fresh memory context, so that it
    // gets the display's colour format.
    HBITMAP picture = CreateCompatibleBitmap(screen, width, height);
    if (!picture) return nullptr;
    bool drawn = false;
    {
        DrawingSurface from(screen, source);
        DrawingSurface to(screen, picture);
        if (from.get() && to.get()) {
            HBRUSH margin = CreateSolidBrush(GetPixel(from.get(), 0, 0));
            RECT all{0, 0, width, height};
            // When the brush cannot be made, the margins are left unfilled and the scaled drawing
            // still goes ahead.
            if (margin) {
                FillRect(to.get(), &all, margin);
                DeleteObject(margin);
            }
            SetStretchBltMode(to.get(), smooth ? HALFTONE : COLORONCOLOR);
            // HALFTONE needs the brush origin reset after the mode is chosen.
            SetBrushOrgEx(to.get(), 0, 0, nullptr);
            drawn = StretchBlt(to.get(), (width - scaledWidth) / 2, (height - scaledHeight) / 2, scaledWidth,
                               scaledHeight, from.get(), 0, 0, info.bmWidth, info.bmHeight, SRCCOPY) != FALSE;
        }
    }
    if (!drawn) {
        // Any failed step deletes the new picture, so the caller only ever receives a finished
        // bitmap.
        DeleteObject(picture);
        return nullptr;
    }
    return picture;
}

}  // namespace

void Picture::showFitted(int bitmapResource, bool smooth) {
    HWND control = static_cast<HWND>(window_);
    RECT client{};
    // An empty or unreadable client area leaves the control as it is.
    if (!GetClientRect(control, &client) || client.right <= 0 || client.bottom <= 0) return;
    auto source = static_cast<HBITMAP>(LoadImageA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(bitmapResource),
                                                  IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    if (!source) return;
    HDC screen = GetDC(control);
    HBITMAP picture = screen ? fittedCopy(screen, source, client.right, client.bottom, smooth) : nullptr;
    if (screen) ReleaseDC(control, screen);
    // The loaded source is freed whether or not fitting worked, because the copy holds its own
    // pixels.
    DeleteObject(source);
    if (!picture) return;
    // The control hands back the bitmap it showed, which is then ours to free.
    auto previous = reinterpret_cast<HBITMAP>(
        SendMessageA(control, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(picture)));
    // A previous image that is the same handle as the new one must not be deleted, since the
    // control now shows it.
    if (previous && previous != picture) DeleteObject(previous);
    fitted_ = picture;
}

// wParam 0 is the minimum, so the range runs from 0 to maximum.
void ProgressBar::setRange(int maximum) { SendMessageA(static_cast<HWND>(window_), PBM_SETRANGE32, 0, maximum); }

void ProgressBar::setPosition(int position) { SendMessageA(static_cast<HWND>(window_), PBM_SETPOS, position, 0); }

void ProgressBar::setState(State state) {
    constexpr UINT kSetState = WM_USER + 16;  // PBM_SETSTATE
    constexpr WPARAM kNormal = 1, kError = 2, kPaused = 3;
    // Any state other than Paused and Error maps to the normal value.
    const WPARAM value = state == State::Paused ? kPaused : state == State::Error ? kError : kNormal;
    SendMessageA(static_cast<HWND>(window_), kSetState, value, 0);
}

void ListView::addFullWidthColumn(const std::string& heading) {
    RECT client{};
    GetClientRect(static_cast<HWND>(window_), &client);
    LVCOLUMNW column{};
    column.mask = LVCF_FMT | LVCF_TEXT | LVCF_WIDTH;
    column.fmt = LVCFMT_CENTER;
    // The width is taken once, at call time, from the list's client area.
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
    // Using the current count as the index appends the row; it is 0 on an empty list.
    item.iItem = rowCount();
    std::wstring copy = wide(text);
    copy.push_back(L'\0');
    item.pszText = &copy[0];
    SendMessageW(static_cast<HWND>(window_), LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
}

}  // namespace gui
