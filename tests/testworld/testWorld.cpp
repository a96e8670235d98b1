#include "testworld/testWorld.h"

#include "core/platformState.h"
#include "testworld/scriptedControllers.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace standin {

std::shared_ptr<ThreadState> startLayerThread(LPTHREAD_START_ROUTINE start, LPVOID parameter, size_t stackSize,
                                              DWORD flags, bool holdable);
int liveDevices();

namespace {

std::unique_ptr<ScriptedControllers> controllers;

struct EntryCall {
    EntryPoint entry;
    int showCommand;
};
EntryCall entryCall;
std::shared_ptr<ThreadState> entryThread;

// The simulated process's main thread: runs the entry, then ends the process
// as returning from WinMain does.
DWORD WINAPI runEntry(LPVOID)
{
    int exitCode = entryCall.entry(GetModuleHandleW(nullptr), nullptr, (LPSTR) "", entryCall.showCommand);
    bool endProcess;
    {
        PlatformState& p = platform();
        std::lock_guard<std::mutex> held(p.lock);
        p.entryReturned = true;
        p.exitCode = exitCode;
        endProcess = !p.keepThreadsAfterExit;
        if (endProcess)
            p.processEnding = true;
        p.changed.notify_all();
    }
    if (endProcess)
        wakeBlockedSockets();
    return (DWORD)exitCode;
}

template <typename Ready>
bool waitFor(Ready ready)
{
    PlatformState& p = platform();
    std::unique_lock<std::mutex> held(p.lock);
    return p.changed.wait_for(held, std::chrono::milliseconds(TestWorld::waitLimitMs), ready);
}

bool isEntryThread(const std::shared_ptr<ThreadState>& thread)
{
    return thread == entryThread;
}

}  // namespace

TestWorld::TestWorld()
{
    PlatformState& p = platform();
    std::lock_guard<std::mutex> held(p.lock);
    if (p.testWorldActive) {
        fprintf(stderr, "win32-standin: only one TestWorld at a time\n");
        abort();
    }
    p.testWorldActive = true;
    controllers.reset(new ScriptedControllers());
    setControllerBackend(controllers.get());
}

TestWorld::~TestWorld()
{
    endProcessAndReset();
    setControllerBackend(nullptr);
    controllers.reset();
    entryThread.reset();
}

int TestWorld::attach(const ScriptedController& controller)
{
    return controllers->attach(controller);
}

InjectedFailures& TestWorld::failures()
{
    // Set before the program starts; read under the lock by the layer.
    return platform().failures;
}

void TestWorld::holdMessageBoxes(bool hold)
{
    std::lock_guard<std::mutex> held(platform().lock);
    platform().holdMessageBoxes = hold;
}

void TestWorld::keepThreadsAfterExit(bool keep)
{
    std::lock_guard<std::mutex> held(platform().lock);
    platform().keepThreadsAfterExit = keep;
}

void TestWorld::sleepForReal(bool real)
{
    std::lock_guard<std::mutex> held(platform().lock);
    platform().realSleeps = real;
    platform().changed.notify_all();
}

void TestWorld::recordCalls(bool record)
{
    std::lock_guard<std::mutex> held(platform().lock);
    platform().recordCalls = record;
}

void TestWorld::keepLastTexts(size_t count)
{
    std::lock_guard<std::mutex> held(platform().lock);
    platform().textsKept = count;
}

void TestWorld::start(EntryPoint entry, int showCommand)
{
    entryCall = EntryCall{entry, showCommand};
    entryThread = startLayerThread(runEntry, nullptr, 0, 0, false);
}

bool TestWorld::waitForExit(int& exitCode)
{
    if (!waitFor([] { return platform().entryReturned; }))
        return false;
    std::lock_guard<std::mutex> held(platform().lock);
    exitCode = platform().exitCode;
    return true;
}

bool TestWorld::exited()
{
    std::lock_guard<std::mutex> held(platform().lock);
    return platform().entryReturned;
}

HINSTANCE TestWorld::instance()
{
    return GetModuleHandleW(nullptr);
}

size_t TestWorld::sleepsEntered()
{
    std::lock_guard<std::mutex> held(platform().lock);
    return platform().sleepsEntered;
}

bool TestWorld::waitForSleeps(size_t count)
{
    waitFor([&] { return platform().sleepsEntered >= count || platform().processEnding; });
    std::lock_guard<std::mutex> held(platform().lock);
    return platform().sleepsEntered >= count;
}

