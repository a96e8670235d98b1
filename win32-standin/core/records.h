// What the layer keeps of each window class, window and thread: the
// attributes as given, read back by the calls that report them.
#pragma once

#include "win32-standin/platform.h"

#include <string>

namespace standin {

struct WindowClassRecord {
    std::wstring name;
    UINT style;
    WNDPROC procedure;
    int classExtra;
    int windowExtra;
    HINSTANCE instance;
    HICON icon;
    HICON smallIcon;
    HCURSOR cursor;
    HBRUSH background;
    const WCHAR* menuName;
};

struct WindowAttributes {
    HWND handle;
    std::wstring className;
    std::wstring createdWith;  // the text given to CreateWindowExW
    std::wstring text;
    DWORD style;
    DWORD exStyle;
    int x, y, width, height;  // relative to the parent's client area for a child
    HWND parent;
    INT_PTR id;
    HINSTANCE instance;
    HFONT font;
    bool fontRedraw;
    int showCommand;  // last ShowWindow, -1 if never shown
    int updates;      // UpdateWindow calls
    bool alive;
    DWORD thread;
};

struct ThreadRecord {
    LPTHREAD_START_ROUTINE start;
    LPVOID parameter;
    size_t stackSize;
    DWORD flags;
    DWORD id;
    bool ended;
    DWORD exitCode;  // meaningful once ended by returning
    bool returned;   // false when it was ended with the process
};

}  // namespace standin
