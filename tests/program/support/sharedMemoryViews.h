// Views of the games' shared memory laid out as the games lay them out, for
// the tests: each builder names the fields it sets, at the published offsets.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace views {

typedef std::vector<unsigned char> Bytes;

void put32(Bytes& bytes, size_t offset, uint32_t value);
void putFloat(Bytes& bytes, size_t offset, float value);
void putDouble(Bytes& bytes, size_t offset, double value);
void putText(Bytes& bytes, size_t offset, const std::string& text);

struct IRacingFrame {
    float rpm = 6000.0f;
    int gear = 3;
    bool onTrack = true;
    bool replay = false;
    bool connected = true;
    float slFirst = 10560.0f, slShift = 11057.0f, slLast = 11473.0f, slBlink = 11629.0f;
    uint32_t engineWarnings = 0;
    int tick = 100;
    bool reversed = false;  // the variables in the other order
    std::string session =
        "WeekendInfo:\n TrackName: test\nDriverInfo:\n DriverCarIdx: 1\n DriverCarIdleRPM: 4000.000\n"
        " DriverCarRedLine: 13000.000\n DriverCarSLFirstRPM: 10560.000\n DriverCarSLShiftRPM: 11057.000\n"
        " DriverCarSLLastRPM: 11473.000\n DriverCarSLBlinkRPM: 11629.000\n Drivers:\n"
        " - CarIdx: 0\n   UserName: Pace Car\n   CarScreenName: Safety Car\n"
        " - CarIdx: 1\n   UserName: Player\n   CarScreenName: Formula Test\n   CarPath: formulatest\n";
    int sessionUpdate = 1;
};
// Three rows rotated by tick count, the newest with `frame`'s values.
Bytes iRacing(const IRacingFrame& frame);

struct AssettoFrame {
    int packetId = 10;
    int rpm = 7000;
    int gear = 4;
    bool pitLimiter = false;
    int status = 2;  // live
    int maxRpm = 8500;
    std::string car = "ks_test_car";
};
Bytes assettoPhysics(const AssettoFrame& frame);
Bytes assettoGraphics(const AssettoFrame& frame);
Bytes assettoStatic(const AssettoFrame& frame);

struct Pcars2Frame {
    uint32_t version = 14;
    uint32_t gameState = 2;
    int viewed = 0;
    float rpm = 6500.0f, maxRpm = 8200.0f;
    int gear = 3;
    uint32_t carFlags = 0;
    std::string car = "Test GT3";
    uint32_t sequence = 42;
};
Bytes pcars2(const Pcars2Frame& frame);

struct RaceRoomFrame {
    int layout = 4;  // a column of RACEROOM_LAYOUTS
    float engineRadians = 600.0f, maxRadians = 800.0f, upshiftRadians = 750.0f;
    int gear = 3, pitLimiter = 0, paused = 0, inMenus = 0, inReplay = 0;
    int tick = 5, model = 1234;
};
Bytes raceRoom(const RaceRoomFrame& frame);

struct RFactorVehicle {
    int id = 7;
    std::string name = "Test Hypercar";
    int gear = 4;
    double rpm = 7200.0, maxRpm = 9000.0;
    bool limiter = false;
};
struct LmuFrame {
    int playerIndex = 2;
    bool hasVehicle = true;
    RFactorVehicle vehicle;
    int gamePhase = 5, optionsLocation = 3;
    bool inRealtime = true;
};
Bytes lmu(const LmuFrame& frame, int vehicles = 4);

struct RFactor2Frame {
    RFactorVehicle player;
    int playerSlot = 1;  // its place in both lists
    int gamePhase = 5;
    bool inRealtime = true;
    uint32_t version = 3;
};
Bytes rFactor2Telemetry(const RFactor2Frame& frame, int vehicles = 3);
Bytes rFactor2Scoring(const RFactor2Frame& frame, int vehicles = 3);

}  // namespace views
