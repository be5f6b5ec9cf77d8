#pragma once

namespace toolkit {

// Sets a flag for as long as the object lives, and resets it on every way
// out: a window's long command under way (an unpacking, a save).
class ScopedFlag {
public:
    explicit ScopedFlag(bool& flag) : flag_(flag) { flag_ = true; }
    ~ScopedFlag() { flag_ = false; }
    ScopedFlag(const ScopedFlag&) = delete;
    ScopedFlag& operator=(const ScopedFlag&) = delete;

private:
    bool& flag_;
};

}  // namespace toolkit
