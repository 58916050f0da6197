// Archiving benchmark: adds files one by one through the engine's archive object, as a run does.
//   zip_bench corpus <corpus folder> <zip>   every file of the folder; prints seconds and bytes
//   zip_bench small <folder> <zip> <n>       the first n small files below the folder (a tree
//                                            of bench/make_tree.py); prints the time per addition
//                                            at entry 100, 20,000 and n, and the time taken for
//                                            the first quarter of the entries against all of them
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_system.h"
#include "engine/core/zip_archive.h"
#include "platform/platform.h"

using Clock = std::chrono::steady_clock;

namespace {

std::vector<fsys::path> filesUnder(const fsys::path& folder) {
    std::vector<fsys::path> files;
    for (const auto& entry : fsys::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

// Adds a file as CollectFiles does: its details looked up first, its name as a listing gave it.
bool addListed(ZipArchive& archive, const std::string& path, const std::string& listedName) {
    zep::FindData details;
    if (!zep::fs().pathInformation(path, details)) return false;
    details.name = listedName;
    return archive.add(path, 0, false, {}, &details).added;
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
    for (size_t i = 0; i < names.size(); ++i)
        if (!addListed(archive, names[i], files[i].filename().string())) ++failed;
    archive.settle();
    const double elapsed = seconds(Clock::now() - start);
    std::printf("files %zu\nfailed %zu\nseconds %.3f\nbytes %llu\n", names.size(), failed, elapsed,
                static_cast<unsigned long long>(fsys::file_size(zip)));
    return failed == 0 ? 0 : 1;
}

int small(Bench& bench, const fsys::path& folder, const std::string& zip, size_t count) {
    const auto files = filesUnder(folder);
    if (files.size() < count) return std::printf("%zu files below the folder, not %zu\n", files.size(), count), 1;
    std::vector<std::string> names;
    for (size_t i = 0; i < count; ++i) names.push_back(bench.windowsPath(files[i]));
    fsys::remove(zip);
    ZipArchive archive;
    if (!archive.open(bench.zipPath(zip))) return std::printf("cannot open the archive\n"), 1;
    std::vector<Clock::time_point> done;  // when addition i had returned
    const auto start = Clock::now();
    for (size_t i = 0; i < count; ++i) {
        if (!addListed(archive, names[i], files[i].filename().string()))
            return std::printf("failed %s\n", names[i].c_str()), 1;
        done.push_back(Clock::now());
    }
    archive.settle();
    const double total = seconds(Clock::now() - start);
    // The mean time per addition before entry k: over the additions of the last second (at
    // least 100 of them), so that the directory's commits, about two a second, count in their
    // share. At entry 100 the run is younger than that: the 100 additions around it.
    const auto perAddition = [&](size_t k) {
        k = std::min(k, done.size());
        size_t from = k > 100 ? k - 100 : 0;
        if (k <= 150) {
            from = k > 50 ? k - 50 : 0;
            k = std::min(from + 100, done.size());
        }
        while (from > 0 && done[k - 1] - done[from - 1] < std::chrono::seconds(1)) --from;
        const auto begin = from == 0 ? start : done[from - 1];
        return seconds(done[k - 1] - begin) / static_cast<double>(k - from) * 1e6;
    };
    const size_t quarter = count / 4;
    const double firstQuarter = seconds(done[quarter - 1] - start);
    std::printf("per-add-us-at-100 %.1f\nper-add-us-at-20000 %.1f\nper-add-us-at-%zu %.1f\n", perAddition(100),
                perAddition(20000), count, perAddition(count));
    std::printf("ratio-20000-to-100 %.3f\n", perAddition(20000) / perAddition(100));
    std::printf("seconds-first-%zu %.2f\nseconds-all-%zu %.2f\nratio-per-file-all-to-first-quarter %.3f\n", quarter,
                firstQuarter, count, total, total / count / (firstQuarter / quarter));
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
