// Not a Win32 call: how a host (the Linux entry from argv, the test world)
// sets the command line that GetCommandLineW answers before the program
// starts; "tachglow" when none sets one.
#pragma once

#include <string>

namespace standin {

void setCommandLine(const std::wstring& line);

// One argument as it must stand in a Windows command line to be read back unchanged.
std::wstring quoteArgument(const std::wstring& argument);

}  // namespace standin
