// Stands in for a command: appends the command line it was started with to the file named by
// ZEP_RECORD, prints it, and, when the line ends in a quoted path, writes a small report there
// as commands that write their own output file do.
#include <cstdio>
#include <cstdlib>

#include <corecrt_startup.h>
#include <string>

int main() {
    const std::string line = _acmdln;
    if (const char* record = std::getenv("ZEP_RECORD")) {
        if (std::FILE* f = std::fopen(record, "ab")) {
            std::fprintf(f, "%s\n", line.c_str());
            std::fclose(f);
        }
    }
    std::printf("recorded: %s\r\n", line.c_str());
    if (line.size() > 2 && line.back() == '"') {
        const size_t open = line.rfind('"', line.size() - 2);
        if (std::FILE* f = std::fopen(line.substr(open + 1, line.size() - open - 2).c_str(), "wb")) {
            std::fputs("stand-in report\r\n", f);
            std::fclose(f);
        }
    }
    return 0;
}
