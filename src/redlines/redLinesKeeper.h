// Keeping the red lines between runs, with --range auto: the file is read
// before the threads start, and written by a thread of its own whenever the
// update cycle hands it a changed snapshot (at most every 10 seconds, and at
// the end), so that the cycle never waits on a disk. A problem is told once:
// on Linux on standard error, on Windows in the status line for a few seconds.
#pragma once

#include "app/options.h"
#include "revlight/redLineLearner.h"

const DWORD RED_LINES_WRITE_INTERVAL_MS = 10000;
const DWORD RED_LINES_NOTICE_MS = 5000;

// Reads the file the options name into `learner`, before the threads start.
// Does nothing when the options keep no red lines.
void startKeepingRedLines(const Options& options, RedLineLearner& learner);

// Starts the writer, which ends after the update thread has (and has made its last offer).
void startRedLinesWriter(HANDLE updateThread);

// Called by the update cycle: hands over a copy of what is known when it
// changed and the last one is at least 10 seconds old, or at once with
// `last`. Never waits: a writer that is busy gets it a cycle later.
void offerRedLines(const RedLineLearner& learner, DWORD now, bool last);

// Once the update thread is told to stop: waits at most `milliseconds` for
// the writer to write the last offer and end.
void stopKeepingRedLines(DWORD milliseconds);

// The notice to show in the status line now, or null (Windows; on Linux it
// went to standard error).
const WCHAR* redLinesNotice(DWORD now);
