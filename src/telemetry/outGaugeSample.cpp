#include "telemetry/outGaugeSample.h"

#include "telemetry/littleEndian.h"

TelemetrySample readOutGauge(const unsigned char* bytes, int length)
{
    TelemetrySample sample;
    if (length < OUTGAUGE_RPM_OFFSET + 4)
        return sample;
    sample.valid = true;
    sample.engineRpm = readF32(bytes, OUTGAUGE_RPM_OFFSET);
    memcpy(sample.source, "outgauge", sizeof("outgauge"));
    memcpy(sample.car, bytes + OUTGAUGE_CAR_OFFSET, OUTGAUGE_CAR_SIZE);
    if (length >= OUTGAUGE_DASH_LIGHTS_OFFSET + 4) {
        sample.equipment = readU32(bytes, OUTGAUGE_DASH_LIGHTS_OFFSET);
        sample.hasShiftLight = (sample.equipment & OUTGAUGE_SHIFT_LIGHT) != 0;
    }
    if (length >= OUTGAUGE_SHOW_LIGHTS_OFFSET + 4) {
        uint32_t shown = readU32(bytes, OUTGAUGE_SHOW_LIGHTS_OFFSET);
        sample.shiftLight = (shown & OUTGAUGE_SHIFT_LIGHT) != 0;
        sample.pitLimiter = (shown & OUTGAUGE_PIT_LIMITER) != 0;
    }
    if (length >= OUTGAUGE_THROTTLE_OFFSET + 4)
        sample.throttle = readF32(bytes, OUTGAUGE_THROTTLE_OFFSET);
    return sample;
}
