// The system's icons and cursors, and the stock GUI font. Each is a fixed
// handle, so a test can compare what a window was given.
#include "win32-standin/platform.h"

HICON LoadIconW(HINSTANCE instance, LPCWSTR name)
{
    if (!instance && name == IDI_APPLICATION)
        return (HICON)0x10003;
    return nullptr;
}

HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name)
{
    if (!instance && name == IDC_ARROW)
        return (HCURSOR)0x10005;
    return nullptr;
}

HGDIOBJ GetStockObject(int object)
{
    if (object == DEFAULT_GUI_FONT)
        return (HGDIOBJ)0x0A0017;
    return nullptr;
}
