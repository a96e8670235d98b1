// The red-lines file as text: one car a line, readable and editable by a
// person. Reading keeps every line it cannot read as it was, so a rewrite
// never loses one. Pure: no file, no threads.
//
//     outgauge "XRT" top=7927.8 shift=7420
//     outgauge "beam" lights=0x00000126 top=2680
//     outgauge "FBM" shift=8800 hand
//
// The game's format, the car's name in quotes (\" \\ and \xHH inside), then
// the top speed and the shift point in rpm, the equipment word that tells
// apart the vehicles of a shared name, and `hand` for a line the user set,
// which learning never changes.
#pragma once

#include "revlight/redLineLearner.h"

// What is read at most; a larger file is read this far and never rewritten.
const DWORD RED_LINES_LARGEST_FILE = 1u << 20;

struct RedLinesTable {
    LearnedCar cars[LEARNED_CARS] = {};
    int carCount = 0;
    // The lines that were not cars (the user's comments, lines that cannot be
    // read, cars the table had no room for), as they were, each ending "\n".
    char kept[RED_LINES_LARGEST_FILE] = {};
    DWORD keptLength = 0;
    int badLines = 0;
    int firstBadLine = 0;  // counted from 1
};

// Reads `length` bytes of the file's text into `table` (emptied first).
void readRedLinesText(const char* text, DWORD length, RedLinesTable& table);

// Writes the whole file: the comment on how to edit it, the kept lines, then
// one line a car. Returns the length, or 0 when `size` is too small.
DWORD formatRedLinesText(const RedLinesTable& table, char* text, DWORD size);
