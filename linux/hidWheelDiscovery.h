// Finding game controllers in sysfs: the USB HID devices whose input device
// reports an absolute X axis, with what identifies each across a replug.
#pragma once

#include "win32-standin/platform.h"

#include <string>
#include <vector>

namespace linuxprogram {

struct FoundController {
    std::string hidName;      // <bus>:<vendor>:<product>.<n>, new at every plug-in
    std::string hidFolder;    // <root>sys/bus/hid/devices/<hidName>
    std::string eventNode;    // <root>dev/input/eventN
    unsigned vendor = 0;
    unsigned product = 0;
    std::string productName;  // HID_NAME
    std::string physicalPath; // HID_PHYS: the USB port path, the same after a replug into that port
    std::string serial;       // HID_UNIQ: empty for a wheel without a serial number
};

// The USB game controllers under `root` now, in sysfs order. Keyboards and
// mice (no absolute X axis) are never listed.
std::vector<FoundController> findControllers(const std::string& root);

// How many times findControllers has searched sysfs since the process started.
unsigned long controllerSearches();

// Stable for as long as the device stays plugged in: made from its sysfs name.
GUID instanceGuid(const std::string& hidName);

// The same wheel come back: the same vendor and product, and the same USB
// port path, else the same serial when it has one.
bool sameWheel(const FoundController& before, const FoundController& now);

}  // namespace linuxprogram
