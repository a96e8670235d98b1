// Where each game keeps what the lights use in its shared memory: the
// mappings' names and the fields' offsets from the start of the view, written
// from the games' published layouts (little-endian throughout). Shared by the
// consistent copies, the readers and the bridge.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// iRacing: a header, a table of variables found by name, session text, and up
// to four rows of data rotated by tick count.
#define IRACING_MAPPING_NAME L"Local\\IRSDKMemMapFileName"
const size_t IRACING_VERSION = 0;
const size_t IRACING_STATUS = 4;  // bit 0: the sim is connected
const size_t IRACING_SESSION_INFO_UPDATE = 12;
const size_t IRACING_SESSION_INFO_LENGTH = 16;
const size_t IRACING_SESSION_INFO_OFFSET = 20;
const size_t IRACING_VARIABLE_COUNT = 24;
const size_t IRACING_VARIABLE_HEADER_OFFSET = 28;
const size_t IRACING_BUFFER_COUNT = 32;
const size_t IRACING_BUFFER_LENGTH = 36;
const size_t IRACING_BUFFERS = 48;  // tickCount then bufOffset, 16 bytes each
const size_t IRACING_BUFFER_STRIDE = 16;
const size_t IRACING_BUFFER_ROW_OFFSET = 4;  // bufOffset, after tickCount, in each entry
const int IRACING_MOST_BUFFERS = 4;
const size_t IRACING_HEADER_SIZE = IRACING_BUFFERS + IRACING_MOST_BUFFERS * IRACING_BUFFER_STRIDE;
const size_t IRACING_VARIABLE_HEADER_SIZE = 144;
const size_t IRACING_VARIABLE_TYPE = 0;    // in a variable header
const size_t IRACING_VARIABLE_OFFSET = 4;  // into a row
const size_t IRACING_VARIABLE_ELEMENTS = 8;
const size_t IRACING_VARIABLE_NAME = 16;
const size_t IRACING_VARIABLE_NAME_SIZE = 32;
enum IRacingType { IRACING_CHAR, IRACING_BOOL, IRACING_INT, IRACING_BITFIELD, IRACING_FLOAT, IRACING_DOUBLE };
const uint32_t IRACING_PIT_LIMITER = 0x10;  // in EngineWarnings

// Assetto Corsa and Assetto Corsa Competizione: three pages, each beginning
// with a counter the game steps at each write.
#define ASSETTO_PHYSICS_NAME L"Local\\acpmf_physics"
#define ASSETTO_GRAPHICS_NAME L"Local\\acpmf_graphics"
#define ASSETTO_STATIC_NAME L"Local\\acpmf_static"
const size_t ASSETTO_PACKET_ID = 0;
const size_t ASSETTO_PHYSICS_GEAR = 16;  // 0 reverse, 1 neutral, 2 first
const size_t ASSETTO_PHYSICS_RPM = 20;   // i32
const size_t ASSETTO_PHYSICS_PIT_LIMITER = 248;
const size_t ASSETTO_PHYSICS_SIZE = 252;
const size_t ASSETTO_GRAPHICS_STATUS = 4;  // 0 off, 1 replay, 2 live, 3 paused
const size_t ASSETTO_GRAPHICS_SIZE = 8;
const int ASSETTO_STATUS_LIVE = 2;
const size_t ASSETTO_STATIC_CAR_MODEL = 68;  // UTF-16, 33 units
const size_t ASSETTO_STATIC_CAR_MODEL_UNITS = 33;
const size_t ASSETTO_STATIC_MAX_RPM = 412;   // i32
const size_t ASSETTO_STATIC_SIZE = 416;

// Automobilista 2 and Project CARS 2: a sequence number that is odd while the game writes.
#define PCARS2_MAPPING_NAME L"$pcars2$"
const size_t PCARS2_VERSION = 0;
const uint32_t PCARS2_OLDEST_VERSION = 9;
const size_t PCARS2_GAME_STATE = 8;  // 2 playing
const uint32_t PCARS2_PLAYING = 2;
const size_t PCARS2_VIEWED_PARTICIPANT = 20;
const size_t PCARS2_CAR_NAME = 6444;  // char[64]
const size_t PCARS2_CAR_NAME_SIZE = 64;
const size_t PCARS2_CAR_FLAGS = 6816;
const uint32_t PCARS2_PIT_LIMITER = 0x08;
const size_t PCARS2_RPM = 6852;      // f32
const size_t PCARS2_MAX_RPM = 6856;  // f32
const size_t PCARS2_GEAR = 6876;
const size_t PCARS2_SEQUENCE_NUMBER = 7320;
const size_t PCARS2_SIZE = 7324;

// RaceRoom: packing 1; the offsets move with the minor version, and the
// header's two sizes tell which layout it is.
#define RACEROOM_MAPPING_NAME L"$R3E"
const size_t RACEROOM_VERSION_MAJOR = 0;
const size_t RACEROOM_VERSION_MINOR = 4;
const size_t RACEROOM_ALL_DRIVERS_OFFSET = 8;
const size_t RACEROOM_DRIVER_DATA_SIZE = 12;

