/*
 * Moves whole amounts through fs() reads and writes, each of which may move fewer bytes than
 * asked. Each call is capped at 16 MiB so that its count fits the uint32_t the platform takes, and
 * the calls loop until everything has moved or the file ends.
 */
#include "platform/file_io.h"

#include <algorithm>
#include <vector>

#include "platform/platform.h"

namespace zep {
namespace {
constexpr size_t kLargestTransfer = size_t{1} << 24;  // one call moves at most 16 MiB
}

bool writeAll(RawHandle file, const void* data, size_t size) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const auto part = static_cast<uint32_t>(std::min(size, kLargestTransfer));
        uint32_t done = 0;
        if (!fs().write(file, bytes, part, done)) return false;
        if (done == 0) {
            sys().setLastError(err::kDiskFull);  // a write that moves nothing would never end
            return false;
        }
        bytes += done;
        size -= done;
    }
    return true;
}

bool readExactly(RawHandle file, void* data, size_t size) {
    char* bytes = static_cast<char*>(data);
    while (size > 0) {
        const auto part = static_cast<uint32_t>(std::min(size, kLargestTransfer));
        uint32_t done = 0;
        // Here a read that returns no bytes means the end of the file. So a file that is too short
        // fails instead of looping forever.
        if (!fs().read(file, bytes, part, done) || done == 0) return false;
        bytes += done;
        size -= done;
    }
    return true;
}

bool readToEnd(RawHandle file, size_t blockSize, const std::function<void(const char* bytes, size_t count)>& consume) {
    // The block size is clamped to between 1 byte and 16 MiB: a blockSize of 0 gives a 1-byte
    // block.
    std::vector<char> block(std::min(std::max<size_t>(blockSize, 1), kLargestTransfer));
    return readToEnd(file, block.data(), block.size(), consume);
}

bool readToEnd(RawHandle file, char* buffer, size_t bufferSize,
               const std::function<void(const char* bytes, size_t count)>& consume) {
    const auto part = static_cast<uint32_t>(std::min(bufferSize, kLargestTransfer));
    for (;;) {
        uint32_t done = 0;
        if (!fs().read(file, buffer, part, done)) return false;
        // A successful read of zero bytes ends the loop with success. Each nonzero block goes to
        // consume before the next read reuses the buffer.
        if (done == 0) return true;
        consume(buffer, done);
    }
}

}  // namespace zep
