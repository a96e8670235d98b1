#include "telemetry/pcars2UdpSample.h"

#include "telemetry/carNames.h"
#include "telemetry/littleEndian.h"

#include <cstring>

TelemetrySample decodePcars2(const unsigned char* bytes, int length, const TelemetrySample& last)
{
    if (length <= PCARS2_PACKET_TYPE_OFFSET)
        return TelemetrySample{};
    int type = bytes[PCARS2_PACKET_TYPE_OFFSET];
    bool physics = type == PCARS2_PHYSICS_PACKET &&
                   (length == PCARS2_PHYSICS_SIZE || length == PCARS2_PHYSICS_LONGER_SIZE);
    bool gameState = type == PCARS2_GAME_STATE_PACKET && length == PCARS2_GAME_STATE_SIZE;
    if (!physics && !gameState)
        return TelemetrySample{};

    TelemetrySample sample = last;
    sample.valid = true;
    strcpy(sample.source, "pcars2");
    if (physics) {
        // The longer physics packet comes from the later versions, which Automobilista 2 sends.
        strcpy(sample.game, length == PCARS2_PHYSICS_SIZE ? "Project CARS 2" : "Automobilista 2");
        sample.throttle = bytes[PCARS2_THROTTLE_OFFSET] / 255.0f;
        sample.engineRpm = (float)readU16(bytes, PCARS2_RPM_OFFSET);
        sample.topRpm = (float)readU16(bytes, PCARS2_MAX_RPM_OFFSET);
    } else {
        // The game-state packet is the same in both games: until a physics packet names one, both.
        if (!sample.game[0])
            strcpy(sample.game, "PC2/AMS2");
        sample.raceOn = (bytes[PCARS2_GAME_STATE_OFFSET] & 0x7) == PCARS2_PLAYING;
    }
    // The game names no car here: its top speed does ("Automobilista 2, 8500").
    nameCarByTopRpm(sample);
    return sample;
}
