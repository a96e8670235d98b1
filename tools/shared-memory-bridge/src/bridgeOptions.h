// The bridge's command line, GNU style: --name VALUE or --name=VALUE.
#pragma once

#include <string>

struct BridgeOptions {
    std::wstring outputFolder = L"Z:\\dev\\shm";  // the Linux /dev/shm under Wine
    bool exitWithGame = false;
};

enum class BridgeAction { run, help, version, usageError };

struct ParsedBridgeOptions {
    BridgeAction action = BridgeAction::run;
    BridgeOptions options;
    std::wstring error;  // with usageError: names the option
};

ParsedBridgeOptions parseBridgeOptions(int argc, wchar_t** argv);
extern const wchar_t bridgeUsage[];
