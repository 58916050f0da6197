// Prints chosen bytes on standard output, for the command runner's tests.
//   runner_print lines | utf16bom | utf16 | nothing
//   runner_print forever <heartbeat file>    prints and appends to the file until stopped (its
//                                            process id and a line feed, then a dot a beat)
//   runner_print spawn-forever <file>        starts "forever" as its own child and ends
// With ZEP_PRINT_MEGABYTES set, whatever its arguments (it may stand in for a command of the task
// table): prints that many megabytes of lines of 64 bytes. With ZEP_PRINT_FOLDER set: prints the
// bytes of the file there named as the program ("ipconfig.txt" for ipconfig.exe).
#include <fcntl.h>
#include <io.h>
#include <process.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

void print(const std::string& bytes) {
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    std::fflush(stdout);
}

std::string utf16(const char* ascii) {
    std::string bytes;
    for (const char* p = ascii; *p; ++p) {
        bytes += *p;
        bytes += '\0';
    }
    return bytes;
}

}  // namespace

int main(int argc, char** argv) {
    _setmode(_fileno(stdout), _O_BINARY);
    if (const char* megabytes = std::getenv("ZEP_PRINT_MEGABYTES")) {
        std::string block;
        for (int i = 0; block.size() < (1u << 20); ++i) {
            std::string line = "line " + std::to_string(i) + " ";
            line.resize(62, 'x');
            block += line + "\r\n";
        }
        block.resize(1u << 20);
        for (long i = std::strtol(megabytes, nullptr, 10); i > 0; --i) print(block);
        return 0;
    }
    if (const char* folder = std::getenv("ZEP_PRINT_FOLDER")) {
        std::string name = _pgmptr ? _pgmptr : "";
        name = name.substr(name.find_last_of("\\/") + 1);
        name = name.substr(0, name.rfind('.')) + ".txt";
        std::FILE* f = std::fopen((std::string(folder) + "\\" + name).c_str(), "rb");
        if (!f) return 1;
        char block[4096];
        for (size_t n; (n = std::fread(block, 1, sizeof block, f)) > 0;) print(std::string(block, n));
        std::fclose(f);
        return 0;
    }
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "lines") {
        print("first\r\n\r\nsecond\rthird\ncol1\tcol2\r\nlast");
    } else if (mode == "utf16bom") {
        print("\xFF\xFE" + utf16("wide text\r\n"));
    } else if (mode == "utf16") {
        print(utf16("wide text without mark\r\n"));
    } else if (mode == "nothing") {
    } else if (mode == "forever" && argc > 2) {
        bool first = true;
        for (;;) {
            print("tick\r\n");
            if (std::FILE* f = std::fopen(argv[2], "ab")) {
                // The first beat names the process, so that a test can wait for its end.
                if (first) std::fprintf(f, "%d\n", _getpid());
                first = false;
                std::fputc('.', f);
                std::fclose(f);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    } else if (mode == "spawn-forever" && argc > 2) {
        // The full path of this program: the current directory need not be its folder.
        return _spawnl(_P_NOWAIT, _pgmptr, argv[0], "forever", argv[2], nullptr) == -1 ? 1 : 0;
    } else {
        return 2;
    }
    return 0;
}
