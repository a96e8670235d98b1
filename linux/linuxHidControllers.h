// Real game controllers on Linux, the backend of the Linux program: the USB
// HID devices that the kernel lists in sysfs with an absolute X axis
// (hidWheelDiscovery), each opened as a HidWheelDevice that reads its evdev
// node and drives its rev lights through the LED class devices that its
// driver makes (wheelLeds).
#pragma once

#include "dinput8/controllerBackend.h"
#include "linux/deviceCalls.h"

#include <cstdio>
#include <string>

namespace linuxprogram {

class LinuxHidControllers final : public standin::ControllerBackend {
public:
    // `root` is the folder under which sys/ and dev/ are found: "/" on a real
    // machine, a fake tree in tests. Problems a user can fix are written to
    // `diagnostics` in plain words. An opened wheel that is unplugged looks
    // for itself again at most every `rescanMilliseconds`. Nodes and the
    // clock are reached through `calls`.
    LinuxHidControllers(std::string root, FILE* diagnostics, int rescanMilliseconds = 500,
                        DeviceCalls calls = realDeviceCalls());

    std::vector<standin::AttachedController> attached() override;
    HRESULT open(const standin::AttachedController& controller,
                 std::unique_ptr<standin::ControllerDevice>& device) override;

private:
    void adviseNativeMode(const std::string& hidName, const std::string& hidFolder);

    std::string root_;
    FILE* diagnostics_;
    int rescanMilliseconds_;
    DeviceCalls calls_;
    bool toldCompatibilityMode_ = false;
};

}  // namespace linuxprogram
