/*
 * Decodes Assetto Corsa's two datagram kinds, told apart by size alone. The handshake reply
 * supplies the car's name, and each update supplies the limiter flag, throttle and engine speed.
 * Each kind carries over the other fields from the last sample.
 */
#include "telemetry/assettoCorsaUdpSample.h"

#include "telemetry/littleEndian.h"

#include <cstring>

bool isAssettoCorsaHandshakeReply(const unsigned char* bytes, int length)
{
    (void)bytes;
    return length == AC_HANDSHAKE_REPLY_SIZE;
}

// UTF-16 up to the '%' that ends it; a character beyond ASCII becomes '?',
// so that the name stays one byte a character like every other game's.
static void readCarName(const unsigned char* bytes, unsigned char (&car)[CAR_NAME_SIZE])
{
    memset(car, 0, sizeof(car));
    // Stops at the 50 characters of the 100-byte name field, or one short of the car buffer, so
    // the zero from memset stays as the end of the name.
    for (int i = 0; i < AC_CAR_NAME_BYTES / 2 && i < CAR_NAME_SIZE - 1; ++i) {
        uint16_t c = readU16(bytes, 2 * i);
        if (c == 0 || c == L'%')
            break;
        car[i] = c < 0x80 ? (unsigned char)c : '?';
    }
}

TelemetrySample decodeAssettoCorsa(const unsigned char* bytes, int length, const TelemetrySample& last)
{
    bool reply = isAssettoCorsaHandshakeReply(bytes, length);
    bool update = length == AC_UPDATE_SIZE && bytes[0] == 'a';
    if (!reply && !update)
        return TelemetrySample{};

    TelemetrySample sample = last;
    sample.valid = true;
    strcpy(sample.source, "ac");
    strcpy(sample.game, "Assetto Corsa");
    if (reply) {
        readCarName(bytes, sample.car);
        return sample;
    }
    sample.shiftLight = bytes[AC_LIMITER_OFFSET] != 0;
    sample.throttle = readF32(bytes, AC_THROTTLE_OFFSET);
    sample.engineRpm = readF32(bytes, AC_RPM_OFFSET);
    return sample;
}
