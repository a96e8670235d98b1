// Sleep, the module handle and the thread's last error.
#include "core/platformState.h"

#include <time.h>

using namespace standin;

namespace {
thread_local DWORD lastError = 0;
// Where a Windows executable is usually loaded.
HINSTANCE const programModule = (HINSTANCE)0x400000;
}  // namespace

void Sleep(DWORD milliseconds)
{
    // A host may hold the program's threads in their sleeps; the host's own
    // threads sleep for real.
    if (PlatformHooks* host = hooks()) {
        std::unique_lock<std::mutex> held(platform().lock);
        if (currentThread().startedByLayer) {
            host->sleep(held, milliseconds);
            return;
        }
    }
    timespec duration = {(time_t)(milliseconds / 1000), (long)(milliseconds % 1000) * 1000000L};
    while (nanosleep(&duration, &duration) != 0) {
    }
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
