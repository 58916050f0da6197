#pragma once
// Helpers of the tests that run on the real system under Wine: files, the test program's own
// folder and commands run through the command processor.
#include <tinyxml.h>

#include <atomic>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/tasks/command_runner.h"
#include "platform/platform.h"
#include "support/output_lines.h"

inline std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline bool copyFile(const std::string& from, const std::string& to) {
    const std::string bytes = readAll(from);
    std::ofstream out(to, std::ios::binary);
    out << bytes;
    return !bytes.empty() && out.good();
}

inline std::vector<std::string> lineTexts(const TiXmlElement* e) { return outputLines(e); }

// The folder of the test program, ending in a backslash; the helper programs lie there.
inline std::string binFolder() {
    std::string exe;
    zep::sys().mainModulePath(exe);
    return exe.substr(0, exe.rfind('\\') + 1);
}

// The stop flag of a run that is never stopped, for commands the tests run themselves.
inline const std::atomic<bool> kNeverStopped{false};

// Runs a command line through the command processor and returns its output lines.
inline std::vector<std::string> shell(const std::string& commandLine) {
    std::unique_ptr<TiXmlElement> e(
        zep::runCommand("%COMSPEC%", ("/c " + commandLine).c_str(), "out", nullptr, kNeverStopped));
    return lineTexts(e.get());
}
