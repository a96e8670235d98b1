// rFactor 2's shared-memory plugin: telemetry and scoring, each between a begin and an end
// version; the player is the scoring entry with isPlayer, matched to telemetry by id.
#include "testGame.h"

namespace {

const int maxVehicles = 128;
const int telemetryBlock = 1888;
const int scoringBlock = 584;
// Telemetry has a 16-byte header with the vehicle count at 12, then 128 blocks of 1888 bytes: 16 +
// 128 * 1888 = 241680 bytes. Scoring has 560 bytes before its blocks.
const DWORD telemetrySize = 16 + maxVehicles * telemetryBlock;
const DWORD scoringSize = 560 + maxVehicles * scoringBlock;
const int vehicles = 4;
const int playerSlot = 2;  // telemetry slot and scoring slot differ on purpose
const int playerScoringSlot = 1;
const int playerId = 17;

class Rfactor2Writer : public GameWriter {
public:
    bool create() override
    {
        telemetry_ = createNamedMapping(L"$rFactor2SMMP_Telemetry$", telemetrySize, &handles_[0]);
        scoring_ = createNamedMapping(L"$rFactor2SMMP_Scoring$", scoringSize, &handles_[1]);
        if (!telemetry_ || !scoring_) return false;
        putI32(telemetry_, 12, vehicles);
        for (int v = 0; v < vehicles; v++) {
            // Only the player gets id 17 and the others get 100 + slot. Telemetry slot 2 and
            // scoring slot 1 share id 17, so a reader must match by id and not by slot.
            int id = v == playerSlot ? playerId : 100 + v;
            putI32(telemetry_, 16 + v * telemetryBlock, id);
            int sid = v == playerScoringSlot ? playerId : 100 + v;
            putI32(scoring_, 560 + v * scoringBlock, sid);
            // The isPlayer byte at +196 of each scoring block is 1 only for scoring slot 1.
            putU8(scoring_, 560 + v * scoringBlock + 196, v == playerScoringSlot);
        }
        putText(telemetry_, 16 + playerSlot * telemetryBlock + 32, "Test Car rF2");
        return true;
    }

    void writeFrame(const Frame& f) override
    {
        // Each page gets its begin version first and its end version last, with barriers between.
        // A reader that finds the two unequal caught a write in progress.
        putU32(scoring_, 0, f.step);
        MemoryBarrier();
        putU8(scoring_, 120, 5);
        putU8(scoring_, 127, 1);
        MemoryBarrier();
        putU32(scoring_, 4, f.step);

        // The player's telemetry block starts at 16 + 2 * 1888 = 3792.
        int at = 16 + playerSlot * telemetryBlock;
        putU32(telemetry_, 0, f.step);
        MemoryBarrier();
        putI32(telemetry_, at + 352, f.gear);
        putF64(telemetry_, at + 356, f.rpm);
        putF64(telemetry_, at + 532, f.maxRpm);
        putU8(telemetry_, at + 604, 0);
        MemoryBarrier();
        putU32(telemetry_, 4, f.step);
    }

private:
    HANDLE handles_[2] = {};
    unsigned char* telemetry_ = nullptr;
    unsigned char* scoring_ = nullptr;
};

}  // namespace

GameWriter* makeRfactor2Writer() { return new Rfactor2Writer; }
