// The update cycle's pace. Started plainly the cycle sleeps 50 ms between
// runs, as it always did. With --cycle MS each new sample wakes it (through
// an event the receiver sets, not a shorter Sleep), so the lights follow the
// game within about a millisecond; it still pauses MS ms after each run,
// runs every 50 ms without samples, and rewrites the status line at most
// every 50 ms.
#pragma once

#include "platform.h"

// Makes the event that --cycle needs, before the threads start; started
// without --cycle there is none, and the cycle sleeps as it always did.
void openCycleWake();

// A new sample has been published: the waiting cycle may run now.
void wakeCycle();

// The wait between two cycles.
void waitForNextCycle();

// When the status line was last written, for statusLineDue.
struct StatusPace {
    bool shown = false;
    DWORD shownAt = 0;
};

// Whether the cycle that started at `now` writes the status line: every
// cycle started plainly; with --cycle once 50 ms have passed since the last.
bool statusLineDue(StatusPace& pace, DWORD now);
