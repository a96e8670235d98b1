// Each telemetry format's datagrams, shaped as the games send them, and what
// the lights take from them.
#include "support/gameDatagrams.h"
#include "telemetry/assettoCorsaUdpSample.h"
#include "telemetry/codemastersSample.h"
#include "telemetry/forzaSample.h"
#include "telemetry/outGaugeSample.h"
#include "telemetry/pcars2UdpSample.h"
#include "telemetry/telemetryFormats.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// An OutGauge packet as LFS lays it out: Time 0, Car 4, Flags 8, Gear 10,
// PLID 11, Speed 12, RPM 16, Turbo 20, EngTemp 24, Fuel 28, OilPressure 32,
// OilTemp 36, DashLights 40, ShowLights 44, Throttle 48, Brake 52, Clutch 56,
// Display1 60, Display2 76, ID 92 (optional).
Bytes outGauge(size_t length, const char* car, float rpm, uint32_t showLights, float throttle)
{
    // The packet is always built at the full 96 bytes and cut to `length` only at the end, so
    // every shorter case is a prefix of the same packet; outGauge(52, ...) keeps Throttle at
    // 48..51 and loses Brake at 52.
    Bytes bytes(96, 0);
    // BeamNG sends its time and id as 0 always; LFS counts its time.
    bool beamNG = strncmp(car, "beam", 4) == 0;
    // A car name starting "beam" gets Time 0 here and ID 0 at 92; any other name gets 123456 and
    // 7, so the decoder can tell the two games apart.
    putU32(bytes, 0, beamNG ? 0 : 123456);
    // strnlen caps the copy at the 4-byte Car field, so "UF1R" fills it with no terminator and ""
    // leaves it all zeros.
    memcpy(&bytes[4], car, strnlen(car, 4));
    bytes[10] = 3;
    putF32(bytes, 12, 41.5f);
    putF32(bytes, 16, rpm);
    putF32(bytes, 24, 90.0f);
    putF32(bytes, 28, 0.6f);
    // DashLights 0x41 is the value the options test expects back as `equipment`; it does not vary
    // between cases.
    putU32(bytes, 40, 0x1 | 0x40);  // the lights the car has
    // ShowLights is the field the shift light comes from: the cases expect it on with bit 0x1 set
    // and off for 0x40 | 0x4.
    putU32(bytes, 44, showLights);
    putF32(bytes, 48, throttle);
    putF32(bytes, 52, 0.0f);
    // Eight characters with no terminator; the remaining eight bytes of Display1 stay zero.
    memcpy(&bytes[60], "Fuel 60%", 8);
    putU32(bytes, 92, beamNG ? 0 : 7);
    // Fields past `length` are dropped here; the 128-byte BeamNG case grows the result itself,
    // after this returns.
    bytes.resize(length);
    return bytes;
}

// A Forza Data Out packet: IsRaceOn 0, TimestampMS 4, EngineMaxRpm 8,
// EngineIdleRpm 12, CurrentEngineRpm 16, then the car's motion (never read),
// and the Sled's CarOrdinal at 212.
Bytes forza(size_t length, int32_t raceOn, float maxRpm, float rpm, int32_t carOrdinal = 0)
{
    // At least 20 bytes, so the header writes below stay in bounds when a 19-byte packet is asked
    // for; the final resize then trims it to 19.
    Bytes bytes(std::max<size_t>(length, 20), 0);
    putU32(bytes, 0, (uint32_t)raceOn);
    putU32(bytes, 4, 987654);
    putF32(bytes, 8, maxRpm);
    putF32(bytes, 12, 850.0f);
    putF32(bytes, 16, rpm);
    // Bytes 20 onward get (i * 7) truncated to a byte rather than zeros.
    for (size_t i = 20; i < bytes.size(); ++i)
        bytes[i] = (unsigned char)(i * 7);  // the motion data, never read
    // CarOrdinal is written only when the buffer reaches 216 bytes; all four real sizes (232, 311,
    // 324, 331) do, and the 20- and 19-byte cases carry none.
    if (bytes.size() >= 216)
        putU32(bytes, 212, (uint32_t)carOrdinal);
    bytes.resize(length);
    return bytes;
}

