// Memory whose last page stops the first access of it (a SIGSEGV), runs a
// step there and then lets the access go on: the way to put what another
// process does (a game's write, a reader's copy) at an exact point inside a
// copy or a write, whatever the machine's pace.
#pragma once

#include <cstddef>
#include <functional>

class TrappedPage {
public:
    // `size` bytes of zeros (a whole number of pages, at least two).
    explicit TrappedPage(size_t size);
    ~TrappedPage();
    TrappedPage(const TrappedPage&) = delete;
    TrappedPage& operator=(const TrappedPage&) = delete;

    unsigned char* bytes() const { return bytes_; }
    size_t size() const { return size_; }
    // The last page's offset.
    size_t trapAt() const;

    // From now on the first read or write of the last page (with `writesOnly`,
    // the first write) runs `step`, once, before the access goes on.
    void arm(bool writesOnly, std::function<void()> step);
    bool sprung() const { return sprung_; }

    static void spring(void* address);

private:
    unsigned char* bytes_ = nullptr;
    size_t size_ = 0;
    bool sprung_ = false;
    std::function<void()> step_;
};
