// The stand-in layer's own state: one lock, and the records of every kernel
// object, window and thread. A thread blocks on the condition of what it
// waits for (its own `wake` for messages, an object's `signalled` in a wait),
// so that a change wakes only the threads it concerns; `changed` is for a
// host's waits. Every wait gives up when the simulated process ends.
#pragma once

#include "core/platformHooks.h"
#include "core/records.h"
#include "win32-standin/platform.h"

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace standin {

struct ThreadState;

struct SentMessage {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    ThreadState* sender;
    LRESULT result = 0;
    bool taken = false;  // the owner is handling it: the sender waits for it, it lives on the sender's stack
    bool done = false;
};

struct ThreadState {
    DWORD id = 0;
    pthread_t thread{};
    bool startedByLayer = false;  // joined when the process ends
    bool holdable = false;        // made by CreateThread: waits while new threads are held
    ThreadRecord record{};
    std::deque<MSG> posted;
    std::deque<SentMessage*> sent;
    std::condition_variable wake;  // a message for it, a reply to its send, the end of the process
    bool quitPosted = false;
    int quitCode = 0;
    bool ended = false;
};

struct MutexObject {
    DWORD owner = 0;  // thread id, 0 when free
    unsigned recursion = 0;
    int lockFile = -1;  // a named mutex: the file whose flock(2) it holds across processes, closed with the handle
};

// A named file mapping: the open file behind it. The file is closed with the
// object; one the layer made for CreateFileMappingW is removed then too, as
// Windows lets a section go with its last handle.
struct MappingObject {
    int file = -1;
    bool writable = false;
    std::string madePath;  // set when CreateFileMappingW made the file
    ~MappingObject();
};

// An unnamed event: set until a wait takes it (auto-reset) or for good (manual reset).
struct EventObject {
    bool manualReset = false;
    bool set = false;
};

struct KernelObject {
    enum Kind { Mutex, Thread, File, FileMapping, Event } kind;
    int fd = -1;  // a file's descriptor, closed with the handle
    std::condition_variable signalled;  // released, set, or its thread ended
    MutexObject mutex;
    EventObject event;
    std::shared_ptr<ThreadState> thread;
    MappingObject mapping;
};

struct WindowClass {
    WindowClassRecord record;
};

struct Window {
    WindowAttributes record;
    WNDPROC procedure = nullptr;
    std::vector<HWND> children;
};

// What the user sees of the layer outside tests: the status text and the
// message boxes. The console shows them on the terminal; the test world
// records them instead.
struct Presenter {
    virtual void statusText(HWND window, const std::wstring& text) = 0;
    // Returns once the box is dismissed.
    virtual void messageBox(HWND owner, const std::wstring& text, const std::wstring& caption, UINT type) = 0;
    // A note for standard error (one line or more, each ending in '\n').
    virtual void note(const std::string& text) { fputs(text.c_str(), stderr); }
    virtual ~Presenter() = default;
};

#define DEFAULT_COMMAND_LINE L"tachglow"

struct PlatformState {
    std::mutex lock;
    std::condition_variable changed;

    bool processEnding = false;
    Presenter* presenter = nullptr;
    // Set while a host (the test world) scripts and watches the program.
    std::atomic<PlatformHooks*> hooks{nullptr};

    uintptr_t nextHandle = 0x100;
    std::map<HANDLE, std::shared_ptr<KernelObject>> handles;
    DWORD nextThreadId = 0x1000;
    std::vector<std::shared_ptr<ThreadState>> threads;  // every thread that called the layer

    std::map<std::wstring, WindowClass> classes;
    std::vector<std::wstring> classOrder;
    uintptr_t nextWindow = 0x10000;
    std::map<HWND, Window> windows;
    std::vector<HWND> windowOrder;
    // What GetCommandLineW answers; the Linux entry or a test sets it before the program starts.
    std::wstring commandLine = DEFAULT_COMMAND_LINE;
    // The folder under which named mappings are the files dev/shm/<name>:
    // "/" for the Linux program; a test's own folder in tests.
    std::string fileMappingRoot = "/";
    std::map<const void*, size_t> views;  // mapped views and their lengths
};

PlatformState& platform();

// The host plugged in, or null. Read without the lock: it is set before the
// program starts and cleared after its threads have ended.
inline PlatformHooks* hooks()
{
    return platform().hooks.load(std::memory_order_acquire);
}

// The calling thread's state, made on first use.
ThreadState& currentThread();

// Ends the calling thread when the simulated process is ending. Call with the
// platform lock held by `held`, which is released on the way out.
void endThreadIfProcessEnding(std::unique_lock<std::mutex>& held);

// Wakes every blocked thread, for a change that may concern any of them (a
// thread's end, the process ending). Lock held.
void wakeEveryone();

// Waits on `changed` until `ready` holds, ending the thread if the process ends.
template <typename Ready>
void waitUntil(std::unique_lock<std::mutex>& held, Ready ready)
{
    for (;;) {
        endThreadIfProcessEnding(held);
        if (ready())
            return;
        platform().changed.wait(held);
    }
}

// Handles messages sent to the calling thread's windows from other threads.
// Called with the platform lock held; releases it while a procedure runs.
void handleSentMessages(std::unique_lock<std::mutex>& held);

// Ends the simulated process: every thread the layer started ends at its next
// blocking call; waits for them; then resets the layer to its fresh state.
void endProcessAndReset();

// Wakes threads blocked in the real recv so that they see the process ending.
void wakeBlockedSockets();
void closeAllSockets();
void resetDirectInput();
void unmapAllViews();

}  // namespace standin
