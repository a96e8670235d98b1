#include "outGaugePacket.h"

#include "littleEndianWriter.h"

#include <algorithm>
#include <cstring>

namespace {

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
    putF32(p, 12, f.speed);
    putF32(p, 16, f.rpm);
    putF32(p, 20, f.turbo);
    putF32(p, 24, f.engTemp);
    putF32(p, 28, f.fuel);
    putF32(p, 32, f.oilPressure);
    putF32(p, 36, f.oilTemp);
    putU32(p, 40, f.dashLights);
    putU32(p, 44, f.showLights);
    putF32(p, 48, f.throttle);
    putF32(p, 52, f.brake);
    putF32(p, 56, f.clutch);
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
