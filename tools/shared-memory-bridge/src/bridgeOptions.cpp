/*
 * Turns the bridge's arguments into an action and options. --help and --version end parsing at
 * once, and so does the first error. Other options accumulate, so a later --output-folder replaces
 * an earlier one.
 */
#include "bridgeOptions.h"

#include <cwchar>

const wchar_t bridgeUsage[] =
    L"Usage: tachglow-bridge [--output-folder FOLDER] [--exit-with-game]\n"
    L"Run inside a game's Wine or Proton prefix: copies each sim's shared memory (iRacing, Assetto Corsa\n"
    L"and ACC, Automobilista 2 and Project CARS 2, RaceRoom, Le Mans Ultimate, rFactor 2) about every\n"
    L"10 ms into FOLDER\\<name>, for Tachglow on Linux to read.\n"
    L"  --output-folder FOLDER  where the copies go (default Z:\\dev\\shm, the Linux /dev/shm)\n"
    L"  --exit-with-game        end once every game it copied has ended (for Steam's launch options)\n"
    L"  --help, --version       print this or the version, and exit\n";

ParsedBridgeOptions parseBridgeOptions(int argc, wchar_t** argv)
{
    ParsedBridgeOptions parsed;
    for (int i = 1; i < argc; i++) {
        std::wstring arg = argv[i];
        std::wstring name = arg, value;
        bool hasValue = false;
        // Only an argument beginning "--" is split, at its first '='; "--output-folder=D:\x" gives
        // the name "--output-folder" and the value "D:\x". Any other argument keeps its whole text
        // as its name and ends as an unknown option.
        size_t equals = arg.find(L'=');
        if (arg.compare(0, 2, L"--") == 0 && equals != std::wstring::npos) {
            name = arg.substr(0, equals);
            value = arg.substr(equals + 1);
            hasValue = true;
        }
        // "--help=x" carries a value, so it is not help and falls through to the unknown-option
        // error.
        if (name == L"--help" && !hasValue) {
            parsed.action = BridgeAction::help;
            return parsed;
        }
        if (name == L"--version" && !hasValue) {
            parsed.action = BridgeAction::version;
            return parsed;
        }
        if (name == L"--exit-with-game" && !hasValue) {
            parsed.options.exitWithGame = true;
        } else if (name == L"--output-folder") {
            if (!hasValue) {
                if (i + 1 >= argc) {
                    parsed.action = BridgeAction::usageError;
                    parsed.error = L"--output-folder needs a folder";
                    return parsed;
                }
                // Without '=', the next argument is taken as the folder even when it begins with
                // "--".
                value = argv[++i];
            }
            // Rejects both "--output-folder=" and an empty next argument.
            if (value.empty()) {
                parsed.action = BridgeAction::usageError;
                parsed.error = L"--output-folder needs a folder";
                return parsed;
            }
            while (value.size() > 1 && (value.back() == L'\\' || value.back() == L'/')) value.pop_back();
            parsed.options.outputFolder = value;
        } else {
            parsed.action = BridgeAction::usageError;
            parsed.error = L"unknown option " + arg;
            return parsed;
        }
    }
    return parsed;
}
