/*
 * Turns OutGauge datagrams into samples. readOutGauge fills each group of fields only when the
 * length reaches it. decodeOutGauge first turns away short datagrams and BeamNG's motion packets,
 * then hands the rest to readOutGauge.
 */
#include "telemetry/outGaugeSample.h"

#include "telemetry/littleEndian.h"

#include <cstring>

TelemetrySample readOutGauge(const unsigned char* bytes, int length)
{
    TelemetrySample sample;
    // Under 20 bytes the sample stays default, with valid still false.
    if (length < OUTGAUGE_RPM_OFFSET + 4)
        return sample;
    sample.valid = true;
    strcpy(sample.source, "outgauge");
    sample.engineRpm = readF32(bytes, OUTGAUGE_RPM_OFFSET);
    // The name ends at its first zero byte, whatever follows it in the field.
    for (int i = 0; i < OUTGAUGE_CAR_LENGTH && bytes[OUTGAUGE_CAR_OFFSET + i]; ++i)
        sample.car[i] = bytes[OUTGAUGE_CAR_OFFSET + i];
    // BeamNG names every vehicle "beam"; LFS names its cars. Without a name
    // the game is not guessed.
    if (memcmp(sample.car, "beam", 4) == 0)
        strcpy(sample.game, "BeamNG");
    else if (sample.car[0])
        strcpy(sample.game, "LFS");
    // Temperature and fuel are read together and need 32 bytes; a 28-byte datagram leaves both at
    // their defaults.
    if (length >= OUTGAUGE_FUEL_OFFSET + 4) {
        sample.engineTemperature = readF32(bytes, OUTGAUGE_ENGINE_TEMPERATURE_OFFSET);
        sample.fuel = readF32(bytes, OUTGAUGE_FUEL_OFFSET);
    }
    if (length >= OUTGAUGE_SHOW_LIGHTS_OFFSET + 4) {
        uint32_t dashLights = readU32(bytes, OUTGAUGE_DASH_LIGHTS_OFFSET);
        uint32_t showLights = readU32(bytes, OUTGAUGE_SHOW_LIGHTS_OFFSET);
        sample.equipment = dashLights;
        sample.hasShiftLight = (dashLights & OUTGAUGE_SHIFT_LIGHT) != 0;
        sample.shiftLight = (showLights & OUTGAUGE_SHIFT_LIGHT) != 0;
        sample.pitLimiter = (showLights & OUTGAUGE_PIT_LIMITER) != 0;
    }
    if (length >= OUTGAUGE_THROTTLE_OFFSET + 4)
        sample.throttle = readF32(bytes, OUTGAUGE_THROTTLE_OFFSET);
    return sample;
}

TelemetrySample decodeOutGauge(const unsigned char* bytes, int length, const TelemetrySample& last)
{
    (void)last;
    // 92 bytes, the LFS size, is the least accepted, so OutSim's 64- or 68-byte packets on the
    // same port give an invalid sample.
    if (length < OUTGAUGE_SMALLEST_SIZE)
        return TelemetrySample{};
    if (memcmp(bytes, "BNG1", 4) == 0)
        return TelemetrySample{};
    return readOutGauge(bytes, length);
}
