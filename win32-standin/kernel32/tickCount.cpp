// GetTickCount: the monotonic clock in milliseconds, or the host's.
#include "core/platformState.h"

#include <time.h>

using namespace standin;

DWORD GetTickCount()
{
    // A host that holds the program's threads in their sleeps keeps the clock too.
    if (PlatformHooks* host = hooks()) {
        std::lock_guard<std::mutex> held(platform().lock);
        DWORD ticks = 0;
        if (host->tickCount(ticks))
            return ticks;
    }
    timespec now = {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (DWORD)((unsigned long long)now.tv_sec * 1000ULL + (unsigned long long)now.tv_nsec / 1000000ULL);
}
