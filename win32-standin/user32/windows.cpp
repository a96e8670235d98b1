// Window classes, creating and destroying windows, and their attributes.
#include "user32/windowManager.h"

#include <algorithm>
#include <cwctype>

namespace standin {

namespace {

// The frame that the layer draws around a window: classic metrics, so that a
// 600 x 272 overlapped window has a 588 x 241 client area.
struct Insets {
    // Pixels taken off each side of the window rectangle to get the client area.
    int left = 0, top = 0, right = 0, bottom = 0;
};

// The worked example in the comment above also has WS_EX_CLIENTEDGE: WS_THICKFRAME gives a border
// of 4, plus 2 is 6 per side, and the caption adds 19 on top. That gives 600 - 12 = 588 wide and
// 272 - 31 = 241 high.
Insets frameInsets(DWORD style, DWORD exStyle)
{
    Insets insets;
    int border = 0;
    // The frame kinds are exclusive: a sizing frame wins over a dialog frame, which wins over a
    // plain border.
    if (style & WS_THICKFRAME)
        border = 4;
    else if (style & WS_DLGFRAME)
        border = 3;
    else if (style & WS_BORDER)
        border = 1;
    if (exStyle & WS_EX_CLIENTEDGE)
        border += 2;
    insets.left = insets.right = insets.top = insets.bottom = border;
    // WS_CAPTION is two bits, so a window with only WS_BORDER or only WS_DLGFRAME gets no caption
    // height.
    if ((style & WS_CAPTION) == WS_CAPTION)
        insets.top += 19;
    if (style & WS_VSCROLL)
        insets.right += 17;
    if (style & WS_HSCROLL)
        insets.bottom += 17;
    return insets;
}

// Case-insensitive, one character at a time through towupper; strings of different lengths never
// match.
bool sameClassName(const std::wstring& a, const std::wstring& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](wchar_t x, wchar_t y) {
               return std::towupper(x) == std::towupper(y);
           });
}

const std::wstring editClass = L"EDIT";

// Registered classes are searched first, then the built-in EDIT class. found says whether either
// matched, because a null procedure alone could not say so. Because of the fallback,
// RegisterClassExW refuses any spelling of "edit".
WNDPROC classProcedure(const std::wstring& name, bool& found)
{
    PlatformState& p = platform();
    // A linear scan, because a case-insensitive match cannot use the map's own lookup.
    for (auto& entry : p.classes) {
        if (sameClassName(entry.first, name)) {
            found = true;
            return entry.second.record.procedure;
        }
    }
    found = sameClassName(name, editClass);
    return found ? editProcedure : nullptr;
}

// The name as the class was registered ("Edit" for the built-in class), as
// GetClassNameW gives it whatever the case of the name a creation used.
std::wstring registeredName(const std::wstring& name)
{
    for (auto& entry : platform().classes) {
        if (sameClassName(entry.first, name))
            return entry.first;
    }
    return sameClassName(name, editClass) ? L"Edit" : name;
}

// What Windows adds to the styles a window was given: an overlapped window
// always clips its siblings, and a window with a sizing or dialog frame gets
// the raised outer edge. The record keeps the styles as given.
DWORD reportedStyle(const WindowAttributes& r)
{
    // A window with neither WS_CHILD nor WS_POPUP counts as overlapped.
    bool overlapped = !(r.style & (WS_CHILD | WS_POPUP));
    return overlapped ? r.style | WS_CLIPSIBLINGS : r.style;
}

DWORD reportedExStyle(const WindowAttributes& r)
{
    return (r.style & (WS_THICKFRAME | WS_DLGFRAME)) ? r.exStyle | WS_EX_WINDOWEDGE : r.exStyle;
}

// The screen position of a window's client area.
POINT clientOrigin(HWND handle)
{
    POINT origin = {0, 0};
    // Walks up through the parents, adding each window's position and the left and top of its
    // frame. The walk stops at a top-level window, whose parent is null, or at a destroyed
    // ancestor. The lock must be held.
    for (Window* w = findWindow(handle); w; w = findWindow(w->record.parent)) {
        Insets insets = frameInsets(w->record.style, w->record.exStyle);
        origin.x += w->record.x + insets.left;
        origin.y += w->record.y + insets.top;
    }
    return origin;
}

