#include "app/cycleWake.h"

#include "app/processState.h"
#include "revlight/updateThread.h"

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

void waitForNextCycle()
{
    if (!process.cycleWake) {
        Sleep(UPDATE_PERIOD_MS);
        return;
    }
    // At most every --cycle ms: a sample that comes meanwhile is taken by the
    // wait that follows, at once. The pause is timed by the system, never by
    // GetTickCount, which on Windows moves in steps of about 16 ms.
    Sleep(process.options.cycleMs);
    // Then until a sample comes, and without one 50 ms from the last cycle in all.
    DWORD rest = UPDATE_PERIOD_MS - process.options.cycleMs;
    if (rest > 0 && WaitForSingleObject(process.cycleWake, rest) == WAIT_FAILED)
        Sleep(rest);  // never a cycle without a pause
}

bool statusLineDue(StatusPace& pace, DWORD now)
{
    if (process.options.cycleMs == 0)
        return true;
    if (pace.shown && now - pace.shownAt < UPDATE_PERIOD_MS)
        return false;
    pace.shown = true;
    pace.shownAt = now;
    return true;
}
