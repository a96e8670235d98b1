// Assetto Corsa and Assetto Corsa Competizione: the engine from the physics
// page, live or not from the graphics page, the car from the static page.
#include "telemetry/sharedMemory/mappingLayouts.h"
#include "telemetry/sharedMemory/sampleFields.h"
#include "telemetry/sharedMemory/sharedMemorySample.h"

TelemetrySample readAssetto(const unsigned char* physics, size_t physicsSize, const unsigned char* graphics,
                            size_t graphicsSize, const unsigned char* statics, size_t staticsSize)
{
    TelemetrySample sample;
    if (physicsSize < ASSETTO_PHYSICS_SIZE || graphicsSize < ASSETTO_GRAPHICS_SIZE)
        return sample;
    sample.valid = true;
    setNames(sample, "assetto", "Assetto Corsa");
    int32_t rpm = readS32(physics, ASSETTO_PHYSICS_RPM);
    sample.engineRpm = rpm > 0 ? (float)rpm : 0.0f;
    sample.pitLimiter = readS32(physics, ASSETTO_PHYSICS_PIT_LIMITER) != 0;
    sample.raceOn = readS32(graphics, ASSETTO_GRAPHICS_STATUS) == ASSETTO_STATUS_LIVE;
    if (staticsSize >= ASSETTO_STATIC_SIZE) {
        int32_t top = readS32(statics, ASSETTO_STATIC_MAX_RPM);
        sample.topRpm = top > 0 && top < 100000 ? (float)top : 0.0f;
        // UTF-16; the names are ASCII, anything else shows as '?'.
        for (size_t i = 0; i < ASSETTO_STATIC_CAR_MODEL_UNITS && i < (size_t)CAR_NAME_SIZE - 1; ++i) {
            unsigned unit = statics[ASSETTO_STATIC_CAR_MODEL + 2 * i] | statics[ASSETTO_STATIC_CAR_MODEL + 2 * i + 1] << 8;
            if (unit == 0)
                break;
            sample.car[i] = unit >= 0x20 && unit < 0x7f ? (unsigned char)unit : '?';
        }
    }
    return sample;
}
