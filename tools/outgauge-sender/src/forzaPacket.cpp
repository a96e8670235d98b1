/*
 * Writes Forza's five shared header fields, little-endian at offsets 0 to 16, into a zeroed buffer
 * of the asked size.
 */
#include "forzaPacket.h"

#include "littleEndianWriter.h"

#include <algorithm>
#include <cstring>
#include <iterator>

// Only an exact match with one of the four listed sizes passes.
bool isForzaPacketSize(std::size_t size) {
    return std::find(std::begin(forzaPacketSizes), std::end(forzaPacketSizes), size) !=
           std::end(forzaPacketSizes);
}

std::vector<std::uint8_t> encodeForza(const ForzaFields& f, std::size_t size) {
    // Never shorter than the fields written, whatever size is asked for.
    std::vector<std::uint8_t> p(std::max<std::size_t>(size, 20), 0);
    putI32(p, 0, f.isRaceOn);
    putU32(p, 4, f.timestampMs);
    putF32(p, 8, f.engineMaxRpm);
    putF32(p, 12, f.engineIdleRpm);
    putF32(p, 16, f.currentEngineRpm);
    return p;
}
