// Redaction benchmark: the names and addresses of a run replaced in 128 MiB of text like the
// archive's (command outputs, listings with paths and digests, logs with addresses), with the
// computer's names and 10,000 words of a word list, on one core: text where every line holds a
// name or an address, and text where one line in twenty does. The anchor, measured in the same
// run over the same bytes: the SHA-1 that the file tasks take of every collected file. Prints
// the speeds and their ratio (more than 1: redaction is the faster).
//   redact_bench [<MiB>]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/files/sha1.h"
#include "engine/redact/redactor.h"

using Clock = std::chrono::steady_clock;

namespace {

// Lines of the kinds the archive holds; one line in `plainLines + 1` holds names and addresses.
std::string corpus(size_t bytes, unsigned plainLines) {
    static const char* const plain[] = {
        "2012-10-03 14:15:02 [Scanner] Definitions 7.11.20 loaded, engine 5.2.1 ready, 0 threats found\r\n",
        "svchost.exe                   %u Services                   0     %u K\r\n",
    };
    static const char* const lines[] = {
        "   IPv4 Address. . . . . . . . . . . : 10.20.%u.%u(Preferred)\r\n",
        "   Physical Address. . . . . . . . . : 00-1A-2B-3C-%02X-%02X\r\n",
        "   Subnet Mask . . . . . . . . . . . : 255.255.255.0\r\n",
        "  TCP    10.20.1.%u:%u      52.96.%u.12:443       ESTABLISHED     4120\r\n",
        "<File name=\"C:\\Users\\jsmith\\AppData\\Local\\Temp\\setup%u.log\" size=\"%u\" "
        "SHA1=\"3F2A9C07B1D44E5A8C6F0E1D2B3A495867C7D8E9\"/>\r\n",
        "2012-10-03 14:15:%02u [Updater] Connected to server update.corvan.example, job %u done\r\n",
        "Event %u: The service entered the running state on PC042.corp.local (user CORP\\jsmith).\r\n",
        "svchost.exe                   %u Services                   0     %u K\r\n",
    };
    std::string text;
    text.reserve(bytes + 256);
    unsigned n = 1;
    char line[512];
    while (text.size() < bytes) {
        for (const char* format : lines) {
            n = n * 1103515245u + 12345u;
            std::snprintf(line, sizeof line, format, (n >> 8) % 250, (n >> 16) % 250, (n >> 4) % 60000, n % 250);
            text += line;
            for (unsigned i = 0; i < plainLines; ++i) {
                std::snprintf(line, sizeof line, plain[i % 2], n % 9000, (n >> 8) % 90000);
                text += line;
            }
        }
    }
    text.resize(bytes);
    return text;
}

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

void measure(const char* what, const std::string& text) {
    zep::redact::Names names;
    names.hosts = {"PC042", "pc042.corp.local"};
    names.domains = {"corp.local", "CORP"};
    names.users = {"jsmith", "Administrator2", "backup-operator"};
    for (unsigned i = 0; i < 10000; ++i) names.words.push_back("codename" + std::to_string(i * 7919));
    const auto latin1 = [](uint32_t codePoint, std::string& bytes) {
        if (codePoint > 0xFF) return false;
        bytes.assign(1, static_cast<char>(codePoint));
        return true;
    };
    zep::redact::Redactor redactor(names, latin1);

    // In pieces of 1 MiB, as files of the archive come.
    const size_t piece = 1 << 20;
    size_t outBytes = 0;
    auto start = Clock::now();
    for (size_t at = 0; at < text.size(); at += piece)
        outBytes += redactor.text(std::string_view(text).substr(at, piece)).size();
    const double redactSeconds = seconds(Clock::now() - start);

    zep::Sha1Context sha1;
    start = Clock::now();
    for (size_t at = 0; at < text.size(); at += piece) {
        const std::string_view part = std::string_view(text).substr(at, piece);
        sha1.update(reinterpret_cast<const uint8_t*>(part.data()), part.size());
    }
    uint8_t digest[20];
    sha1.finalise(digest);
    const double sha1Seconds = seconds(Clock::now() - start);

    const double mb = static_cast<double>(text.size()) / 1e6;
    std::printf("redaction of %.0f MB, %s (%zu stand-ins, %zu bytes out): %.0f MB/s; SHA-1 of the same bytes "
                "(digest %02x...): %.0f MB/s; ratio %.2f\n",
                mb, what, redactor.standIns().entries().size(), outBytes, mb / redactSeconds, digest[0],
                mb / sha1Seconds, sha1Seconds / redactSeconds);
}

}  // namespace

int main(int argc, char** argv) {
    const size_t bytes = (argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 128) << 20;
    measure("every line with names", corpus(bytes, 0));
    measure("one line in twenty with names", corpus(bytes, 19));
    return 0;
}
