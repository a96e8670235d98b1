/*
 * Installs a World as the platform's hooks, so that the layer's Sleep, timed waits, message boxes,
 * thread starts, texts set, receives and DirectInput calls come here. The TestWorld methods
 * script, step and observe the program through that World. Its state lives under the platform
 * lock, and each change notifies the platform's `changed`, on which waitFor waits up to
 * waitLimitMs. start runs the entry on a layer thread through runEntry, which ends the simulated
 * process when the entry returns unless threads are kept. A second TestWorld aborts the process.
 */
#include "testworld/testWorld.h"

#include "core/hostCommandLine.h"
#include "core/platformState.h"
#include "testworld/scriptedControllers.h"

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#include <chrono>
#include <cwctype>
#include <map>
#include <set>
#include <cstdio>
#include <cstdlib>

namespace standin {

std::shared_ptr<ThreadState> startLayerThread(LPTHREAD_START_ROUTINE start, LPVOID parameter, size_t stackSize,
                                              DWORD flags, bool holdable);
int liveDevices();

namespace {

// What the test world scripts and records, kept under the platform lock and
// announced on the platform's `changed`, on which the test's waits wait.
class World final : public PlatformHooks {
public:
    InjectedFailures failures;
    std::vector<MessageBoxRecord> messageBoxes;
    bool holdMessageBoxes = false;
    size_t sleepsEntered = 0;
    size_t sleepsReleased = 0;
    // Tickets of timed waits that their event ended before the test released them.
    std::set<size_t> wokenEarly;
    // The clock: GetTickCount advances only as parked sleeps are released,
    // by the time each one asked for, so cycles are exactly their period apart.
    DWORD ticks = 1000000;
    std::vector<DWORD> sleepDurations;
    bool realSleeps = false;
    bool recordCalls = true;      // DirectInput calls and Sleep durations
    size_t textsKept = SIZE_MAX;  // the last texts set of each window
    std::map<HWND, std::vector<std::wstring>> textsSet;
    size_t receivesEntered = 0;
    bool holdNewThreads = false;
    bool keepThreadsAfterExit = false;
    bool entryReturned = false;
    int exitCode = 0;
    std::vector<DirectInputCall> directInputCalls;
    std::string privateRoot;  // this world's root for the layer's files, made by it

    bool failRegisterClass() override { return failures.registerClass; }

    // Names match without regard to case but must have the same length; an empty name refuses no
    // class.
    bool failCreateWindow(const std::wstring& className) override
    {
        const std::wstring& refused = failures.createWindowOfClass;
        return !refused.empty() && refused.size() == className.size() &&
               std::equal(refused.begin(), refused.end(), className.begin(),
                          [](wchar_t a, wchar_t b) { return towlower(a) == towlower(b); });
    }

    HRESULT directInput8CreateFailure() override { return failures.directInput8Create; }
    HRESULT enumDevicesFailure() override { return failures.enumDevices; }
    int wsaStartupFailure() override { return failures.wsaStartup; }
    int socketFailure() override { return failures.socket; }
    // Counts down: with receive = E and receiveCount = 2, the next two receives fail with E and
    // the third gets 0 again.
    int receiveFailure() override
    {
        if (failures.receiveCount <= 0)
            return 0;
        --failures.receiveCount;
        return failures.receive;
    }

    // The program's threads park in Sleep until the test releases them.
    void sleep(std::unique_lock<std::mutex>& held, DWORD milliseconds) override
    {
        PlatformState& p = platform();
        if (recordCalls)
            sleepDurations.push_back(milliseconds);
        // Tickets are handed out in order of entry and released in the same order, so each release
        // wakes the oldest parked sleep.
        size_t ticket = ++sleepsEntered;
        p.changed.notify_all();
        if (realSleeps) {
            // Counted as entered and released at once; the thread still ends
            // with the process rather than sleeping on.
            ++sleepsReleased;
            auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
            for (;;) {
                endThreadIfProcessEnding(held);
                // Other notifications wake this wait early; it waits again until the deadline,
                // checking for the end of the process each time.
                if (p.changed.wait_until(held, deadline) == std::cv_status::timeout)
                    return;
            }
        }
        // The clock moves only after the release, by exactly the time asked, so that GetTickCount
        // read after a 50 ms sleep is 50 higher.
        waitUntil(held, [&] { return sleepsReleased >= ticket; });
        ticks += milliseconds;
    }

