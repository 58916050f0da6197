#pragma once
// The system services the dialogs use besides their windows.
#include <cstdint>
#include <string>

#include "gui/framework/dialog.h"

namespace gui {

// The calling thread's last system error code.
uint32_t lastErrorCode();

[[noreturn]] void exitProcess(int exitCode);

// An icon of the program's resources, and the size the system draws icons at.
Handle loadIcon(int resourceId);
Size iconSize();

// Colour depth of the display in bits per pixel; 0 when the display cannot be asked.
int displayBitsPerPixel();

enum class Cursor { AppStarting, Wait };
void setCursor(Cursor cursor);

// A thread that runs procedure(argument) from its start. The object waits for the thread's end
// before it goes, so that nothing the thread uses is released under it.
class Thread {
public:
    using Procedure = unsigned (*)(void* argument);
    Thread() = default;
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // False when the thread could not be created; lastErrorCode() tells why.
    bool start(Procedure procedure, void* argument, uint32_t& threadId);
    void join();

private:
    Handle handle_ = nullptr;
};

// The temporary folder as GetTempPath gives it (at most 260 characters); false on failure.
bool tempFolder(std::string& folder);
// Starts the program of that name in the Windows folder, by its full path so that no other
// folder is searched, with the command line and default start-up information; false on failure.
bool startWindowsProgram(const std::string& fileName, const std::string& commandLine);
// Opens a web page with the shell's "open" verb once the component system is initialised on
// this thread; false when either fails.
bool openWebPage(const std::string& url);
// Opens a file of ours with the shell's "open" verb (the program the system associates with its
// kind, a browser for a page) once the component system is initialised on this thread; false
// when either fails.
bool openDocument(const std::string& path);
// Size of a file from a directory look-up of its path; 0 when it does not exist.
int64_t fileSize(const std::string& path);
// Whether a file (not a folder) exists at the path.
bool fileExists(const std::string& path);
// The last bytes of a file, at most maxBytes, and its size; false when it cannot be read.
bool readFileTail(const std::string& path, size_t maxBytes, std::string& tail, uint64_t& size);

}  // namespace gui
