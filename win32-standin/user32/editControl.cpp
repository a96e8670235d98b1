// The built-in EDIT control, which keeps its text and font.
#include "user32/windowManager.h"

namespace standin {

// WM_SETFONT keeps the font and the redraw flag, and WM_GETFONT returns that font, null until one
// is set. Every other message, the text messages included, goes to DefWindowProcW.
LRESULT CALLBACK editProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_SETFONT: {
        std::lock_guard<std::mutex> held(platform().lock);
        if (Window* w = findWindow(window)) {
            w->record.font = (HFONT)wParam;
            w->record.fontRedraw = LOWORD(lParam) != 0;
        }
        return 0;
    }
    case WM_GETFONT: {
        std::lock_guard<std::mutex> held(platform().lock);
        Window* w = findWindow(window);
        return w ? (LRESULT)w->record.font : 0;
    }
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

}  // namespace standin
