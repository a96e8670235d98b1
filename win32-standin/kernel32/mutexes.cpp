// Unnamed mutexes, waits and handles (events are in events.cpp). A wait on a handle that does not exist
// fails with WAIT_FAILED; a mutex whose owner ended is given to the next
// waiter as abandoned.
#include "core/platformState.h"

#include <unistd.h>

using namespace standin;

namespace {

bool ownerEnded(DWORD owner)
{
    for (auto& thread : platform().threads) {
        if (thread->id == owner)
            return thread->ended;
    }
    return true;
}

}  // namespace

HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES, BOOL initialOwner, LPCWSTR name)
{
    PlatformState& p = platform();
    std::lock_guard<std::mutex> held(p.lock);
    if (name) {
        // Named mutexes are shared between processes; nothing here needs one.
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    auto object = std::make_shared<KernelObject>();
    object->kind = KernelObject::Mutex;
    if (initialOwner) {
        object->mutex.owner = currentThread().id;
        object->mutex.recursion = 1;
    }
    HANDLE handle = (HANDLE)(p.nextHandle += 4);
    p.handles[handle] = object;
    return handle;
}

BOOL ReleaseMutex(HANDLE mutex)
{
    PlatformState& p = platform();
    std::unique_lock<std::mutex> held(p.lock);
    auto found = p.handles.find(mutex);
    if (found == p.handles.end() || found->second->kind != KernelObject::Mutex) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    MutexObject& object = found->second->mutex;
    if (object.owner != currentThread().id) {
        SetLastError(ERROR_NOT_OWNER);
        return FALSE;
    }
    if (--object.recursion == 0) {
        object.owner = 0;
        // A waiter is woken after the lock is let go, so that it does not wake only to wait for it.
        std::shared_ptr<KernelObject> released = found->second;
        held.unlock();
        released->signalled.notify_all();
    }
    return TRUE;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds)
{
    PlatformState& p = platform();
    std::unique_lock<std::mutex> held(p.lock);
    auto found = p.handles.find(handle);
    if (found == p.handles.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    std::shared_ptr<KernelObject> object = found->second;
    if (object->kind == KernelObject::File) {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    DWORD me = currentThread().id;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);

    auto signalled = [&] {
        if (object->kind == KernelObject::Thread)
            return object->thread->ended;
        if (object->kind == KernelObject::Event)
            return object->event.set;
        const MutexObject& m = object->mutex;
        return m.owner == 0 || m.owner == me || ownerEnded(m.owner);
    };
    // A host holds a timed wait on an event as it holds a Sleep, so that a
    // test decides whether the time runs out or the event comes first.
    bool real = true;
    if (PlatformHooks* host = hooks(); host && object->kind == KernelObject::Event && milliseconds != INFINITE &&
                                       milliseconds != 0 && currentThread().startedByLayer) {
        endThreadIfProcessEnding(held);
        if (!signalled()) {
            HostWait outcome = host->timedWait(held, milliseconds, signalled);
            if (outcome == HOST_WAIT_TIMEOUT)
                return WAIT_TIMEOUT;
            real = outcome == HOST_WAIT_REAL;
        }
    }
    for (; real;) {
        endThreadIfProcessEnding(held);
        if (signalled())
            break;
        if (milliseconds == INFINITE) {
            object->signalled.wait(held);
        } else if (object->signalled.wait_until(held, deadline) == std::cv_status::timeout && !signalled()) {
            return WAIT_TIMEOUT;
        }
    }
    if (object->kind == KernelObject::Thread)
        return WAIT_OBJECT_0;
    if (object->kind == KernelObject::Event) {
        if (!object->event.manualReset)
            object->event.set = false;
        return WAIT_OBJECT_0;
    }

    MutexObject& m = object->mutex;
    DWORD outcome = WAIT_OBJECT_0;
    if (m.owner != 0 && m.owner != me) {
        outcome = WAIT_ABANDONED;
        m.recursion = 0;
    }
    m.owner = me;
    ++m.recursion;
    return outcome;
}

BOOL CloseHandle(HANDLE handle)
{
    PlatformState& p = platform();
    std::lock_guard<std::mutex> held(p.lock);
    // A mapping's file closes with its object, once no other holder keeps it.
    auto found = p.handles.find(handle);
    if (found == p.handles.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (found->second->kind == KernelObject::File)
        close(found->second->fd);
    p.handles.erase(found);
    return TRUE;
}
