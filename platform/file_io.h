#pragma once
// Whole transfers over the platform's ReadFile and WriteFile, each of which may move fewer bytes
// than asked.
#include <cstddef>
#include <functional>

#include "handle.h"

namespace zep {

// Writes every byte; false when a write fails, or takes nothing (the last error is then
// ERROR_DISK_FULL).
[[nodiscard]] bool writeAll(RawHandle file, const void* data, size_t size);

// Fills the buffer; false when a read fails or the file ends first.
bool readExactly(RawHandle file, void* data, size_t size);

// Reads from the current position to the end in blocks of at most blockSize bytes and hands
// each block to consume; false when a read fails (what was handed on stays handed on).
bool readToEnd(RawHandle file, size_t blockSize, const std::function<void(const char* bytes, size_t count)>& consume);

// The same through the caller's buffer, so that one who reads many files reads them all into one.
bool readToEnd(RawHandle file, char* buffer, size_t bufferSize,
               const std::function<void(const char* bytes, size_t count)>& consume);

}  // namespace zep
