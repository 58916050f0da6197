// A stand-in for sqlcmd, for the tests and the demo only (never shipped): installed as
// "sqlcmd.exe" in a folder on PATH, it answers a query with a small CSV made from its own
// arguments, written to the -o file (or printed when there is none). A database named in
// ZEP_SQLCMD_MISSING (a list separated by ";") fails as a database that does not exist: the
// server's message goes where the output would, and the exit code is 1. When ZEP_RECORD names
// a file, the command line is appended to it.
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <corecrt_startup.h>

namespace {

std::string option(int argc, char** argv, const std::string& name) {
    for (int i = 1; i + 1 < argc; ++i)
        if (name == argv[i]) return argv[i + 1];
    return {};
}

bool listed(const char* list, const std::string& name) {
    if (!list || name.empty()) return false;
    return (";" + std::string(list) + ";").find(";" + name + ";") != std::string::npos;
}

std::string csvField(const std::string& text) {
    std::string quoted = "\"";
    for (char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

}  // namespace

int main(int argc, char** argv) {
    _setmode(_fileno(stdout), _O_BINARY);
    if (const char* record = std::getenv("ZEP_RECORD")) {
        if (std::FILE* f = std::fopen(record, "ab")) {
            std::fprintf(f, "%s\n", _acmdln);
            std::fclose(f);
        }
    }
    const std::string database = option(argc, argv, "-d");
    const std::string output = option(argc, argv, "-o");
    std::string text;
    int status = 0;
    if (listed(std::getenv("ZEP_SQLCMD_MISSING"), database)) {
        text = "Msg 4060, Level 11, State 1, Server CORVAN, Line 1\r\nCannot open database \"" + database +
               "\" requested by the login. The login failed.\r\n";
        status = 1;
    } else {
        text = "server,database,statement\r\n" + csvField(option(argc, argv, "-S")) + "," +
               csvField(database.empty() ? "master" : database) + "," + csvField(option(argc, argv, "-Q")) + "\r\n";
    }
    std::FILE* out = output.empty() ? stdout : std::fopen(output.c_str(), "wb");
    if (!out) {
        std::printf("Sqlcmd: Error: cannot open the output file %s\r\n", output.c_str());
        return 1;
    }
    std::fputs(text.c_str(), out);
    if (out != stdout) std::fclose(out);
    return status;
}
