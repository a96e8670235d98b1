// Real game controllers on Linux: the HID devices that the kernel lists in
// sysfs and whose evdev node reports an absolute X axis, read through that
// node, with a G27's or G29's rev lights driven through the LED class devices
// that the kernel's driver makes for them (<hid device>::RPM1 to ::RPM5).
// The backend of the Linux program.
#pragma once

#include "dinput8/controllerBackend.h"

#include <cstdio>
#include <string>

namespace standin {

// Where an evdev node's X axis stands, and its range, as the kernel reports them.
struct AxisInfo {
    int value;
    int minimum;
    int maximum;
};

// Asks the node (EVIOCGABS); false when it cannot tell, as for a node that is
// not an input device.
typedef bool (*AxisInfoReader)(int eventFd, AxisInfo& info);
bool readXAxisInfo(int eventFd, AxisInfo& info);

class LinuxHidControllers final : public ControllerBackend {
public:
    // `root` is the folder under which sys/ and dev/ are found: "/" on a real
    // machine, a fake tree in tests. Problems a user can fix are written to
    // `diagnostics` in plain words. An opened wheel that is unplugged looks
    // for itself again at most every `rescanMilliseconds`. The X axis's
    // starting position and range come from `readAxis` (a fake tree's nodes
    // are not input devices, so its tests pass their own).
    LinuxHidControllers(std::string root, FILE* diagnostics, int rescanMilliseconds = 500,
                        AxisInfoReader readAxis = readXAxisInfo);

    std::vector<AttachedController> attached() override;
    HRESULT open(const AttachedController& controller, std::unique_ptr<ControllerDevice>& device) override;

private:
    void adviseNativeMode(const std::string& hidName, const std::string& hidFolder);

    std::string root_;
    FILE* diagnostics_;
    int rescanMilliseconds_;
    AxisInfoReader readAxis_;
    bool toldCompatibilityMode_ = false;
};

// An evdev axis value in DirectInput's default range, 0 to 65535: the axis's
// minimum gives 0, its maximum 65535, values outside are held at the ends. A
// range that cannot be scaled (maximum not above minimum) leaves the value as
// it is, held within 0 to 65535.
LONG scaleAxis(int value, int minimum, int maximum);

// How many brightness files the backend has written since the process started.
unsigned long linuxLedWrites();

}  // namespace standin
