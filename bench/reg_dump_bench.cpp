// Registry dump benchmark (Windows only): dumps one key into a dump file as a "CollectReg"
// task does, both views included, and prints the seconds it took and the registry calls it
// made, so that the calls per key and per value can be read off.
//   reg_dump_bench <key path> <output file>
#include <tinyxml.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "engine/core/encoding.h"
#include "engine/files/registry_dump.h"
#include "platform/platform.h"

namespace {

// Forwards to the real registry and counts every call.
class CountingRegistry final : public zep::Registry {
public:
    explicit CountingRegistry(zep::Registry& real) : real_(real) {}

    bool close(zep::RawHandle key) override {
        ++calls;
        return real_.close(key);
    }
    uint32_t open(zep::RegRoot root, const std::string& subKey, zep::RegView view, uint32_t access,
                  Key& out) override {
        ++calls;
        Key real;
        return keep(real_.open(root, subKey, view, access, real), real, out);
    }
    uint32_t openSubKey(zep::RawHandle parent, const std::string& name, zep::RegView view, uint32_t access,
                        Key& out) override {
        ++calls;
        Key real;
        return keep(real_.openSubKey(parent, name, view, access, real), real, out);
    }
    uint32_t queryValue(zep::RawHandle key, const std::string& name, size_t maxSize, zep::RegValue& out) override {
        ++calls;
        return real_.queryValue(key, name, maxSize, out);
    }
    uint32_t valueSize(zep::RawHandle key, const std::string& name, uint32_t& size) override {
        ++calls;
        return real_.valueSize(key, name, size);
    }
    uint32_t queryInfo(zep::RawHandle key, zep::RegKeyInfo& out) override {
        ++calls;
        return real_.queryInfo(key, out);
    }
    uint32_t enumKey(zep::RawHandle key, uint32_t index, std::string& name) override {
        ++calls;
        return real_.enumKey(key, index, name);
    }
    uint32_t enumValue(zep::RawHandle key, uint32_t index, uint32_t nameSize, uint32_t dataSize, std::string& name,
                       zep::RegValue& out) override {
        ++calls;
        const uint32_t rc = real_.enumValue(key, index, nameSize, dataSize, name, out);
        if (rc == 0) ++values;
        return rc;
    }

    long calls = 0, keys = 0, values = 0;

private:
    // An opened key is handed out as this registry's, so that its closing is counted too.
    uint32_t keep(uint32_t rc, Key& real, Key& out) {
        if (rc == 0) {
            ++keys;
            out = Key(this, real.release());
        }
        return rc;
    }

    zep::Registry& real_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: reg_dump_bench <key path> <output file>\n");
        return 2;
    }
    CountingRegistry counting(zep::reg());
    zep::Platform counted = zep::platform();
    counted.registry = &counting;
    zep::ScopedPlatform scoped(counted);

    const auto start = std::chrono::steady_clock::now();
    std::unique_ptr<TiXmlElement> result(zep::writeRegistryDump(argv[1], zep::sys().isWow64(), argv[2],
                                                                 zep::encodingNameForCodePage(zep::sys().ansiCodePage()),
                                                                 true, true));
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    if (!result->Attribute("OutputFile")) {
        std::fprintf(stderr, "dump failed: %s\n", result->Attribute("Error") ? result->Attribute("Error") : "?");
        return 1;
    }
    std::printf("seconds %.3f\ncalls %ld\nkeys %ld\nvalues %ld\n", seconds.count(), counting.calls, counting.keys,
                counting.values);
    return 0;
}
