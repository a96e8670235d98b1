// Le Mans Ultimate's own mapping and rFactor 2's plugin: one telemetry block
// layout, the player's block found by each game's own rule.
#include "telemetry/sharedMemory/mappingLayouts.h"
#include "telemetry/sharedMemory/sampleFields.h"
#include "telemetry/sharedMemory/sharedMemorySample.h"

// Fills rpm, rev limit, limiter and car name from one telemetry block, turning values outside (0,
// 100000) or NaN into 0. The caller must first make sure the whole RF_VEHICLE_SIZE block lies
// inside the snapshot.
static void readVehicle(TelemetrySample& sample, const unsigned char* block)
{
    double rpm = readF64(block, RF_VEHICLE_RPM);
    double top = readF64(block, RF_VEHICLE_MAX_RPM);
    sample.engineRpm = rpm > 0.0 && rpm < 100000.0 ? (float)rpm : 0.0f;
    sample.topRpm = top > 0.0 && top < 100000.0 ? (float)top : 0.0f;
    sample.pitLimiter = block[RF_VEHICLE_LIMITER] != 0;
    copyCarName(sample, block + RF_VEHICLE_NAME, RF_VEHICLE_NAME_SIZE);
}

TelemetrySample readLmu(const unsigned char* snapshot, size_t size)
{
    TelemetrySample sample;
    // At least LMU_TELEMETRY_BLOCKS bytes means every flag read below, up to the player index and
    // the has-vehicle byte, is inside the view.
    if (size < LMU_TELEMETRY_BLOCKS)
        return sample;
    sample.valid = true;
    setNames(sample, "lmu", "LMU");
    // The index is one byte. For example, index 2 gives 128468 + 2 × 1888 = 132244.
    size_t block = LMU_TELEMETRY_BLOCKS + RF_VEHICLE_SIZE * snapshot[LMU_PLAYER_VEHICLE_INDEX];
    // An index that points past the view counts as no vehicle, rather than reading outside it.
    bool hasVehicle = snapshot[LMU_PLAYER_HAS_VEHICLE] != 0 && fits(block, RF_VEHICLE_SIZE, size);
    if (hasVehicle)
        readVehicle(sample, snapshot + block);
    sample.raceOn = hasVehicle && snapshot[LMU_OPTIONS_LOCATION] == LMU_ON_TRACK &&
                    snapshot[LMU_GAME_PHASE] != RF_GAME_PHASE_PAUSED && snapshot[LMU_IN_REALTIME] != 0;
    return sample;
}

TelemetrySample readRFactor2(const unsigned char* telemetry, size_t telemetrySize, const unsigned char* scoring,
                             size_t scoringSize)
{
    TelemetrySample sample;
    if (telemetrySize < RFACTOR2_TELEMETRY_VEHICLES || scoringSize < RFACTOR2_SCORING_VEHICLES)
        return sample;
    sample.valid = true;
    setNames(sample, "rfactor2", "rFactor 2");

    bool found = false;
    int32_t playerId = 0;
    // Takes the first scoring slot flagged as the player. The loop ends at the first slot that
    // would run past scoringSize.
    for (size_t at = RFACTOR2_SCORING_VEHICLES; fits(at, RFACTOR2_SCORING_VEHICLE_SIZE, scoringSize);
         at += RFACTOR2_SCORING_VEHICLE_SIZE) {
        if (scoring[at + RFACTOR2_SCORING_IS_PLAYER] != 0) {
            playerId = readS32(scoring, (int)(at + RFACTOR2_SCORING_ID));
            found = true;
            break;
        }
    }
    bool hasVehicle = false;
    int32_t vehicles = readS32(telemetry, RFACTOR2_TELEMETRY_VEHICLE_COUNT);
    // Matches telemetry blocks by slot id against the player's scoring id. A zero or negative
    // vehicle count, or no player found, runs no pass. A block that would overrun the page ends
    // the search.
    for (int32_t i = 0; found && i < vehicles; ++i) {
        size_t block = RFACTOR2_TELEMETRY_VEHICLES + RF_VEHICLE_SIZE * (size_t)i;
        if (!fits(block, RF_VEHICLE_SIZE, telemetrySize))
            break;
        if (readS32(telemetry, (int)(block + RF_VEHICLE_ID)) == playerId) {
            readVehicle(sample, telemetry + block);
            hasVehicle = true;
            break;
        }
    }
    // The car, a phase other than paused, and real time are all needed for raceOn.
    sample.raceOn = hasVehicle && scoring[RFACTOR2_SCORING_GAME_PHASE] != RF_GAME_PHASE_PAUSED &&
                    scoring[RFACTOR2_SCORING_IN_REALTIME] != 0;
    return sample;
}
