#include "forzaPacket.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

void putU32(std::vector<std::uint8_t>& p, std::size_t at, std::uint32_t v) {
    for (std::size_t i = 0; i < 4; ++i) {
        p[at + i] = static_cast<std::uint8_t>((v >> (8 * i)) & 0xFFu);
    }
}

void putI32(std::vector<std::uint8_t>& p, std::size_t at, std::int32_t v) {
    std::uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    putU32(p, at, bits);
}

void putFloat(std::vector<std::uint8_t>& p, std::size_t at, float v) {
    static_assert(sizeof(float) == 4, "Forza floats are IEEE 754 single precision");
    std::uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    putU32(p, at, bits);
}

}  // namespace

bool isForzaPacketSize(std::size_t size) {
    return std::find(std::begin(forzaPacketSizes), std::end(forzaPacketSizes), size) !=
           std::end(forzaPacketSizes);
}

std::vector<std::uint8_t> encodeForza(const ForzaFields& f, std::size_t size) {
    // Never shorter than the fields written, whatever size is asked for.
    std::vector<std::uint8_t> p(std::max<std::size_t>(size, 20), 0);
    putI32(p, 0, f.isRaceOn);
    putU32(p, 4, f.timestampMs);
    putFloat(p, 8, f.engineMaxRpm);
    putFloat(p, 12, f.engineIdleRpm);
    putFloat(p, 16, f.currentEngineRpm);
    return p;
}
