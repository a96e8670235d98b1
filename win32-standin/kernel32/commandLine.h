// The command line that GetCommandLineW answers: "tachglow" unless the entry
// (from argv) or a test sets another before the program starts.
#pragma once

#include <string>

namespace standin {

void setCommandLine(const std::wstring& line);

// One argument as it must stand in a Windows command line to be read back unchanged.
std::wstring quoteArgument(const std::wstring& argument);

}  // namespace standin
