// The red-lines file on disk: read whole at start, and before each write read
// again and merged with what this program learned, then written whole to a
// new file in the same folder and renamed over the old one, so that a crash
// or a power cut leaves the old file or the new one, never half of one, and
// no other program's car is lost. Knows nothing of threads: whoever calls it
// waits for the disk.
#pragma once

#include "redlines/redLinesText.h"

const int RED_LINES_PATH_SIZE = 512;

// Every program that keeps red lines takes this for its read, merge and
// write, so that two of them never write over each other's cars.
#define RED_LINES_MUTEX_NAME L"Local\\Tachglow red-lines file"
const DWORD RED_LINES_MUTEX_WAIT_MS = 2000;

// What went wrong, in words for the user, naming the file as the user wrote it.
struct RedLinesProblem {
    WCHAR text[RED_LINES_PATH_SIZE + 400];
};

// Reads the file into `table`. A file that does not exist is an empty table.
// Returns false, with the problem, when the file cannot be read at all; true
// otherwise, with `problem` naming the first line that could not be read and
// what is wrong in it, if any (empty when every line was read). `rewritable`
// is cleared for a file larger than what is read, so that nothing of it is lost.
bool readRedLinesFile(const WCHAR* path, RedLinesTable& table, bool& rewritable, RedLinesProblem& problem);

// Writes `table` whole, making the file's folder when it does not exist.
bool writeRedLinesFile(const WCHAR* path, const RedLinesTable& table, RedLinesProblem& problem);

// Reads the file as it is now into `table` (the caller's, to save memory),
// merges this program's cars into it (mergeRedLines) and writes it, all under
// RED_LINES_MUTEX_NAME when `fileLock` is that mutex. `busy` is set, and
// nothing written, when another program held the file all the wait long.
bool mergeIntoRedLinesFile(const WCHAR* path, HANDLE fileLock, RedLinesTable& table, const LearnedCar* ours,
                           int ourCount, const LearnedCar* base, int baseCount, bool& busy, RedLinesProblem& problem);

// The lines that cannot be read are told once per change of them: their
// fingerprint is kept in a file beside (PATH.told) once told.
bool badLinesToldBefore(const WCHAR* path, DWORD print);
void rememberBadLinesTold(const WCHAR* path, DWORD print);
void forgetBadLinesTold(const WCHAR* path);
