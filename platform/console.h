#pragma once
// What the console program asks of its console: whether standard error is one, the control
// events it sends (Ctrl+C, Ctrl+Break, the close box), ending the process at once, and the text
// and paths it prints.
#include <cstdint>
#include <cstdio>
#include <string>

#ifndef _WIN32
#include <cstdlib>
#endif

namespace zep::console {

enum class ControlEvent { Interrupt, Break, Close, Logoff, Shutdown };

// Called on a thread of the system's own; true when the event is handled. For Close, Logoff
// and Shutdown the process ends when the handler returns (or some seconds after the event
// at the latest), whatever it answers.
using ControlHandler = bool (*)(ControlEvent event);

#ifdef _WIN32
// Writes UTF-8 text to standard output or standard error (stream): as Unicode to a console
// screen, else (a file, a pipe) in the bytes of the ANSI code page, as every text of the
// system; characters that code page cannot hold become what the system writes for them.
void writeText(std::FILE* stream, const std::string& utf8);
// The path as a reader of stream can open it: unchanged for a console screen or where the ANSI
// code page holds it; else with the short name of each component the code page cannot hold
// (where the volume gives it one).
std::string pathForOutput(std::FILE* stream, const std::string& path);
// True when standard error is a console screen, not a file, a pipe or the null device.
bool standardErrorIsConsole();
// Puts the handler before the system's default one, which ends the process.
bool setControlHandler(ControlHandler handler);
// Ends the process now with that exit code: no destructor, no library detach runs.
[[noreturn]] void endProcessNow(uint32_t exitCode);
#else
inline void writeText(std::FILE* stream, const std::string& utf8) { std::fputs(utf8.c_str(), stream); }
inline std::string pathForOutput(std::FILE*, const std::string& path) { return path; }
[[noreturn]] inline void endProcessNow(uint32_t exitCode) { std::_Exit(static_cast<int>(exitCode)); }
#endif

}  // namespace zep::console
