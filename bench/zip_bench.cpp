// Archiving benchmark: adds files one by one through the engine's archive object, as a run does.
//   zip_bench corpus <corpus folder> <zip>   every file of the folder; prints seconds and bytes
//   zip_bench small <empty folder> <zip> <n> n small files; prints the time per addition around
//                                            entry 100 and around entry n
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_system.h"
#include "engine/core/zip_archive.h"

using Clock = std::chrono::steady_clock;

namespace {

std::vector<fsys::path> filesUnder(const fsys::path& folder) {
    std::vector<fsys::path> files;
    for (const auto& entry : fsys::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

int corpus(Bench& bench, const fsys::path& folder, const std::string& zip) {
    const auto files = filesUnder(folder);
    std::vector<std::string> names;
    for (const auto& f : files) names.push_back(bench.windowsPath(f));
    fsys::remove(zip);
    ZipArchive archive;
    if (!archive.open(bench.zipPath(zip))) return std::printf("cannot open the archive\n"), 1;
    const auto start = Clock::now();
    size_t failed = 0;
    for (const auto& name : names)
        if (!archive.addFile(name, 0)) ++failed;
    const double elapsed = seconds(Clock::now() - start);
    std::printf("files %zu\nfailed %zu\nseconds %.3f\nbytes %llu\n", names.size(), failed, elapsed,
                static_cast<unsigned long long>(fsys::file_size(zip)));
    return failed == 0 ? 0 : 1;
}

int small(Bench& bench, const fsys::path& folder, const std::string& zip, size_t count) {
    fsys::create_directories(folder);
    std::vector<std::string> names;
    for (size_t i = 0; i < count; ++i) {
        const fsys::path path = folder / ("event" + std::to_string(i) + ".txt");
        std::ofstream(path, std::ios::binary) << "event " << i << " recorded by the service, state "
                                              << (i * 7919 % 1000) << "\r\n";
        names.push_back(bench.windowsPath(path));
    }
    fsys::remove(zip);
    ZipArchive archive;
    if (!archive.open(bench.zipPath(zip))) return std::printf("cannot open the archive\n"), 1;
    std::vector<double> times;
    for (const auto& name : names) {
        const auto start = Clock::now();
        if (!archive.addFile(name, 0)) return std::printf("failed %s\n", name.c_str()), 1;
        times.push_back(seconds(Clock::now() - start));
    }
    // The mean of the 100 additions around an entry number.
    const auto around = [&](size_t entry) {
        const size_t from = std::min(entry > 50 ? entry - 50 : 0, times.size() - std::min<size_t>(100, times.size()));
        double sum = 0;
        size_t n = 0;
        for (size_t i = from; i < times.size() && n < 100; ++i, ++n) sum += times[i];
        return sum / n * 1e6;
    };
    std::printf("per-add-us-at-100 %.1f\nper-add-us-at-%zu %.1f\n", around(100), count, around(count));
    fsys::remove_all(folder);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    Bench bench;
    if (mode == "corpus" && argc == 4) return corpus(bench, argv[2], argv[3]);
    if (mode == "small" && argc == 5) return small(bench, argv[2], argv[3], std::stoul(argv[4]));
    std::printf("usage: zip_bench corpus <folder> <zip> | small <folder> <zip> <n>\n");
    return 2;
}
