#include "linux/hidWheelDiscovery.h"

#include "linux/sysfsFiles.h"

#include <linux/input.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace linuxprogram {

namespace {

const unsigned USB_BUS = 0x0003;

std::atomic<unsigned long> searches{0};

// "0003:046D:C29B.000A" -> bus, vendor, product.
bool parseHidName(const std::string& name, unsigned& bus, unsigned& vendor, unsigned& product)
{
    unsigned instance;
    return sscanf(name.c_str(), "%4x:%4x:%4x.%4x", &bus, &vendor, &product, &instance) == 4;
}

// A capabilities file of an input device holds a bit mask as hexadecimal
// words, the most significant first; bits below 32 are in the last word.
bool hasLowBit(const std::string& mask, unsigned bit)
{
    size_t last = mask.find_last_of(' ');
    std::string word = last == std::string::npos ? mask : mask.substr(last + 1);
    return !word.empty() && (strtoull(word.c_str(), nullptr, 16) >> bit & 1) != 0;
}

// The evdev node of a HID device's input device that reports an absolute X
// axis (<hid>/input/inputN/eventM -> dev/input/eventM): what makes it a game
// controller. Keyboards and mice have none, and are never opened.
std::string gameControllerNodeOf(const std::string& hidFolder)
{
    for (const std::string& input : folderEntries(hidFolder + "/input")) {
        std::string folder = hidFolder + "/input/" + input;
        if (!hasLowBit(readLine(folder + "/capabilities/ev"), EV_ABS) ||
            !hasLowBit(readLine(folder + "/capabilities/abs"), ABS_X))
            continue;
        for (const std::string& node : folderEntries(folder)) {
            if (node.rfind("event", 0) == 0)
                return "dev/input/" + node;
        }
    }
    return "";
}

}  // namespace

std::vector<FoundController> findControllers(const std::string& root)
{
    ++searches;
    std::vector<FoundController> found;
    std::string devices = root + "sys/bus/hid/devices";
    for (const std::string& name : folderEntries(devices)) {
        unsigned bus, vendor, product;
        if (!parseHidName(name, bus, vendor, product) || bus != USB_BUS)
            continue;
        std::string folder = devices + "/" + name;
        std::string node = gameControllerNodeOf(folder);
        if (node.empty())
            continue;
        std::string uevent = folder + "/uevent";
        FoundController controller;
        controller.hidName = name;
        controller.hidFolder = folder;
        controller.eventNode = root + node;
        controller.vendor = vendor;
        controller.product = product;
        controller.productName = ueventValue(uevent, "HID_NAME");
        controller.physicalPath = ueventValue(uevent, "HID_PHYS");
        controller.serial = ueventValue(uevent, "HID_UNIQ");
        found.push_back(controller);
    }
    return found;
}

unsigned long controllerSearches()
{
    return searches;
}

GUID instanceGuid(const std::string& hidName)
{
    uint32_t hash = 2166136261u;
    for (char c : hidName)
        hash = (hash ^ (unsigned char)c) * 16777619u;
    return GUID{hash, 0x1D1D, 0x11D1, {'H', 'I', 'D', 'E', 'V', 0, 0, 0}};
}

bool sameWheel(const FoundController& before, const FoundController& now)
{
    if (now.vendor != before.vendor || now.product != before.product)
        return false;
    if (!before.physicalPath.empty() && now.physicalPath == before.physicalPath)
        return true;
    return !before.serial.empty() && now.serial == before.serial;
}

}  // namespace linuxprogram
