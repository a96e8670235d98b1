// Modal message boxes: the calling thread waits until the box is dismissed,
// handling messages sent to its windows meanwhile, as a modal loop does.
#include "user32/windowManager.h"

#include <cstdio>
#include <string>

using namespace standin;

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type)
{
    PlatformState& p = platform();
    std::unique_lock<std::mutex> held(p.lock);
    std::wstring body = text ? text : L"";
    std::wstring title = caption ? caption : L"Error";
    if (PlatformHooks* host = hooks()) {
        host->messageBox(held, owner, body, title, type);
        return IDOK;
    }

    Presenter* presenter = p.presenter;
    held.unlock();
    if (presenter)
        presenter->messageBox(owner, body, title, type);
    else
        fprintf(stderr, "%ls: %ls\n", title.c_str(), body.c_str());
    return IDOK;
}
