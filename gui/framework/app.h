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

    // Runs the program; the process ends with exitCode() when it returns.
    virtual bool InitInstance() = 0;

    const std::string& caption() const { return caption_; }
    static App& instance();
    // 0 unless the program set another.
    int exitCode() const { return exitCode_; }

protected:
    void setExitCode(int exitCode) { exitCode_ = exitCode; }

private:
    std::string caption_;
    int exitCode_ = 0;
};

}  // namespace gui
