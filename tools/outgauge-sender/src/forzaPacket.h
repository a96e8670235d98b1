// Forza's "Data Out" datagram, little-endian. Every size starts with the same five
// fields; the sender fills those and leaves the rest of the packet zero.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr std::size_t forzaSledSize = 232;           // "Sled"
constexpr std::size_t forzaMotorsport7DashSize = 311;  // Motorsport 7 "Dash"
constexpr std::size_t forzaHorizonDashSize = 324;    // Horizon 4 and 5 "Dash"
constexpr std::size_t forzaMotorsportSize = 331;     // Motorsport (2023)

constexpr std::size_t forzaPacketSizes[] = {forzaSledSize, forzaMotorsport7DashSize,
                                            forzaHorizonDashSize, forzaMotorsportSize};

struct ForzaFields {
    std::int32_t isRaceOn = 1;          // 0 in menus and while paused
    std::uint32_t timestampMs = 0;      // milliseconds, only for ordering
    float engineMaxRpm = 0.0f;          // 0 when the engine's top speed is unknown
    float engineIdleRpm = 0.0f;
    float currentEngineRpm = 0.0f;
};

bool isForzaPacketSize(std::size_t size);

// `size` must be one of forzaPacketSizes.
std::vector<std::uint8_t> encodeForza(const ForzaFields& fields, std::size_t size);
