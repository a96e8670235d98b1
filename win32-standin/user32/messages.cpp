// The message queues: posted and sent messages, the loop's GetMessageW, and
// SendMessageW across threads, delivered on the window's own thread while it
// waits in GetMessageW (or in a message box), the sender blocked meanwhile;
// only the text of the layer's own edit control is set from the sender's thread.
#include "user32/windowManager.h"

#include <algorithm>
#include <cstdio>

namespace standin {

namespace {

std::shared_ptr<ThreadState> findThread(DWORD id)
{
    for (auto& thread : platform().threads) {
        if (thread->id == id)
            return thread;
    }
    return nullptr;
}

}  // namespace

void handleSentMessages(std::unique_lock<std::mutex>& held)
{
    ThreadState& me = currentThread();
    while (!me.sent.empty()) {
        SentMessage* sent = me.sent.front();
        me.sent.pop_front();
        sent->taken = true;
        held.unlock();
        LRESULT result = callProcedure(sent->window, sent->message, sent->wParam, sent->lParam);
        held.lock();
        sent->result = result;
        sent->done = true;
        platform().changed.notify_all();
        // Woken with the lock held: once it is let go the sender may see `done`,
        // return and end, and its thread state with it.
        sent->sender->wake.notify_all();
    }
}

}  // namespace standin

using namespace standin;

BOOL GetMessageW(LPMSG message, HWND window, UINT filterMin, UINT filterMax)
{
    if (window || filterMin || filterMax) {
        fprintf(stderr, "win32-standin: GetMessageW with a filter is not implemented\n");
        return -1;
    }
    PlatformState& p = platform();
    std::unique_lock<std::mutex> held(p.lock);
    ThreadState& me = currentThread();
    for (;;) {
        endThreadIfProcessEnding(held);
        handleSentMessages(held);
        if (!me.posted.empty()) {
            *message = me.posted.front();
            me.posted.pop_front();
            return message->message != WM_QUIT;
        }
        if (me.quitPosted) {
            me.quitPosted = false;
            *message = MSG{nullptr, WM_QUIT, (WPARAM)me.quitCode, 0, 0, {0, 0}};
            return FALSE;
        }
        // The lock was let go while sent messages were handled: the process may have begun to end.
        endThreadIfProcessEnding(held);
        me.wake.wait(held);
    }
}

BOOL TranslateMessage(const MSG*)
{
    // There is no keyboard here, so there is never anything to translate.
    return FALSE;
}

LRESULT DispatchMessageW(const MSG* message)
{
    if (!message || !message->hwnd)
        return 0;
    return callProcedure(message->hwnd, message->message, message->wParam, message->lParam);
}

void PostQuitMessage(int exitCode)
{
    PlatformState& p = platform();
    std::lock_guard<std::mutex> held(p.lock);
    ThreadState& me = currentThread();
    me.quitPosted = true;
    me.quitCode = exitCode;
    p.changed.notify_all();
}

BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    PlatformState& p = platform();
    std::lock_guard<std::mutex> held(p.lock);
    std::shared_ptr<ThreadState> target;
    if (!window) {
        target = findThread(currentThread().id);
    } else if (Window* w = findWindow(window)) {
        target = findThread(w->record.thread);
    }
    if (!target || target->ended) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    target->posted.push_back(MSG{window, message, wParam, lParam, 0, {0, 0}});
    target->wake.notify_all();
    p.changed.notify_all();
    return TRUE;
}

LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    PlatformState& p = platform();
    std::unique_lock<std::mutex> held(p.lock);
    Window* w = findWindow(window);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    ThreadState& me = currentThread();
    if (w->record.thread == me.id) {
        WNDPROC procedure = w->procedure;
        held.unlock();
        return procedure(window, message, wParam, lParam);
    }

    std::shared_ptr<ThreadState> owner = findThread(w->record.thread);
    if (!owner || owner->ended)
        return 0;
    // The layer's own edit control, not subclassed, keeps its text under the
    // layer's lock and shows it through the presenter, which any thread may
    // call: its WM_SETTEXT is done on the sender's thread, as the owner's
    // would do it, and the sender has the text set when the call returns.
    // The update thread sets the status line so every cycle; going through
    // the owner would cost two thread switches more each time.
    if (message == WM_SETTEXT && w->procedure == editProcedure) {
        held.unlock();
        setWindowText(window, (LPCWSTR)lParam);
        return TRUE;
    }
    SentMessage sent{window, message, wParam, lParam, &me};
    owner->sent.push_back(&sent);
    p.changed.notify_all();  // the owner may wait in a host's message box
    held.unlock();
    owner->wake.notify_all();
    held.lock();
    for (;;) {
        bool ending = p.processEnding && me.startedByLayer;
        if (sent.done)
            return sent.result;
        // A message the owner has taken is waited for even while the process
        // ends: the owner writes its answer into it afterwards. Only an owner
        // that has ended will not.
        if (owner->ended || (ending && !sent.taken)) {
            auto& queue = owner->sent;
            queue.erase(std::remove(queue.begin(), queue.end(), &sent), queue.end());
            endThreadIfProcessEnding(held);
            return 0;
        }
        me.wake.wait(held);
    }
}
