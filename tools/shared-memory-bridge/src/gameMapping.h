// A game's named mapping, opened by its name and mapped whole; its size is that of the view.
#pragma once

#include <windows.h>

#include <cstddef>

class GameMapping {
public:
    ~GameMapping() { close(); }
    // false while the game (or its plugin) has not made the mapping.
    bool open(const wchar_t* name, DWORD access);
    void close();
    bool isOpen() const { return view_ != nullptr; }
    unsigned char* view() const { return view_; }
    size_t size() const { return size_; }

private:
    HANDLE handle_ = nullptr;
    unsigned char* view_ = nullptr;
    size_t size_ = 0;
};
