#include "linux/programOptions.h"

#include "app/commandLine.h"
#include "core/hostCommandLine.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <cwctype>

namespace linuxprogram {

namespace {

// Bytes that are valid UTF-8, decoded; false for any other bytes.
bool decodeUtf8(const std::string& text, std::wstring& wide)
{
    wide.clear();
    for (size_t i = 0; i < text.size();) {
        unsigned char lead = (unsigned char)text[i];
        int extra = lead < 0x80 ? 0 : (lead >> 5) == 0x6 ? 1 : (lead >> 4) == 0xE ? 2 : (lead >> 3) == 0x1E ? 3 : -1;
        if (extra < 0 || i + extra >= text.size() + (extra == 0 ? 1 : 0))
            return false;
        unsigned long c = extra == 0 ? lead : lead & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k) {
            unsigned char next = (unsigned char)text[i + k];
            if ((next & 0xC0) != 0x80)
                return false;
            c = c << 6 | (next & 0x3F);
        }
        wide += (wchar_t)c;
        i += extra + 1;
    }
    return true;
}

std::wstring widen(const std::string& text)
{
    std::wstring wide(text.size() + 1, L'\0');
    size_t length = mbstowcs(&wide[0], text.c_str(), wide.size());
    if (length != (size_t)-1) {
        wide.resize(length);
        return wide;
    }
    // Not text in the user's encoding: UTF-8 pasted under LC_ALL=C, else the bytes as Latin-1.
    if (decodeUtf8(text, wide))
        return wide;
    return std::wstring(text.begin(), text.end());
}

}  // namespace

OptionsAction passProgramOptions(const std::vector<std::string>& arguments, Options& options,
                                 OptionsProblem& problem)
{
    // The line the program will read again, checked here with the limits it
    // will be read with, so that what passes here passes there.
    std::wstring commandLine = L"tachglow";
    for (const std::string& argument : arguments)
        commandLine += L" " + standin::quoteArgument(widen(argument));
    static CommandLineArguments split;
    if (!splitCommandLine(commandLine.c_str(), split)) {
        swprintf(problem.text, sizeof(problem.text) / sizeof(problem.text[0]), L"The command line is too long");
        return OPTIONS_BAD;
    }
    OptionsAction action = parseOptions(split.count - 1, split.values + 1, options, problem);
    if (action == OPTIONS_RUN)
        standin::setCommandLine(commandLine);
    return action;
}

std::string printableText(const std::wstring& text)
{
    std::string bytes;
    char buffer[MB_LEN_MAX];
    for (wchar_t c : text) {
        mbstate_t state = {};
        size_t length = iswprint((wint_t)c) ? wcrtomb(buffer, c, &state) : (size_t)-1;
        if (length != (size_t)-1) {
            bytes.append(buffer, length);
            continue;
        }
        char escaped[16];
        snprintf(escaped, sizeof(escaped), (unsigned long)c > 0xFFFF ? "\\U%08lX" : "\\u%04lX", (unsigned long)c);
        bytes += escaped;
    }
    return bytes;
}

}  // namespace linuxprogram