struct RaceRoomLayout {
    int major, lowestMinor, highestMinor;
    const char* name;  // as the status line and the notice name it
    size_t gamePaused, gameInMenus, gameInReplay, tickCount;
    size_t vehicleModelId, engineSpeed, maxEngineSpeed, upshiftSpeed, gear, pitLimiter;
    int32_t allDriversOffset, driverDataSize;
};

inline const RaceRoomLayout RACEROOM_LAYOUTS[] = {
    {2, 15, 16, "2.16", 16, 20, 24, 36, 1228, 1340, 1344, 1348, 1352, 1504, 1940, 292},
    {3, 1, 1, "3.1", 16, 20, 24, 36, 1256, 1372, 1376, 1380, 1384, 1548, 1984, 316},
    {3, 2, 2, "3.2", 16, 20, 24, 36, 1256, 1384, 1388, 1392, 1396, 1560, 1996, 328},
    {3, 3, 3, "3.3", 20, 24, 28, 40, 1260, 1388, 1392, 1396, 1400, 1564, 2000, 328},
    {3, 4, 5, "3.5", 20, 24, 28, 44, 1268, 1396, 1400, 1404, 1408, 1572, 2008, 328},
};

// The layout of this view, found by its version and confirmed by its header's
// two sizes; null for a layout we do not know (or a view too short to say).
inline const RaceRoomLayout* raceRoomLayout(const unsigned char* view, size_t size)
{
    if (size < RACEROOM_DRIVER_DATA_SIZE + 4)
        return nullptr;
    int32_t header[4];
    memcpy(header, view, sizeof(header));
    for (const RaceRoomLayout& layout : RACEROOM_LAYOUTS) {
        if (header[0] == layout.major && header[1] >= layout.lowestMinor && header[1] <= layout.highestMinor &&
            header[2] == layout.allDriversOffset && header[3] == layout.driverDataSize &&
            size >= (size_t)layout.allDriversOffset)
            return &layout;
    }
    return nullptr;
}

// Le Mans Ultimate's own mapping, guarded by an 8-byte lock mapping.
#define LMU_MAPPING_NAME L"LMU_Data"
#define LMU_LOCK_MAPPING_NAME L"LMU_SharedMemoryLockData"
#define LMU_LOCK_EVENT_NAME L"LMU_SharedMemoryLockEvent"
const size_t LMU_OPTIONS_LOCATION = 96;  // 3: on track
const int LMU_ON_TRACK = 3;
const size_t LMU_GAME_PHASE = 1740;  // 9: paused
const size_t LMU_IN_REALTIME = 1747;
const size_t LMU_SCORING_END = 1748;
const size_t LMU_PLAYER_VEHICLE_INDEX = 128465;  // u8
const size_t LMU_PLAYER_HAS_VEHICLE = 128466;
const size_t LMU_TELEMETRY_BLOCKS = 128468;
const size_t LMU_LOCK_WAITERS = 0;  // LONGs in the lock mapping
const size_t LMU_LOCK_BUSY = 1;
const size_t LMU_LOCK_SIZE = 8;
const int LMU_LOCK_TRIES = 1000;

// rFactor 2 through its shared-memory plugin: two pages, each with a version pair.
#define RFACTOR2_TELEMETRY_NAME L"$rFactor2SMMP_Telemetry$"
#define RFACTOR2_SCORING_NAME L"$rFactor2SMMP_Scoring$"
const size_t RFACTOR2_VERSION_BEGIN = 0;
const size_t RFACTOR2_VERSION_END = 4;
const size_t RFACTOR2_TELEMETRY_VEHICLE_COUNT = 12;
const size_t RFACTOR2_TELEMETRY_VEHICLES = 16;
const size_t RFACTOR2_SCORING_GAME_PHASE = 120;
const size_t RFACTOR2_SCORING_IN_REALTIME = 127;
const size_t RFACTOR2_SCORING_VEHICLES = 560;
const size_t RFACTOR2_SCORING_VEHICLE_SIZE = 584;
const size_t RFACTOR2_SCORING_ID = 0;
const size_t RFACTOR2_SCORING_IS_PLAYER = 196;

// A telemetry block, the same in LMU's mapping and the rFactor 2 plugin's.
const size_t RF_VEHICLE_SIZE = 1888;
const size_t RF_VEHICLE_ID = 0;      // i32 (the plugin's slot id)
const size_t RF_VEHICLE_NAME = 32;   // char[64]
const size_t RF_VEHICLE_NAME_SIZE = 64;
const size_t RF_VEHICLE_GEAR = 352;  // i32
const size_t RF_VEHICLE_RPM = 356;   // f64
const size_t RF_VEHICLE_MAX_RPM = 532;  // f64, the rev limit
const size_t RF_VEHICLE_LIMITER = 604;  // u8, the pit limiter
const int RF_GAME_PHASE_PAUSED = 9;
