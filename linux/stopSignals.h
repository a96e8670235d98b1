// What the stop signals do to the Linux program: SIGINT, SIGTERM, SIGHUP (the
// terminal window closed) and SIGQUIT. The first closes the main window as
// its close button does, so that the program shuts down its own way and the
// wheel's lights go out; any later one, and one during the shutdown that
// follows WinMain, lets that shutdown finish.
#pragma once

namespace linuxprogram {

// The signals that stop the program, zero-terminated.
extern const int STOP_SIGNALS[];

// Called for each stop signal taken. False when there is nothing to close
// yet (the window is not made): the caller then ends the process as the
// signal would.
bool handleStopSignal(int signal);

// WinMain has returned: the workers end and the lights go out; a stop
// signal from now on changes nothing.
void shutdownStarted();

// The exit code once the lights are out: the program's own after SIGINT and
// SIGTERM, as with the close button; 128 + the signal after SIGHUP and
// SIGQUIT, as a shell reports a program they end.
int exitCodeAfterStop(int programExitCode);

}  // namespace linuxprogram
