#include "outGaugePacket.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

struct Expected {
    const char* field;
    std::size_t offset;
    std::vector<std::uint8_t> bytes;  // as they must appear on the wire
};

// Every field set to a value whose little-endian bytes are written out by hand
// (floats from their IEEE 754 bit patterns), so a wrong offset, byte order or
// width shows up as the field that moved.
OutGaugeFields everyFieldSet() {
    OutGaugeFields f;
    f.time = 0x04030201u;
    f.car = "XRTZ";
    f.flags = 0xA1B2;
    f.gear = 3;
    f.plid = 0xC7;
    f.speed = 12.5f;        // 0x41480000
    f.rpm = 7500.0f;        // 0x45EA6000
    f.turbo = 0.5f;         // 0x3F000000
    f.engTemp = 90.0f;      // 0x42B40000
    f.fuel = 0.25f;         // 0x3E800000
    f.oilPressure = 4.0f;   // 0x40800000
    f.oilTemp = 105.0f;     // 0x42D20000
    f.dashLights = 0x11223344u;
    f.showLights = 0x55667788u;
    f.throttle = 1.0f;      // 0x3F800000
    f.brake = 0.75f;        // 0x3F400000
    f.clutch = -2.0f;       // 0xC0000000
    f.display1 = "HELLO";
    f.display2 = "0123456789ABCDEFGH";  // longer than the field: cut to 15 and terminated
    f.id = -2;
    return f;
}

const std::vector<Expected> layout = {
    {"Time", 0, {0x01, 0x02, 0x03, 0x04}},
    {"Car", 4, {'X', 'R', 'T', 'Z'}},
    {"Flags", 8, {0xB2, 0xA1}},
    {"Gear", 10, {3}},
    {"PLID", 11, {0xC7}},
    {"Speed", 12, {0x00, 0x00, 0x48, 0x41}},
    {"RPM", 16, {0x00, 0x60, 0xEA, 0x45}},
    {"Turbo", 20, {0x00, 0x00, 0x00, 0x3F}},
    {"EngTemp", 24, {0x00, 0x00, 0xB4, 0x42}},
    {"Fuel", 28, {0x00, 0x00, 0x80, 0x3E}},
    {"OilPressure", 32, {0x00, 0x00, 0x80, 0x40}},
    {"OilTemp", 36, {0x00, 0x00, 0xD2, 0x42}},
    {"DashLights", 40, {0x44, 0x33, 0x22, 0x11}},
    {"ShowLights", 44, {0x88, 0x77, 0x66, 0x55}},
    {"Throttle", 48, {0x00, 0x00, 0x80, 0x3F}},
    {"Brake", 52, {0x00, 0x00, 0x40, 0x3F}},
    {"Clutch", 56, {0x00, 0x00, 0x00, 0xC0}},
    {"Display1", 60, {'H', 'E', 'L', 'L', 'O', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"Display2", 76, {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'A', 'B', 'C', 'D', 'E', 0}},
    {"ID", 92, {0xFE, 0xFF, 0xFF, 0xFF}},
};

}  // namespace

TEST(OutGaugePacket, EveryFieldAtItsOffsetLittleEndian) {
    const OutGaugePacket packet = encodeOutGauge(everyFieldSet());
    ASSERT_EQ(packet.size(), 96u);

    // The table covers all 96 bytes exactly once, so no byte can be left over or shared.
    std::vector<int> covered(packet.size(), 0);
    for (const Expected& e : layout) {
        SCOPED_TRACE(e.field);
        ASSERT_LE(e.offset + e.bytes.size(), packet.size());
        const std::vector<std::uint8_t> actual(packet.begin() + e.offset,
                                               packet.begin() + e.offset + e.bytes.size());
        EXPECT_EQ(actual, e.bytes);
        for (std::size_t i = 0; i < e.bytes.size(); ++i) ++covered[e.offset + i];
    }
    EXPECT_EQ(covered, std::vector<int>(packet.size(), 1));
}

TEST(OutGaugePacket, GearByteCountsReverseAsZeroAndNeutralAsOne) {
    const struct {
        int gear;
        std::uint8_t byte;
    } cases[] = {{-1, 0}, {0, 1}, {1, 2}, {6, 7}, {-5, 0}, {400, 255}};
    for (const auto& c : cases) {
        EXPECT_EQ(outGaugeGear(c.gear), c.byte) << "gear " << c.gear;
    }
}
