// GetTickCount and the performance counter: the monotonic clock, or the host's.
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

BOOL QueryPerformanceCounter(LARGE_INTEGER* count)
{
    if (!count)
        return FALSE;
    // The host's clock runs in whole milliseconds; the counter follows it.
    if (PlatformHooks* host = hooks()) {
        std::lock_guard<std::mutex> held(platform().lock);
        DWORD ticks = 0;
        if (host->tickCount(ticks)) {
            count->QuadPart = (LONGLONG)ticks * 1000;
            return TRUE;
        }
    }
    timespec now = {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    count->QuadPart = (LONGLONG)now.tv_sec * 1000000 + now.tv_nsec / 1000;
    return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency)
{
    if (!frequency)
        return FALSE;
    frequency->QuadPart = 1000000;
    return TRUE;
}
