// The program's options as a Linux command line gives them: checked the way
// the program checks them, so that the entry can answer --help, --version
// and a bad option in the way of Linux programs, and, when they are good,
// handed to GetCommandLineW for the program to read again as on Windows.
#pragma once

#include "app/options.h"

#include <string>
#include <vector>

namespace linuxprogram {

// `arguments` are the program's own, without its name, in the user's
// encoding. On OPTIONS_RUN the command line is set; on OPTIONS_BAD
// `problem` says why.
OptionsAction passProgramOptions(const std::vector<std::string>& arguments, Options& options,
                                 OptionsProblem& problem);

// The text in the user's encoding, with what it cannot show (an en dash
// under LC_ALL=C, a control character) written as \u2013.
std::string printableText(const std::wstring& text);

}  // namespace linuxprogram
