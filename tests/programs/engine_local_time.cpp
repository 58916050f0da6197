// Converts moments from UTC to local time through the platform, in the order given, and prints
// one line per moment: the local time, or "failed". Times are FILETIME values (100 ns since
// 1601) in decimal.
//   engine_local_time <utc>...
#include <cstdio>
#include <cstdlib>

#include "platform/platform.h"

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        uint64_t local = 0;
        if (zep::sys().localFileTime(std::strtoull(argv[i], nullptr, 10), local))
            std::printf("%llu\n", static_cast<unsigned long long>(local));
        else
            std::printf("failed\n");
    }
    return 0;
}
