/*
 * Asks an evdev node for the X axis's position and range through the given calls, and maps that
 * position linearly onto 0 to 65535.
 */
#include "linux/evdevAxis.h"

#include <algorithm>

namespace linuxprogram {

bool readXAxisInfo(const DeviceCalls& calls, int eventFd, AxisInfo& axis)
{
    input_absinfo info = {};
    if (calls.absInfo(eventFd, EVIOCGABS(ABS_X), &info) != 0)
        return false;
    axis = AxisInfo{info.value, info.minimum, info.maximum};
    return true;
}

LONG scaleAxis(int value, int minimum, int maximum)
{
    if (maximum <= minimum)
        return std::min(std::max(value, 0), 65535);
    long long offset = (long long)std::min(std::max(value, minimum), maximum) - minimum;
    // The widening to long long keeps offset*65535 from overflowing. For example, a range of -100
    // to 100 with value 0 gives 100*65535/200 = 32767.
    return (LONG)(offset * 65535 / ((long long)maximum - minimum));
}

}  // namespace linuxprogram
