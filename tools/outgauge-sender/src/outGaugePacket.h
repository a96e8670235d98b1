// One OutGauge datagram as the simulator sends it: 96 bytes, little-endian.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

constexpr std::size_t outGaugePacketSize = 96;
using OutGaugePacket = std::array<std::uint8_t, outGaugePacketSize>;

// The fields in the simulator's own units and encodings.
struct OutGaugeFields {
    std::uint32_t time = 0;     // milliseconds, only for ordering
    std::string car;            // short car name, at most 4 characters kept
    std::uint16_t flags = 0;
    std::uint8_t gear = 1;      // 0 reverse, 1 neutral, 2 first gear, ...
    std::uint8_t plid = 0;
    float speed = 0.0f;         // metres per second
    float rpm = 0.0f;
    float turbo = 0.0f;         // bar
    float engTemp = 0.0f;       // degrees Celsius
    float fuel = 0.0f;          // 0 to 1
    float oilPressure = 0.0f;   // bar
    float oilTemp = 0.0f;       // degrees Celsius
    std::uint32_t dashLights = 0;
    std::uint32_t showLights = 0;
    float throttle = 0.0f;      // 0 to 1
    float brake = 0.0f;         // 0 to 1
    float clutch = 0.0f;        // 0 to 1
    std::string display1;       // at most 15 characters kept, always zero-terminated
    std::string display2;
    std::int32_t id = 0;
};

OutGaugePacket encodeOutGauge(const OutGaugeFields& fields);

// Gear as a driver counts it (-1 reverse, 0 neutral, 1 first, ...) to the datagram's byte.
std::uint8_t outGaugeGear(int gear);
