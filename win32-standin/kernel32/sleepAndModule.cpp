// Sleep, the module handle and the thread's last error.
#include "core/platformState.h"

#include <time.h>

#include <chrono>

using namespace standin;

namespace {
thread_local DWORD lastError = 0;
// Where a Windows executable is usually loaded.
HINSTANCE const programModule = (HINSTANCE)0x400000;
}  // namespace

void Sleep(DWORD milliseconds)
{
    PlatformState& p = platform();
    std::unique_lock<std::mutex> held(p.lock);
    // In the test world the program's threads are parked until the test
    // releases them; the test's own thread sleeps for real.
    if (!p.testWorldActive || !currentThread().startedByLayer) {
        held.unlock();
        timespec duration = {(time_t)(milliseconds / 1000), (long)(milliseconds % 1000) * 1000000L};
        while (nanosleep(&duration, &duration) != 0) {
        }
        return;
    }
    if (p.recording())
        p.sleepDurations.push_back(milliseconds);
    size_t ticket = ++p.sleepsEntered;
    p.changed.notify_all();
    if (p.realSleeps) {
        // Counted as entered and released at once; the thread still ends
        // with the process rather than sleeping on.
        ++p.sleepsReleased;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        for (;;) {
            endThreadIfProcessEnding(held);
            if (p.changed.wait_until(held, deadline) == std::cv_status::timeout)
                return;
        }
    }
    waitUntil(held, [&] { return p.sleepsReleased >= ticket; });
    p.virtualTicks += milliseconds;
}

HMODULE GetModuleHandleW(LPCWSTR moduleName)
{
    if (moduleName)
        return nullptr;
    return programModule;
}

DWORD GetLastError()
{
    return lastError;
}

void SetLastError(DWORD error)
{
    lastError = error;
}
