// What the lights need from one telemetry datagram (or one copy of a game's
// shared memory), whatever the game.
#pragma once

#include "platform.h"

// Long enough for every game's car name: Assetto Corsa's run to 32
// characters, Automobilista 2's and rFactor's to 64 bytes with the end.
const int CAR_NAME_SIZE = 64;

struct TelemetrySample {
    bool valid = false;         // false: not this format's data, and ignored
    float engineRpm = 0.0f;     // as the datagram gave it, unchanged
    float topRpm = 0.0f;        // the engine's top speed when the game sends it, otherwise 0
    float throttle = -1.0f;     // 0 to 1; negative when the datagram does not carry it
    bool shiftLight = false;    // the game's own shift light is on now
    bool hasShiftLight = false; // the game turns a shift light on for this car (OutGauge DashLights bit 0, F1's rev lights)
    bool pitLimiter = false;    // the game's pit limiter is on
    bool raceOn = true;         // false while the game is in a menu, paused or in a replay
    DWORD equipment = 0;        // the lights the car has (OutGauge's DashLights): tells apart BeamNG's vehicles
    float fuel = -1.0f;         // the fuel level, 0 to 1 (OutGauge); negative when the datagram does not carry it
    float engineTemperature = -1000.0f;  // in degrees (OutGauge); -1000 when the datagram does not carry it
    bool namesCarByTopRpm = false;       // the game names no car: `car` is its game and top speed, once known
    float shiftRpm = 0.0f;      // the game's own shift point when it sends one, otherwise 0
    float firstLightRpm = 0.0f; // the car's own first rev light when the game sends it (iRacing), otherwise 0
    float allLightsRpm = 0.0f;  // ... and all its rev lights, otherwise 0
    float blinkRpm = 0.0f;      // ... and the blink, otherwise 0
    char source[12] = {};       // the format's name as --telemetry takes it ("outgauge", "codemasters"); empty when unset
    char game[16] = {};         // the game as the status line names it ("F1 2024"); empty when unknown
    // The car's name as the game gave it, ended at its first zero byte and
    // zero-padded (OutGauge's has 4 bytes); for a game that names no car, the
    // name made from what it sends (telemetry/carNames.h).
    unsigned char car[CAR_NAME_SIZE] = {};
};

// The latest sample as the receiver publishes it under rpmLock.
struct SharedTelemetry {
    TelemetrySample sample;
    DWORD receivedAt = 0;  // GetTickCount when it arrived
    DWORD datagrams = 0;   // samples published so far, so a reader can tell a new one
};
