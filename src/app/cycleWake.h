// The update cycle's pace. Started plainly the cycle sleeps 50 ms between
// runs, as it always did. With --cycle MS each new sample wakes it (through
// an event the receiver sets, not a shorter Sleep), so the lights follow the
// game within about a millisecond; it still runs at most every MS ms, every
// 50 ms without samples, and rewrites the status line at most every 50 ms.
#pragma once

#include "platform.h"

// Makes the event that --cycle needs, before the threads start; started
// without --cycle there is none, and the cycle sleeps as it always did.
void openCycleWake();

// A new sample has been published: the waiting cycle may run now.
void wakeCycle();

// What the update thread keeps of its own pace.
struct CyclePace {
    bool started = false;          // startedAt holds
    LARGE_INTEGER startedAt = {};  // the performance counter when the last cycle began
    bool statusShown = false;
    DWORD statusShownAt = 0;       // GetTickCount of the last status line
};

// The wait between two cycles.
void waitForNextCycle(CyclePace& pace);

// Whether the cycle that started at `now` writes the status line: every
// cycle started plainly; with --cycle once 50 ms have passed since the last.
bool statusLineDue(CyclePace& pace, DWORD now);
