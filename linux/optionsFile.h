// The options file of the user unit (~/.config/tachglow/options): the same
// words as the command line, so that a user who starts Tachglow from systemd
// gives it options without writing a unit of their own.
#pragma once

#include <string>
#include <vector>

namespace linuxprogram {

// The option that names the file; it comes first on the command line.
extern const char OPTIONS_FILE_OPTION[];

// The words of every line that is neither blank nor a comment (its first
// non-blank character '#'), separated by blanks; double or single quotes
// keep blanks inside a word, as in a shell. A file that does not exist gives
// no words. False when it cannot be read, is not a text of at most
// OPTIONS_FILE_MOST_BYTES, or has a quote left open; `problem` says why.
bool readOptionsFile(const std::string& path, std::vector<std::string>& words, std::string& problem);

const long OPTIONS_FILE_MOST_BYTES = 4096;

}  // namespace linuxprogram
