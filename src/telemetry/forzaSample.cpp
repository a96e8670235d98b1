#include "telemetry/forzaSample.h"

#include "telemetry/carNames.h"
#include "telemetry/littleEndian.h"

#include <cstring>

TelemetrySample readForza(const unsigned char* bytes, int length)
{
    TelemetrySample sample;
    if (length < FORZA_CURRENT_ENGINE_RPM_OFFSET + 4)
        return sample;
    sample.valid = true;
    strcpy(sample.source, "forza");
    // The sizes tell the series apart: only Horizon sends 324 bytes.
    strcpy(sample.game, length == 324 ? "Forza Horizon" : "Forza");
    sample.raceOn = readS32(bytes, FORZA_IS_RACE_ON_OFFSET) != 0;
    sample.topRpm = readF32(bytes, FORZA_ENGINE_MAX_RPM_OFFSET);
    sample.engineRpm = readF32(bytes, FORZA_CURRENT_ENGINE_RPM_OFFSET);
    // Forza names no car; its number in the game's list is the same car every time.
    if (length >= FORZA_CAR_ORDINAL_OFFSET + 4)
        nameCarByNumber(sample, readS32(bytes, FORZA_CAR_ORDINAL_OFFSET));
    return sample;
}

TelemetrySample decodeForza(const unsigned char* bytes, int length, const TelemetrySample& last)
{
    (void)last;
    return readForza(bytes, length);
}
