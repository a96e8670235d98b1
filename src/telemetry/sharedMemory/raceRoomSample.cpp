// RaceRoom: the fields at the offsets of the layout its version names,
// engine speeds turned from radians per second into rpm.
#include "telemetry/sharedMemory/mappingLayouts.h"
#include "telemetry/sharedMemory/sampleFields.h"
#include "telemetry/sharedMemory/sharedMemorySample.h"


static float rpmOf(float radiansPerSecond)
{
    float rpm = radiansPerSecond * RPM_PER_RADIAN_PER_SECOND;
    return rpm > 0.0f && rpm < 100000.0f ? rpm : 0.0f;
}

TelemetrySample readRaceRoom(const unsigned char* snapshot, size_t size)
{
    TelemetrySample sample;
    const RaceRoomLayout* layout = raceRoomLayout(snapshot, size);
    if (!layout)
        return sample;
    sample.valid = true;
    setNames(sample, "raceroom", "RaceRoom");
    float engine = readF32(snapshot, (int)layout->engineSpeed);
    sample.engineRpm = rpmOf(engine);
    sample.topRpm = rpmOf(readF32(snapshot, (int)layout->maxEngineSpeed));
    sample.shiftRpm = rpmOf(readF32(snapshot, (int)layout->upshiftSpeed));
    sample.pitLimiter = readS32(snapshot, (int)layout->pitLimiter) == 1;
    // An engine speed of -1: no car of the player's.
    sample.raceOn = readS32(snapshot, (int)layout->gamePaused) == 0 && readS32(snapshot, (int)layout->gameInMenus) == 0 &&
                    readS32(snapshot, (int)layout->gameInReplay) == 0 && engine >= 0.0f;
    // The mapping names the car by its model's number only: "model 1234".
    char car[24] = "model ";
    int32_t model = readS32(snapshot, (int)layout->vehicleModelId);
    uint32_t magnitude = model < 0 ? 0u - (uint32_t)model : (uint32_t)model;
    char digits[12];
    int count = 0;
    do {
        digits[count++] = (char)('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude);
    size_t length = 6;
    if (model < 0)
        car[length++] = '-';
    while (count)
        car[length++] = digits[--count];
    copyCarName(sample, (const unsigned char*)car, length);
    return sample;
}
