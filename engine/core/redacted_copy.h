#pragma once
// The redacted copy of a file for the archive: its text with the run's names and addresses
// replaced, read and written a block at a time, so that a file of any size passes through.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "engine/redact/redactor.h"

namespace zep {

enum class RedactedCopy {
    Unchanged,  // text that holds nothing to replace: no copy is left, the file goes in as it is
    Made,       // the copy stands at copyPath
    NotText,    // the file is no text (NUL bytes outside UTF-16): no copy is left
    Failed,     // a read or write failed (error set) or a stop came (stopped set): no copy is left
};

// Reads source and writes the redacted copy to copyPath, a new file (never through a link).
// observer is shown every byte of the source as it is read.
RedactedCopy makeRedactedCopy(redact::Redactor& redactor, const std::string& source, const std::string& copyPath,
                              const std::function<void(const char*, size_t)>& observer,
                              const std::atomic<bool>* stop, uint32_t& error, bool& stopped);

}  // namespace zep
