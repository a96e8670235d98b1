// Taking a copy of a game's live mapping that the game was not half-way through writing, by
// the game's own rule (see knownGames.h). The game is never made to wait: every rule gives up
// after a few tries, and the caller tries again on its next round.
#pragma once

#include <windows.h>

#include <cstddef>

#include "knownGames.h"

// LMU's lock as the game publishes it: an 8-byte mapping (waiters at 0, busy at 4) and an event.
struct LmuLock {
    unsigned char* bytes = nullptr;  // null: the lock mapping is not open
    HANDLE event = nullptr;          // may be null: then waiters are not woken by us
};

// Copies `size` bytes of `live` into `out`; false when no try gave a consistent copy.
// A mapping too small to hold its rule's counters is copied as it is (the reader rejects it).
bool takeConsistentCopy(CopyRule rule, const unsigned char* live, size_t size, unsigned char* out,
                        const LmuLock& lmuLock);

// RaceRoom's player simulation tick for a layout version, or -1 for a version we do not know.
int raceroomTickOffset(int versionMajor, int versionMinor);

// Bounded tries at a lock word (LMU's own and ours in the copy): true when we now hold it.
bool tryTakeLock(unsigned char* lockBytes);
void releaseLock(unsigned char* lockBytes);
