// The Linux program around WinMain: what the Windows runtime does for a
// Windows one. The controllers are the HID devices found under `root` ("/"
// on a real machine), and the games' shared-memory copies are the files
// `root`/dev/shm/NAME; the stop signals (stopSignals.h) close the window as
// the close button does, so that the program shuts down its own way. The options are
// checked first, in the way of Linux programs: --help and --version on
// standard output, a bad option on standard error with exit code 2; then the
// program reads them again from its command line, as on Windows.
#pragma once

#include <string>
#include <vector>

namespace linuxprogram {

// `arguments` are the options, without the program's name. Does not return:
// the process ends with the program's exit code.
[[noreturn]] void runLinuxProgram(const std::string& root, const std::vector<std::string>& arguments);

}  // namespace linuxprogram
