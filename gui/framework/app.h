#pragma once
// The program object: the layer's entry point calls InitInstance of the one instance and ends
// the process when it returns.
#include <string>

namespace gui {

class App {
public:
    // caption: the caption of the program's message boxes.
    explicit App(std::string caption);
    virtual ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    // Runs the program; the process ends with exit code 0 when it returns.
    virtual bool InitInstance() = 0;

    const std::string& caption() const { return caption_; }
    static App& instance();

private:
    std::string caption_;
};

}  // namespace gui
