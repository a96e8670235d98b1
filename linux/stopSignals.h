// What SIGINT and SIGTERM do to the Linux program: the first closes the main
// window as its close button does, so that the program shuts down its own way
// and the wheel's lights go out; any later one, and one during the shutdown
// that follows WinMain, lets that shutdown finish.
#pragma once

namespace standin {

// Called for each stop signal taken. False when there is nothing to close
// yet (the window is not made): the caller then ends the process as the
// signal would.
bool handleStopSignal();

// WinMain has returned: the workers end and the lights go out; a stop
// signal from now on changes nothing.
void shutdownStarted();

}  // namespace standin
