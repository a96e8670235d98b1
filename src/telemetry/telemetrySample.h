// What the lights need from one telemetry datagram, whatever the game.
#pragma once

#include "platform.h"

struct TelemetrySample {
    bool valid = false;         // false: not this format's data, and ignored
    float engineRpm = 0.0f;     // as the datagram gave it, unchanged
    float topRpm = 0.0f;        // the engine's top speed when the game sends it, otherwise 0
    float throttle = -1.0f;     // 0 to 1; negative when the datagram does not carry it
    bool shiftLight = false;    // the game's own shift light
    bool raceOn = true;         // false while the game is in a menu or paused
    unsigned char car[4] = {};  // the car's short name, zeros when the game gives none
};

// The latest sample as the receiver publishes it under rpmLock.
struct SharedTelemetry {
    TelemetrySample sample;
    DWORD receivedAt = 0;  // GetTickCount when it arrived
    DWORD datagrams = 0;   // samples published so far, so a reader can tell a new one
};
