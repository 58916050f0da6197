#pragma once
// Owning wrapper for the platform's handles. A handle is an opaque number (0 = none); the
// closer is the area of the platform that made it, so every handle kind closes itself.
#include <cstdint>
#include <utility>

namespace zep {

using RawHandle = std::uintptr_t;

template <class Area, bool (Area::*Close)(RawHandle)>
class UniqueHandle {
public:
    UniqueHandle() = default;
    UniqueHandle(Area* area, RawHandle h) : area_(area), h_(h) {}
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;
    UniqueHandle(UniqueHandle&& o) noexcept : area_(o.area_), h_(std::exchange(o.h_, 0)) {}
    UniqueHandle& operator=(UniqueHandle&& o) noexcept {
        if (this != &o) {
            closeUnasked();
            area_ = o.area_;
            h_ = std::exchange(o.h_, 0);
        }
        return *this;
    }
    ~UniqueHandle() { closeUnasked(); }

    RawHandle get() const { return h_; }
    explicit operator bool() const { return h_ != 0; }
    RawHandle release() { return std::exchange(h_, 0); }
    // Closes now and reports the platform's answer (true when nothing was open).
    [[nodiscard]] bool reset() {
        if (h_ == 0) return true;
        return (area_->*Close)(std::exchange(h_, 0));
    }

private:
    // A close that no caller waits on has no one to report to; a caller who needs the answer
    // calls reset() first.
    void closeUnasked() { static_cast<void>(reset()); }

    Area* area_ = nullptr;
    RawHandle h_ = 0;
};

}  // namespace zep
