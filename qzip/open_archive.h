#pragma once
// The archive being extended, kept open from one addition to the next: opening and closing it
// costs more than adding a small file (two round trips to the server under Wine). It is closed
// once no addition has come for a moment, so that other programs can open it as soon as the
// additions stop, and at once when another archive or a new session (ZpInit) begins. Before it
// is closed, the writer commits what it holds back.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/platform.h"

namespace qzip {

// How long the archive stays open after an addition.
constexpr int kIdleCloseMs = 50;

class OpenArchive {
public:
    // Called with the archive's key and handle just before it is closed; final when the
    // session ends (ZpInit, a change of platform) rather than for a pause.
    using BeforeClose = std::function<void(const std::string& key, zep::RawHandle file, bool final)>;

    static OpenArchive& instance();

    // The writer's lock, held by every addition, and what it does before a close. The closer
    // thread and close() take that lock before this object's own.
    void setWriter(std::mutex& writerLock, BeforeClose beforeClose);

    // The archive at path (key: its path in upper case), kept open when it is still the file at
    // that path with the size left by the last addition; anything else means it was renamed,
    // deleted or replaced since, and the path is opened again. 0 when it cannot be opened. The
    // handle stays open until release(). kept tells that it is the handle of the last addition:
    // nobody else can have written the file since (it is open without sharing writes). Called
    // with the writer's lock held.
    zep::RawHandle acquire(const std::string& key, const std::string& path, uint64_t sizeLeft, bool& kept);
    // The addition has ended: the idle time starts. Called with the writer's lock held.
    void release();
    // Closes the archive now, the writer's lock held or not (heldByCaller).
    void close(bool final, bool heldByCaller = false);
    // Forgets the archive without the writer's last step (it is not ours to finish).
    void drop();

private:
    OpenArchive();
    void closeWhenIdle();
    void closeLocked(bool final);

    struct State;
    std::unique_ptr<State> s_;
};

}  // namespace qzip
