// Consistent copies of the games' shared memory: each function copies what
// the readers use from a view the game is writing into as we read, by that
// game's own rule, into `snapshot` (a buffer of the view's size, filled at
// the view's offsets), and says whether the copy is one frame of the game.
// A copy that is not taken leaves nothing that should be lit: the caller
// keeps its last good sample. Nothing here reads past `size` bytes.
//
// Used by the readers (the program) and by the bridge that copies the
// mappings into files from inside a game's Wine prefix.
#pragma once

#include "platform.h"

#include <cstddef>
#include <cstdint>

enum CopyOutcome {
    COPY_TAKEN,           // the snapshot holds one frame of the game
    COPY_TORN,            // the game wrote during every try
    COPY_BUSY,            // LMU's lock stayed held for every try: the frame is skipped
    COPY_TOO_SMALL,       // the view is shorter than the layout's header
    COPY_UNKNOWN_LAYOUT,  // RaceRoom: a version whose layout we do not know
};

// iRacing: the header (its four tick counts), the variable table and the
// row with the largest tick count, kept when that tick count has not moved
// meanwhile (two tries); the session text too when `withSessionText`, kept
// when its update count has not moved. `tick` is the row's tick count.
CopyOutcome copyIRacing(const unsigned char* view, size_t size, unsigned char* snapshot, bool withSessionText,
                        int32_t& tick);

// Assetto Corsa / ACC, any of its three pages: the whole page, copied again
// when its packet id moved during the copy (two tries).
CopyOutcome copyAssetto(const unsigned char* view, size_t size, unsigned char* snapshot);

// Automobilista 2 / Project CARS 2: the whole view, kept when the sequence
// number was even and the same before and after.
CopyOutcome copyPcars2(const unsigned char* view, size_t size, unsigned char* snapshot);

// RaceRoom: the whole view when its layout is one we know, kept when the
// player's simulation tick count did not move (two tries).
CopyOutcome copyRaceRoom(const unsigned char* view, size_t size, unsigned char* snapshot);

// rFactor 2's plugin, either page: the whole view, kept when the version pair
// was equal and the same before and after (two tries).
CopyOutcome copyRFactor2(const unsigned char* view, size_t size, unsigned char* snapshot);

// Le Mans Ultimate: the scoring fields, the player's index and the player's
// telemetry block (the whole view when `whole`), taken under the game's lock
// (`lock`: the two LONGs of its lock mapping, waiters then busy) by at most
// LMU_LOCK_TRIES compare-exchange tries; never waits. `wakeWaiters` says that
// the game was waiting for the lock: the caller sets the lock event. With no
// lock (a file copied by a bridge that took the lock itself) it copies as is.
CopyOutcome copyLmu(const unsigned char* view, size_t size, volatile LONG* lock, unsigned char* snapshot, bool whole,
                    bool& wakeWaiters);
