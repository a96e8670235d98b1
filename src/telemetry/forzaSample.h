// Forza's "Data Out" datagram (Forza Motorsport 7 and later, Forza Horizon 4
// and later). Little-endian; it starts with IsRaceOn (s32 at 0, 0 in menus
// and when paused), TimestampMS (u32 at 4), EngineMaxRpm (float at 8),
// EngineIdleRpm (float at 12) and CurrentEngineRpm (float at 16). Its packets
// are 232 ("Sled"), 311 (Motorsport 7 "Dash"), 324 (Horizon 4/5 "Dash") or
// 331 bytes (Motorsport 2023); all begin the same way, with the 232-byte
// Sled, whose CarOrdinal (s32 at 212) is the car's number in the game's list.
#pragma once

#include "telemetry/telemetrySample.h"

const int FORZA_IS_RACE_ON_OFFSET = 0;
const int FORZA_ENGINE_MAX_RPM_OFFSET = 8;
const int FORZA_CURRENT_ENGINE_RPM_OFFSET = 16;
const int FORZA_CAR_ORDINAL_OFFSET = 212;

// A datagram shorter than 20 bytes is not Forza data and is not valid.
// Reads nothing past `length`.
TelemetrySample readForza(const unsigned char* bytes, int length);

// The same, in the shape the formats table takes.
TelemetrySample decodeForza(const unsigned char* bytes, int length, const TelemetrySample& last);
