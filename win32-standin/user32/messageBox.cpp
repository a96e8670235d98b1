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
    size_t index = p.messageBoxes.size();
    p.messageBoxes.push_back(MessageBoxRecord{owner, body, title, type, currentThread().id, false});
    p.changed.notify_all();

    if (p.testWorldActive) {
        if (!p.holdMessageBoxes) {
            p.messageBoxes[index].dismissed = true;
            return IDOK;
        }
        for (;;) {
            endThreadIfProcessEnding(held);
            handleSentMessages(held);
            if (p.messageBoxes[index].dismissed)
                return IDOK;
            p.changed.wait(held);
        }
    }

    Presenter* presenter = p.presenter;
    p.messageBoxes[index].dismissed = true;
    held.unlock();
    if (presenter)
        presenter->messageBox(owner, body, title, type);
    else
        fprintf(stderr, "%ls: %ls\n", title.c_str(), body.c_str());
    return IDOK;
}
