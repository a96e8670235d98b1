#include "app/cycleWake.h"

#include "app/processState.h"
#include "app/updateThread.h"

void openCycleWake()
{
    // Auto-reset: each wait takes the samples that came before it. Without
    // the event (the system refused one) the cycle keeps the plain pace.
    if (process.options.cycleMs != 0)
        process.cycleWake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
}

void wakeCycle()
{
    if (process.cycleWake)
        SetEvent(process.cycleWake);
}

// Whole milliseconds since the last cycle began, at most 50, by the
// performance counter: GetTickCount moves in steps of about 16 ms on
// Windows, too coarse for a cycle of 5 or 10 ms.
static DWORD sinceCycleBegan(const CyclePace& pace)
{
    if (!pace.started)
        return 0;  // no counter: every wait is a whole one
    LARGE_INTEGER now = {}, frequency = {};
    if (!QueryPerformanceCounter(&now) || !QueryPerformanceFrequency(&frequency) || frequency.QuadPart <= 0)
        return 0;
    LONGLONG passed = now.QuadPart - pace.startedAt.QuadPart;
    if (passed <= 0)
        return 0;
    LONGLONG milliseconds = passed * 1000 / frequency.QuadPart;
    return milliseconds >= UPDATE_PERIOD_MS ? UPDATE_PERIOD_MS : (DWORD)milliseconds;
}

void waitForNextCycle(CyclePace& pace)
{
    if (!process.cycleWake) {
        Sleep(UPDATE_PERIOD_MS);
        return;
    }
    // The first cycle's start was not taken: counted from its end.
    if (!pace.started)
        pace.started = QueryPerformanceCounter(&pace.startedAt) != FALSE;
    // Until a sample comes, and without one until 50 ms after the last cycle began.
    DWORD passed = sinceCycleBegan(pace);
    if (passed < UPDATE_PERIOD_MS &&
        WaitForSingleObject(process.cycleWake, UPDATE_PERIOD_MS - passed) == WAIT_FAILED)
        Sleep(UPDATE_PERIOD_MS - passed);  // never a cycle without a pause
    // A game that sends faster than --cycle is followed every --cycle ms.
    passed = sinceCycleBegan(pace);
    if (passed < process.options.cycleMs)
        Sleep(process.options.cycleMs - passed);
    pace.started = QueryPerformanceCounter(&pace.startedAt) != FALSE;
}

bool statusLineDue(CyclePace& pace, DWORD now)
{
    if (process.options.cycleMs == 0)
        return true;
    if (pace.statusShown && now - pace.statusShownAt < UPDATE_PERIOD_MS)
        return false;
    pace.statusShown = true;
    pace.statusShownAt = now;
    return true;
}
