/*
 * Builds byte images of the UDP datagrams that the games send or expect: F1 telemetry and status,
 * DiRT Rally 2.0 extradata, Project CARS 2 physics and game state, and Assetto Corsa handshake,
 * update and request. For F1, layoutOf picks one year's offsets. f1Header allocates the whole
 * zeroed packet and fills only its header. f1Telemetry and f1Status then write the per-car blocks
 * and resize the packet by `extra`. Every multi-byte field goes through putU16, putU32 or putF32,
 * which write low byte first and use at(), so a field past the buffer's end throws
 * std::out_of_range instead of writing out of bounds.
 */
#include "support/gameDatagrams.h"

#include <cstring>

// Writes the low byte first whatever the host's order, so 0x1234 is stored as 34 12.
void putU16(Bytes& bytes, size_t offset, uint16_t value)
{
    bytes.at(offset) = (unsigned char)value;
    bytes.at(offset + 1) = (unsigned char)(value >> 8);
}

// Byte i gets bits 8i to 8i+7, so 4711 (0x00001267) is stored as 67 12 00 00.
void putU32(Bytes& bytes, size_t offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes.at(offset + i) = (unsigned char)(value >> (8 * i));
}

// memcpy takes the float's bit pattern without breaking aliasing rules; it is then written like
// any other little-endian u32.
void putF32(Bytes& bytes, size_t offset, float value)
{
    uint32_t bits;
    memcpy(&bits, &value, sizeof(bits));
    putU32(bytes, offset, bits);
}

namespace {

// header is the length of the packet header, which is where car 0's block starts. packetId and
// player are offsets inside the header. cars is the number of blocks. telemetryBlock and
// statusBlock are the per-car strides, and telemetrySize and statusSize are whole-packet lengths.
struct Layout {
    size_t header, packetId, player, cars, telemetryBlock, telemetrySize, statusBlock, statusSize;
};

// Only 2022 and 2026 have rows of their own; every other year, unknown ones included, gets the
// last row.
Layout layoutOf(int year)
{
    if (year == 2022)
        return {24, 5, 22, 22, 60, 1347, 47, 1058};
    if (year == 2026)
        return {29, 6, 27, 24, 59, 1448, 59, 1445};
    return {29, 6, 27, 22, 60, 1352, 55, 1239};
}

Bytes f1Header(int year, int kind, int player, size_t size)
{
    Layout l = layoutOf(year);
    Bytes bytes(size, 0);
    putU16(bytes, 0, (uint16_t)year);
    // From 2023 on, four version bytes follow the u16 format year; before that there are three.
    if (year >= 2023) {
        bytes[2] = (unsigned char)(year - 2000);  // gameYear
        bytes[3] = 1;                             // gameMajorVersion
        bytes[4] = 5;                             // gameMinorVersion
        bytes[5] = 1;                             // packetVersion
    } else {
        bytes[2] = 1;
        bytes[3] = 16;
        bytes[4] = 1;
    }
    bytes[l.packetId] = (unsigned char)kind;
    // The eight bytes after the packet id each hold 0xA0 plus their own offset. For 2022 these are
    // offsets 6 to 13, holding 0xA6 to 0xAD: nonzero, and the same in every packet of a year.
    for (size_t i = l.packetId + 1; i < l.packetId + 9; ++i)
        bytes[i] = (unsigned char)(0xA0 + i);  // sessionUID
    bytes[l.player] = (unsigned char)player;
    bytes[l.player + 1] = 255;  // no second player
    return bytes;
}

}  // namespace

Bytes f1Telemetry(int year, int player, uint16_t rpm, int revPercent, int extra)
{
    Layout l = layoutOf(year);
    Bytes bytes = f1Header(year, 6, player, l.telemetrySize);
    // Block start is header + stride × car, so in 2022 car 2 starts at 24 + 60 × 2 = 144. Only the
    // player's block carries `rpm` and `revPercent`. Car 3 gets 9000 + 33 = 9033 and 40, so
    // reading the wrong car shows a different value.
    for (size_t car = 0; car < l.cars; ++car) {
        size_t block = l.header + l.telemetryBlock * car;
        bool mine = (int)car == player;
        putU16(bytes, block, 212);                                       // speed km/h
        putF32(bytes, block + 2, 1.0f);                                  // throttle
        bytes[block + 15] = 6;                                           // gear
        putU16(bytes, block + 16, mine ? rpm : (uint16_t)(9000 + 11 * car));
        bytes[block + 18] = 0;                                           // drs
        bytes[block + 19] = (unsigned char)(mine ? revPercent : 40);
        putU16(bytes, block + 20, 0x7FFF);                               // rev lights bits
    }
    // A negative `extra` trims the tail to give a short packet, and a positive one pads it with
    // zeros.
    bytes.resize((size_t)((int)bytes.size() + extra), 0);
    return bytes;
}

