// Real game controllers on Linux: the HID devices that the kernel lists in
// sysfs, read through their evdev node, with a G27's rev lights driven
// through the LED class devices that the kernel's driver makes for them
// (<hid device>::RPM1 to ::RPM5). The backend of the Linux program.
#pragma once

#include "dinput8/controllerBackend.h"

#include <cstdio>
#include <string>

namespace standin {

class LinuxHidControllers final : public ControllerBackend {
public:
    // `root` is the folder under which sys/ and dev/ are found: "/" on a real
    // machine, a fake tree in tests. Problems a user can fix are written to
    // `diagnostics` in plain words.
    LinuxHidControllers(std::string root, FILE* diagnostics);

    std::vector<AttachedController> attached() override;
    HRESULT open(const AttachedController& controller, std::unique_ptr<ControllerDevice>& device) override;

private:
    struct Found {
        AttachedController controller;
        std::string hidFolder;   // sys/bus/hid/devices/<bus>:<vendor>:<product>.<n>
        std::string eventNode;   // dev/input/eventN
    };
    std::vector<Found> scan();

    std::string root_;
    FILE* diagnostics_;
    bool toldCompatibilityMode_ = false;
};

// How many brightness files the backend has written since the process started.
unsigned long linuxLedWrites();

}  // namespace standin
