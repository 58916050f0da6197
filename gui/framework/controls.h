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
using Picture = Control;

class ProgressBar : public Control {
public:
    using Control::Control;
    void setRange(int maximum);
    void setPosition(int position);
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
