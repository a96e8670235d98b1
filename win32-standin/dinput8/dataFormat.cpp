// The interface id of DirectInput 8 and the predefined joystick data format
// that describes DIJOYSTATE2.
#include "win32-standin/platform.h"

#include <cstddef>
#include <vector>

const IID IID_IDirectInput8W = {0xBF798031, 0x483A, 0x4DA2, {0xAA, 0x99, 0x5D, 0x64, 0xED, 0x36, 0x97, 0x00}};

namespace {

const DWORD axisType = 0x00000003;    // any absolute or relative axis
const DWORD buttonType = 0x0000000C;  // any button
const DWORD povType = 0x00000010;
const DWORD anyInstance = 0x00FFFF00;
const DWORD optional = 0x80000000;

// Lists every field of DIJOYSTATE2 in its layout order: six axes and two sliders for position,
// four POV hats, 128 buttons, then the same axes and sliders for velocity, acceleration and force,
// 164 objects in all.
std::vector<DIOBJECTDATAFORMAT> joystick2Objects()
{
    std::vector<DIOBJECTDATAFORMAT> objects;
    auto add = [&](size_t offset, DWORD type) {
        // Each object matches any instance of its type and is optional, so a device that lacks an
        // axis or a button still takes the format.
        objects.push_back(DIOBJECTDATAFORMAT{nullptr, (DWORD)offset, type | anyInstance | optional, 0});
    };
    auto addAxes = [&](size_t first, size_t sliders) {
        for (int i = 0; i < 6; ++i)
            add(first + i * sizeof(LONG), axisType);
        for (int i = 0; i < 2; ++i)
            add(sliders + i * sizeof(LONG), axisType);
    };
    addAxes(offsetof(DIJOYSTATE2, lX), offsetof(DIJOYSTATE2, rglSlider));
    for (int i = 0; i < 4; ++i)
        add(offsetof(DIJOYSTATE2, rgdwPOV) + i * sizeof(DWORD), povType);
    for (int i = 0; i < 128; ++i)
        add(offsetof(DIJOYSTATE2, rgbButtons) + i, buttonType);
    addAxes(offsetof(DIJOYSTATE2, lVX), offsetof(DIJOYSTATE2, rglVSlider));
    addAxes(offsetof(DIJOYSTATE2, lAX), offsetof(DIJOYSTATE2, rglASlider));
    addAxes(offsetof(DIJOYSTATE2, lFX), offsetof(DIJOYSTATE2, rglFSlider));
    return objects;
}

// Built during static initialisation; it is defined above c_dfDIJoystick2 so that it is filled
// before that format reads its size and data pointer.
const std::vector<DIOBJECTDATAFORMAT> objects = joystick2Objects();

}  // namespace

const DIDATAFORMAT c_dfDIJoystick2 = {sizeof(DIDATAFORMAT), sizeof(DIOBJECTDATAFORMAT), 0x00000001 /* absolute axes */,
                                      sizeof(DIJOYSTATE2), (DWORD)objects.size(), objects.data()};
