// Stands in for a command that takes long: writes its process id to the file named by
// ZEP_SLOW_MARKER once it runs, prints a line and sleeps for ZEP_SLOW_SECONDS (600 when unset).
// With ZEP_SLOW_BEAT set it prints a line of a kilobyte every 20 ms instead, and appends a dot
// to the file ZEP_SLOW_BEAT names after each, so that a test sees when it stops.
#include <process.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

int main() {
    if (const char* marker = std::getenv("ZEP_SLOW_MARKER")) {
        if (std::FILE* f = std::fopen(marker, "wb")) {
            std::fprintf(f, "%d", _getpid());
            std::fclose(f);
        }
    }
    std::printf("working\r\n");
    std::fflush(stdout);
    const char* seconds = std::getenv("ZEP_SLOW_SECONDS");
    const auto duration = std::chrono::seconds(seconds ? std::atoi(seconds) : 600);
    const char* beat = std::getenv("ZEP_SLOW_BEAT");
    if (!beat) {
        std::this_thread::sleep_for(duration);
        return 0;
    }
    const std::string line = std::string(1022, 'w') + "\r\n";
    const auto end = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < end) {
        std::fputs(line.c_str(), stdout);
        std::fflush(stdout);
        if (std::FILE* f = std::fopen(beat, "ab")) {
            std::fputc('.', f);
            std::fclose(f);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return 0;
}
