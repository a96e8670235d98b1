/*
 * Reads the 12-byte client requests of Assetto Corsa's UDP telemetry and builds the game's replies
 * as zero-filled vectors written at fixed offsets. The replies are a 408-byte handshake reply with
 * four UTF-16 names and two 1s, and a 328-byte update with limiter, throttle, rpm and gear.
 */
#include "acPacket.h"

#include "littleEndianWriter.h"

#include <cstring>

namespace {

std::uint32_t u32At(const std::uint8_t* b, std::size_t at) {
    // Little-endian read; the top byte is widened before its 24-bit shift so the shift is done
    // unsigned.
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

// 50 UTF-16 characters at most, the name ended by '%'.
void putName(std::vector<std::uint8_t>& b, std::size_t at, const std::string& name) {
    // At most 49 characters plus '%' fill the 50 two-byte slots, so a 60-character name is cut to
    // 49 and ends within its 100-byte field. Each character is one byte with a zero high byte.
    const std::string ended = name.substr(0, 49) + "%";
    for (std::size_t i = 0; i < ended.size(); ++i) {
        b[at + 2 * i] = static_cast<std::uint8_t>(ended[i]);
        b[at + 2 * i + 1] = 0;
    }
}

}  // namespace

std::optional<int> acRequestOperation(const std::uint8_t* bytes, std::size_t length) {
    // Identifier and version must both be 1; the operation is passed on unchecked, and the caller
    // compares it with the known constants.
    if (length != 12 || u32At(bytes, 0) != 1 || u32At(bytes, 4) != 1) return std::nullopt;
    return static_cast<int>(u32At(bytes, 8));
}

std::vector<std::uint8_t> encodeAcHandshakeReply(const std::string& car) {
    std::vector<std::uint8_t> b(408, 0);
    putName(b, 0, car);
    putName(b, 100, "outgauge-sender");
    putU32(b, 200, 1);
    putU32(b, 204, 1);
    putName(b, 208, "test_track");
    putName(b, 308, "layout");
    return b;
}

std::vector<std::uint8_t> encodeAcUpdate(const AcUpdateFields& f) {
    std::vector<std::uint8_t> b(328, 0);
    b[0] = 'a';
    putU32(b, 4, 328);
    b[25] = f.limiter ? 1 : 0;
    putF32(b, 56, f.gas);
    putF32(b, 68, f.rpm);
    // Gear is moved to the game's count, so neutral 0 becomes 1 and reverse -1 becomes 0.
    putU32(b, 76, static_cast<std::uint32_t>(f.gear + 1));
    return b;
}
