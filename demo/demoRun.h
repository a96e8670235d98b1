// The demo: the program against the simulated G27 while the OutGauge sender
// plays its built-in drive to 127.0.0.1:30000; after the given time the
// window is closed as a user would close it, and one summary line follows.
// Ctrl+C (SIGINT) or SIGTERM closes it early the same way.
#pragma once

#include "win32-standin/platform.h"

namespace standin {

typedef int(WINAPI* EntryPoint)(HINSTANCE, HINSTANCE, LPSTR, int);

// Options: --seconds N (default 15), --sender PATH (default `defaultSender`),
// and the program's own (--range auto, --flash, ...), which the demo passes
// on to it and, for the format and port, to the sender.
// Returns the exit code for the whole demo: 0 when the program ended with 0,
// telemetry went in and lights came out; 1 when the demo could not run as
// meant (the port taken, no sender); 2 for bad options.
int runDemo(int argc, char** argv, EntryPoint entry, const char* defaultSender);

}  // namespace standin
