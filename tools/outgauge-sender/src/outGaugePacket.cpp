#include "outGaugePacket.h"

#include <algorithm>
#include <cstring>

namespace {

// Written byte by byte so the datagram is the same whatever the host's byte order
// and whatever padding a compiler would give a struct.
void putU8(OutGaugePacket& p, std::size_t at, std::uint8_t v) { p[at] = v; }

void putU16(OutGaugePacket& p, std::size_t at, std::uint16_t v) {
    p[at] = static_cast<std::uint8_t>(v & 0xFFu);
    p[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

void putU32(OutGaugePacket& p, std::size_t at, std::uint32_t v) {
    for (std::size_t i = 0; i < 4; ++i) {
        p[at + i] = static_cast<std::uint8_t>((v >> (8 * i)) & 0xFFu);
    }
}

void putI32(OutGaugePacket& p, std::size_t at, std::int32_t v) {
    std::uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    putU32(p, at, bits);
}

void putFloat(OutGaugePacket& p, std::size_t at, float v) {
    static_assert(sizeof(float) == 4, "OutGauge floats are IEEE 754 single precision");
    std::uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    putU32(p, at, bits);
}

// Copies at most `keep` characters; the rest of the field stays zero.
void putChars(OutGaugePacket& p, std::size_t at, const std::string& text, std::size_t keep) {
    const std::size_t n = std::min(text.size(), keep);
    std::memcpy(p.data() + at, text.data(), n);
}

}  // namespace

OutGaugePacket encodeOutGauge(const OutGaugeFields& f) {
    OutGaugePacket p{};
    putU32(p, 0, f.time);
    putChars(p, 4, f.car, 4);
    putU16(p, 8, f.flags);
    putU8(p, 10, f.gear);
    putU8(p, 11, f.plid);
    putFloat(p, 12, f.speed);
    putFloat(p, 16, f.rpm);
    putFloat(p, 20, f.turbo);
    putFloat(p, 24, f.engTemp);
    putFloat(p, 28, f.fuel);
    putFloat(p, 32, f.oilPressure);
    putFloat(p, 36, f.oilTemp);
    putU32(p, 40, f.dashLights);
    putU32(p, 44, f.showLights);
    putFloat(p, 48, f.throttle);
    putFloat(p, 52, f.brake);
    putFloat(p, 56, f.clutch);
    putChars(p, 60, f.display1, 15);
    putChars(p, 76, f.display2, 15);
    putI32(p, 92, f.id);
    return p;
}

std::uint8_t outGaugeGear(int gear) {
    // The datagram counts reverse as 0 and neutral as 1; anything out of a byte's
    // range is clamped rather than wrapped so it never turns into a wrong gear.
    const int byte = std::clamp(gear + 1, 0, 255);
    return static_cast<std::uint8_t>(byte);
}