    // A timed wait on an event parks as a Sleep does and counts as one; the
    // event ends it early, the clock then standing where it was.
    HostWait timedWait(std::unique_lock<std::mutex>& held, DWORD milliseconds,
                       const std::function<bool()>& signalled) override
    {
        PlatformState& p = platform();
        if (recordCalls)
            sleepDurations.push_back(milliseconds);
        size_t ticket = ++sleepsEntered;
        p.changed.notify_all();
        if (realSleeps) {
            ++sleepsReleased;
            // Counted as entered and released at once, without parking here.
            return HOST_WAIT_REAL;
        }
        waitUntil(held, [&] { return sleepsReleased >= ticket || signalled(); });
        // If the release and the event both came, the release wins and the wait times out.
        if (sleepsReleased >= ticket) {
            ticks += milliseconds;
            return HOST_WAIT_TIMEOUT;
        }
        // Marked so that releases skip this ticket; the notification lets a releasing test see the
        // new count.
        wokenEarly.insert(ticket);
        passOverWokenEarly();
        p.changed.notify_all();
        return HOST_WAIT_SIGNALLED;
    }

    // Lock held.
    void releaseOne()
    {
        ++sleepsReleased;
        passOverWokenEarly();
    }

    // A wait its event ended needs no release: the next release goes to the
    // next one still parked.
    void passOverWokenEarly()
    {
        // With tickets 2 and 3 parked and 3 woken early, wokenEarly is {3}: the next release makes
        // the count 2, waking ticket 2, and this loop then takes it to 3, so the following release
        // goes to ticket 4.
        while (wokenEarly.erase(sleepsReleased + 1))
            ++sleepsReleased;
    }

    // Sleeps taken for real keep the real clock.
    bool tickCount(DWORD& now) override
    {
        if (realSleeps)
            return false;
        now = ticks;
        return true;
    }

    void threadStarting(std::unique_lock<std::mutex>& held) override
    {
        // Holds each thread the layer starts while holdNewThreads is set; holdNewThreads(false)
        // notifies and lets them on.
        waitUntil(held, [&] { return !holdNewThreads; });
    }

    // Recorded, and dismissed at once unless held; while held, the thread
    // handles messages sent to its windows, as a modal loop does.
    void messageBox(std::unique_lock<std::mutex>& held, HWND owner, const std::wstring& text,
                    const std::wstring& caption, UINT type) override
    {
        // Kept as an index, not a reference: other threads may add boxes while this one waits, and
        // a growing vector can move its records.
        size_t index = messageBoxes.size();
        // Unheld, the box is recorded as dismissed and the loop returns at its first check.
        messageBoxes.push_back(MessageBoxRecord{owner, text, caption, type, currentThread().id, !holdMessageBoxes});
        platform().changed.notify_all();
        for (;;) {
            if (messageBoxes[index].dismissed)
                return;
            endThreadIfProcessEnding(held);
            handleSentMessages(held);
            if (messageBoxes[index].dismissed)
                return;
            endThreadIfProcessEnding(held);
            platform().changed.wait(held);
        }
    }

    // Bounded, the oldest text makes room: a window rewritten every cycle for
    // hours keeps a record of fixed size.
    void textSet(HWND window, const std::wstring& text) override
    {
        std::vector<std::wstring>& texts = textsSet[window];
        if (textsKept == 0) {
            texts.clear();
        } else {
            // With textsKept = 3 and three texts kept, one is erased before the push; after
            // keepLastTexts(2) lowers the bound on a window holding five, four are erased and one
            // pushed.
            if (texts.size() >= textsKept)
                texts.erase(texts.begin(), texts.begin() + (texts.size() - textsKept + 1));
            texts.push_back(text);
        }
        platform().changed.notify_all();
    }

