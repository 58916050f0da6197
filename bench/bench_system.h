#pragma once
// The system a benchmark runs on. Natively the files are host files seen through a simulated
// Windows system (drive C: mapped onto a work folder, host folders under C:\\host) with the zip
// library in its program folder; on Windows they are Windows paths and qzip.dll is loaded from
// the program's folder.
#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/platform.h"
#ifndef _WIN32
#include <unistd.h>

#include "platform/sim/sim_platform.h"
#include "qzip/simulated_install.h"
#endif

namespace fsys = std::filesystem;

// The system under which the benchmark runs and the Windows names of host paths.
class Bench {
public:
#ifdef _WIN32
    std::string windowsPath(const fsys::path& host) { return host.string(); }
    std::string zipPath(const std::string& given) { return given; }
#else
    Bench() : work_(fsys::temp_directory_path() / ("zep_bench_" + std::to_string(::getpid()))) {
        fsys::create_directories(work_ / "C" / "out");
        sim_ = std::make_unique<zep::sim::SimPlatform>(zep::sim::Recorded::Win7SP1, work_.string());
        scoped_ = std::make_unique<zep::ScopedPlatform>(sim_->platform());
        installQzip(*sim_);
    }
    ~Bench() {
        scoped_.reset();
        sim_.reset();
        fsys::remove(work_ / "C" / "host");  // the link alone, before the folder
        fsys::remove_all(work_);
    }
    // Host folders appear under C:\host, through a link in the simulated drive.
    std::string windowsPath(const fsys::path& host) {
        const fsys::path link = work_ / "C" / "host";
        if (!fsys::exists(link)) fsys::create_directory_symlink("/", link);
        std::string p = "C:\\host" + fsys::absolute(host).lexically_normal().string();
        std::replace(p.begin(), p.end(), '/', '\\');
        return p;
    }
    std::string zipPath(const std::string& given) { return windowsPath(fsys::absolute(given)); }

private:
    fsys::path work_;
    std::unique_ptr<zep::sim::SimPlatform> sim_;
    std::unique_ptr<zep::ScopedPlatform> scoped_;
#endif
};

