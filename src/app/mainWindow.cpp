#include "app/mainWindow.h"

#include "app/processState.h"

// The status box is created with the main window and never moved or resized:
// it stays 584 x 240 in the top-left corner whatever the user does.
static void createStatusBox(HWND window)
{
    process.statusBox = CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"", STATUS_BOX_STYLE,
                                        0, 0, STATUS_BOX_WIDTH, STATUS_BOX_HEIGHT,
                                        window, (HMENU)(INT_PTR)STATUS_BOX_ID,
                                        GetModuleHandleW(nullptr), nullptr);
    if (!process.statusBox) {
        // The program runs on without a visible status.
        MessageBoxW(window, L"Could not create edit box.", L"Error", MB_ICONERROR);
        return;
    }
    SendMessageW(process.statusBox, WM_SETFONT, (WPARAM)GetStockObject(DEFAULT_GUI_FONT),
                 MAKELPARAM(FALSE, 0));
}

LRESULT CALLBACK mainWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE:
        createStatusBox(window);
        return 0;
    case WM_CLOSE:
        DestroyWindow(window);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}
