// DefWindowProcW: what a window does with the messages its procedure leaves.
#include "user32/windowManager.h"

using namespace standin;

// WM_NCCREATE returns TRUE so creation goes on, and WM_CLOSE destroys the window. Text messages
// use the window's stored text, and every other message returns 0.
LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_NCCREATE:
        return TRUE;
    case WM_CLOSE:
        DestroyWindow(window);
        return 0;
    case WM_SETTEXT:
        setWindowText(window, (LPCWSTR)lParam);
        return TRUE;
    case WM_GETTEXT:
        return copyWindowText(window, wParam, lParam);
    case WM_GETTEXTLENGTH:
        return windowTextLength(window);
    default:
        return 0;
    }
}
