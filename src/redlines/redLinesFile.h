// The red-lines file on disk: read whole at start, written whole to a new file
// in the same folder and then renamed over the old one, so that a crash or a
// power cut leaves the old file or the new one, never half of one. Knows
// nothing of threads: whoever calls it waits for the disk.
#pragma once

#include "redlines/redLinesText.h"

const int RED_LINES_PATH_SIZE = 512;

// What went wrong, in words for the user, naming the file.
struct RedLinesProblem {
    WCHAR text[RED_LINES_PATH_SIZE + 160];
};

// Reads the file into `table`. A file that does not exist is an empty table.
// Returns false, with the problem, when the file cannot be read at all; true
// otherwise, with `problem` naming the first line that could not be read, if
// any (empty when every line was read). `rewritable` is cleared for a file
// larger than what is read, so that nothing of it is lost.
bool readRedLinesFile(const WCHAR* path, RedLinesTable& table, bool& rewritable, RedLinesProblem& problem);

// Writes `table` whole, making the file's folder when it does not exist.
bool writeRedLinesFile(const WCHAR* path, const RedLinesTable& table, RedLinesProblem& problem);
