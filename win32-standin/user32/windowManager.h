// Shared between the files of the window manager.
#pragma once

#include "core/platformState.h"

namespace standin {

// The window's record, or null when there is no such window. Lock held.
Window* findWindow(HWND handle);
// Calls the window's procedure on the calling thread, without the lock held.
LRESULT callProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The window procedure of the built-in EDIT class.
LRESULT CALLBACK editProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Sets a window's text and tells the presenter about a status box's. Lock not held.
void setWindowText(HWND window, LPCWSTR text);
// WM_GETTEXT and WM_GETTEXTLENGTH. Lock not held.
LRESULT copyWindowText(HWND window, WPARAM capacity, LPARAM buffer);
LRESULT windowTextLength(HWND window);

}  // namespace standin
