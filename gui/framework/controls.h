#pragma once
// Controls of a dialog, bound by their numbers once the dialog exists.
#include <string>

#include "gui/framework/dialog.h"

namespace gui {

class Control {
public:
    explicit Control(int id) : id_(id) {}
    virtual ~Control() = default;
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    void bind(const Dialog& dialog);
    int id() const { return id_; }
    Handle window() const { return window_; }

    void setText(const std::string& text);
    std::string text() const;
    void enable(bool enabled);
    void show(bool visible);

protected:
    int id_;
    Handle window_ = nullptr;
};

using Button = Control;
using StaticText = Control;
using Edit = Control;

// A check box (BS_AUTOCHECKBOX).
class CheckBox : public Control {
public:
    using Control::Control;
    bool checked() const;
    void setChecked(bool checked);
};

// A picture control showing a bitmap of the program's resources.
class Picture : public Control {
public:
    using Control::Control;
    ~Picture() override;
    // Shows the bitmap scaled to the control's width, its proportions kept, centred in a picture
    // as large as the control whose margins take the colour of the bitmap's top left pixel.
    // smooth: blend pixels when scaling (for displays of more than 256 colours). The control keeps
    // the bitmap it had when this fails.
    void showFitted(int bitmapResource, bool smooth);

private:
    Handle fitted_ = nullptr;
};

class ProgressBar : public Control {
public:
    using Control::Control;
    void setRange(int maximum);
    void setPosition(int position);
    // The bar's colour on Windows Vista and later: running, stopped (paused) or failed. Wine's
    // common controls draw every state as running.
    enum class State { Normal, Paused, Error };
    void setState(State state);
};

// A list view in report mode.
class ListView : public Control {
public:
    using Control::Control;
    // A centred column as wide as the client area.
    void addFullWidthColumn(const std::string& heading);
    int rowCount() const;
    void appendRow(const std::string& text);
};

}  // namespace gui
