// Uses an archive the way programs around a run do while qzip keeps it open between additions,
// and prints "ok <what>" or "FAIL <what>" for each step (exit code 0 when all are ok):
// reading it between additions, reading it without sharing write access once additions stop,
// neither deleting nor renaming it while the archive object holds it, renaming it once let go
// (the next addition begins a new archive and names the entries lost), and starting a new
// archive of the same name at once. The archives are left for the caller to check: out.zip
// (holding d.txt only) and moved.zip (a.txt and b.txt).
//   engine_zip_reopen <folder>
#include <cstdio>
#include <string>

#include "engine/core/zip_archive.h"
#include "platform/platform.h"
#include "tests/support/wait_until.h"

using namespace zep;

namespace {

bool failed = false;

void check(bool ok, const char* what) {
    std::printf("%s %s\n", ok ? "ok" : "FAIL", what);
    failed = failed || !ok;
}

bool writeFile(const std::string& path, const std::string& content) {
    File f = fs().open(path, access::kWrite, share::kNone, Disposition::CreateAlways);
    uint32_t done = 0;
    return f && fs().write(f.get(), content.data(), static_cast<uint32_t>(content.size()), done) &&
           done == content.size();
}

bool opens(const std::string& path, uint32_t shareMode) {
    return static_cast<bool>(fs().open(path, access::kRead, shareMode, Disposition::OpenExisting));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::printf("usage: engine_zip_reopen <folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    const std::string zipPath = folder + "\\out.zip";
    for (const char* name : {"a", "b", "c", "d"})
        if (!writeFile(folder + "\\" + name + ".txt", std::string(name) + " holds a line\r\n")) return 2;

    ZipArchive first;
    check(first.open(zipPath) && first.addFile(folder + "\\a.txt", 0), "first addition");
    check(opens(zipPath, share::kRead | share::kWrite), "read between additions");
    // The archive is closed a moment after the additions stop; however long a loaded machine
    // takes to get there, it is closed well within the limit.
    check(waitUntil([&] { return opens(zipPath, share::kRead); }), "read without sharing write once additions stop");
    check(first.addFile(folder + "\\b.txt", 0), "addition after a pause");
    check(!fs().deleteFile(zipPath) && !fs().moveFile(zipPath, folder + "\\moved.zip"),
          "neither deleted nor renamed while held");
    first.letGo();
    check(fs().moveFile(zipPath, folder + "\\moved.zip"), "rename once let go");
    check(first.addFile(folder + "\\c.txt", 0), "addition after the rename");
    check(first.lostEntries().size() == 2, "the entries of the renamed archive are named as lost");
    first.letGo();

    ZipArchive second;
    check(second.open(zipPath) && second.addFile(folder + "\\d.txt", 0), "new archive of the same name at once");
    return failed ? 1 : 0;
}
