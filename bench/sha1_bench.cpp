// Digest benchmark: the SHA-1 of one file as the file tasks take it (the file read through the
// platform, the digest set on an element), and of the same bytes in memory with the portable
// compression and with the SHA instructions.
//   sha1_bench file <path>   prints seconds and the digest
//   sha1_bench memory <MiB>  prints seconds for each compression
#include <tinyxml.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_system.h"
#include "engine/files/file_details.h"
#include "engine/files/sha1.h"

using Clock = std::chrono::steady_clock;

namespace {

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

int file(Bench& bench, const std::string& path) {
    TiXmlElement element("File");
    const auto start = Clock::now();
    zep::addSha1Attribute(zep::lookupName(bench.windowsPath(path)), &element);
    const double elapsed = seconds(Clock::now() - start);
    const char* digest = element.Attribute("SHA1");
    std::printf("seconds %.3f\nsha1 %s\n", elapsed, digest ? digest : "none");
    return digest ? 0 : 1;
}

int memory(size_t mebibytes) {
    std::vector<uint8_t> data(mebibytes << 20);
    uint32_t x = 1;
    for (uint8_t& b : data) b = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 24);
    const struct {
        const char* name;
        zep::Sha1Compress compress;
    } compressions[] = {{"portable", zep::sha1CompressPortable},
                        {"sha-instructions", zep::sha1CompressWithShaInstructions()}};
    for (const auto& c : compressions) {
        if (!c.compress) {
            std::printf("%s-seconds none\n", c.name);
            continue;
        }
        zep::Sha1Context context(c.compress);
        uint8_t digest[20];
        const auto start = Clock::now();
        context.update(data.data(), data.size());
        context.finalise(digest);
        std::printf("%s-seconds %.3f\n", c.name, seconds(Clock::now() - start));
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    Bench bench;
    if (mode == "file" && argc == 3) return file(bench, argv[2]);
    if (mode == "memory" && argc == 3) return memory(std::stoul(argv[2]));
    std::printf("usage: sha1_bench file <path> | memory <MiB>\n");
    return 2;
}
