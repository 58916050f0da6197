#pragma once
// The dialog layer: modal dialogs built from resource templates, controls bound by number, and
// a table of commands and messages per dialog. The system's types stay in the Windows part
// (framework/win); dialogs see handles as plain pointers and messages as numbers.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>

namespace gui {

using Handle = void*;

// Window messages that dialogs handle, by their system numbers.
namespace msg {
constexpr unsigned kPaint = 0x000F;
constexpr unsigned kShowWindow = 0x0018;
constexpr unsigned kSetCursor = 0x0020;
constexpr unsigned kQueryDragIcon = 0x0037;
constexpr unsigned kSysCommand = 0x0112;
constexpr unsigned kProgram = 0x8000;  // first number of a program's own messages
}  // namespace msg

// Command numbers of the standard buttons, which are also the results of a dialog they end.
constexpr int kIdOk = 1;
constexpr int kIdCancel = 2;

struct Message {
    unsigned id;
    uintptr_t wParam;
    intptr_t lParam;
    intptr_t result = 0;  // the answer to the sender, for messages that have one
};

class Dialog;
class Control;

// One row of a dialog's command table: the command number and the member that handles it.
struct CommandEntry {
    int id;
    void (Dialog::*handler)();
};

// One row of a dialog's message table. The member returns false to leave the message to the
// default handling.
struct MessageEntry {
    unsigned id;
    bool (Dialog::*handler)(Message&);
};

template <class D>
CommandEntry onCommand(int id, void (D::*handler)()) {
    return {id, static_cast<void (Dialog::*)()>(handler)};
}

template <class D>
MessageEntry onMessage(unsigned id, bool (D::*handler)(Message&)) {
    return {id, static_cast<bool (Dialog::*)(Message&)>(handler)};
}

// A dialog's table: a view of a static array.
template <class Entry>
struct Table {
    const Entry* first = nullptr;
    size_t count = 0;
    Table() = default;
    template <size_t N>
    Table(const Entry (&entries)[N]) : first(entries), count(N) {}
    const Entry* begin() const { return first; }
    const Entry* end() const { return first + count; }
};

struct Size {
    int width = 0;
    int height = 0;
};

class Dialog {
public:
    explicit Dialog(int templateId);
    virtual ~Dialog() = default;
    Dialog(const Dialog&) = delete;
    Dialog& operator=(const Dialog&) = delete;

    // Shows the dialog from its template until it ends; its result, or -1 when it could not be
    // created. A command that the tables leave unhandled ends it when it is OK or Cancel.
    intptr_t doModal(const Dialog* owner = nullptr);
    void endDialog(intptr_t result);
    Handle window() const { return window_; }

    // From any thread: queues a message for the dialog; false when it could not be queued.
    bool post(unsigned id, uintptr_t wParam = 0, intptr_t lParam = 0) const;

    // A message box owned by this dialog, captioned with the program's caption unless another
    // is given; the number of the button chosen.
    int messageBox(const std::string& text, unsigned style) const;
    int messageBox(const std::string& text, unsigned style, const std::string& caption) const;

protected:
    // Once the dialog's controls exist. True lets the system give the first control the focus.
    virtual bool onInitDialog() { return true; }
    virtual Table<CommandEntry> commands() const { return {}; }
    virtual Table<MessageEntry> messages() const { return {}; }

    void bindControls(std::initializer_list<Control*> controls) const;
    // Moves the keyboard focus to the control, as the Tab key does (a push button given the
    // focus becomes the default button).
    void setFocus(const Control& control) const;

    // The system menu gets a separator and then the entry.
    void appendSystemMenuEntry(int command, const std::string& text) const;
    void setIcon(Handle icon) const;
    bool isMinimised() const;
    Size clientSize() const;
    // Paints the icon at that place of the client area, for a paint message.
    void paintIcon(Handle icon, int x, int y) const;

private:
    friend struct DialogEvents;
    int templateId_;
    Handle window_ = nullptr;
};

// Message-box styles and answers, by their system numbers.
namespace box {
constexpr unsigned kOk = 0x0;
constexpr unsigned kOkCancel = 0x1;
constexpr unsigned kIconError = 0x10;
constexpr unsigned kIconWarning = 0x30;
constexpr unsigned kIconInformation = 0x40;
}  // namespace box

// A message box with no owner, captioned with the program's caption.
int messageBox(const std::string& text, unsigned style);

}  // namespace gui
