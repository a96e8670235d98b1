// The wheel's five rev lights and the escape command that sets them, as the
// stand-in's wheels (the demo's simulated one, a real one on Linux) take it.
// How many lights a speed lights is this layer's own rule, not the driver's
// exact curve.
#pragma once

#include "win32-standin/platform.h"

namespace standin {

const int REV_LIGHTS = 5;

// How many of the five lights a speed lights: none below the first-light
// speed, all five from the red line on, and in between one more light at each
// quarter of the way: 1 + floor(4 * (rpm - first) / (red - first)). With 4000
// and 7500: 1 from 4000, 2 from 4875, 3 from 5750, 4 from 6625, 5 from 7500.
// A NaN anywhere lights none.
int litRevLights(float rpm, float firstLightRpm, float redLineRpm);

// One escape command 0 as the wheel took it.
struct RevLightRequest {
    float currentRpm;
    float firstLightRpm;
    float redLineRpm;
    int lit;
};

// Reads an escape's rev-light record (command 0: u32 size 20, u32 version 1,
// then the three speeds as floats). DI_OK, or what a driver answers to a
// command it does not know (DIERR_UNSUPPORTED) or a malformed record
// (DIERR_INVALIDPARAM).
HRESULT readRevLightEscape(DWORD command, const void* in, DWORD inSize, RevLightRequest& request);

}  // namespace standin
