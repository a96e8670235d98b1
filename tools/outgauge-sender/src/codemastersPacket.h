// The datagrams of Codemasters' and EA's games on port 20777: the F1 games'
// car-telemetry and car-status packets in the formats 2022 to 2026 (the
// player's car at index 0, the other cars idling), and DiRT Rally 2.0's
// 264-byte "extradata" array (speeds in radians per second).
#pragma once

#include <cstdint>
#include <vector>

constexpr int f1FirstYear = 2022;
constexpr int f1LastYear = 2026;

struct F1Fields {
    int year = 2024;
    float rpm = 0.0f;
    float maxRpm = 0.0f;       // the car status packet's maxRPM; 0 when unknown
    int gear = 0;              // -1 reverse, 0 neutral
    float throttle = 0.0f;
    int revLightsPercent = 0;  // 0 to 100
};

std::vector<std::uint8_t> encodeF1Telemetry(const F1Fields& fields);
std::vector<std::uint8_t> encodeF1Status(const F1Fields& fields);

struct ExtradataFields {
    float rpm = 0.0f;
    float maxRpm = 0.0f;  // 0: not in a stage
    float idleRpm = 0.0f;
    float throttle = 0.0f;
    int gear = 0;
};

std::vector<std::uint8_t> encodeExtradata(const ExtradataFields& fields);
