// DefWindowProcW and the built-in EDIT control, which keeps its text and font.
#include "user32/windowManager.h"

#include <algorithm>

namespace standin {

namespace {

// Copies at most capacity - 1 characters and terminates them. For example, the text "Hello" with a
// capacity of 4 gives "Hel" and returns 3. A zero capacity, a null buffer or an unknown window
// writes nothing and returns 0.
LRESULT copyWindowText(HWND window, WPARAM capacity, LPARAM buffer)
{
    std::lock_guard<std::mutex> held(platform().lock);
    Window* w = findWindow(window);
    if (!w || capacity == 0 || !buffer)
        return 0;
    WCHAR* out = (WCHAR*)buffer;
    size_t length = std::min(w->record.text.size(), (size_t)capacity - 1);
    std::copy(w->record.text.begin(), w->record.text.begin() + length, out);
    out[length] = L'\0';
    return (LRESULT)length;
}

// Counts characters without the terminator, as WM_GETTEXTLENGTH does. An unknown window gives 0.
LRESULT windowTextLength(HWND window)
{
    std::lock_guard<std::mutex> held(platform().lock);
    Window* w = findWindow(window);
    return w ? (LRESULT)w->record.text.size() : 0;
}

}  // namespace

// A null text is stored as empty. The host hears of every text set, but the presenter only of
// windows run by the built-in edit procedure, and it is called after the lock is let go.
void setWindowText(HWND window, LPCWSTR text)
{
    std::wstring value = text ? text : L"";
    Presenter* presenter = nullptr;
    {
        std::lock_guard<std::mutex> held(platform().lock);
        Window* w = findWindow(window);
        if (!w)
            return;
        w->record.text = value;
        if (PlatformHooks* host = hooks())
            host->textSet(window, value);
        // Chosen by procedure, not by class name: the procedure is what identifies the built-in
        // edit control.
        if (w->procedure == editProcedure)
            presenter = platform().presenter;
    }
    if (presenter)
        presenter->statusText(window, value);
}

LRESULT CALLBACK editProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    // Stores the font and whether the low word of lParam asked for a redraw; nothing is redrawn
    // here.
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
        // Null until a font is set, and for an unknown window.
        return w ? (LRESULT)w->record.font : 0;
    }
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

}  // namespace standin

using namespace standin;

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
