// The red-lines file as text: one car a line, readable and editable by a
// person. Reading keeps every line it cannot read, and every comment, as it
// was and where it was, so a rewrite never loses or moves one. Pure: no file,
// no threads.
//
//     outgauge "XRT" top=7927.8 shift=7420
//     outgauge "beam" lights=0x00000126 top=2680
//     codemasters "F1 2024, 13000" top=13000 shift=11800
//     outgauge "FBM" shift=8800 hand
//
// The game's format, the car's name in quotes (\" \\ and \xHH inside; the
// name ends at its first zero byte), then the top speed and the shift point in
// rpm, the equipment word that tells apart the vehicles of a shared name, and
// `hand` for a line the user set, which learning never changes. A UTF-8
// byte-order mark at the start is read past and written back.
#pragma once

#include "revlight/redLineLearner.h"

// What is read at most; a larger file is read this far and never rewritten.
const DWORD RED_LINES_LARGEST_FILE = 16u << 20;
const int RED_LINES_PROBLEM_SIZE = 192;

struct RedLinesTable {
    LearnedCar cars[LEARNED_CARS] = {};
    // Where each car's line stands among the kept lines: those before this
    // offset of `kept` come above it.
    DWORD keptBefore[LEARNED_CARS] = {};
    int carCount = 0;
    // The lines that are not cars (the user's comments, lines that cannot be
    // read, cars the table had no room for), as they were, each ending "\n".
    // From the heap, as long as the file needs.
    char* kept = nullptr;
    DWORD keptLength = 0;
    bool byteOrderMark = false;
    int badLines = 0;
    int firstBadLine = 0;  // counted from 1
    char firstProblem[RED_LINES_PROBLEM_SIZE] = {};  // what is wrong in it, in words
    DWORD badLinesPrint = 0;  // a fingerprint of the lines that cannot be read, to tell them once

    RedLinesTable() = default;
    ~RedLinesTable();
    RedLinesTable(const RedLinesTable&) = delete;
    RedLinesTable& operator=(const RedLinesTable&) = delete;
};

// Reads `length` bytes of the file's text into `table` (emptied first).
// False when there was no memory for its kept lines: the table is empty then.
bool readRedLinesText(const char* text, DWORD length, RedLinesTable& table);

// The most bytes formatRedLinesText can write for the table.
DWORD redLinesTextSize(const RedLinesTable& table);

// Writes the whole file: the byte-order mark if it had one, the comment on
// how to edit it, then the kept lines and the cars' lines in their order, a
// car that is new at the end. Returns the length, or 0 when `size` is too small.
DWORD formatRedLinesText(const RedLinesTable& table, char* text, DWORD size);

// Puts this program's cars into `file`, the table just read from the file as
// it is now, so that no other program's car is lost: a car the file lacks is
// added; for a car it has, the newer figure wins: ours where it changed since
// `base` (what this program last read or wrote), the file's otherwise. A line
// set by hand in the file is never replaced by a learned one. Returns the
// cars of ours that found no room (a full table), 0 normally.
int mergeRedLines(RedLinesTable& file, const LearnedCar* ours, int ourCount, const LearnedCar* base, int baseCount);
