// Stands in for the slow Windows commands that Wine lacks or answers at once: installed under
// the command's own name, it prints a few lines (the same every time), writes the output file
// that the command would write itself, and takes as long as the command typically takes on a
// Windows 10 computer. ZEP_STANDIN_SCALE (a factor, 1 when unset) shortens the wait for tests.
// ZEP_STANDIN_RECORD, when set, names a folder where each run leaves a file of its own holding
// its start and end (milliseconds of the system clock), so that a benchmark can count how many
// ran at once.
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <process.h>
#include <string>
#include <thread>

namespace {

// Typical durations on a Windows 10 computer (a few years old, joined to a domain), in seconds.
struct Duration {
    const char* program;  // the executable's name, lower case, without ".exe"
    const char* argument; // applies when an argument starts with this text; null: any
    double seconds;
};
constexpr Duration kDurations[] = {
    {"msinfo32", nullptr, 40.0},    // /nfo: a full system report
    {"gpresult", nullptr, 6.0},     // /Z and /h: resultant set of policy, domain look-ups
    {"systeminfo", nullptr, 4.0},   // includes the hotfix list
    {"schtasks", nullptr, 2.0},     // every scheduled task
    {"driverquery", nullptr, 3.0},  // /V: every driver with its details
    {"wmic", "product", 20.0},      // Win32_Product checks every installed package
    {"wmic", nullptr, 1.5},         // other classes: WMI start and one query
    {"nslookup", nullptr, 10.0},    // a server that does not answer: retries until the time-out
};

std::string programName() {
    std::string path = _pgmptr ? _pgmptr : "";
    const size_t slash = path.find_last_of("\\/");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".exe") == 0) name.resize(name.size() - 4);
    return name;
}

double secondsFor(const std::string& program, int argc, char** argv) {
    for (const Duration& d : kDurations) {
        if (program != d.program) continue;
        if (!d.argument) return d.seconds;
        for (int i = 1; i < argc; ++i)
            if (std::strncmp(argv[i], d.argument, std::strlen(d.argument)) == 0) return d.seconds;
    }
    return 0;
}

// The path after a switch such as /nfo or /h, when the command line has it.
const char* valueAfter(int argc, char** argv, const char* option) {
    for (int i = 1; i + 1 < argc; ++i)
        if (_stricmp(argv[i], option) == 0) return argv[i + 1];
    return nullptr;
}

void writeFile(const char* path, const char* content) {
    if (std::FILE* f = std::fopen(path, "wb")) {
        std::fputs(content, f);
        std::fclose(f);
    }
}

}  // namespace

long long nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

void recordSpan(const std::string& program, long long start) {
    const char* folder = std::getenv("ZEP_STANDIN_RECORD");
    if (!folder || !*folder) return;
    const std::string path = std::string(folder) + "\\" + program + "-" + std::to_string(_getpid()) + ".txt";
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fprintf(f, "%lld %lld\n", start, nowMs());
        std::fclose(f);
    }
}

int main(int argc, char** argv) {
    const long long start = nowMs();
    const std::string program = programName();
    for (int line = 1; line <= 20; ++line) {
        std::printf("%s stand-in, line %d:", program.c_str(), line);
        for (int i = 1; i < argc; ++i) std::printf(" %s", argv[i]);
        std::printf("\r\n");
    }
    std::fflush(stdout);
    if (const char* report = valueAfter(argc, argv, "/nfo")) writeFile(report, "<?xml version=\"1.0\"?><MsInfo/>\r\n");
    if (const char* page = valueAfter(argc, argv, "/h")) writeFile(page, "<html><body>policy</body></html>\r\n");
    const char* scale = std::getenv("ZEP_STANDIN_SCALE");
    const double seconds = secondsFor(program, argc, argv) * (scale ? std::atof(scale) : 1.0);
    std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<long long>(seconds * 1000)));
    recordSpan(program, start);
    return 0;
}
