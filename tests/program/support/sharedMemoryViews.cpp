/*
 * Builds byte images of games' shared-memory views for iRacing, Assetto Corsa's three pages,
 * Project CARS 2, RaceRoom, Le Mans Ultimate and rFactor 2, placing fields at the offsets defined
 * in mappingLayouts.h. Each builder starts from a zeroed buffer and sets only the fields its frame
 * struct names. Values are copied in host byte order through put32, putFloat, putDouble and
 * putText, which check bounds before writing. The rFactor-style builders share putVehicle, so a
 * vehicle block has the same shape in the LMU view and the rFactor 2 telemetry view.
 */
#include "support/sharedMemoryViews.h"

#include "telemetry/sharedMemory/mappingLayouts.h"

#include <cstring>

namespace views {

void put32(Bytes& bytes, size_t offset, uint32_t value)
{
    // at() checks the last of the four bytes, so a write running past the end throws
    // std::out_of_range before memcpy touches memory.
    memcpy(&bytes.at(offset + 3) - 3, &value, 4);
}

void putFloat(Bytes& bytes, size_t offset, float value)
{
    memcpy(&bytes.at(offset + 3) - 3, &value, 4);
}

void putDouble(Bytes& bytes, size_t offset, double value)
{
    // Same check, applied to the eighth byte.
    memcpy(&bytes.at(offset + 7) - 7, &value, 8);
}

void putText(Bytes& bytes, size_t offset, const std::string& text)
{
    // The checked index is offset + size, one past the text, so the buffer must hold at least one
    // more byte. That byte is zero unless another field is written there. Empty text checks only
    // `offset` itself.
    memcpy(&bytes.at(offset + text.size()) - text.size(), text.data(), text.size());
}

Bytes iRacing(const IRacingFrame& frame)
{
    struct Variable {
        const char* name;
        int type;
    } variables[] = {
        {"SessionTime", IRACING_DOUBLE}, {"Gear", IRACING_INT}, {"RPM", IRACING_FLOAT},
        {"IsOnTrack", IRACING_BOOL}, {"IsReplayPlaying", IRACING_BOOL}, {"PlayerCarSLFirstRPM", IRACING_FLOAT},
        {"PlayerCarSLShiftRPM", IRACING_FLOAT}, {"PlayerCarSLLastRPM", IRACING_FLOAT},
        {"PlayerCarSLBlinkRPM", IRACING_FLOAT}, {"EngineWarnings", IRACING_BITFIELD},
    };
    const int count = sizeof(variables) / sizeof(variables[0]);
    // With ten variables, the table starts at 144 with 144-byte entries, so the session text
    // starts at 144 + 1440 = 1584. Rows are 64 bytes, enough for the 44 bytes the variables take.
    const size_t table = 144, text = table + 144 * count, rowLength = 64;
    const size_t firstRow = 4096;
    // Three rows from 4096 plus 1000 spare bytes gives 5288 bytes.
    Bytes view(firstRow + 3 * rowLength + 1000, 0);
    put32(view, IRACING_VERSION, 2);
    put32(view, IRACING_STATUS, frame.connected ? 1 : 0);
    put32(view, 8, 60);
    put32(view, IRACING_SESSION_INFO_UPDATE, frame.sessionUpdate);
    // The recorded length counts one byte past the text, which stays zero as the trailing
    // terminator.
    put32(view, IRACING_SESSION_INFO_LENGTH, (uint32_t)frame.session.size() + 1);
    put32(view, IRACING_SESSION_INFO_OFFSET, (uint32_t)text);
    put32(view, IRACING_VARIABLE_COUNT, count);
    put32(view, IRACING_VARIABLE_HEADER_OFFSET, (uint32_t)table);
    put32(view, IRACING_BUFFER_COUNT, 3);
    put32(view, IRACING_BUFFER_LENGTH, (uint32_t)rowLength);
    putText(view, text, frame.session);

    // Each variable's place in a row: in table order, or reversed.
    size_t offsets[count];
    // offsets is indexed by variable, not by place. In order, SessionTime takes bytes 0 to 7, Gear
    // 8 and RPM 12. Reversed, EngineWarnings is at 0, RPM at 28, Gear at 32 and SessionTime at 36,
    // ending at byte 44 either way.
    size_t next = 0;
    for (int k = 0; k < count; ++k) {
        int v = frame.reversed ? count - 1 - k : k;
        offsets[v] = next;
        next += variables[v].type == IRACING_DOUBLE ? 8 : 4;
    }
    // Entry k describes variable v, so reversing also reverses the table; a reader has to find
    // variables by name, not by position.
    for (int k = 0; k < count; ++k) {
        int v = frame.reversed ? count - 1 - k : k;
        size_t header = table + 144 * k;
        put32(view, header + IRACING_VARIABLE_TYPE, variables[v].type);
        put32(view, header + IRACING_VARIABLE_OFFSET, (uint32_t)offsets[v]);
        put32(view, header + IRACING_VARIABLE_ELEMENTS, 1);
        putText(view, header + IRACING_VARIABLE_NAME, variables[v].name);
    }
    // Rows 0 and 2 older, row 1 the newest.
    int ticks[3] = {frame.tick - 2, frame.tick, frame.tick - 1};
    // Each buffer descriptor is 16 bytes: tick at +0 and row offset at +4. With tick 100, rows 0,
    // 1 and 2 get ticks 98, 100 and 99.
    for (int i = 0; i < 3; ++i) {
        size_t row = firstRow + rowLength * i;
        put32(view, IRACING_BUFFERS + 16 * i, ticks[i]);
        put32(view, IRACING_BUFFERS + 16 * i + 4, (uint32_t)row);
        bool newest = i == 1;
        // The older rows hold 1111 rpm, gear 1, off track, replay on and no warnings, so a reader
        // that picks a stale row gets visibly different values. The shift-light floats are the
        // same in every row.
        putFloat(view, row + offsets[2], newest ? frame.rpm : 1111.0f);
        put32(view, row + offsets[1], newest ? frame.gear : 1);
        view[row + offsets[3]] = newest ? frame.onTrack : 0;
        view[row + offsets[4]] = newest ? frame.replay : 1;
        putFloat(view, row + offsets[5], frame.slFirst);
        putFloat(view, row + offsets[6], frame.slShift);
        putFloat(view, row + offsets[7], frame.slLast);
        putFloat(view, row + offsets[8], frame.slBlink);
        put32(view, row + offsets[9], newest ? frame.engineWarnings : 0);
    }
    return view;
}

Bytes assettoPhysics(const AssettoFrame& frame)
{
    Bytes page(800, 0);
    put32(page, ASSETTO_PACKET_ID, frame.packetId);
    put32(page, ASSETTO_PHYSICS_GEAR, frame.gear);
    // Engine speed is stored as a 32-bit integer, not a float.
    put32(page, ASSETTO_PHYSICS_RPM, frame.rpm);
    put32(page, ASSETTO_PHYSICS_PIT_LIMITER, frame.pitLimiter);
    return page;
}

Bytes assettoGraphics(const AssettoFrame& frame)
{
    Bytes page(1600, 0);
    put32(page, ASSETTO_PACKET_ID, frame.packetId);
    put32(page, ASSETTO_GRAPHICS_STATUS, frame.status);
    return page;
}

Bytes assettoStatic(const AssettoFrame& frame)
{
    Bytes page(820, 0);
    // The car name becomes 16-bit units: each character goes in the low byte at 2 × i, and the
    // high byte stays zero.
    for (size_t i = 0; i < frame.car.size(); ++i)
        page.at(ASSETTO_STATIC_CAR_MODEL + 2 * i) = (unsigned char)frame.car[i];
    put32(page, ASSETTO_STATIC_MAX_RPM, frame.maxRpm);
    return page;
}

Bytes pcars2(const Pcars2Frame& frame)
{
    // The 1000 bytes past PCARS2_SIZE let a reader that copies past the view's end stay inside the
    // buffer.
    Bytes view(PCARS2_SIZE + 1000, 0);
    put32(view, PCARS2_VERSION, frame.version);
    put32(view, PCARS2_GAME_STATE, frame.gameState);
    put32(view, PCARS2_VIEWED_PARTICIPANT, (uint32_t)frame.viewed);
    putText(view, PCARS2_CAR_NAME, frame.car);
    put32(view, PCARS2_CAR_FLAGS, frame.carFlags);
    putFloat(view, PCARS2_RPM, frame.rpm);
    putFloat(view, PCARS2_MAX_RPM, frame.maxRpm);
    put32(view, PCARS2_GEAR, (uint32_t)frame.gear);
    put32(view, PCARS2_SEQUENCE_NUMBER, frame.sequence);
    return view;
}

Bytes raceRoom(const RaceRoomFrame& frame)
{
    // frame.layout picks one column of RACEROOM_LAYOUTS, and every game field offset below comes
    // from it. The buffer reaches the end of 128 driver entries after allDriversOffset.
    const RaceRoomLayout& layout = RACEROOM_LAYOUTS[frame.layout];
    Bytes view((size_t)layout.allDriversOffset + 128 * (size_t)layout.driverDataSize, 0);
    put32(view, RACEROOM_VERSION_MAJOR, layout.major);
    put32(view, RACEROOM_VERSION_MINOR, layout.highestMinor);
    put32(view, RACEROOM_ALL_DRIVERS_OFFSET, layout.allDriversOffset);
    put32(view, RACEROOM_DRIVER_DATA_SIZE, layout.driverDataSize);
    put32(view, layout.gamePaused, frame.paused);
    put32(view, layout.gameInMenus, frame.inMenus);
    put32(view, layout.gameInReplay, frame.inReplay);
    put32(view, layout.tickCount, frame.tick);
    put32(view, layout.vehicleModelId, frame.model);
    putFloat(view, layout.engineSpeed, frame.engineRadians);
    putFloat(view, layout.maxEngineSpeed, frame.maxRadians);
    putFloat(view, layout.upshiftSpeed, frame.upshiftRadians);
    put32(view, layout.gear, (uint32_t)frame.gear);
    put32(view, layout.pitLimiter, (uint32_t)frame.pitLimiter);
    return view;
}

static void putVehicle(Bytes& view, size_t block, const RFactorVehicle& vehicle)
{
    put32(view, block + RF_VEHICLE_ID, vehicle.id);
    putText(view, block + RF_VEHICLE_NAME, vehicle.name);
    put32(view, block + RF_VEHICLE_GEAR, (uint32_t)vehicle.gear);
    putDouble(view, block + RF_VEHICLE_RPM, vehicle.rpm);
    putDouble(view, block + RF_VEHICLE_MAX_RPM, vehicle.maxRpm);
    // The limiter is a single byte, unlike the 32-bit and double fields above it.
    view.at(block + RF_VEHICLE_LIMITER) = vehicle.limiter;
}

Bytes lmu(const LmuFrame& frame, int vehicles)
{
    Bytes view(LMU_TELEMETRY_BLOCKS + RF_VEHICLE_SIZE * (size_t)vehicles, 0);
    view.at(LMU_OPTIONS_LOCATION) = (unsigned char)frame.optionsLocation;
    view.at(LMU_GAME_PHASE) = (unsigned char)frame.gamePhase;
    view.at(LMU_IN_REALTIME) = frame.inRealtime;
    view.at(LMU_PLAYER_VEHICLE_INDEX) = (unsigned char)frame.playerIndex;
    view.at(LMU_PLAYER_HAS_VEHICLE) = frame.hasVehicle;
    // Only the block at playerIndex carries frame.vehicle. The others get id 100 + i, 3000 and
    // 5000 rpm and the name "Other car". A playerIndex outside 0 to vehicles − 1 leaves no block
    // for the player.
    for (int i = 0; i < vehicles; ++i) {
        RFactorVehicle other;
        other.id = 100 + i, other.rpm = 3000.0, other.maxRpm = 5000.0, other.name = "Other car";
        putVehicle(view, LMU_TELEMETRY_BLOCKS + RF_VEHICLE_SIZE * (size_t)i, i == frame.playerIndex ? frame.vehicle : other);
    }
    return view;
}

Bytes rFactor2Telemetry(const RFactor2Frame& frame, int vehicles)
{
    // The buffer is sized for 128 vehicles whatever `vehicles` is; only the first `vehicles`
    // blocks are written.
    Bytes view(RFACTOR2_TELEMETRY_VEHICLES + RF_VEHICLE_SIZE * 128, 0);
    // Begin and end versions are set to the same value.
    put32(view, RFACTOR2_VERSION_BEGIN, frame.version);
    put32(view, RFACTOR2_VERSION_END, frame.version);
    put32(view, RFACTOR2_TELEMETRY_VEHICLE_COUNT, (uint32_t)vehicles);
    for (int i = 0; i < vehicles; ++i) {
        RFactorVehicle other;
        other.id = 100 + i, other.rpm = 3000.0, other.maxRpm = 5000.0, other.name = "Other car";
        // The telemetry list in another order than the scoring list.
        int place = vehicles - 1 - i;
        putVehicle(view, RFACTOR2_TELEMETRY_VEHICLES + RF_VEHICLE_SIZE * (size_t)place,
                   i == frame.playerSlot ? frame.player : other);
    }
    return view;
}

Bytes rFactor2Scoring(const RFactor2Frame& frame, int vehicles)
{
    Bytes view(RFACTOR2_SCORING_VEHICLES + RFACTOR2_SCORING_VEHICLE_SIZE * 128, 0);
    put32(view, RFACTOR2_VERSION_BEGIN, frame.version);
    put32(view, RFACTOR2_VERSION_END, frame.version);
    view.at(RFACTOR2_SCORING_GAME_PHASE) = (unsigned char)frame.gamePhase;
    view.at(RFACTOR2_SCORING_IN_REALTIME) = frame.inRealtime;
    // Scoring entries keep slot order, and only the player's entry has the is-player byte set.
    for (int i = 0; i < vehicles; ++i) {
        size_t at = RFACTOR2_SCORING_VEHICLES + RFACTOR2_SCORING_VEHICLE_SIZE * (size_t)i;
        put32(view, at + RFACTOR2_SCORING_ID, i == frame.playerSlot ? frame.player.id : 100 + i);
        view.at(at + RFACTOR2_SCORING_IS_PLAYER) = i == frame.playerSlot;
    }
    return view;
}

}  // namespace views
