// Samples from consistent copies of the games' shared memory: pure functions
// from a snapshot's bytes and size (filled at the view's offsets by
// consistentCopy.h) to what the lights use. Each reads a field only when the
// snapshot is long enough to hold it; a snapshot too short for the layout
// gives a sample that is not valid.
#pragma once

#include "telemetry/telemetrySample.h"

#include <cstddef>

// What iRacing's session text says of the player's car, read again only when
// the text changes.
struct IRacingSession {
    float redLineRpm = 0.0f;
    float firstLightRpm = 0.0f, shiftRpm = 0.0f, lastLightRpm = 0.0f, blinkRpm = 0.0f;
    char car[CAR_NAME_SIZE] = {};
};
IRacingSession readIRacingSession(const unsigned char* snapshot, size_t size);
TelemetrySample readIRacing(const unsigned char* snapshot, size_t size, const IRacingSession& session);

// Assetto Corsa and ACC: the three pages; the static one may be missing (size 0).
TelemetrySample readAssetto(const unsigned char* physics, size_t physicsSize, const unsigned char* graphics,
                            size_t graphicsSize, const unsigned char* statics, size_t staticsSize);

TelemetrySample readPcars2(const unsigned char* snapshot, size_t size);

// RaceRoom: only a layout raceRoomLayout() knows gives a valid sample.
TelemetrySample readRaceRoom(const unsigned char* snapshot, size_t size);

TelemetrySample readLmu(const unsigned char* snapshot, size_t size);

TelemetrySample readRFactor2(const unsigned char* telemetry, size_t telemetrySize, const unsigned char* scoring,
                             size_t scoringSize);
