// Fields of a little-endian datagram, read byte by byte at their offsets so
// that no read depends on the buffer's alignment or the machine's byte order.
#pragma once

#include <cstdint>
#include <cstring>

inline uint16_t readU16(const unsigned char* bytes, int offset)
{
    const unsigned char* p = bytes + offset;
    return (uint16_t)(p[0] | p[1] << 8);
}

inline uint32_t readU32(const unsigned char* bytes, int offset)
{
    const unsigned char* p = bytes + offset;
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

inline int32_t readS32(const unsigned char* bytes, int offset)
{
    return (int32_t)readU32(bytes, offset);
}

// The bits as they came, a NaN's included.
inline float readF32(const unsigned char* bytes, int offset)
{
    uint32_t bits = readU32(bytes, offset);
    float value;
    memcpy(&value, &bits, sizeof(value));
    return value;
}