    void receiveEntered() override
    {
        ++receivesEntered;
        platform().changed.notify_all();
    }

    bool recordsDirectInputCalls() override { return recordCalls; }

    size_t recordDirectInputCall(const DirectInputCall& call) override
    {
        directInputCalls.push_back(call);
        // The place is returned so the call's result can be filled in later through
        // setDirectInputResult.
        return directInputCalls.size() - 1;
    }

    void setDirectInputResult(size_t place, HRESULT result) override
    {
        // A place beyond the record is ignored.
        if (place < directInputCalls.size())
            directInputCalls[place].result = result;
    }

    WindowRecord recordOf(const Window& window)
    {
        WindowRecord record;
        // Windows that never had text set get an empty textsSet.
        static_cast<WindowAttributes&>(record) = window.record;
        auto found = textsSet.find(window.record.handle);
        if (found != textsSet.end())
            record.textsSet = found->second;
        return record;
    }
};

std::unique_ptr<World> world;
std::unique_ptr<ScriptedControllers> controllers;

struct EntryCall {
    EntryPoint entry;
    int showCommand;
};
// Written by start before the entry thread is created, and read by runEntry.
EntryCall entryCall;
std::shared_ptr<ThreadState> entryThread;

// The simulated process's main thread: runs the entry, then ends the process
// as returning from WinMain does.
DWORD WINAPI runEntry(LPVOID)
{
    // The entry gets the module handle, no previous instance and an empty command line string.
    int exitCode = entryCall.entry(GetModuleHandleW(nullptr), nullptr, (LPSTR) "", entryCall.showCommand);
    bool endProcess;
    {
        PlatformState& p = platform();
        std::lock_guard<std::mutex> held(p.lock);
        world->entryReturned = true;
        world->exitCode = exitCode;
        // Read under the lock, so a keepThreadsAfterExit call made while the entry runs still
        // counts.
        endProcess = !world->keepThreadsAfterExit;
        if (endProcess) {
            p.processEnding = true;
            wakeEveryone();
        }
        p.changed.notify_all();
    }
    // Called after the lock is released.
    if (endProcess)
        wakeBlockedSockets();
    return (DWORD)exitCode;
}

template <typename Ready>
bool waitFor(Ready ready)
{
    PlatformState& p = platform();
    std::unique_lock<std::mutex> held(p.lock);
    // The result is the predicate's value when the wait ends: false when the limit passed first.
    return p.changed.wait_for(held, std::chrono::milliseconds(TestWorld::waitLimitMs), ready);
}

// Removes what the program left in the world's own root (the named objects'
// lock files), then the folders the world made; a folder still holding
// anything else stays.
void removePrivateRoot(const std::string& root)
{
    // Empty when the constructor could not make the folders, so there is nothing to remove.
    if (root.empty())
        return;
    std::string shm = root + "/dev/shm";
    if (DIR* folder = opendir(shm.c_str())) {
        while (dirent* entry = readdir(folder)) {
            if (strstr(entry->d_name, ".mutex-"))
                unlink((shm + "/" + entry->d_name).c_str());
        }
        closedir(folder);
    }
    // Each rmdir fails on a folder that is not empty, which leaves it in place.
    rmdir(shm.c_str());
    rmdir((root + "/dev").c_str());
    rmdir(root.c_str());
}

bool isEntryThread(const std::shared_ptr<ThreadState>& thread)
{
    // Lets threads and the waits on threads leave out the program's main thread, so their indexes
    // count only threads the program itself started.
    return thread == entryThread;
}

}  // namespace

TestWorld::TestWorld()
{
    PlatformState& p = platform();
    std::lock_guard<std::mutex> held(p.lock);
    // Checked under the lock, before any state is installed, so a second world changes nothing.
    if (world) {
        fprintf(stderr, "testworld: only one TestWorld at a time\n");
        abort();
    }
    world.reset(new World());
    p.hooks.store(world.get(), std::memory_order_release);
    // The program's named objects (the red-lines file's lock) live in files
    // under the layer's root: a folder of this world's own, so that a test
    // run leaves nothing in the machine's /dev/shm.
    char folder[] = "/tmp/tachglow-testworld-XXXXXX";
    // mkdtemp gives a fresh folder on each run; if making any folder fails, privateRoot stays
    // empty and the file mapping root is left as it was.
    if (mkdtemp(folder)) {
        std::string root = folder;
        if (mkdir((root + "/dev").c_str(), 0700) == 0 && mkdir((root + "/dev/shm").c_str(), 0700) == 0) {
            world->privateRoot = root;
            p.fileMappingRoot = root;
        }
    }
    controllers.reset(new ScriptedControllers());
    // The backend is installed last, once the hooks and the root are in place.
    setControllerBackend(controllers.get());
}

TestWorld::~TestWorld()
{
    // Runs while world and controllers are still installed; privateRoot is read before world is
    // freed.
    endProcessAndReset();
    removePrivateRoot(world->privateRoot);
    {
        std::lock_guard<std::mutex> held(platform().lock);
        platform().hooks.store(nullptr, std::memory_order_release);
    }
    // The backend is detached before the controllers it points to are freed.
    setControllerBackend(nullptr);
    controllers.reset();
    entryThread.reset();
    world.reset();
}

int TestWorld::attach(const ScriptedController& controller)
{
    return controllers->attach(controller);
}

InjectedFailures& TestWorld::failures()
{
    // Set before the program starts; read under the lock by the layer.
    return world->failures;
}

void TestWorld::holdMessageBoxes(bool hold)
{
    std::lock_guard<std::mutex> held(platform().lock);
    world->holdMessageBoxes = hold;
}

void TestWorld::keepThreadsAfterExit(bool keep)
{
    std::lock_guard<std::mutex> held(platform().lock);
    world->keepThreadsAfterExit = keep;
}

void TestWorld::sleepForReal(bool real)
{
    std::lock_guard<std::mutex> held(platform().lock);
    world->realSleeps = real;
    platform().changed.notify_all();
}

void TestWorld::setFileMappingRoot(const std::string& folder)
{
    std::lock_guard<std::mutex> held(platform().lock);
    platform().fileMappingRoot = folder;
}

void TestWorld::recordCalls(bool record)
{
    std::lock_guard<std::mutex> held(platform().lock);
    world->recordCalls = record;
}

void TestWorld::keepLastTexts(size_t count)
{
    std::lock_guard<std::mutex> held(platform().lock);
    world->textsKept = count;
}

void TestWorld::setCommandLine(const std::wstring& commandLine)
{
    // Qualified so it calls the layer's function and not this member.
    standin::setCommandLine(commandLine);
}

void TestWorld::start(EntryPoint entry, int showCommand)
{
    entryCall = EntryCall{entry, showCommand};
    // entryCall is set first, since the new thread reads it.
    entryThread = startLayerThread(runEntry, nullptr, 0, 0, false);
}

bool TestWorld::waitForExit(int& exitCode)
{
    if (!waitFor([] { return world->entryReturned; }))
        return false;
    // The lock is taken again to read exitCode, because waitFor released it on return.
    std::lock_guard<std::mutex> held(platform().lock);
    exitCode = world->exitCode;
    return true;
}

bool TestWorld::exited()
{
    std::lock_guard<std::mutex> held(platform().lock);
    return world->entryReturned;
}

HINSTANCE TestWorld::instance()
{
    // The same handle that runEntry passes to the entry.
    return GetModuleHandleW(nullptr);
}

size_t TestWorld::sleepsEntered()
{
    std::lock_guard<std::mutex> held(platform().lock);
    return world->sleepsEntered;
}

bool TestWorld::waitForSleeps(size_t count)
{
    // The count checked after the wait decides the result, so once the process ends, a wait for a
    // sleep that never came gives false at once.
    waitFor([&] { return world->sleepsEntered >= count || platform().processEnding; });
    std::lock_guard<std::mutex> held(platform().lock);
    return world->sleepsEntered >= count;
}

void TestWorld::releaseSleep()
{
    PlatformState& p = platform();
    std::lock_guard<std::mutex> held(p.lock);
    // Only a sleep that is parked can be released: otherwise the release would be banked, and the
    // next Sleep would pass straight through.
    if (world->sleepsReleased < world->sleepsEntered) {
        world->releaseOne();
        p.changed.notify_all();
    }
}

bool TestWorld::runUntilSleep(size_t count)
{
    for (;;) {
        // With count 5 and three sleeps entered, it releases the oldest and waits for the fourth,
        // then does the same for the fifth and returns true. It stops with false when a sleep does
        // not come within the limit or the process ends.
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
    return world->sleepDurations;
}

std::vector<WindowClassRecord> TestWorld::windowClasses()
{
    PlatformState& p = platform();
    std::lock_guard<std::mutex> held(p.lock);
    std::vector<WindowClassRecord> list;
    // classOrder keeps the order of registration.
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
        list.push_back(world->recordOf(p.windows[handle]));
    return list;
}

WindowRecord TestWorld::window(HWND handle)
{
    PlatformState& p = platform();
    std::lock_guard<std::mutex> held(p.lock);
    auto found = p.windows.find(handle);
    if (found == p.windows.end()) {
        // An unknown handle gives a zeroed record.
        WindowRecord none = {};
        return none;
    }
    return world->recordOf(found->second);
}

bool TestWorld::waitForWindows(size_t count)
{
    return waitFor([&] { return platform().windowOrder.size() >= count; });
}

std::vector<MessageBoxRecord> TestWorld::messageBoxes()
{
    std::lock_guard<std::mutex> held(platform().lock);
    return world->messageBoxes;
}

bool TestWorld::waitForMessageBoxes(size_t count)
{
    return waitFor([&] { return world->messageBoxes.size() >= count; });
}

void TestWorld::dismissMessageBox(size_t index)
{
    PlatformState& p = platform();
    std::lock_guard<std::mutex> held(p.lock);
    if (index < world->messageBoxes.size()) {
        world->messageBoxes[index].dismissed = true;
        p.changed.notify_all();
    }
}

std::vector<ThreadRecord> TestWorld::threads()
{
    PlatformState& p = platform();
    std::lock_guard<std::mutex> held(p.lock);
    std::vector<ThreadRecord> list;
    for (auto& thread : p.threads) {
        // Only threads the layer started, without the main thread, in the order waitForThreadEnd
        // indexes them.
        if (thread->startedByLayer && !isEntryThread(thread))
            list.push_back(thread->record);
    }
    return list;
}

void TestWorld::holdNewThreads(bool hold)
{
    std::lock_guard<std::mutex> held(platform().lock);
    world->holdNewThreads = hold;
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
            // An index past the threads started keeps the wait going until the limit, and then
            // gives false.
            if (seen++ == index)
                return thread->ended;
        }
        return false;
    });
}

std::vector<DirectInputCall> TestWorld::directInputCalls()
{
    std::lock_guard<std::mutex> held(platform().lock);
    return world->directInputCalls;
}

bool TestWorld::waitForReceives(size_t count)
{
    return waitFor([&] { return world->receivesEntered >= count; });
}

size_t TestWorld::receives()
{
    std::lock_guard<std::mutex> held(platform().lock);
    return world->receivesEntered;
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
    // Qualified so it calls the layer's function and not this member.
    return (size_t)standin::liveDevices();
}

void TestWorld::closeWindow(HWND window)
{
    // Posted, so it returns before the window's thread handles the close.
    PostMessageW(window, WM_CLOSE, 0, 0);
}

void TestWorld::resizeWindow(HWND window, int width, int height)
{
    // The flags keep the window's position and its place in the z-order, changing only its size.
    SetWindowPos(window, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER);
}

}  // namespace standin
