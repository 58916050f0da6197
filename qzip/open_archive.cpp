#include "qzip/open_archive.h"

#include <chrono>
#include <thread>

#include "platform/new_file.h"
#include "platform/sync.h"

namespace qzip {

using Clock = std::chrono::steady_clock;

namespace {

// The archive at path, never reached through a link: the file there while it is a plain file
// of its own, or a new one where there is none (a link that leads nowhere is replaced, not
// followed).
zep::File openArchiveFile(const std::string& path, uint32_t shareMode) {
    const uint32_t access = zep::access::kRead | zep::access::kWrite;
    zep::File file = zep::openOwnFile(path, access, shareMode);
    if (file || zep::sys().lastError() != zep::err::kFileNotFound) return file;
    return zep::createNewFile(path, access, shareMode);
}

}  // namespace

struct OpenArchive::State {
    std::mutex* writerLock = nullptr;
    BeforeClose beforeClose;
    zep::Mutex m;
    zep::ConditionVariable changed;
    std::string key;
    zep::File file;
    bool busy = false;
    Clock::time_point lastUse;
    bool closerAsleep = false;  // waiting with no time limit, for an archive to be released
    bool closerStarted = false;
};

OpenArchive& OpenArchive::instance() {
    static OpenArchive* open = new OpenArchive();  // never destroyed: its thread runs to the end
    return *open;
}

OpenArchive::OpenArchive() : s_(std::make_unique<State>()) {
    zep::beforePlatformChange([] { OpenArchive::instance().close(true); });
}

void OpenArchive::setWriter(std::mutex& writerLock, BeforeClose beforeClose) {
    std::lock_guard<zep::Mutex> lock(s_->m);
    s_->writerLock = &writerLock;
    s_->beforeClose = std::move(beforeClose);
}

zep::RawHandle OpenArchive::acquire(const std::string& key, const std::string& path, uint64_t sizeLeft, bool& kept) {
    std::unique_lock<zep::Mutex> lock(s_->m);
    s_->busy = true;
    kept = false;
    if (s_->file && s_->key == key) {
        zep::FindData found;
        kept = zep::fs().pathInformation(path, found) && !(found.attributes & zep::attr::kDirectory) &&
               found.size == sizeLeft;
        if (kept) return s_->file.get();
    }
    // The handle still reaches the file written last, also when it was renamed or deleted
    // since (others may not write it): what the writer holds back goes there.
    if (s_->file) closeLocked(false);
    s_->key = key;
    // Others may read it meanwhile, and delete or rename it: the next addition notices.
    s_->file = openArchiveFile(path, zep::share::kRead | zep::share::kDelete);
    if (s_->file && !s_->closerStarted) {
        s_->closerStarted = true;
        // The thread waits for the rest of the process: the library must never be unloaded under it.
        zep::libs().pinLibraryOf(reinterpret_cast<const void*>(&OpenArchive::instance));
        std::thread([this] { closeWhenIdle(); }).detach();
    }
    return s_->file.get();
}

void OpenArchive::release() {
    std::lock_guard<zep::Mutex> lock(s_->m);
    s_->busy = false;
    s_->lastUse = Clock::now();
    // A closer counting down wakes by itself and counts again from the new time; waking it
    // after every addition would cost a thread switch each.
    if (s_->closerAsleep) s_->changed.notify_all();
}

void OpenArchive::closeLocked(bool final) {
    if (s_->file && s_->beforeClose) s_->beforeClose(s_->key, s_->file.get(), final);
    // What the archive holds was committed and flushed before: a failed close loses none of it.
    static_cast<void>(s_->file.reset());
    s_->key.clear();
}

void OpenArchive::close(bool final, bool heldByCaller) {
    std::unique_lock<std::mutex> writer;
    if (!heldByCaller) {
        std::mutex* writerLock = nullptr;
        {
            std::lock_guard<zep::Mutex> lock(s_->m);
            writerLock = s_->writerLock;
        }
        if (writerLock) writer = std::unique_lock<std::mutex>(*writerLock);
    }
    std::lock_guard<zep::Mutex> lock(s_->m);
    closeLocked(final);
}

void OpenArchive::drop() {
    std::lock_guard<zep::Mutex> lock(s_->m);
    // Nothing was written to the file: not ours to finish.
    static_cast<void>(s_->file.reset());
    s_->key.clear();
}

void OpenArchive::closeWhenIdle() {
    const auto idleTime = std::chrono::milliseconds(kIdleCloseMs);
    std::unique_lock<zep::Mutex> lock(s_->m);
    for (;;) {
        if (!s_->file || s_->busy) {
            s_->closerAsleep = true;
            s_->changed.wait(lock);
            s_->closerAsleep = false;
            continue;
        }
        const auto idle = Clock::now() - s_->lastUse;
        if (idle >= idleTime) {
            // The writer's lock comes first; the archive may have been taken up again meanwhile.
            std::mutex* writerLock = s_->writerLock;
            lock.unlock();
            {
                std::unique_lock<std::mutex> writer;
                if (writerLock) writer = std::unique_lock<std::mutex>(*writerLock);
                lock.lock();
                if (s_->file && !s_->busy && Clock::now() - s_->lastUse >= idleTime) closeLocked(false);
            }
            continue;
        }
        s_->changed.wait_for(lock, std::chrono::duration_cast<std::chrono::milliseconds>(idleTime - idle) +
                                      std::chrono::milliseconds(1));
    }
}

}  // namespace qzip