// Read from a copy of exactly the datagram's length, so that a read past it
// is caught by the sanitizer builds.
template <typename Reader>
TelemetrySample readExactly(Reader read, const Bytes& bytes)
{
    // The reader gets a null pointer for an empty datagram rather than the data() of an empty
    // vector.
    std::vector<unsigned char> exact(bytes);
    return read(exact.empty() ? nullptr : exact.data(), (int)exact.size());
}

// A table's decoder on a copy of exactly the datagram's length.
TelemetrySample decodeExactly(const char* format, const Bytes& bytes, const TelemetrySample& last = {})
{
    // Linear search of the format table by name; if two rows shared a name, the later one would
    // win.
    const TelemetryFormatRow* row = nullptr;
    for (int i = 0; i < TELEMETRY_FORMAT_COUNT; ++i) {
        if (std::string(TELEMETRY_FORMATS[i].name) == format)
            row = &TELEMETRY_FORMATS[i];
    }
    // An unknown format name is reported here with the name that was asked for.
    EXPECT_NE(nullptr, row) << format;
    std::vector<unsigned char> exact(bytes);
    // `last` is handed to the decoder as the previous sample, which is how the F1, pcars2 and AC
    // tests chain packets so a top speed or car name carries forward.
    return row->decode(exact.empty() ? nullptr : exact.data(), (int)exact.size(), last);
}

// Wraps a C string so EXPECT_EQ compares text rather than pointers; the text ends at the first
// zero byte.
std::string text(const char* field)
{
    return std::string(field);
}

}  // namespace

// The lengths step down across each field's end: 52 still holds Throttle (48..51) and 51 does not;
// 48 still holds ShowLights (44..47) and 47 does not; 20 still holds RPM (16..19) and 19 is
// invalid. A missing throttle reads as -1.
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
        // At most 4 bytes are compared, because a four-letter name fills the field with no
        // terminating zero.
        EXPECT_EQ(c.car, std::string((const char*)s.car, strnlen((const char*)s.car, 4))) << c.name;
        EXPECT_EQ(c.shiftLight, s.shiftLight) << c.name;
        EXPECT_EQ(c.throttle, s.throttle) << c.name;
        // Every case, the invalid and empty ones included, expects topRpm 0 and raceOn true from
        // the plain reader.
        EXPECT_EQ(0.0f, s.topRpm) << c.name << ": OutGauge sends no top speed";
        EXPECT_TRUE(s.raceOn) << c.name;
    }
}

TEST(OutGaugeSampleTest, TheSpeedsBitsComeThroughUnchanged)
{
    // IEEE-754 patterns: a quiet NaN, a negative NaN with a payload, both infinities, the smallest
    // denormal and negative zero.
    const uint32_t bits[] = {0x7FC00000u, 0xFFC00001u, 0x7F800000u, 0xFF800000u, 0x00000001u, 0x80000000u};
    for (uint32_t b : bits) {
        Bytes datagram = outGauge(96, "XRT", 0.0f, 0, 1.0f);
        // The RPM field at 16 is overwritten after the packet is built, so only the bits under
        // test differ.
        putU32(datagram, 16, b);
        float rpm = readExactly(readOutGauge, datagram).engineRpm;
        uint32_t got;
        // The raw bits are compared because EXPECT_EQ on floats would fail for NaN and could not
        // tell 0 from -0.
        memcpy(&got, &rpm, sizeof(got));
        EXPECT_EQ(b, got);
    }
}

