#include "forzaPacket.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

struct Expected {
    const char* field;
    std::size_t offset;
    std::vector<std::uint8_t> bytes;  // as they must appear on the wire
};

// Values whose little-endian bytes are written out by hand (floats from their IEEE 754
// bit patterns), so a wrong offset, byte order or width shows up as the field that moved.
ForzaFields everyFieldSet() {
    ForzaFields f;
    f.isRaceOn = -2;                 // 0xFFFFFFFE: signed, all four bytes
    f.timestampMs = 0x04030201u;
    f.engineMaxRpm = 7600.0f;        // 0x45ED8000
    f.engineIdleRpm = 900.0f;        // 0x44610000
    f.currentEngineRpm = 6543.5f;    // 0x45CC7C00
    return f;
}

const std::vector<Expected> layout = {
    {"IsRaceOn", 0, {0xFE, 0xFF, 0xFF, 0xFF}},
    {"TimestampMS", 4, {0x01, 0x02, 0x03, 0x04}},
    {"EngineMaxRpm", 8, {0x00, 0x80, 0xED, 0x45}},
    {"EngineIdleRpm", 12, {0x00, 0x00, 0x61, 0x44}},
    {"CurrentEngineRpm", 16, {0x00, 0x7C, 0xCC, 0x45}},
};

}  // namespace

TEST(ForzaPacket, EverySizeHasTheFieldsAtTheirOffsetsAndTheRestZero) {
    for (std::size_t size : {232u, 311u, 324u, 331u}) {
        SCOPED_TRACE("size " + std::to_string(size));
        EXPECT_TRUE(isForzaPacketSize(size));
        const std::vector<std::uint8_t> packet = encodeForza(everyFieldSet(), size);
        ASSERT_EQ(packet.size(), size);
        std::vector<bool> written(size, false);
        for (const Expected& e : layout) {
            SCOPED_TRACE(e.field);
            const std::vector<std::uint8_t> actual(packet.begin() + e.offset,
                                                   packet.begin() + e.offset + e.bytes.size());
            EXPECT_EQ(actual, e.bytes);
            for (std::size_t i = 0; i < e.bytes.size(); ++i) written[e.offset + i] = true;
        }
        for (std::size_t i = 0; i < size; ++i) {
            if (!written[i]) {
                EXPECT_EQ(packet[i], 0) << "byte " << i;
            }
        }
    }
}

TEST(ForzaPacket, OnlyTheGamesOwnSizesAreForzaSizes) {
    for (std::size_t size : {0u, 20u, 96u, 231u, 233u, 310u, 312u, 323u, 325u, 330u, 332u}) {
        EXPECT_FALSE(isForzaPacketSize(size)) << size;
    }
}