void TestWorld::releaseSleep()
{
    PlatformState& p = platform();
    std::lock_guard<std::mutex> held(p.lock);
    if (p.sleepsReleased < p.sleepsEntered) {
        ++p.sleepsReleased;
        p.changed.notify_all();
    }
}

bool TestWorld::runUntilSleep(size_t count)
{
    for (;;) {
        size_t entered = sleepsEntered();
        if (entered >= count)
            return true;
        releaseSleep();
        if (!waitForSleeps(entered + 1))
            return false;
    }
}

std::vector<DWORD> TestWorld::sleepDurations()
{
    std::lock_guard<std::mutex> held(platform().lock);
    return platform().sleepDurations;
}

std::vector<WindowClassRecord> TestWorld::windowClasses()
{
    PlatformState& p = platform();
    std::lock_guard<std::mutex> held(p.lock);
    std::vector<WindowClassRecord> list;
    for (const std::wstring& name : p.classOrder)
        list.push_back(p.classes[name].record);
    return list;
}

std::vector<WindowRecord> TestWorld::windows()
{
    PlatformState& p = platform();
    std::lock_guard<std::mutex> held(p.lock);
    std::vector<WindowRecord> list;
    for (HWND handle : p.windowOrder)
        list.push_back(p.windows[handle].record);
    return list;
}

WindowRecord TestWorld::window(HWND handle)
{
    PlatformState& p = platform();
    std::lock_guard<std::mutex> held(p.lock);
    auto found = p.windows.find(handle);
    if (found == p.windows.end()) {
        WindowRecord none = {};
        return none;
    }
    return found->second.record;
}

bool TestWorld::waitForWindows(size_t count)
{
    return waitFor([&] { return platform().windowOrder.size() >= count; });
}

std::vector<MessageBoxRecord> TestWorld::messageBoxes()
{
    std::lock_guard<std::mutex> held(platform().lock);
    return platform().messageBoxes;
}

bool TestWorld::waitForMessageBoxes(size_t count)
{
    return waitFor([&] { return platform().messageBoxes.size() >= count; });
}

void TestWorld::dismissMessageBox(size_t index)
{
    PlatformState& p = platform();
    std::lock_guard<std::mutex> held(p.lock);
    if (index < p.messageBoxes.size()) {
        p.messageBoxes[index].dismissed = true;
        p.changed.notify_all();
    }
}

std::vector<ThreadRecord> TestWorld::threads()
{
    PlatformState& p = platform();
    std::lock_guard<std::mutex> held(p.lock);
    std::vector<ThreadRecord> list;
    for (auto& thread : p.threads) {
        if (thread->startedByLayer && !isEntryThread(thread))
            list.push_back(thread->record);
    }
    return list;
}

void TestWorld::holdNewThreads(bool hold)
{
    std::lock_guard<std::mutex> held(platform().lock);
    platform().holdNewThreads = hold;
    platform().changed.notify_all();
}

bool TestWorld::waitForThreads(size_t count)
{
    return waitFor([&] {
        size_t started = 0;
        for (auto& thread : platform().threads)
            started += thread->startedByLayer && !isEntryThread(thread);
        return started >= count;
    });
}

bool TestWorld::waitForThreadEnd(size_t index)
{
    return waitFor([&] {
        size_t seen = 0;
        for (auto& thread : platform().threads) {
            if (!thread->startedByLayer || isEntryThread(thread))
                continue;
            if (seen++ == index)
                return thread->ended;
        }
        return false;
    });
}

std::vector<DirectInputCall> TestWorld::directInputCalls()
{
    std::lock_guard<std::mutex> held(platform().lock);
    return platform().directInputCalls;
}

bool TestWorld::waitForReceives(size_t count)
{
    return waitFor([&] { return platform().receivesEntered >= count; });
}

size_t TestWorld::receives()
{
    std::lock_guard<std::mutex> held(platform().lock);
    return platform().receivesEntered;
}

bool TestWorld::waitForSentMessages(size_t count)
{
    return waitFor([&] {
        size_t waiting = 0;
        for (auto& thread : platform().threads)
            waiting += thread->sent.size();
        return waiting >= count;
    });
}

size_t TestWorld::liveDevices()
{
    return (size_t)standin::liveDevices();
}

void TestWorld::closeWindow(HWND window)
{
    PostMessageW(window, WM_CLOSE, 0, 0);
}

void TestWorld::resizeWindow(HWND window, int width, int height)
{
    SetWindowPos(window, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER);
}

}  // namespace standin
