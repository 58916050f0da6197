// Adds the files named on the command line to a zip through the engine's archive object and
// prints one line per file: "added <path>" or "failed <path>". Exit code 0 when all were added.
//   engine_zip_add <zip> [-limit <bytes>] [-pause] <file>...
// -limit: archive a copy of the last <bytes> of larger files (made beside the zip).
// -pause: after each file, wait for a line on standard input before the next one.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/core/zip_archive.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::printf("usage: engine_zip_add <zip> [-limit <bytes>] [-pause] <file>...\n");
        return 2;
    }
    ZipArchive zip;
    if (!zip.open(argv[1])) {
        std::printf("cannot open %s\n", argv[1]);
        return 2;
    }
    uint32_t limit = 0;
    bool pause = false;
    bool allAdded = true;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "-limit") == 0 && i + 1 < argc) {
            limit = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
            continue;
        }
        if (std::strcmp(argv[i], "-pause") == 0) {
            pause = true;
            continue;
        }
        const bool added = zip.addFile(argv[i], limit);
        allAdded = allAdded && added;
        std::printf("%s %s\n", added ? "added" : "failed", argv[i]);
        std::fflush(stdout);
        if (pause) {
            char line[16];
            if (!std::fgets(line, sizeof line, stdin)) break;
        }
    }
    return allAdded ? 0 : 1;
}