// Only 20 bytes are needed, and 19 are rejected. IsRaceOn 0 clears raceOn but still reports both
// speeds, and -1 (0xFFFFFFFF) counts as on. The invalid cases expect raceOn true.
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
        // The plain Forza reader sets no shift light and no car name; the table decoder's "car N"
        // names are checked in CarNameTest.
        EXPECT_FALSE(s.shiftLight) << c.name;
        EXPECT_EQ(0, s.car[0]) << c.name;
    }
}

// With options: what the table's OutGauge decoder adds to the plain reading.
TEST(OutGaugeSampleTest, WithOptionsTheLongerPacketsTheirLightsAndBeamNGsMotionDatagram)
{
    // The name "beam" zeroes Time and ID, and ShowLights 0x8 is the bit this case expects to come
    // back as pitLimiter.
    Bytes beamNg = outGauge(96, "beam", 4100.0f, 0x8, 0.3f);
    // 0x5A filler after byte 96 makes the appended fields non-zero.
    beamNg.resize(128, 0x5A);  // a newer BeamNG's appended fields
    Bytes motion = outGauge(96, "XRT", 4100.0f, 0, 0.3f);
    // "BNG1" replaces the Time field of an otherwise normal OutGauge layout, and this case expects
    // the decoder to reject it.
    memcpy(&motion[0], "BNG1", 4);
    const struct {
        const char* name;
        Bytes datagram;
        bool valid;
        const char* game;
        bool pitLimiter;
    } cases[] = {
        {"LFS, 92 bytes", outGauge(92, "XRT", 4100.0f, 0x0, 0.3f), true, "LFS", false},
        {"LFS, 96 bytes with its id", outGauge(96, "FBM", 4100.0f, 0x1, 0.3f), true, "LFS", false},
        {"BeamNG, 128 bytes, pit limiter on", beamNg, true, "BeamNG", true},
        {"BeamNG's motion datagram", motion, false, "", false},
    };
    for (const auto& c : cases) {
        // Both LFS sizes expect game "LFS" and the 128-byte packet "BeamNG"; the DashLights value
        // 0x41 from byte 40 comes back as equipment in all three.
        TelemetrySample s = decodeExactly("outgauge", c.datagram);
        EXPECT_EQ(c.valid, s.valid) << c.name;
        if (!c.valid)
            continue;
        EXPECT_EQ(4100.0f, s.engineRpm) << c.name;
        EXPECT_EQ(text(c.game), text(s.game)) << c.name;
        EXPECT_EQ("outgauge", text(s.source)) << c.name;
        EXPECT_EQ(0x41u, s.equipment) << c.name << ": DashLights at 40";
        EXPECT_TRUE(s.hasShiftLight) << c.name;
        EXPECT_EQ(c.pitLimiter, s.pitLimiter) << c.name;
        EXPECT_EQ(0.3f, s.throttle) << c.name;
    }
}

