// The sender's fields, written byte by byte at their offsets so that a
// datagram is the same whatever the host's byte order and whatever padding a
// compiler would give a struct. Kept apart from the program's readers: the
// sender checks them, it does not share them. For any byte container
// (std::vector, std::array).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

template <typename Bytes>
void putU8(Bytes& b, std::size_t at, std::uint8_t value) {
    b[at] = value;
}

template <typename Bytes>
void putU16(Bytes& b, std::size_t at, unsigned value) {
    b[at] = static_cast<std::uint8_t>(value & 0xFFu);
    b[at + 1] = static_cast<std::uint8_t>((value >> 8) & 0xFFu);
}

template <typename Bytes>
void putU32(Bytes& b, std::size_t at, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>((value >> (8 * i)) & 0xFFu);
}

template <typename Bytes>
void putI32(Bytes& b, std::size_t at, std::int32_t value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    putU32(b, at, bits);
}

// IEEE 754 single precision, as every format sends its floats.
template <typename Bytes>
void putF32(Bytes& b, std::size_t at, float value) {
    static_assert(sizeof(float) == 4, "the formats' floats are IEEE 754 single precision");
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    putU32(b, at, bits);
}
