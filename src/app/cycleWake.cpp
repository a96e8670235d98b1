#include "app/cycleWake.h"

#include "app/processState.h"
#include "revlight/updateThread.h"

// Signed, so that a clock read just before `since` counts as no time at all.
static DWORD millisecondsSince(DWORD since)
{
    LONG passed = (LONG)(GetTickCount() - since);
    return passed < 0 ? 0 : (DWORD)passed;
}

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

void waitForNextCycle(DWORD cycleStartedAt)
{
    if (!process.cycleWake) {
        Sleep(UPDATE_PERIOD_MS);
        return;
    }
    // Until a sample comes, or 50 ms after the last start.
    DWORD passed = millisecondsSince(cycleStartedAt);
    if (passed < UPDATE_PERIOD_MS &&
        WaitForSingleObject(process.cycleWake, UPDATE_PERIOD_MS - passed) == WAIT_FAILED) {
        Sleep(UPDATE_PERIOD_MS - passed);  // never a cycle without a pause
        return;
    }
    // A game that sends faster than --cycle is followed every --cycle ms.
    passed = millisecondsSince(cycleStartedAt);
    if (passed < process.options.cycleMs)
        Sleep(process.options.cycleMs - passed);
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