// Each format year, its two packet kinds, the player anywhere among the cars
// (each car's speed differs, so a wrong block gives a wrong speed).
TEST(CodemastersSampleTest, F1InEachFormatYear)
{
    // F1 2026 has two more cars than the other years, so player indices 0, 21 and the last car
    // cover the first car, the last car of the older years and the last car of 2026.
    const struct {
        int year;
        int lastCar;
    } years[] = {{2022, 21}, {2023, 21}, {2024, 21}, {2025, 21}, {2026, 23}};
    for (const auto& y : years) {
        SCOPED_TRACE(y.year);
        std::string game = "F1 " + std::to_string(y.year);
        for (int player : {0, 21, y.lastCar}) {
            SCOPED_TRACE(player);
            // The fourth argument is the rev-lights percentage: 100 should light the shift light
            // and 99, below, should not.
            TelemetrySample telemetry = decodeExactly("codemasters", f1Telemetry(y.year, player, 11234, 100));
            ASSERT_TRUE(telemetry.valid);
            EXPECT_EQ(11234.0f, telemetry.engineRpm);
            EXPECT_TRUE(telemetry.shiftLight) << "rev lights at 100 %";
            EXPECT_TRUE(telemetry.hasShiftLight);
            EXPECT_TRUE(telemetry.raceOn);
            EXPECT_EQ(game, text(telemetry.game));
            EXPECT_EQ("codemasters", text(telemetry.source));
            EXPECT_EQ(0.0f, telemetry.topRpm) << "no status packet yet";

            // The status packet brings the top speed and keeps the last speed.
            TelemetrySample status = decodeExactly("codemasters", f1Status(y.year, player, 12707, true), telemetry);
            // Decoded with the telemetry sample as `last`: the status packet adds topRpm 12707 and
            // keeps the telemetry's 11234.
            ASSERT_TRUE(status.valid);
            EXPECT_EQ(12707.0f, status.topRpm);
            EXPECT_TRUE(status.pitLimiter);
            EXPECT_EQ(11234.0f, status.engineRpm);
            // ... and the next telemetry keeps the top speed.
            TelemetrySample next = decodeExactly("codemasters", f1Telemetry(y.year, player, 9000, 99), status);
            EXPECT_EQ(9000.0f, next.engineRpm);
            EXPECT_FALSE(next.shiftLight) << "99 % is not the shift light";
            EXPECT_EQ(12707.0f, next.topRpm);
        }
        // No player car: spectating, a replay, or an index beyond the cars.
        for (int player : {255, y.lastCar + 1}) {
            // `last` carries a top speed of 12707, yet a telemetry packet for index 255 or one
            // past the last car must report raceOn false with both speeds at 0, so nothing carries
            // over without a player car.
            TelemetrySample last = decodeExactly("codemasters", f1Status(y.year, 0, 12707, false));
            TelemetrySample none = decodeExactly("codemasters", f1Telemetry(y.year, player, 11234, 100), last);
            EXPECT_TRUE(none.valid) << player;
            EXPECT_FALSE(none.raceOn) << player;
            EXPECT_EQ(0.0f, none.engineRpm) << player;
            EXPECT_EQ(0.0f, none.topRpm) << player;
            EXPECT_FALSE(decodeExactly("codemasters", f1Status(y.year, player, 12707, false)).raceOn) << player;
        }
        // Wrong sizes and other packet kinds are skipped.
        EXPECT_FALSE(decodeExactly("codemasters", f1Telemetry(y.year, 0, 11234, 0, -1)).valid) << "one byte short";
        EXPECT_FALSE(decodeExactly("codemasters", f1Telemetry(y.year, 0, 11234, 0, +1)).valid) << "one byte long";
        EXPECT_FALSE(decodeExactly("codemasters", f1Status(y.year, 0, 12707, false, -1)).valid);
        EXPECT_FALSE(decodeExactly("codemasters", f1Status(y.year, 0, 12707, false, +1)).valid);
        EXPECT_FALSE(decodeExactly("codemasters", f1OtherPacket(y.year, 0)).valid) << "motion";
        EXPECT_FALSE(decodeExactly("codemasters", f1OtherPacket(y.year, 2)).valid) << "lap data";
    }
    // A year this program does not know, and the year's header alone.
    Bytes future = f1Telemetry(2024, 0, 11234, 0);
    // The year field at offset 0 is rewritten as a 16-bit value; an otherwise correct packet for a
    // year outside the table is rejected.
    putU16(future, 0, 2027);
    EXPECT_FALSE(decodeExactly("codemasters", future).valid);
    Bytes header = f1Telemetry(2024, 0, 11234, 0);
    // 29 bytes is the header alone, with no per-car data after it.
    header.resize(29);
    EXPECT_FALSE(decodeExactly("codemasters", header).valid);
    // 0xE8 is the low byte of 2024 (0x07E8): a one-byte datagram is too short to hold even the
    // year.
    EXPECT_FALSE(decodeExactly("codemasters", Bytes{0xE8}).valid);
    EXPECT_FALSE(decodeExactly("codemasters", Bytes()).valid);
}

