/*
 * Builds F1 telemetry and car-status packets and the extradata packet in the games' UDP layouts.
 * layoutOf picks the header size, packet-id position, car count and block sizes by year, and
 * header fills the common header. Each F1 encoder writes the player's values into car 0's block
 * and fixed values into the other cars' blocks.
 */
#include "codemastersPacket.h"

#include "littleEndianWriter.h"

#include <cmath>
#include <cstring>

namespace {

struct Layout {
    std::size_t header, packetId, player, cars, telemetryBlock, telemetrySize, statusBlock, statusSize;
};

// Any year other than 2022 and 2026 gets the last layout.
Layout layoutOf(int year) {
    if (year == 2022) return {24, 5, 22, 22, 60, 1347, 47, 1058};
    if (year == 2026) return {29, 6, 27, 24, 59, 1448, 59, 1445};
    return {29, 6, 27, 22, 60, 1352, 55, 1239};
}

// NaN and non-positive rpm give 0, anything at or above 65535 is clamped, and the rest is rounded,
// so 6999.6 gives 7000.
unsigned wholeRpm(float rpm) {
    if (!(rpm > 0.0f)) return 0;
    return rpm >= 65535.0f ? 65535u : static_cast<unsigned>(std::lround(rpm));
}

std::vector<std::uint8_t> header(const F1Fields& f, int kind, std::size_t size) {
    const Layout l = layoutOf(f.year);
    std::vector<std::uint8_t> b(size, 0);
    putU16(b, 0, static_cast<unsigned>(f.year));
    // From 2023 the header has a game-year byte after the format, so 2024 is stored as 24.
    if (f.year >= 2023) b[2] = static_cast<std::uint8_t>(f.year - 2000);
    b[l.packetId - 1] = 1;  // packetVersion
    b[l.packetId] = static_cast<std::uint8_t>(kind);
    b[l.player] = 0;        // the player's car
    b[l.player + 1] = 255;  // no second player
    return b;
}

}  // namespace

std::vector<std::uint8_t> encodeF1Telemetry(const F1Fields& f) {
    const Layout l = layoutOf(f.year);
    std::vector<std::uint8_t> b = header(f, 6, l.telemetrySize);
    for (std::size_t car = 0; car < l.cars; ++car) {
        // Car 0's block starts right after the header. For 2024 the last of 22 blocks ends at 29 +
        // 22 * 60 = 1349, within 1352 bytes.
        const std::size_t block = l.header + l.telemetryBlock * car;
        const bool player = car == 0;
        putF32(b, block + 2, player ? f.throttle : 0.0f);
        // The gear byte is signed, so reverse -1 is stored as 255.
        b[block + 15] = static_cast<std::uint8_t>(static_cast<std::int8_t>(player ? f.gear : 0));
        putU16(b, block + 16, player ? wholeRpm(f.rpm) : 4000u);
        b[block + 19] = static_cast<std::uint8_t>(player ? f.revLightsPercent : 0);
    }
    return b;
}

std::vector<std::uint8_t> encodeF1Status(const F1Fields& f) {
    const Layout l = layoutOf(f.year);
    std::vector<std::uint8_t> b = header(f, 7, l.statusSize);
    for (std::size_t car = 0; car < l.cars; ++car) {
        const std::size_t block = l.header + l.statusBlock * car;
        putU16(b, block + 17, wholeRpm(f.maxRpm));
        putU16(b, block + 19, 4000u);
        b[block + 21] = 8;
    }
    return b;
}

std::vector<std::uint8_t> encodeExtradata(const ExtradataFields& f) {
    // Converts rpm to radians per second (2π / 60), so 6000 rpm goes out as about 628.3 rad/s.
    constexpr float rpmToRadiansPerSecond = 6.2831853f / 60.0f;
    std::vector<std::uint8_t> b(264, 0);
    putF32(b, 116, f.throttle);
    putF32(b, 132, static_cast<float>(f.gear));
    putF32(b, 148, f.rpm * rpmToRadiansPerSecond);
    putF32(b, 252, f.maxRpm * rpmToRadiansPerSecond);
    putF32(b, 256, f.idleRpm * rpmToRadiansPerSecond);
    putF32(b, 260, 6.0f);
    return b;
}
