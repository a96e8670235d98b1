// The wheel's X axis as evdev gives it: asked of the node (EVIOCGABS) and
// scaled to DirectInput's range.
#pragma once

#include "linux/deviceCalls.h"
#include "win32-standin/platform.h"

namespace linuxprogram {

// Where an evdev node's X axis stands, and its range, as the kernel reports them.
struct AxisInfo {
    int value;
    int minimum;
    int maximum;
};

// Asks the node for ABS_X; false when it cannot tell, as for a node that is
// not an input device.
bool readXAxisInfo(const DeviceCalls& calls, int eventFd, AxisInfo& info);

// An evdev axis value in DirectInput's default range, 0 to 65535: the axis's
// minimum gives 0, its maximum 65535, values outside are held at the ends. A
// range that cannot be scaled (maximum not above minimum) leaves the value as
// it is, held within 0 to 65535.
LONG scaleAxis(int value, int minimum, int maximum);

}  // namespace linuxprogram
