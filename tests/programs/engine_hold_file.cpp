// Holds a file open for writing, as a program that keeps its log open does, sharing read and
// write access with others. Writes the text, prints "holding", then waits for a line on
// standard input (or its end) before closing the file.
//   engine_hold_file <path> <text>
#include <cstdio>
#include <cstring>

#include "platform/platform.h"

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    auto file = zep::fs().open(argv[1], zep::access::kWrite, zep::share::kRead | zep::share::kWrite,
                               zep::Disposition::CreateAlways);
    uint32_t written = 0;
    const uint32_t size = static_cast<uint32_t>(std::strlen(argv[2]));
    if (!file || !zep::fs().write(file.get(), argv[2], size, written) || written != size) return 1;
    std::printf("holding\n");
    std::fflush(stdout);
    char line[16];
    std::fgets(line, sizeof line, stdin);
    return 0;
}