Bytes f1Status(int year, int player, uint16_t maxRpm, bool pitLimiter, int extra)
{
    Layout l = layoutOf(year);
    Bytes bytes = f1Header(year, 7, player, l.statusSize);
    for (size_t car = 0; car < l.cars; ++car) {
        size_t block = l.header + l.statusBlock * car;
        bool mine = (int)car == player;
        // The pit limiter flag is set only in the player's block. Other cars get maxRPM 11000 + 13
        // × index, for example 11039 for car 3.
        bytes[block + 4] = mine && pitLimiter ? 1 : 0;
        putU16(bytes, block + 17, mine ? maxRpm : (uint16_t)(11000 + 13 * car));
        putU16(bytes, block + 19, 4000);  // idleRPM
        bytes[block + 21] = 8;            // maxGears
    }
    bytes.resize((size_t)((int)bytes.size() + extra), 0);
    return bytes;
}

Bytes f1OtherPacket(int year, int kind)
{
    Layout l = layoutOf(year);
    // Sized like a telemetry packet with player 0 and an all-zero body, so only the packet id
    // tells it apart.
    return f1Header(year, kind, 0, l.telemetrySize);
}

Bytes extradata(float rpm, float maxRpm, float throttle, size_t length)
{
    Bytes bytes(264, 0);
    // Every float slot is first set to a distinct value (slot 29, byte 116, holds 7.25), so a
    // misread offset returns a wrong nonzero number. The named fields are overwritten below.
    for (int i = 0; i < 66; ++i)
        putF32(bytes, 4 * i, 0.25f * i);  // time, distances, positions...
    putF32(bytes, 116, throttle);
    putF32(bytes, 132, 3.0f);  // gear
    putF32(bytes, 148, rpm);
    putF32(bytes, 252, maxRpm);
    // Zero whenever `maxRpm` is not positive.
    putF32(bytes, 256, maxRpm > 0 ? 115.19173f : 0.0f);
    putF32(bytes, 260, 6.0f);
    // Trims to or pads up to `length`, keeping the first bytes.
    bytes.resize(length, 0);
    return bytes;
}

Bytes pcars2Physics(size_t length, uint16_t rpm, uint16_t maxRpm, uint8_t throttle)
{
    // Only the fields below are nonzero, and the caller's `length` sets the packet size.
    Bytes bytes(length, 0);
    putU32(bytes, 0, 4711);  // packetNumber
    putU32(bytes, 4, 815);   // categoryPacketNumber
    bytes[8] = 1;
    bytes[9] = 1;
    bytes[10] = 0;  // car physics
    bytes[11] = 2;
    bytes[12] = 0;  // viewed participant
    bytes[30] = throttle;
    bytes[31] = 0;  // brake
    putU16(bytes, 40, rpm);
    putU16(bytes, 42, maxRpm);
    bytes[45] = 0x66;  // sixth gear of six (low four bits the gear, high four the count)
    return bytes;
}

Bytes pcars2GameState(int state)
{
    Bytes bytes(24, 0);
    putU32(bytes, 0, 4712);
    bytes[8] = 1;
    bytes[9] = 1;
    bytes[10] = 4;  // game state
    bytes[11] = 2;
    bytes[14] = (unsigned char)(0x20 | state);  // the session state in the high bits
    return bytes;
}

static void putUtf16Name(Bytes& bytes, size_t offset, const std::string& name)
{
    // Appends '%' after the name and writes each character as a 16-bit little-endian unit, capped
    // at 50 units (100 bytes), so a name never runs into the next field. Bytes above 0x7F become
    // their own code unit, with no UTF-8 decoding.
    std::string ended = name + "%";
    for (size_t i = 0; i < ended.size() && i < 50; ++i)
        putU16(bytes, offset + 2 * i, (uint16_t)(unsigned char)ended[i]);
}

Bytes acHandshakeReply(const std::string& car)
{
    // Four 100-byte name fields sit at 0, 100, 208 and 308, with two u32 values at 200 and 204
    // between them.
    Bytes bytes(408, 0);
    putUtf16Name(bytes, 0, car);
    putUtf16Name(bytes, 100, "Jo Smith");
    putU32(bytes, 200, 1);  // identifier
    putU32(bytes, 204, 1);  // version
    putUtf16Name(bytes, 208, "ks_nordschleife");
    putUtf16Name(bytes, 308, "endurance");
    return bytes;
}

Bytes acUpdate(float rpm, float gas, bool limiter, size_t length)
{
    Bytes bytes(328, 0);
    bytes[0] = 'a';
    // Offset 4 holds the update's own size, 328, even when `length` later trims or pads the
    // packet.
    putU32(bytes, 4, 328);
    putF32(bytes, 8, 180.0f);  // km/h
    bytes[25] = limiter ? 1 : 0;
    putF32(bytes, 56, gas);
    putF32(bytes, 60, 0.0f);
    putF32(bytes, 68, rpm);
    putU32(bytes, 76, 5);
    bytes.resize(length, 0);
    return bytes;
}

Bytes acRequest(int operation)
{
    // Three little-endian u32 values: identifier, version, operation.
    Bytes bytes(12, 0);
    putU32(bytes, 0, 1);
    putU32(bytes, 4, 1);
    putU32(bytes, 8, (uint32_t)operation);
    return bytes;
}