// The record stays in the window table but findWindow no longer finds it. Only messages posted for
// it to the calling thread's queue are dropped.
void markDestroyed(HWND handle)
{
    PlatformState& p = platform();
    std::lock_guard<std::mutex> held(p.lock);
    if (Window* w = findWindow(handle)) {
        w->record.alive = false;
        std::deque<MSG>& posted = currentThread().posted;
        posted.erase(std::remove_if(posted.begin(), posted.end(), [&](const MSG& m) { return m.hwnd == handle; }),
                     posted.end());
    }
    p.changed.notify_all();
}

// A window refused by its WM_NCCREATE or WM_CREATE never came to be for its
// procedure: it and the children it made on the way hear only WM_NCDESTROY,
// children first, and no WM_DESTROY (whose handler may post a quit message).
void freeRefusedWindow(HWND handle)
{
    // The child list is copied under the lock, and the recursion and the procedure calls happen
    // without it, since callProcedure takes the lock itself.
    std::vector<HWND> children;
    {
        std::lock_guard<std::mutex> held(platform().lock);
        Window* w = findWindow(handle);
        if (!w)
            return;
        children = w->children;
    }
    for (HWND child : children)
        freeRefusedWindow(child);
    callProcedure(handle, WM_NCDESTROY, 0, 0);
    markDestroyed(handle);
}

}  // namespace

// The caller holds the lock. Destroyed windows are treated as absent.
Window* findWindow(HWND handle)
{
    auto found = platform().windows.find(handle);
    if (found == platform().windows.end() || !found->second.record.alive)
        return nullptr;
    return &found->second;
}

// The procedure is read under the lock and called after the lock is let go, so it may call any
// layer function. An unknown or destroyed window gives 0 and nothing is called.
LRESULT callProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    WNDPROC procedure = nullptr;
    {
        std::lock_guard<std::mutex> held(platform().lock);
        if (Window* w = findWindow(window))
            procedure = w->procedure;
    }
    return procedure ? procedure(window, message, wParam, lParam) : 0;
}

}  // namespace standin

using namespace standin;

// A host may force a failure. These first refusals return 0 without setting the last error, and
// only a duplicate name sets it.
ATOM RegisterClassExW(const WNDCLASSEXW* windowClass)
{
    PlatformState& p = platform();
    std::lock_guard<std::mutex> held(p.lock);
    if ((hooks() && hooks()->failRegisterClass()) || !windowClass || windowClass->cbSize != sizeof(WNDCLASSEXW) ||
        !windowClass->lpszClassName || !windowClass->lpfnWndProc) {
        return 0;
    }
    std::wstring name = windowClass->lpszClassName;
    bool exists = false;
    // The duplicate check ignores case and counts the built-in EDIT class.
    classProcedure(name, exists);
    if (exists) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    WindowClassRecord record = {name,
                                windowClass->style,
                                windowClass->lpfnWndProc,
                                windowClass->cbClsExtra,
                                windowClass->cbWndExtra,
                                windowClass->hInstance,
                                windowClass->hIcon,
                                windowClass->hIconSm,
                                windowClass->hCursor,
                                windowClass->hbrBackground,
                                windowClass->lpszMenuName};
    p.classes[name] = WindowClass{record};
    p.classOrder.push_back(name);
    // Atoms count up from 0xC000 after the push, so the first class registered gets 0xC001.
    return (ATOM)(0xC000 + p.classOrder.size());
}

HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID parameter)
{
    PlatformState& p = platform();
    HWND handle;
    {
        std::lock_guard<std::mutex> held(p.lock);
        std::wstring name = className ? className : L"";
        // A host may make any creation fail, before the class is even looked up.
        if (hooks() && hooks()->failCreateWindow(name))
            return nullptr;
        bool found = false;
        WNDPROC procedure = classProcedure(name, found);
        if (!found) {
            SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
            return nullptr;
        }
        bool child = (style & WS_CHILD) != 0;
        // A child needs a live parent. For a window that is not a child the parent is not kept,
        // and the record's parent stays null.
        if (child && !findWindow(parent)) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
        // Only x is checked for CW_USEDEFAULT, and y follows it. A top-level window then goes to
        // 26, 26 and a child to 0, 0. A default width gives 640 x 480, or 0 x 0 for a child.
        if (x == CW_USEDEFAULT) {
            x = child ? 0 : 26;
            y = child ? 0 : 26;
        }
        if (width == CW_USEDEFAULT) {
            width = child ? 0 : 640;
            height = child ? 0 : 480;
        }

        // Window handles step by 0x10 from the shared counter.
        handle = (HWND)(p.nextWindow += 0x10);
        Window window;
        WindowAttributes& r = window.record;
        r.handle = handle;
        r.className = name;
        // The creation text is kept apart from the current text, which WM_SETTEXT changes later.
        r.createdWith = windowName ? windowName : L"";
        r.text = r.createdWith;
        r.style = style;
        r.exStyle = exStyle;
        r.x = x;
        r.y = y;
        r.width = width;
        r.height = height;
        r.parent = child ? parent : nullptr;
        r.id = child ? (INT_PTR)menu : 0;
        r.instance = instance;
        r.font = nullptr;
        r.fontRedraw = false;
        // -1 means ShowWindow was never called.
        r.showCommand = -1;
        r.updates = 0;
        r.alive = true;
        // The creating thread owns the window. SendMessageW delivers on that thread, and
        // DestroyWindow is refused on any other.
        r.thread = currentThread().id;
        window.procedure = procedure;
        p.windows[handle] = window;
        p.windowOrder.push_back(handle);
        // This lookup cannot fail: the parent was checked under this same lock.
        if (child)
            findWindow(parent)->children.push_back(handle);
        p.changed.notify_all();
    }

    // The fields are in CREATESTRUCTW order, cy before cx. The strings are the caller's own
    // pointers.
    CREATESTRUCTW creation = {parameter, instance, menu, parent, height, width, y, x,
                              (LONG)style, windowName, className, exStyle};
    // A zero from WM_NCCREATE or -1 from WM_CREATE refuses the window. WM_CREATE is not sent at
    // all after a refused WM_NCCREATE. The window is in the table, and so findable, during both
    // calls.
    if (!callProcedure(handle, WM_NCCREATE, 0, (LPARAM)&creation) ||
        callProcedure(handle, WM_CREATE, 0, (LPARAM)&creation) == -1) {
        freeRefusedWindow(handle);
        return nullptr;
    }
    return handle;
}

BOOL DestroyWindow(HWND handle)
{
    PlatformState& p = platform();
    std::vector<HWND> children;
    {
        std::lock_guard<std::mutex> held(p.lock);
        Window* w = findWindow(handle);
        if (!w) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        // Refused with access denied for any thread but the creator.
        if (w->record.thread != currentThread().id) {
            SetLastError(5);  // ERROR_ACCESS_DENIED: only the owner thread may destroy it
            return FALSE;
        }
        children = w->children;
    }
    // The parent hears of it first, then its children.
    callProcedure(handle, WM_DESTROY, 0, 0);
    // Children are destroyed after the parent's WM_DESTROY and before its WM_NCDESTROY. A child
    // already gone fails quietly in its own call.
    for (HWND child : children)
        DestroyWindow(child);
    callProcedure(handle, WM_NCDESTROY, 0, 0);
    markDestroyed(handle);
    return TRUE;
}

BOOL IsWindow(HWND handle)
{
    std::lock_guard<std::mutex> held(platform().lock);
    return findWindow(handle) != nullptr;
}

// Returns whether the window was visible before the call. Every command other than SW_HIDE shows
// it, and the command is kept.
BOOL ShowWindow(HWND handle, int showCommand)
{
    std::lock_guard<std::mutex> held(platform().lock);
    Window* w = findWindow(handle);
    if (!w)
        return FALSE;
    BOOL wasVisible = (w->record.style & WS_VISIBLE) != 0;
    w->record.showCommand = showCommand;
    if (showCommand == SW_HIDE)
        w->record.style &= ~(DWORD)WS_VISIBLE;
    else
        w->record.style |= WS_VISIBLE;
    return wasVisible;
}

// Only counts the calls; nothing is painted.
BOOL UpdateWindow(HWND handle)
{
    std::lock_guard<std::mutex> held(platform().lock);
    Window* w = findWindow(handle);
    if (!w)
        return FALSE;
    ++w->record.updates;
    return TRUE;
}

