// Unnamed events, as a worker uses one to wake another: SetEvent wakes the
// threads waiting on it; a wait takes an auto-reset event's signal, so that
// each SetEvent wakes one wait. Named events would be shared with other
// processes, which nothing here needs.
#include "core/platformState.h"

using namespace standin;

HANDLE CreateEventW(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCWSTR name)
{
    PlatformState& p = platform();
    std::lock_guard<std::mutex> held(p.lock);
    if (name) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    auto object = std::make_shared<KernelObject>();
    object->kind = KernelObject::Event;
    object->event.manualReset = manualReset != FALSE;
    object->event.set = initialState != FALSE;
    HANDLE handle = (HANDLE)(p.nextHandle += 4);
    p.handles[handle] = object;
    return handle;
}

HANDLE OpenEventW(DWORD, BOOL, LPCWSTR)
{
    // A game's events live in its own Wine prefix, out of a native program's reach.
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
}

BOOL SetEvent(HANDLE event)
{
    PlatformState& p = platform();
    std::unique_lock<std::mutex> held(p.lock);
    auto found = p.handles.find(event);
    if (found == p.handles.end() || found->second->kind != KernelObject::Event) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    std::shared_ptr<KernelObject> object = found->second;
    if (object->event.set)
        return TRUE;  // already set: nobody waits on it
    object->event.set = true;
    // A host parks the program's timed waits on the layer's `changed`.
    if (hooks())
        p.changed.notify_all();
    // Woken after the lock is let go, as ReleaseMutex does.
    held.unlock();
    object->signalled.notify_all();
    return TRUE;
}
