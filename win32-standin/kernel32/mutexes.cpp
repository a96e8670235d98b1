// Mutexes, waits and handles (events are in events.cpp). A wait on a handle
// that does not exist fails with WAIT_FAILED; a mutex whose owner ended is
// given to the next waiter as abandoned. A named mutex is shared with other
// processes through flock(2) on the file dev/shm/NAME.mutex-UID under the
// layer's root: the user's own, as a session's on Windows; the system lets it
// go when its process ends.
#include "core/platformState.h"
#include "kernel32/fileMappingRoot.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <thread>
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

// Takes the other processes' part of a named mutex, trying until `deadline`.
bool lockAcrossProcesses(int file, DWORD milliseconds, std::chrono::steady_clock::time_point deadline)
{
    for (;;) {
        if (flock(file, LOCK_EX | LOCK_NB) == 0)
            return true;
        if (errno != EWOULDBLOCK && errno != EINTR)
            return true;  // a lock the file system cannot give: as good as none
        if (milliseconds != INFINITE && std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

}  // namespace

HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES, BOOL initialOwner, LPCWSTR name)
{
    int lockFile = -1;
    if (name) {
        std::string path = namedObjectPath(name);
        if (!path.empty())
            path += ".mutex-" + std::to_string(getuid());
        lockFile = path.empty() ? -1 : open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (lockFile < 0) {
            SetLastError(path.empty() ? ERROR_INVALID_PARAMETER : ERROR_ACCESS_DENIED);
            return nullptr;
        }
        // Owning it at once would need the other processes' part too; nothing here asks for that.
        initialOwner = FALSE;
    }
    PlatformState& p = platform();
    std::lock_guard<std::mutex> held(p.lock);
    auto object = std::make_shared<KernelObject>();
    object->kind = KernelObject::Mutex;
    object->mutex.lockFile = lockFile;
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
        if (object.lockFile >= 0)
            flock(object.lockFile, LOCK_UN);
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
    if (m.lockFile >= 0 && m.recursion == 1) {
        // Owned among this process's threads; now among the processes, without the layer's lock.
        int file = m.lockFile;
        held.unlock();
        if (!lockAcrossProcesses(file, milliseconds, deadline)) {
            held.lock();
            if (m.owner == me) {
                m.owner = 0;
                m.recursion = 0;
            }
            held.unlock();
            object->signalled.notify_all();
            return WAIT_TIMEOUT;
        }
    }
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
    if (found->second->kind == KernelObject::Mutex && found->second->mutex.lockFile >= 0)
        close(found->second->mutex.lockFile);
    p.handles.erase(found);
    return TRUE;
}
