// Reading a snapshot's fields at their offsets, each within the snapshot's
// size or not at all, for the shared-memory samples.
#pragma once

#include "telemetry/littleEndian.h"
#include "telemetry/telemetrySample.h"

#include <cstddef>
#include <cstring>

inline bool fits(size_t offset, size_t length, size_t size)
{
    return offset <= size && length <= size - offset;
}

inline double readF64(const unsigned char* bytes, size_t offset)
{
    uint64_t bits = (uint64_t)readU32(bytes, (int)offset) | (uint64_t)readU32(bytes, (int)offset + 4) << 32;
    double value;
    memcpy(&value, &bits, sizeof(value));
    return value;
}

// A game's text, cut at its end or at the field's length, into the sample.
inline void copyCarName(TelemetrySample& sample, const unsigned char* text, size_t length)
{
    size_t n = 0;
    while (n < length && n < (size_t)CAR_NAME_SIZE - 1 && text[n] != 0) {
        sample.car[n] = text[n];
        ++n;
    }
}

inline void setNames(TelemetrySample& sample, const char* source, const char* game)
{
    memcpy(sample.source, source, strnlen(source, sizeof(sample.source) - 1));
    memcpy(sample.game, game, strnlen(game, sizeof(sample.game) - 1));
}

const float RPM_PER_RADIAN_PER_SECOND = 60.0f / 6.28318530718f;
