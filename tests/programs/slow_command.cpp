// Stands in for a command that takes long: writes its process id to the file named by
// ZEP_SLOW_MARKER once it runs, prints a line and sleeps for ZEP_SLOW_SECONDS (600 when unset).
#include <process.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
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
    std::this_thread::sleep_for(std::chrono::seconds(seconds ? std::atoi(seconds) : 600));
    return 0;
}
