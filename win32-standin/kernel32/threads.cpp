// CreateThread and friends, on POSIX threads.
#include "core/platformState.h"

namespace standin {

// runThread calls this with the handed-over state before it takes the layer's lock or runs
// anything else on the new thread.
void adoptCurrentThread(const std::shared_ptr<ThreadState>& state);

namespace {

// Guard made in runThread before anything else on the thread runs, so its destructor marks the
// state ended on every way out of runThread, whether the start routine returned or the stack
// unwound.
struct MarkEnded {
    std::shared_ptr<ThreadState> state;
    // Runs when the body returns and when the thread is ended with the process.
    ~MarkEnded()
    {
        // Both ended flags are set under the layer's lock: GetExitCodeThread reads the state's
        // flag, and PostMessageW and SendMessageW refuse or give up on a thread once it is set.
        std::lock_guard<std::mutex> held(platform().lock);
        state->ended = true;
        state->record.ended = true;
        // Its handle is signalled, the mutexes it held are abandoned, and
        // messages sent to it are not answered: rare enough to wake everyone.
        wakeEveryone();
    }
};

// Entry point given to pthread_create. The argument is a heap-allocated shared_ptr made by
// startLayerThread; it is copied and deleted at once, so this thread keeps its own reference and
// the state outlives anything the layer drops.
void* runThread(void* argument)
{
    std::shared_ptr<ThreadState>* handedOver = static_cast<std::shared_ptr<ThreadState>*>(argument);
    std::shared_ptr<ThreadState> state = *handedOver;
    delete handedOver;
    adoptCurrentThread(state);

    // Made before the process-ending check, so a thread stopped there still counts as ended.
    MarkEnded marker{state};
    {
        std::unique_lock<std::mutex> held(platform().lock);
        endThreadIfProcessEnding(held);
        // Only holdable threads, which are those from CreateThread, are announced to a host; a
        // layer thread started with holdable false is not.
        if (PlatformHooks* host = hooks(); host && state->holdable)
            host->threadStarting(held);
    }
    // Called without the lock, so the start routine may call back into the layer.
    DWORD exitCode = state->record.start(state->record.parameter);
    // This lock is released before the marker's destructor takes it again, because locals are
    // destroyed in reverse order; with std::mutex the other order would deadlock.
    std::lock_guard<std::mutex> held(platform().lock);
    state->record.exitCode = exitCode;
    state->record.returned = true;
    return nullptr;
}

}  // namespace

// Starts a thread that the layer joins when the simulated process ends.
std::shared_ptr<ThreadState> startLayerThread(LPTHREAD_START_ROUTINE start, LPVOID parameter,
                                              size_t stackSize, DWORD flags, bool holdable)
{
    PlatformState& p = platform();
    std::unique_lock<std::mutex> held(p.lock);
    // Once the process is ending no thread is started, and callers get null.
    if (p.processEnding)
        return nullptr;
    auto state = std::make_shared<ThreadState>();
    // The id is taken from the counter under the lock, so no two threads share one.
    state->id = p.nextThreadId++;
    state->startedByLayer = true;
    state->holdable = holdable;
    state->record.start = start;
    state->record.parameter = parameter;
    state->record.stackSize = stackSize;
    state->record.flags = flags;
    state->record.id = state->id;
    // Heap copy for the new thread to own. If pthread_create fails no thread will delete it, so it
    // is deleted here.
    auto* handedOver = new std::shared_ptr<ThreadState>(state);
    if (pthread_create(&state->thread, nullptr, runThread, handedOver) != 0) {
        delete handedOver;
        return nullptr;
    }
    // Listed only once the thread exists, so findThread never returns a thread that failed to
    // start.
    p.threads.push_back(state);
    p.changed.notify_all();
    return state;
}

}  // namespace standin

using namespace standin;

// The security attributes are ignored. Threads made here are holdable, and each gets a thread
// kernel object in the handle table.
HANDLE CreateThread(LPSECURITY_ATTRIBUTES, size_t stackSize, LPTHREAD_START_ROUTINE start, LPVOID parameter,
                    DWORD flags, LPDWORD threadId)
{
    std::shared_ptr<ThreadState> state = startLayerThread(start, parameter, stackSize, flags, true);
    if (!state)
        return nullptr;
    PlatformState& p = platform();
    std::lock_guard<std::mutex> held(p.lock);
    // Handles step by 4 from the shared counter, so each value is handed out once.
    HANDLE handle = (HANDLE)(p.nextHandle += 4);
    auto object = std::make_shared<KernelObject>();
    object->kind = KernelObject::Thread;
    object->thread = state;
    p.handles[handle] = object;
    if (threadId)
        *threadId = state->id;
    return handle;
}

DWORD GetCurrentThreadId()
{
    std::lock_guard<std::mutex> held(platform().lock);
    return currentThread().id;
}

BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode)
{
    // The value Windows reports for a thread that is still running; a thread that returned 259
    // itself reads the same.
    const DWORD stillActive = 259;
    PlatformState& p = platform();
    std::lock_guard<std::mutex> held(p.lock);
    auto found = p.handles.find(thread);
    if (found == p.handles.end() || found->second->kind != KernelObject::Thread) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Reports the exit code only once the marker has run, so a thread whose start routine returned
    // but has not yet been marked still reads as active.
    const ThreadState& state = *found->second->thread;
    *exitCode = state.ended ? state.record.exitCode : stillActive;
    return TRUE;
}