// The insert-after window and all flags but SWP_NOMOVE and SWP_NOSIZE are ignored. The client size
// is worked out under the lock, and WM_SIZE is sent after the lock is let go, through
// SendMessageW, so it reaches the owner's thread.
BOOL SetWindowPos(HWND handle, HWND, int x, int y, int width, int height, UINT flags)
{
    int clientWidth, clientHeight;
    {
        std::lock_guard<std::mutex> held(platform().lock);
        Window* w = findWindow(handle);
        if (!w)
            return FALSE;
        if (!(flags & SWP_NOMOVE)) {
            w->record.x = x;
            w->record.y = y;
        }
        if (!(flags & SWP_NOSIZE)) {
            w->record.width = width;
            w->record.height = height;
        }
        Insets insets = frameInsets(w->record.style, w->record.exStyle);
        // Clamped at 0 for a window smaller than its frame. For example, 600 x 272 with a sizing
        // frame, caption and client edge gives 588 x 241.
        clientWidth = std::max(0, w->record.width - insets.left - insets.right);
        clientHeight = std::max(0, w->record.height - insets.top - insets.bottom);
    }
    if (!(flags & SWP_NOSIZE))
        SendMessageW(handle, WM_SIZE, 0, MAKELPARAM(clientWidth, clientHeight));
    return TRUE;
}

// The repaint flag is ignored. The window is always both moved and resized, so WM_SIZE is always
// sent.
BOOL MoveWindow(HWND handle, int x, int y, int width, int height, BOOL)
{
    return SetWindowPos(handle, nullptr, x, y, width, height, SWP_NOZORDER);
}

// Children keep positions relative to the parent's client area. For example, a child at 10, 5
// inside a top-level window at 26, 26 with 6-pixel sides and a 25-pixel top reports its left and
// top as 42, 56.
BOOL GetWindowRect(HWND handle, LPRECT rect)
{
    std::lock_guard<std::mutex> held(platform().lock);
    Window* w = findWindow(handle);
    if (!w || !rect)
        return FALSE;
    POINT origin = {w->record.x, w->record.y};
    if (w->record.parent) {
        POINT parentOrigin = clientOrigin(w->record.parent);
        origin.x += parentOrigin.x;
        origin.y += parentOrigin.y;
    }
    *rect = {origin.x, origin.y, origin.x + w->record.width, origin.y + w->record.height};
    return TRUE;
}

// Always at 0, 0, with the frame insets taken off and each side clamped at 0.
BOOL GetClientRect(HWND handle, LPRECT rect)
{
    std::lock_guard<std::mutex> held(platform().lock);
    Window* w = findWindow(handle);
    if (!w || !rect)
        return FALSE;
    Insets insets = frameInsets(w->record.style, w->record.exStyle);
    *rect = {0, 0, std::max(0, w->record.width - insets.left - insets.right),
             std::max(0, w->record.height - insets.top - insets.bottom)};
    return TRUE;
}

// The styles come back with what Windows adds to them, not as stored. An unknown index or window
// gives 0.
LONG_PTR GetWindowLongPtrW(HWND handle, int index)
{
    std::lock_guard<std::mutex> held(platform().lock);
    Window* w = findWindow(handle);
    if (!w)
        return 0;
    switch (index) {
    case GWL_STYLE:
        return (LONG_PTR)reportedStyle(w->record);
    case GWL_EXSTYLE:
        return (LONG_PTR)reportedExStyle(w->record);
    case GWLP_ID:
        return w->record.id;
    case GWLP_HINSTANCE:
        return (LONG_PTR)w->record.instance;
    case GWLP_HWNDPARENT:
        return (LONG_PTR)w->record.parent;
    case GWLP_WNDPROC:
        return (LONG_PTR)w->procedure;
    default:
        return 0;
    }
}

// Null for a top-level window, because only children keep a parent.
HWND GetParent(HWND handle)
{
    std::lock_guard<std::mutex> held(platform().lock);
    Window* w = findWindow(handle);
    return w ? w->record.parent : nullptr;
}

// Gives the spelling used at registration, truncated to capacity - 1 characters and terminated,
// and returns the number of characters copied.
int GetClassNameW(HWND handle, LPWSTR name, int capacity)
{
    std::lock_guard<std::mutex> held(platform().lock);
    Window* w = findWindow(handle);
    if (!w || capacity <= 0)
        return 0;
    std::wstring registered = registeredName(w->record.className);
    int length = std::min((int)registered.size(), capacity - 1);
    std::copy(registered.begin(), registered.begin() + length, name);
    name[length] = L'\0';
    return length;
}
