// Automobilista 2 and Project CARS 2 (their shared memory set to "Project CARS 2").
#include "telemetry/sharedMemory/mappingLayouts.h"
#include "telemetry/sharedMemory/sampleFields.h"
#include "telemetry/sharedMemory/sharedMemorySample.h"

TelemetrySample readPcars2(const unsigned char* snapshot, size_t size)
{
    TelemetrySample sample;
    // A view too short or of a layout older than PCARS2_OLDEST_VERSION leaves the sample invalid,
    // so nothing is answered.
    if (size < PCARS2_SIZE || readU32(snapshot, PCARS2_VERSION) < PCARS2_OLDEST_VERSION)
        return sample;
    sample.valid = true;
    setNames(sample, "ams2", "AMS2");
    float rpm = readF32(snapshot, PCARS2_RPM);
    float top = readF32(snapshot, PCARS2_MAX_RPM);
    // A negative rpm gives 0.
    sample.engineRpm = rpm > 0.0f ? rpm : 0.0f;
    // Values outside (0, 100000) give 0; a NaN fails both comparisons and also gives 0.
    sample.topRpm = top > 0.0f && top < 100000.0f ? top : 0.0f;
    sample.pitLimiter = (readU32(snapshot, PCARS2_CAR_FLAGS) & PCARS2_PIT_LIMITER) != 0;
    // No participant viewed: no player car on track.
    sample.raceOn = readU32(snapshot, PCARS2_GAME_STATE) == PCARS2_PLAYING &&
                    readS32(snapshot, PCARS2_VIEWED_PARTICIPANT) >= 0;
    copyCarName(sample, snapshot + PCARS2_CAR_NAME, PCARS2_CAR_NAME_SIZE);
    return sample;
}
