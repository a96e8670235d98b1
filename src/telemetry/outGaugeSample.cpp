#include "telemetry/outGaugeSample.h"

#include "telemetry/littleEndian.h"

TelemetrySample readOutGauge(const unsigned char* bytes, int length)
{
    TelemetrySample sample;
    if (length < OUTGAUGE_RPM_OFFSET + 4)
        return sample;
    sample.valid = true;
    sample.engineRpm = readF32(bytes, OUTGAUGE_RPM_OFFSET);
    memcpy(sample.car, bytes + OUTGAUGE_CAR_OFFSET, sizeof(sample.car));
    if (length >= OUTGAUGE_SHOW_LIGHTS_OFFSET + 4)
        sample.shiftLight = (readU32(bytes, OUTGAUGE_SHOW_LIGHTS_OFFSET) & OUTGAUGE_SHIFT_LIGHT) != 0;
    if (length >= OUTGAUGE_THROTTLE_OFFSET + 4)
        sample.throttle = readF32(bytes, OUTGAUGE_THROTTLE_OFFSET);
    return sample;
}
