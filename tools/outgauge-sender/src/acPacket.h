// Assetto Corsa's side of its UDP telemetry: the 12-byte requests a client
// sends (identifier, version, operation: 0 handshake, 1 subscribe, 3
// goodbye), the 408-byte handshake reply that names the car in UTF-16, and
// the 328-byte update of each physics step.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

constexpr int acHandshake = 0;
constexpr int acSubscribe = 1;
constexpr int acGoodbye = 3;

// The operation of a client's request, or nothing for any other datagram.
std::optional<int> acRequestOperation(const std::uint8_t* bytes, std::size_t length);

std::vector<std::uint8_t> encodeAcHandshakeReply(const std::string& car);

struct AcUpdateFields {
    float rpm = 0.0f;
    float gas = 0.0f;
    int gear = 0;  // -1 reverse, 0 neutral (sent as the game counts: 0 reverse, 1 neutral)
    bool limiter = false;
};

std::vector<std::uint8_t> encodeAcUpdate(const AcUpdateFields& fields);
