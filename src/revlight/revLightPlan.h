// What the rev lights get each cycle from the latest telemetry: the speed to
// send and the range it is shown in, the blink at the red line, the pit
// limiter's slow blink and the lights out when the game is quiet, as the
// options ask. With no options this is the fixed range and the plain speed,
// or the fallback below the floor. Pure: the caller passes the time.
#pragma once

#include "app/options.h"
#include "revlight/redLineLearner.h"
#include "telemetry/telemetrySample.h"

const float AUTO_RED_LINE_SHARE = 0.97f;    // of the engine's top speed
const float AUTO_FIRST_LIGHT_SHARE = 0.70f; // of the red line
const DWORD FLASH_HALF_PERIOD_MS = 100;     // all on, then all off, for this long each
const float FLASH_STOP_SHARE = 0.98f;       // a blink ends only below this share of where it began
const DWORD PIT_HALF_PERIOD_MS = 500;       // the pit limiter's first light: on, then off, this long each

// The latest telemetry as one cycle reads it.
struct TelemetryReading {
    bool available = false;  // false when rpmLock could not be taken
    float rpm = 1.0f;        // the published speed; 1.0 stands for "no telemetry"
    SharedTelemetry telemetry;
    // The learner has taken every sample up to this one already (the update
    // thread hands it each sample as it arrived); otherwise the plan hands
    // it the newest.
    bool learned = false;
};

// Kept from one cycle to the next.
struct RevLightState {
    RedLineLearner learner;
    bool started = false;
    DWORD lastCycle = 0;
    DWORD quietMs = 0;       // since the last datagram's arrival, or the first cycle; stops at its largest
    DWORD datagramsSeen = 0;
    bool flashing = false;
    DWORD flashStart = 0;
    DWORD flashPeriod = 0;   // the blink's period of the last cycle, so that it ends only with a whole one
    bool pitBlinking = false;
    DWORD pitStart = 0;
};

// Where the range of a plan came from, for the status line.
enum RangeSource {
    RANGE_FROM_OPTIONS,    // the fixed range, or the plain one until the car is known
    RANGE_FROM_GAME,       // the game's own top speed, shift point or lights
    RANGE_FROM_SHIFT_LIGHT,
    RANGE_LEARNED,
    RANGE_SET_BY_HAND,
};

struct RevLightPlan {
    float currentRpm;
    float firstLightRpm;
    float redLineRpm;
    bool lightsOut;           // put out for silence or a game in its menus
    RangeSource rangeSource;
    unsigned char car[CAR_NAME_SIZE];  // the car the game named, zeros when none
    char game[16];            // the game it follows, empty when none
};

// The speed the rev lights get for a published speed: the fallback below the
// floor, anything else (a NaN too) unchanged.
float revLightValue(float published);

RevLightPlan planRevLights(RevLightState& state, const Options& options, const TelemetryReading& latest, DWORD now);
