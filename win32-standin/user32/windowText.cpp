// A window's text: set (the status box's is shown by the presenter), copied out, measured.
#include "user32/windowManager.h"

#include <algorithm>

namespace standin {

// Copies at most capacity - 1 characters and terminates them: the text "Hello" with a capacity of
// 3 gives "He" and returns 2. A zero capacity, null buffer or unknown window returns 0 and writes
// nothing.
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

// Length without the terminator; 0 for an unknown window.
LRESULT windowTextLength(HWND window)
{
    std::lock_guard<std::mutex> held(platform().lock);
    Window* w = findWindow(window);
    return w ? (LRESULT)w->record.text.size() : 0;
}

// A null text becomes empty. The host is told of every text set, under the lock. The presenter is
// told only for windows run by editProcedure, after the lock is let go.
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
        if (w->procedure == editProcedure)
            presenter = platform().presenter;
    }
    if (presenter)
        presenter->statusText(window, value);
}

}  // namespace standin
