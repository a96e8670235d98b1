#include "telemetry/codemastersSample.h"

#include "telemetry/carNames.h"
#include "telemetry/littleEndian.h"

#include <cstring>

static const F1Layout F1_LAYOUTS[] = {
    {2022, 5, 22, 24, 22, 60, 1347, 47, 1058},
    {2023, 6, 27, 29, 22, 60, 1352, 55, 1239},
    {2024, 6, 27, 29, 22, 60, 1352, 55, 1239},
    {2025, 6, 27, 29, 22, 60, 1352, 55, 1239},
    {2026, 6, 27, 29, 24, 59, 1448, 59, 1445},
};

const F1Layout* f1Layout(int year)
{
    for (const F1Layout& layout : F1_LAYOUTS) {
        if (layout.year == year)
            return &layout;
    }
    return nullptr;
}

static const float RADIANS_PER_SECOND_TO_RPM = 60.0f / 6.2831853f;

static TelemetrySample decodeF1(const F1Layout& layout, const unsigned char* bytes, int length,
                                const TelemetrySample& last)
{
    int kind = bytes[layout.packetIdOffset];
    bool telemetry = kind == F1_TELEMETRY_PACKET && length == layout.telemetrySize;
    bool status = kind == F1_STATUS_PACKET && length == layout.statusSize;
    if (!telemetry && !status)
        return TelemetrySample{};

    // What the other kind gave last stays; the game is the one this datagram names.
    TelemetrySample sample = last;
    sample.valid = true;
    strcpy(sample.source, "codemasters");
    // "F1 2024": written out by hand, the C library's formatting being large in the Windows build.
    memcpy(sample.game, "F1 ", 3);
    for (int i = 0, year = layout.year; i < 4; ++i, year /= 10)
        sample.game[6 - i] = (char)('0' + year % 10);
    sample.game[7] = 0;
    sample.hasShiftLight = true;

    int player = bytes[layout.playerOffset];
    if (player == F1_NO_PLAYER || player >= layout.cars) {
        sample.engineRpm = 0.0f;
        sample.topRpm = 0.0f;
        sample.shiftLight = false;
        sample.pitLimiter = false;
        sample.raceOn = false;
        nameCarByTopRpm(sample);
        return sample;
    }
    sample.raceOn = true;
    if (telemetry) {
        int block = layout.headerLength + layout.telemetryBlock * player;
        sample.engineRpm = (float)readU16(bytes, block + F1_RPM_IN_BLOCK);
        sample.shiftLight = bytes[block + F1_REV_LIGHTS_PERCENT_IN_BLOCK] >= 100;
    } else {
        int block = layout.headerLength + layout.statusBlock * player;
        sample.topRpm = (float)readU16(bytes, block + F1_MAX_RPM_IN_BLOCK);
        sample.pitLimiter = bytes[block + F1_PIT_LIMITER_IN_BLOCK] == 1;
    }
    // Until the first car status, the car has no name: its top speed names it.
    nameCarByTopRpm(sample);
    return sample;
}

static TelemetrySample decodeExtradata(const unsigned char* bytes)
{
    TelemetrySample sample;
    sample.valid = true;
    strcpy(sample.source, "codemasters");
    strcpy(sample.game, "DiRT/WRC");
    sample.throttle = readF32(bytes, EXTRADATA_THROTTLE_OFFSET);
    sample.engineRpm = readF32(bytes, EXTRADATA_RPM_OFFSET) * RADIANS_PER_SECOND_TO_RPM;
    float top = readF32(bytes, EXTRADATA_MAX_RPM_OFFSET) * RADIANS_PER_SECOND_TO_RPM;
    // Written as "not above 0" so that a NaN counts as no top speed too.
    if (!(top > 0.0f)) {
        sample.raceOn = false;
        top = 0.0f;
    }
    sample.topRpm = top;
    nameCarByTopRpm(sample);
    return sample;
}

TelemetrySample decodeCodemasters(const unsigned char* bytes, int length, const TelemetrySample& last)
{
    if (length < 2)
        return TelemetrySample{};
    const F1Layout* layout = f1Layout(readU16(bytes, 0));
    // F1's packets of the two kinds used are far longer than a header; an
    // extradata datagram that happens to begin with a year's two bytes is
    // taken as F1 and skipped, one datagram lost in many thousands.
    if (layout)
        return length > layout->headerLength ? decodeF1(*layout, bytes, length, last) : TelemetrySample{};
    if (length == EXTRADATA_SIZE)
        return decodeExtradata(bytes);
    return TelemetrySample{};
}
