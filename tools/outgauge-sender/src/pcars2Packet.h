// Project CARS 2's and Automobilista 2's UDP datagrams (the SMS protocol,
// version 2) on port 5606: the car-physics packet (559 bytes, as
// Automobilista 2 sends it) and the 24-byte game-state packet.
#pragma once

#include <cstdint>
#include <vector>

constexpr int pcars2Playing = 2;
constexpr int pcars2InMenus = 1;

struct Pcars2Fields {
    std::uint32_t packetNumber = 0;
    float rpm = 0.0f;
    float maxRpm = 0.0f;
    float throttle = 0.0f;  // 0 to 1
    int gear = 0;           // 0 neutral
};

std::vector<std::uint8_t> encodePcars2Physics(const Pcars2Fields& fields);
std::vector<std::uint8_t> encodePcars2GameState(std::uint32_t packetNumber, int gameState);
