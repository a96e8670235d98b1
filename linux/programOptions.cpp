#include "linux/programOptions.h"

#include "kernel32/commandLine.h"

#include <cstdlib>

namespace standin {

namespace {

std::wstring widen(const std::string& text)
{
    std::wstring wide(text.size() + 1, L'\0');
    size_t length = mbstowcs(&wide[0], text.c_str(), wide.size());
    if (length == (size_t)-1)
        return std::wstring(text.begin(), text.end());  // not text in the user's encoding: the bytes, as Latin-1
    wide.resize(length);
    return wide;
}

}  // namespace

OptionsAction passProgramOptions(const std::vector<std::string>& arguments, Options& options,
                                 OptionsProblem& problem)
{
    std::vector<std::wstring> wide;
    for (const std::string& argument : arguments)
        wide.push_back(widen(argument));
    std::vector<WCHAR*> values;
    for (std::wstring& argument : wide)
        values.push_back(&argument[0]);

    OptionsAction action = parseOptions((int)values.size(), values.data(), options, problem);
    if (action == OPTIONS_RUN) {
        std::wstring commandLine = L"tachglow";
        for (const std::wstring& argument : wide)
            commandLine += L" " + quoteArgument(argument);
        setCommandLine(commandLine);
    }
    return action;
}

}  // namespace standin
