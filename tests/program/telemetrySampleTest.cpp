// Each telemetry format's datagrams, shaped as the games send them, and what
// the lights take from them.
#include "telemetry/forzaSample.h"
#include "telemetry/outGaugeSample.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

typedef std::vector<unsigned char> Bytes;

void putU32(Bytes& bytes, size_t offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes.at(offset + i) = (unsigned char)(value >> (8 * i));
}

void putF32(Bytes& bytes, size_t offset, float value)
{
    uint32_t bits;
    memcpy(&bits, &value, sizeof(bits));
    putU32(bytes, offset, bits);
}

// An OutGauge packet as LFS lays it out: Time 0, Car 4, Flags 8, Gear 10,
// PLID 11, Speed 12, RPM 16, Turbo 20, EngTemp 24, Fuel 28, OilPressure 32,
// OilTemp 36, DashLights 40, ShowLights 44, Throttle 48, Brake 52, Clutch 56,
// Display1 60, Display2 76, ID 92 (optional).
Bytes outGauge(size_t length, const char* car, float rpm, uint32_t showLights, float throttle)
{
    Bytes bytes(96, 0);
    putU32(bytes, 0, 123456);
    memcpy(&bytes[4], car, strnlen(car, 4));
    bytes[10] = 3;
    putF32(bytes, 12, 41.5f);
    putF32(bytes, 16, rpm);
    putF32(bytes, 24, 90.0f);
    putF32(bytes, 28, 0.6f);
    putU32(bytes, 40, 0x1 | 0x40);  // the lights the car has
    putU32(bytes, 44, showLights);
    putF32(bytes, 48, throttle);
    putF32(bytes, 52, 0.0f);
    memcpy(&bytes[60], "Fuel 60%", 8);
    putU32(bytes, 92, 7);
    bytes.resize(length);
    return bytes;
}

// A Forza Data Out packet: IsRaceOn 0, TimestampMS 4, EngineMaxRpm 8,
// EngineIdleRpm 12, CurrentEngineRpm 16, then the car's motion (zeros here).
Bytes forza(size_t length, int32_t raceOn, float maxRpm, float rpm)
{
    Bytes bytes(std::max<size_t>(length, 20), 0);
    putU32(bytes, 0, (uint32_t)raceOn);
    putU32(bytes, 4, 987654);
    putF32(bytes, 8, maxRpm);
    putF32(bytes, 12, 850.0f);
    putF32(bytes, 16, rpm);
    for (size_t i = 20; i < bytes.size(); ++i)
        bytes[i] = (unsigned char)(i * 7);  // the motion data, never read
    bytes.resize(length);
    return bytes;
}

// Read from a copy of exactly the datagram's length, so that a read past it
// is caught by the sanitizer builds.
template <typename Reader>
TelemetrySample readExactly(Reader read, const Bytes& bytes)
{
    std::vector<unsigned char> exact(bytes);
    return read(exact.empty() ? nullptr : exact.data(), (int)exact.size());
}

}  // namespace

