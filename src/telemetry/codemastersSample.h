// The datagrams Codemasters' and EA's games send to port 20777: the F1 games'
// packets (formats 2022 to 2026) and the "extradata" array of DiRT Rally 2.0,
// DiRT Rally, DiRT 4, WRC 10 and WRC Generations. Little-endian.
//
// F1: every packet starts with a header whose first field (u16) is the format
// year; in 2023 and later the packet kind is at 6 and the player's car index
// at 27 (header 29 bytes), in 2022 at 5 and 22 (header 24 bytes). After the
// header comes one block per car. Car telemetry (kind 6) holds the engine
// speed (u16 at 16 of the block, rpm) and the game's rev lights in percent (u8
// at 19); car status (kind 7) the pit limiter (u8 at 4, 1 = on) and the top
// speed (maxRPM, u16 at 17). The two kinds arrive apart, so each one carries
// over what the other gave last; the car is named by the game and its top
// speed ("F1 2024, 13000"), so it has no name until a car status came. A player index of 255 or beyond the cars is
// no player car: no speed, and not racing.
//
// Extradata: 66 floats, 264 bytes: throttle at 116 (0 to 1), engine speed at
// 148 and its top at 252, both in radians per second (a top of 0: not in a
// stage). The car is named by its top speed too ("DiRT/WRC, 8900").
#pragma once

#include "telemetry/telemetrySample.h"

const int F1_TELEMETRY_PACKET = 6;
const int F1_STATUS_PACKET = 7;
const int F1_NO_PLAYER = 255;
const int F1_RPM_IN_BLOCK = 16;
const int F1_REV_LIGHTS_PERCENT_IN_BLOCK = 19;
const int F1_PIT_LIMITER_IN_BLOCK = 4;
const int F1_MAX_RPM_IN_BLOCK = 17;

// The layout of one format year; sizes are whole datagrams.
struct F1Layout {
    int year;
    int packetIdOffset;
    int playerOffset;
    int headerLength;
    int cars;
    int telemetryBlock;
    int telemetrySize;
    int statusBlock;
    int statusSize;
};

// The layout of a format year, or nullptr for a year this program does not know.
const F1Layout* f1Layout(int year);

const int EXTRADATA_SIZE = 264;
const int EXTRADATA_THROTTLE_OFFSET = 116;
const int EXTRADATA_RPM_OFFSET = 148;
const int EXTRADATA_MAX_RPM_OFFSET = 252;

// Any other packet kind, a year not known, a wrong size: not valid. Reads
// nothing past `length`.
TelemetrySample decodeCodemasters(const unsigned char* bytes, int length, const TelemetrySample& last);
