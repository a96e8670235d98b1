// What the rev lights get each cycle from the latest telemetry: the speed to
// send and the range it is shown in, the blink at the red line and the lights
// out when the game is quiet, as the options ask. With no options this is the
// fixed range and the plain speed, or the fallback below the floor. Pure: the
// caller passes the time.
#pragma once

#include "app/options.h"
#include "revlight/redLineLearner.h"
#include "telemetry/telemetrySample.h"

const float AUTO_RED_LINE_SHARE = 0.97f;    // of the engine's top speed
const float AUTO_FIRST_LIGHT_SHARE = 0.70f; // of the red line
const DWORD FLASH_HALF_PERIOD_MS = 100;     // all on, then all off, for this long each

// The latest telemetry as one cycle reads it.
struct TelemetryReading {
    bool available = false;  // false when rpmLock could not be taken
    float rpm = 1.0f;        // the published speed; 1.0 stands for "no telemetry"
    SharedTelemetry telemetry;
};

// Kept from one cycle to the next.
struct RevLightState {
    RedLineLearner learner;
    bool started = false;
    DWORD quietSince = 0;    // the last datagram's arrival, or the first cycle
    DWORD datagramsSeen = 0;
    bool flashing = false;
    DWORD flashStart = 0;
};

struct RevLightPlan {
    float currentRpm;
    float firstLightRpm;
    float redLineRpm;
    bool lightsOut;           // put out for silence or a game in its menus
    unsigned char car[CAR_NAME_SIZE];  // the car the game named, zeros when none
    char game[16];            // the game it follows, empty when none
};

RevLightPlan planRevLights(RevLightState& state, const Options& options, const TelemetryReading& latest, DWORD now);
