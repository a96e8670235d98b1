/*
 * Reads the options file into the words of its lines. readOptionsFile opens it and rejects
 * anything that is not a regular file, is longer than OPTIONS_FILE_MOST_BYTES or holds a zero
 * byte. It then hands each line that is neither blank nor a comment to splitLine, which appends to
 * the same `words`, so the words of all lines end up in file order.
 */
#include "linux/optionsFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace linuxprogram {

const char OPTIONS_FILE_OPTION[] = "--options-file";

namespace {

bool isBlank(char c)
{
    // '\r' counts as blank so that a file with CRLF line ends splits the same as one with LF.
    return c == ' ' || c == '\t' || c == '\r';
}

// One line's words; false on a quote left open.
bool splitLine(const std::string& line, std::vector<std::string>& words)
{
    size_t i = 0;
    for (;;) {
        while (i < line.size() && isBlank(line[i]))
            ++i;
        if (i == line.size())
            return true;
        std::string word;
        while (i < line.size() && !isBlank(line[i])) {
            char c = line[i++];
            if (c != '"' && c != '\'') {
                word += c;
                continue;
            }
            // A quote joins everything up to the next quote of the same kind to the word, blanks
            // and the other quote included: a"b c"d gives the one word ab cd.
            size_t close = line.find(c, i);
            if (close == std::string::npos)
                return false;
            word += line.substr(i, close - i);
            i = close + 1;
        }
        words.push_back(word);
    }
}

}  // namespace

bool readOptionsFile(const std::string& path, std::vector<std::string>& words, std::string& problem)
{
    words.clear();
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // A missing file is not an error: true, with `words` left empty.
    if (fd < 0 && errno == ENOENT)
        return true;
    if (fd < 0) {
        problem = "cannot read the options file " + path + ": " + strerror(errno);
        return false;
    }
    struct stat about;
    if (fstat(fd, &about) != 0 || !S_ISREG(about.st_mode)) {
        close(fd);
        problem = "the options file " + path + " is not a file";
        return false;
    }
    std::string text;
    char buffer[1024];
    ssize_t got;
    // Reading stops once more than the limit is held, so a huge file is never read whole; the size
    // check below then rejects it.
    while ((got = read(fd, buffer, sizeof(buffer))) > 0 && (long)text.size() <= OPTIONS_FILE_MOST_BYTES)
        text.append(buffer, (size_t)got);
    // errno is saved here because close may change it, and it only matters when the last read
    // failed.
    int error = errno;
    close(fd);
    if (got < 0) {
        problem = "cannot read the options file " + path + ": " + strerror(error);
        return false;
    }
    if ((long)text.size() > OPTIONS_FILE_MOST_BYTES) {
        problem = "the options file " + path + " is longer than " + std::to_string(OPTIONS_FILE_MOST_BYTES) +
                  " bytes";
        return false;
    }
    if (text.find('\0') != std::string::npos) {
        problem = "the options file " + path + " is not text (it holds zero bytes)";
        return false;
    }
    int lineNumber = 0;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        // The last line needs no newline: with none found, end is the text's size and the loop
        // ends.
        start = end + 1;
        ++lineNumber;
        size_t first = line.find_first_not_of(" \t\r");
        // Only a '#' that is the first non-blank character makes a comment; one later in a line
        // stays part of a word.
        if (first == std::string::npos || line[first] == '#')
            continue;
        if (!splitLine(line, words)) {
            problem = "in the options file " + path + ", line " + std::to_string(lineNumber) +
                      " has a quote that is not closed";
            return false;
        }
    }
    return true;
}

}  // namespace linuxprogram
