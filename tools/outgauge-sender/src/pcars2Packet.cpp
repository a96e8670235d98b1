/*
 * Fills zero-initialised byte vectors for the two SMS packets; both start with the packet number,
 * partial index 1 of 1, the packet type and version 2.
 */
#include "pcars2Packet.h"

#include "littleEndianWriter.h"

#include <cmath>

namespace {

unsigned wholeRpm(float rpm) {
    // The negated test also sends NaN as 0; 70000 clamps to the 16-bit maximum 65535.
    if (!(rpm > 0.0f)) return 0;
    return rpm >= 65535.0f ? 65535u : static_cast<unsigned>(std::lround(rpm));
}

}  // namespace

std::vector<std::uint8_t> encodePcars2Physics(const Pcars2Fields& f) {
    std::vector<std::uint8_t> b(559, 0);
    putU32(b, 0, f.packetNumber);
    b[8] = 1;   // partial index
    b[9] = 1;   // of one
    b[10] = 0;  // car physics
    b[11] = 2;  // version
    // Throttle is clamped to 0..1 and scaled to a byte: 0.5 gives lround(127.5) = 128.
    const float throttle = f.throttle < 0.0f ? 0.0f : f.throttle > 1.0f ? 1.0f : f.throttle;
    b[30] = static_cast<std::uint8_t>(std::lround(throttle * 255.0f));
    putU16(b, 40, wholeRpm(f.rpm));
    putU16(b, 42, wholeRpm(f.maxRpm));
    // The high nibble is the gear count and the low nibble the gear, so gear 3 gives 0x63 and
    // reverse (-1) gives 0x6F.
    b[45] = static_cast<std::uint8_t>(0x60 | (f.gear & 0x0F));  // of six gears
    return b;
}

std::vector<std::uint8_t> encodePcars2GameState(std::uint32_t packetNumber, int gameState) {
    std::vector<std::uint8_t> b(24, 0);
    putU32(b, 0, packetNumber);
    b[8] = 1;
    b[9] = 1;
    b[10] = 4;  // game state
    b[11] = 2;
    b[14] = static_cast<std::uint8_t>(gameState & 0x7);
    return b;
}