TEST(CodemastersSampleTest, ExtradataInAStageAndOutOfIt)
{
    // 115.19173 rad/s is 1100 rpm; 932.00586 rad/s 8900 rpm.
    const struct {
        const char* name;
        Bytes datagram;
        bool valid;
        bool raceOn;
        float rpm;
        float topRpm;
    } cases[] = {
        {"in a stage", extradata(700.0f, 932.00586f, 0.8f), true, true, 6684.5f, 8900.0f},
        {"at idle", extradata(115.19173f, 932.00586f, 0.0f), true, true, 1100.0f, 8900.0f},
        {"not in a stage", extradata(115.19173f, 0.0f, 0.0f), true, false, 1100.0f, 0.0f},
        {"263 bytes", extradata(700.0f, 932.00586f, 0.8f, 263), false, true, 0.0f, 0.0f},
        {"265 bytes", extradata(700.0f, 932.00586f, 0.8f, 265), false, true, 0.0f, 0.0f},
    };
    // Speeds arrive in rad/s and come out as value × 60 / 2π: 700 rad/s gives 6684.5 rpm. A zero
    // maximum (the second argument) means out of a stage, so raceOn is false. Only 264 bytes are
    // accepted; 263 and 265 are not.
    for (const auto& c : cases) {
        TelemetrySample s = decodeExactly("codemasters", c.datagram);
        EXPECT_EQ(c.valid, s.valid) << c.name;
        if (!c.valid)
            continue;
        EXPECT_EQ(c.raceOn, s.raceOn) << c.name;
        // A tolerance is used because the rad/s-to-rpm conversion is done in floating point.
        EXPECT_NEAR(c.rpm, s.engineRpm, 0.1f) << c.name;
        EXPECT_NEAR(c.topRpm, s.topRpm, 0.1f) << c.name;
        EXPECT_EQ("DiRT/WRC", text(s.game)) << c.name;
        EXPECT_EQ("codemasters", text(s.source)) << c.name;
    }
    // Throttle, unlike the speeds, is expected back bit for bit.
    EXPECT_EQ(0.8f, decodeExactly("codemasters", extradata(700.0f, 932.0f, 0.8f)).throttle);
}

