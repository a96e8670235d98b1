// The escape command that sets a wheel's rev lights, as the stand-in's wheels
// (the demo's simulated one, a real one on Linux) take it, and how many of a
// wheel's lights a speed lights. That count is this layer's own rule, not a
// driver's exact curve.
#pragma once

#include "win32-standin/platform.h"

namespace linuxprogram {

// The G27's and G29's rev lights, and the demo's simulated wheel's.
const int REV_LIGHTS = 5;

// How many of `lights` rev lights a speed lights: none below the first-light
// speed, all from the red line on, and in between one more light at each
// equal step: 1 + floor((lights - 1) * (rpm - first) / (red - first)). Five
// lights with 4000 and 7500: 1 from 4000, 2 from 4875, 3 from 5750, 4 from
// 6625, 5 from 7500. A NaN anywhere lights none.
int litRevLights(float rpm, float firstLightRpm, float redLineRpm, int lights = REV_LIGHTS);

// One escape command 0 as the wheel took it.
struct RevLightRequest {
    float currentRpm;
    float firstLightRpm;
    float redLineRpm;
    int lit;  // of five lights, as the demo's simulated wheel shows them
};

// Reads an escape's rev-light record (command 0: u32 size 20, u32 version 1,
// then the three speeds as floats). DI_OK, or what a driver answers to a
// command it does not know (DIERR_UNSUPPORTED) or a malformed record
// (DIERR_INVALIDPARAM).
HRESULT readRevLightEscape(DWORD command, const void* in, DWORD inSize, RevLightRequest& request);

}  // namespace linuxprogram
