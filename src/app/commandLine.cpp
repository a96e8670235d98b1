/*
 * Splits a command line into pointers into one fixed storage: the program's name is read with only
 * quotes special, then each later word by the backslash-and-quote rules, each ended by a 0. When a
 * limit is reached the writer marks itself full, splitting stops at the next word and false is
 * returned.
 */
#include "app/commandLine.h"

static bool isBlank(WCHAR c)
{
    return c == L' ' || c == L'\t';
}

namespace {

// Writes the arguments one after the other into the storage, each ended by a 0.
struct ArgumentWriter {
    CommandLineArguments& arguments;
    int used = 0;
    bool full = false;

    void put(WCHAR c)
    {
        if (used >= COMMAND_LINE_MAX_CHARACTERS - 1) {
            full = true;
            return;
        }
        arguments.storage[used++] = c;
    }

    void begin()
    {
        if (arguments.count >= COMMAND_LINE_MAX_ARGUMENTS || used >= COMMAND_LINE_MAX_CHARACTERS - 1) {
            full = true;
            return;
        }
        arguments.values[arguments.count++] = &arguments.storage[used];
    }

    void end() { put(0); }
};

}  // namespace

bool splitCommandLine(const WCHAR* line, CommandLineArguments& arguments)
{
    // A null line is read as an empty one and gives no arguments, not even a name.
    arguments.count = 0;
    if (!line)
        line = L"";
    ArgumentWriter out{arguments};

    // The program's name: quotes group, backslashes are path separators.
    const WCHAR* p = line;
    if (*p) {
        out.begin();
        bool quoted = false;
        // "C:\Program Files\x.exe" -a gives the name C:\Program Files\x.exe: quotes only toggle
        // and are dropped, backslashes stay.
        for (; *p && (quoted || !isBlank(*p)); ++p) {
            if (*p == L'"')
                quoted = !quoted;
            else
                out.put(*p);
        }
        out.end();
    }

    for (;;) {
        while (isBlank(*p))
            ++p;
        if (!*p || out.full)
            break;
        out.begin();
        bool quoted = false;
        while (*p && (quoted || !isBlank(*p))) {
            // A run of backslashes is counted first: before a quote, 3 give one backslash and a
            // literal quote, 2 give one backslash and leave the quote to toggle; elsewhere all are
            // kept.
            if (*p == L'\\') {
                int backslashes = 0;
                while (*p == L'\\') {
                    ++backslashes;
                    ++p;
                }
                if (*p == L'"') {
                    for (int i = 0; i < backslashes / 2; ++i)
                        out.put(L'\\');
                    if (backslashes % 2) {
                        out.put(L'"');
                        ++p;
                    }
                    // An even count leaves the quote to the code below.
                } else {
                    for (int i = 0; i < backslashes; ++i)
                        out.put(L'\\');
                }
                continue;
            }
            if (*p == L'"') {
                // Inside a quoted part, "" is one literal quote and keeps the part open.
                if (quoted && p[1] == L'"') {
                    out.put(L'"');
                    p += 2;
                    continue;
                }
                quoted = !quoted;
                ++p;
                continue;
            }
            out.put(*p++);
        }
        out.end();
    }
    return !out.full;
}

bool isOptionMark(WCHAR c)
{
    return c == L'-' || c == L'/' || c == 0x2013 || c == 0x2014;
}

bool hasOptionWord(const CommandLineArguments& arguments)
{
    // Index 0, the program's name, is never looked at.
    for (int i = 1; i < arguments.count; ++i) {
        // A mark alone is a piece of a path ("tachglow - Copy.exe"), not an option.
        const WCHAR* word = arguments.values[i];
        if (isOptionMark(word[0]) && word[1] != 0)
            return true;
    }
    return false;
}