// A game that names no car gets a name from what it sends, so that each of
// its cars keeps a red line of its own; a name ends at its first zero byte.
TEST(CarNameTest, EachGameNamesItsCarsByWhatItSends)
{
    // "AB" leaves byte 6 zero and byte 7 is set to 'C', so the name must stop at that zero.
    Bytes zeroInside = outGauge(96, "AB", 4000.0f, 0, 0.5f);
    zeroInside[7] = 'C';  // "AB\0C"
    // An F1 chain on car 3: no name before the status packet, "F1 2024, 13000" from it, kept by
    // the next telemetry, and cleared once the player index is 255.
    TelemetrySample f1Before = decodeExactly("codemasters", f1Telemetry(2024, 3, 9000, 50));
    TelemetrySample f1WithStatus = decodeExactly("codemasters", f1Status(2024, 3, 13000, false), f1Before);
    TelemetrySample f1After = decodeExactly("codemasters", f1Telemetry(2024, 3, 9100, 50), f1WithStatus);
    TelemetrySample f1NoPlayer = decodeExactly("codemasters", f1Telemetry(2024, 255, 9100, 50), f1After);
    // The last argument is the throttle byte: 255 gives throttle 1.0 and 51 gives 0.2 (51/255).
    TelemetrySample pcars2Physics559 = decodeExactly("pcars2", pcars2Physics(559, 7321, 8250, 255));
    const struct {
        const char* name;
        TelemetrySample sample;
        std::string car;
        bool namedByTop;
    } cases[] = {
        {"LFS", decodeExactly("outgauge", outGauge(96, "XRT", 4000.0f, 0, 0.5f)), "XRT", false},
        {"a zero byte inside the name", decodeExactly("outgauge", zeroInside), "AB", false},
        {"Forza's Sled", decodeExactly("forza", forza(232, 1, 8000.0f, 4000.0f, 2345)), "car 2345", false},
        {"Forza Horizon's Dash", decodeExactly("forza", forza(324, 1, 8000.0f, 4000.0f, 871)), "car 871", false},
        {"Forza without a car", decodeExactly("forza", forza(324, 0, 0.0f, 0.0f, 0)), "", false},
        {"F1 before its first car status", f1Before, "", true},
        {"F1's car status", f1WithStatus, "F1 2024, 13000", true},
        {"F1's telemetry after it", f1After, "F1 2024, 13000", true},
        {"F1 with no player car", f1NoPlayer, "", true},
        {"extradata", decodeExactly("codemasters", extradata(700.0f, 932.00586f, 0.8f)), "DiRT/WRC, 8900", true},
        {"extradata out of a stage", decodeExactly("codemasters", extradata(115.0f, 0.0f, 0.0f)), "", true},
        {"Automobilista 2", pcars2Physics559, "Automobilista 2, 8250", true},
        {"Project CARS 2", decodeExactly("pcars2", pcars2Physics(538, 7321, 8250, 255)), "Project CARS 2, 8250", true},
        {"its game state after it", decodeExactly("pcars2", pcars2GameState(3), pcars2Physics559),
         "Automobilista 2, 8250", true},
    };
    // The cases check that games without a car name are named from their top speed, e.g.
    // "Automobilista 2, 8250", while Forza's name comes from CarOrdinal as "car N" and is empty
    // with ordinal 0.
    for (const auto& c : cases) {
        ASSERT_TRUE(c.sample.valid) << c.name;
        EXPECT_EQ(c.car, text((const char*)c.sample.car)) << c.name;
        // The array's last byte stays zero for every case, so a name always fits with its
        // terminator.
        EXPECT_EQ(0, c.sample.car[CAR_NAME_SIZE - 1]) << c.name;
        EXPECT_EQ(c.namedByTop, c.sample.namesCarByTopRpm) << c.name;
    }
    // Five bytes: "AB", two zeros and the literal's terminator, so neither the 'C' at byte 3 nor
    // anything else after the first zero is copied.
    EXPECT_EQ(0, memcmp(decodeExactly("outgauge", zeroInside).car, "AB\0\0", 5)) << "nothing after the end";
}

