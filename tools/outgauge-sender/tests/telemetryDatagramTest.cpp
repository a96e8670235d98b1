/*
 * Checks the bytes datagramFor writes for one engine sample in each format: OutGauge's 96 bytes
 * with time, car name, gear, rpm, shift light and throttle, and Forza in the chosen size with race
 * flag, time, top, idle and current rpm followed only by zeros. The helpers read little-endian
 * fields at byte offsets.
 */
#include "telemetryDatagram.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace {

std::uint32_t u32At(const Datagram& d, std::size_t at) {
    return std::uint32_t(d[at]) | std::uint32_t(d[at + 1]) << 8 | std::uint32_t(d[at + 2]) << 16 |
           std::uint32_t(d[at + 3]) << 24;
}

float floatAt(const Datagram& d, std::size_t at) {
    const std::uint32_t bits = u32At(d, at);
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// Gear and speed stay fixed, so only rpm and throttle differ between cases.
EngineSample pulling(float rpm, float throttle) {
    EngineSample s;
    s.rpm = rpm;
    s.gear = 3;
    s.speed = 25.0f;
    s.throttle = throttle;
    return s;
}

}  // namespace

TEST(TelemetryDatagram, OutGaugeCarriesCarThrottleAndShiftLight) {
    // The light turns on at 97 % of topRpm: 0.97 × 7600 = 7372, so 7370 stays dark and 7373 is
    // lit; 0.97 × 19000 = 18430, so 18420 is dark and 18440 lit. With no topRpm it stays dark even
    // at 20000.
    const struct {
        const char* name;
        std::string car;
        std::optional<float> topRpm;
        float rpm;
        float throttle;
        const char carBytes[4];
        std::uint32_t showLights;
    } cases[] = {
        {"default car, below the shift point", "TG", 7600.0f, 7370.0f, 1.0f, {'T', 'G', 0, 0}, 0},
        {"at 97 % of the top speed", "XRT", 7600.0f, 7373.0f, 1.0f, {'X', 'R', 'T', 0}, outGaugeShiftLight},
        {"on the limiter, part throttle", "FO8", 7600.0f, 7650.0f, 0.5f, {'F', 'O', '8', 0}, outGaugeShiftLight},
        {"four characters fill the field", "UF1A", 19000.0f, 18420.0f, 0.0f, {'U', 'F', '1', 'A'}, 0},
        {"formula car at its shift point", "BF1", 19000.0f, 18440.0f, 1.0f, {'B', 'F', '1', 0}, outGaugeShiftLight},
        {"no top speed known: never lit", "TG", std::nullopt, 20000.0f, 1.0f, {'T', 'G', 0, 0}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DatagramSettings settings;
        settings.car = c.car;
        settings.topRpm = c.topRpm;
        // 1.25 s is written as 1250 ms.
        const Datagram d = datagramFor(pulling(c.rpm, c.throttle), 1.25, settings);
        ASSERT_EQ(d.size(), 96u);
        EXPECT_EQ(u32At(d, 0), 1250u);
        // The name takes the four bytes from offset 4, padded with zeros, with no terminator when
        // it has four characters.
        EXPECT_EQ(std::string(d.begin() + 4, d.begin() + 8), std::string(c.carBytes, 4));
        // The sample's gear 3 is written as 4 at byte 10.
        EXPECT_EQ(d[10], 4);  // third gear
        EXPECT_EQ(floatAt(d, 16), c.rpm);
        EXPECT_EQ(u32At(d, 44), c.showLights);
        EXPECT_EQ(floatAt(d, 48), c.throttle);
    }
}

TEST(TelemetryDatagram, ForzaCarriesRaceOnTopAndIdleSpeedInTheChosenSize) {
    const struct {
        const char* name;
        bool raceOn;
        std::optional<float> topRpm;
        float idleRpm;
        std::size_t size;
    } cases[] = {
        {"the drive, Horizon Dash", true, 7600.0f, 900.0f, 324},
        {"paused", false, 7600.0f, 900.0f, 324},
        {"top speed unknown is 0", true, std::nullopt, 0.0f, 311},
        {"Sled", true, 18000.0f, 3000.0f, 232},
        {"Motorsport 2023", false, 9000.0f, 800.0f, 331},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DatagramSettings settings;
        settings.format = TelemetryFormat::forza;
        settings.car = "XRT";  // not part of the Forza packet
        settings.raceOn = c.raceOn;
        settings.topRpm = c.topRpm;
        settings.idleRpm = c.idleRpm;
        settings.forzaSize = c.size;
        // 2.5 s must appear as 2500 ms at offset 4; an unknown top rpm is written as 0 at offset
        // 8, and every byte from 20 to the end is zero, whatever the size.
        const Datagram d = datagramFor(pulling(7450.0f, 1.0f), 2.5, settings);
        ASSERT_EQ(d.size(), c.size);
        EXPECT_EQ(u32At(d, 0), c.raceOn ? 1u : 0u);
        EXPECT_EQ(u32At(d, 4), 2500u);
        EXPECT_EQ(floatAt(d, 8), c.topRpm.value_or(0.0f));
        EXPECT_EQ(floatAt(d, 12), c.idleRpm);
        EXPECT_EQ(floatAt(d, 16), 7450.0f);
        for (std::size_t i = 20; i < d.size(); ++i) ASSERT_EQ(d[i], 0) << "byte " << i;
    }
}