TEST(OutGaugeSampleTest, RealShapedPackets)
{
    const struct {
        const char* name;
        Bytes datagram;
        bool valid;
        float rpm;
        std::string car;
        bool shiftLight;
        float throttle;
    } cases[] = {
        {"92 bytes, road car at part throttle", outGauge(92, "XRT", 5432.5f, 0x0, 0.45f), true, 5432.5f, "XRT", false, 0.45f},
        {"96 bytes with the id, shift light on", outGauge(96, "FBM", 9100.0f, 0x1, 1.0f), true, 9100.0f, "FBM", true, 1.0f},
        {"four-letter name, other lights only", outGauge(96, "UF1R", 3000.0f, 0x40 | 0x4, 0.0f), true, 3000.0f, "UF1R", false, 0.0f},
        {"no car name", outGauge(96, "", 800.0f, 0x0, 0.0f), true, 800.0f, "", false, 0.0f},
        {"52 bytes: throttle is the last field read", outGauge(52, "XFG", 6000.0f, 0x1, 0.95f), true, 6000.0f, "XFG", true, 0.95f},
        {"51 bytes: no throttle", outGauge(51, "XFG", 6000.0f, 0x1, 0.95f), true, 6000.0f, "XFG", true, -1.0f},
        {"48 bytes: the shift light, no throttle", outGauge(48, "XFG", 6000.0f, 0x1, 0.95f), true, 6000.0f, "XFG", true, -1.0f},
        {"47 bytes: neither", outGauge(47, "XFG", 6000.0f, 0x1, 0.95f), true, 6000.0f, "XFG", false, -1.0f},
        {"20 bytes: the speed alone", outGauge(20, "XFG", 6000.0f, 0x1, 0.95f), true, 6000.0f, "XFG", false, -1.0f},
        {"19 bytes: no speed, not valid", outGauge(19, "XFG", 6000.0f, 0x1, 0.95f), false, 0.0f, "", false, -1.0f},
        {"empty", Bytes(), false, 0.0f, "", false, -1.0f},
    };
    for (const auto& c : cases) {
        TelemetrySample s = readExactly(readOutGauge, c.datagram);
        EXPECT_EQ(c.valid, s.valid) << c.name;
        EXPECT_EQ(c.rpm, s.engineRpm) << c.name;
        EXPECT_EQ(c.car, std::string((const char*)s.car, strnlen((const char*)s.car, 4))) << c.name;
        EXPECT_EQ(c.shiftLight, s.shiftLight) << c.name;
        EXPECT_EQ(c.throttle, s.throttle) << c.name;
        EXPECT_EQ(0.0f, s.topRpm) << c.name << ": OutGauge sends no top speed";
        EXPECT_TRUE(s.raceOn) << c.name;
    }
}

TEST(OutGaugeSampleTest, TheSpeedsBitsComeThroughUnchanged)
{
    const uint32_t bits[] = {0x7FC00000u, 0xFFC00001u, 0x7F800000u, 0xFF800000u, 0x00000001u, 0x80000000u};
    for (uint32_t b : bits) {
        Bytes datagram = outGauge(96, "XRT", 0.0f, 0, 1.0f);
        putU32(datagram, 16, b);
        float rpm = readExactly(readOutGauge, datagram).engineRpm;
        uint32_t got;
        memcpy(&got, &rpm, sizeof(got));
        EXPECT_EQ(b, got);
    }
}

TEST(ForzaSampleTest, EachPacketSizeAndTheMenus)
{
    const struct {
        const char* name;
        Bytes datagram;
        bool valid;
        bool raceOn;
        float topRpm;
        float rpm;
    } cases[] = {
        {"Sled, 232 bytes", forza(232, 1, 8000.0f, 6500.25f), true, true, 8000.0f, 6500.25f},
        {"Motorsport 7 Dash, 311 bytes", forza(311, 1, 7200.0f, 3000.0f), true, true, 7200.0f, 3000.0f},
        {"Horizon 4/5 Dash, 324 bytes", forza(324, 1, 9500.0f, 9400.0f), true, true, 9500.0f, 9400.0f},
        {"Motorsport 2023, 331 bytes", forza(331, 1, 18500.0f, 12000.0f), true, true, 18500.0f, 12000.0f},
        {"in a menu", forza(324, 0, 0.0f, 0.0f), true, false, 0.0f, 0.0f},
        {"paused with the engine still reported", forza(324, 0, 8000.0f, 850.0f), true, false, 8000.0f, 850.0f},
        {"any non-zero IsRaceOn is on", forza(232, -1, 8000.0f, 4000.0f), true, true, 8000.0f, 4000.0f},
        {"20 bytes: the header alone", forza(20, 1, 8000.0f, 4000.0f), true, true, 8000.0f, 4000.0f},
        {"19 bytes: not Forza data", forza(19, 1, 8000.0f, 4000.0f), false, true, 0.0f, 0.0f},
        {"empty", Bytes(), false, true, 0.0f, 0.0f},
    };
    for (const auto& c : cases) {
        TelemetrySample s = readExactly(readForza, c.datagram);
        EXPECT_EQ(c.valid, s.valid) << c.name;
        EXPECT_EQ(c.raceOn, s.raceOn) << c.name;
        EXPECT_EQ(c.topRpm, s.topRpm) << c.name;
        EXPECT_EQ(c.rpm, s.engineRpm) << c.name;
        EXPECT_FALSE(s.shiftLight) << c.name;
        EXPECT_EQ(0, s.car[0]) << c.name;
    }
}
