// GetCommandLineW, and how the Linux entry and the test world give the
// program its command line.
#include "core/hostCommandLine.h"

#include "core/platformState.h"

using namespace standin;

LPWSTR GetCommandLineW()
{
    PlatformState& p = platform();
    std::lock_guard<std::mutex> held(p.lock);
    // Set once before the entry runs, so the pointer stays good while it reads it.
    return &p.commandLine[0];
}

namespace standin {

void setCommandLine(const std::wstring& line)
{
    PlatformState& p = platform();
    std::lock_guard<std::mutex> held(p.lock);
    p.commandLine = line;
}

// Quotes as the Windows C runtime reads a command line back: blanks, tabs
// and quotes need a quoted argument, a quote is escaped with a backslash,
// and backslashes before a quote are doubled.
std::wstring quoteArgument(const std::wstring& argument)
{
    if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos)
        return argument;
    std::wstring quoted = L"\"";
    size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"')
            backslashes = backslashes * 2 + 1;
        quoted.append(backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, L'\\');
    quoted += L'"';
    return quoted;
}

}  // namespace standin
