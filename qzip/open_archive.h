#pragma once
// The archive being extended, kept open from one addition to the next: opening and closing it
// costs more than adding a small file (two round trips to the server under Wine). It is closed
// once no addition has come for a moment, so that other programs can open it as soon as the
// additions stop, and at once when another archive or a new session (ZpInit) begins.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/platform.h"

namespace qzip {

// How long the archive stays open after an addition.
constexpr int kIdleCloseMs = 50;

class OpenArchive {
public:
    static OpenArchive& instance();

    // The archive at path (key: its path in upper case), kept open when it is still the file at
    // that path with the size left by the last addition; anything else means it was renamed,
    // deleted or replaced since, and the path is opened again. 0 when it cannot be opened. The
    // handle stays open until release().
    zep::RawHandle acquire(const std::string& key, const std::string& path, uint64_t sizeLeft);
    // The addition has ended: the idle time starts.
    void release();
    // Closes the archive now.
    void close();

private:
    OpenArchive();
    void closeWhenIdle();

    struct State;
    std::unique_ptr<State> s_;
};

}  // namespace qzip
