// One mapping's copy on disk, `<folder>\<name>`: made whole under a new name and renamed over
// any old one (so no reader ever maps a half-written or truncated file), readable and
// writable by the user alone, then kept mapped so that later copies are written in place.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

class OutputFile {
public:
    ~OutputFile() { close(); }

    // Makes the file afresh with these bytes; false with `error` set when it could not.
    bool create(const std::wstring& path, const unsigned char* bytes, size_t size, std::wstring* error);
    unsigned char* view() const { return view_; }
    size_t size() const { return size_; }
    bool isOpen() const { return view_ != nullptr; }
    // Lets go of the file and deletes it: a reader that still maps it sees its counters
    // stop, and one that looks again finds no game.
    void remove();
    void close();

private:
    std::wstring path_;
    HANDLE file_ = nullptr;
    HANDLE mapping_ = nullptr;
    unsigned char* view_ = nullptr;
    size_t size_ = 0;
};