// Physics packets are accepted only at 538 bytes (Project CARS 2) or 559 (Automobilista 2); one
// byte more or less in either is rejected.
TEST(Pcars2SampleTest, BothPhysicsSizesAndTheGameStates)
{
    const struct {
        const char* name;
        size_t length;
        const char* game;
    } sizes[] = {{"Project CARS 2, 538 bytes", 538, "Project CARS 2"}, {"Automobilista 2, 559 bytes", 559, "Automobilista 2"}};
    for (const auto& size : sizes) {
        TelemetrySample s = decodeExactly("pcars2", pcars2Physics(size.length, 7321, 8250, 255));
        ASSERT_TRUE(s.valid) << size.name;
        EXPECT_EQ(7321.0f, s.engineRpm) << size.name;
        EXPECT_EQ(8250.0f, s.topRpm) << size.name;
        EXPECT_EQ(1.0f, s.throttle) << size.name;
        EXPECT_EQ(text(size.game), text(s.game)) << size.name;
        EXPECT_EQ("pcars2", text(s.source)) << size.name;
        EXPECT_FALSE(decodeExactly("pcars2", pcars2Physics(size.length - 1, 7321, 8250, 255)).valid) << size.name;
        EXPECT_FALSE(decodeExactly("pcars2", pcars2Physics(size.length + 1, 7321, 8250, 255)).valid) << size.name;
    }
    TelemetrySample driving = decodeExactly("pcars2", pcars2Physics(559, 7321, 8250, 51));
    EXPECT_NEAR(0.2f, driving.throttle, 0.001f);
    const struct {
        const char* name;
        int state;
        bool raceOn;
    } states[] = {{"playing", 2, true}, {"paused", 3, false}, {"menus", 1, false}, {"replay", 6, false},
                  {"replay at its end", 7, false}};
    // Each game-state packet decoded after `driving`: only state 2 counts as racing, and the
    // physics packet's 7321 rpm stays through each state.
    for (const auto& st : states) {
        TelemetrySample s = decodeExactly("pcars2", pcars2GameState(st.state), driving);
        ASSERT_TRUE(s.valid) << st.name;
        EXPECT_EQ(st.raceOn, s.raceOn) << st.name;
        EXPECT_EQ(7321.0f, s.engineRpm) << st.name << ": the physics packet's speed stays";
    }
    Bytes otherKind = pcars2Physics(538, 7321, 8250, 255);
    // Changing byte 10 makes this a race-definition packet, which is rejected even at a physics
    // size.
    otherKind[10] = 1;  // race definition
    EXPECT_FALSE(decodeExactly("pcars2", otherKind).valid);
    Bytes longState = pcars2GameState(2);
    // A game-state packet is also accepted only at its exact length.
    longState.push_back(0);
    EXPECT_FALSE(decodeExactly("pcars2", longState).valid);
    EXPECT_FALSE(decodeExactly("pcars2", Bytes(10, 0)).valid);
}

TEST(AssettoCorsaSampleTest, TheHandshakeReplyNamesTheCarAndTheUpdatesGiveTheSpeed)
{
    TelemetrySample reply = decodeExactly("ac", acHandshakeReply("ks_ferrari_488_gt3"));
    ASSERT_TRUE(reply.valid);
    EXPECT_EQ("ks_ferrari_488_gt3", text((const char*)reply.car));
    EXPECT_EQ("Assetto Corsa", text(reply.game));
    EXPECT_EQ("ac", text(reply.source));
    std::string longest(32, 'x');
    // A 32-character car name comes through whole.
    EXPECT_EQ(longest, text((const char*)decodeExactly("ac", acHandshakeReply(longest)).car));

    // Decoded with the handshake reply as `last`: the update supplies speed, throttle and the
    // rev-limiter light, and keeps the reply's car name.
    TelemetrySample update = decodeExactly("ac", acUpdate(6043.5f, 0.97f, true), reply);
    ASSERT_TRUE(update.valid);
    EXPECT_EQ(6043.5f, update.engineRpm);
    EXPECT_EQ(0.97f, update.throttle);
    EXPECT_TRUE(update.shiftLight) << "the rev limiter";
    EXPECT_EQ("ks_ferrari_488_gt3", text((const char*)update.car)) << "the name stays";
    EXPECT_EQ(0.0f, update.topRpm);
    EXPECT_FALSE(decodeExactly("ac", acUpdate(6043.5f, 0.97f, false), reply).shiftLight);

    // Only 328 bytes pass for an update; 327 and 329 are rejected.
    EXPECT_FALSE(decodeExactly("ac", acUpdate(6043.5f, 0.97f, true, 327)).valid);
    EXPECT_FALSE(decodeExactly("ac", acUpdate(6043.5f, 0.97f, true, 329)).valid);
    Bytes notAnUpdate = acUpdate(6043.5f, 0.97f, true);
    // An update whose first byte is 'b' is rejected.
    notAnUpdate[0] = 'b';
    EXPECT_FALSE(decodeExactly("ac", notAnUpdate).valid);
    Bytes shortReply = acHandshakeReply("ks_ferrari_488_gt3");
    shortReply.pop_back();
    EXPECT_FALSE(decodeExactly("ac", shortReply).valid);
    EXPECT_FALSE(decodeExactly("ac", Bytes()).valid);
}
