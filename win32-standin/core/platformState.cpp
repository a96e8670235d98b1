/*
 * Holds the layer's single platform state and each thread's state, and ends a simulated process. A
 * thread's state is made on its first call and tagged with the current generation;
 * endProcessAndReset bumps the generation so that thread-local states left from the ended process
 * are replaced on next use. Ending marks the process, wakes every waiter and joins the threads the
 * layer started, which leave at their next blocking call, then clears sockets, input, views and
 * the records.
 */
#include "core/platformState.h"

namespace standin {

namespace {

// Bumped at every reset, so that a thread's state from an earlier simulated
// process is never taken for the current one.
unsigned generation = 1;

struct CurrentThread {
    unsigned generation = 0;
    std::shared_ptr<ThreadState> state;
};
thread_local CurrentThread current;

}  // namespace

PlatformState& platform()
{
    static PlatformState state;
    return state;
}

ThreadState& currentThread()
{
    if (current.generation != generation || !current.state) {
        PlatformState& p = platform();
        current.state = std::make_shared<ThreadState>();
        current.state->id = p.nextThreadId++;
        current.state->thread = pthread_self();
        current.generation = generation;
        p.threads.push_back(current.state);
    }
    return *current.state;
}

void adoptCurrentThread(const std::shared_ptr<ThreadState>& state)
{
    current.state = state;
    current.generation = generation;
}

void endThreadIfProcessEnding(std::unique_lock<std::mutex>& held)
{
    if (!platform().processEnding || !currentThread().startedByLayer)
        return;
    held.unlock();
    pthread_exit(nullptr);
}

void wakeEveryone()
{
    PlatformState& p = platform();
    p.changed.notify_all();
    for (auto& thread : p.threads)
        thread->wake.notify_all();
    for (auto& handle : p.handles)
        handle.second->signalled.notify_all();
}

void endProcessAndReset()
{
    PlatformState& p = platform();
    std::vector<std::shared_ptr<ThreadState>> toJoin;
    {
        std::lock_guard<std::mutex> held(p.lock);
        p.processEnding = true;
        for (auto& thread : p.threads) {
            // The calling thread is skipped, since joining itself would never return.
            if (thread->startedByLayer && !pthread_equal(thread->thread, pthread_self()))
                toJoin.push_back(thread);
        }
        wakeEveryone();
    }
    wakeBlockedSockets();
    // Joined only after the lock is released: the ending threads take it again in their waits
    // before they exit.
    for (auto& thread : toJoin)
        pthread_join(thread->thread, nullptr);

    closeAllSockets();
    resetDirectInput();
    unmapAllViews();

    std::lock_guard<std::mutex> held(p.lock);
    p.processEnding = false;
    p.handles.clear();
    p.threads.clear();
    p.classes.clear();
    p.classOrder.clear();
    p.windows.clear();
    p.windowOrder.clear();
    p.commandLine = DEFAULT_COMMAND_LINE;
    p.fileMappingRoot = "/";
    ++generation;
}

}  // namespace standin
