// Splitting the program's command line into arguments, by the rules the
// Windows C runtime uses, so a shortcut's target is read as a user expects:
// blanks and tabs separate arguments outside double quotes; 2n backslashes
// before a quote are n backslashes and the quote opens or closes a quoted
// part; 2n+1 backslashes before a quote are n backslashes and a literal
// quote; "" inside a quoted part is a literal quote; other backslashes are
// kept as they are. The program's name, the first argument, ends at the
// first blank outside quotes and takes backslashes literally.
#pragma once

#include "platform.h"

const int COMMAND_LINE_MAX_ARGUMENTS = 64;
const int COMMAND_LINE_MAX_CHARACTERS = 4096;

struct CommandLineArguments {
    int count;
    WCHAR* values[COMMAND_LINE_MAX_ARGUMENTS];
    WCHAR storage[COMMAND_LINE_MAX_CHARACTERS];
};

// Returns false when the line has more arguments or characters than fit.
bool splitCommandLine(const WCHAR* line, CommandLineArguments& arguments);

// The marks an option word begins with: '-' and '/', and the en and em
// dashes that a forum or a word processor makes of "--".
bool isOptionMark(WCHAR c);

// True when a word after the program's name begins with an option mark and
// has more after it. A launcher may start the program by an unquoted path
// with a blank in it, whose pieces then look like arguments ("tachglow",
// "-", "Copy.exe"): a line without such a word is the plain start.
bool hasOptionWord(const CommandLineArguments& arguments);
