// Writing a new consistent copy over the previous one in the file a Linux reader has mapped,
// in an order that lets the reader tell a copy it took half-way through: the game's counters
// are first set to "being written" where the game's rule has such a state (an odd sequence
// number, begin and end versions that differ, a row's tick count that is not the newest),
// then the rest is copied, and the counters are copied last.
#pragma once

#include <cstddef>

#include "knownGames.h"

// True when the copy cannot be written in place and the file must be made afresh: for
// iRacing a new variable table or row layout, or tick counts that went back (a restart),
// which would leave older rows in the file looking newer than the new one.
bool needsNewFile(CopyRule rule, const unsigned char* previous, const unsigned char* fresh, size_t size);

// Writes `fresh` over `file` (both `size` bytes). For LMU the write is made under our own
// lock in the copy of its lock mapping (`fileLock`, null when there is none); false: a reader
// held that lock through every try, and nothing was written.
bool writeInPlace(CopyRule rule, unsigned char* file, const unsigned char* fresh, size_t size, unsigned char* fileLock);
