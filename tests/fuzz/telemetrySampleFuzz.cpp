// In-process fuzz targets of the two datagram decoders, one binary per format
// (TACHGLOW_FUZZ_FORZA picks Forza). Each input is one datagram, copied to a
// buffer of exactly its length so that a read past it is caught. The sample
// is checked against the format's documented offsets, read here
// independently, and then planned into the rev lights under every option
// that uses it, whose figures must stay sane.
#include "revlight/revLightPlan.h"
#include "telemetry/forzaSample.h"
#include "telemetry/outGaugeSample.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

uint32_t bitsAt(const uint8_t* data, size_t offset)
{
    uint32_t bits = 0;
    for (int i = 3; i >= 0; --i)
        bits = bits << 8 | data[offset + i];
    return bits;
}

uint32_t bitsOf(float value)
{
    uint32_t bits;
    memcpy(&bits, &value, sizeof(bits));
    return bits;
}

void check(bool holds, const char* what)
{
    if (!holds) {
        fprintf(stderr, "telemetry fuzz: %s\n", what);
        abort();
    }
}

void checkSample(const TelemetrySample& s, const uint8_t* data, size_t size)
{
    check(s.valid == (size >= 20), "valid exactly from 20 bytes on");
    if (!s.valid)
        return;
    check(bitsOf(s.engineRpm) == bitsAt(data, 16), "the engine speed's bits at 16");
#ifdef TACHGLOW_FUZZ_FORZA
    check(s.raceOn == (bitsAt(data, 0) != 0), "IsRaceOn at 0");
    check(bitsOf(s.topRpm) == bitsAt(data, 8), "EngineMaxRpm at 8");
    check(!s.shiftLight && s.throttle < 0.0f, "nothing else from Forza");
    // Its car is named by CarOrdinal at 212, "car N", when that is there and above 0.
    int32_t ordinal = size >= 216 ? (int32_t)bitsAt(data, 212) : 0;
    char named[16] = {};
    if (ordinal > 0)
        snprintf(named, sizeof(named), "car %d", (int)ordinal);
    check(strncmp((const char*)s.car, named, sizeof(s.car)) == 0, "the car named by CarOrdinal at 212");
#else
    // The car's name at 4, ending at its first zero byte.
    size_t nameLength = 0;
    while (nameLength < 4 && data[4 + nameLength])
        ++nameLength;
    check(memcmp(s.car, data + 4, nameLength) == 0, "the car's name at 4");
    for (size_t i = nameLength; i < 4; ++i)
        check(s.car[i] == 0, "nothing of the car's name after its first zero byte");
    check(s.shiftLight == (size >= 48 && (data[44] & 1)), "the shift light at 44, from 48 bytes on");
    check(size >= 52 ? bitsOf(s.throttle) == bitsAt(data, 48) : s.throttle == -1.0f, "the throttle at 48, from 52 bytes on");
    check(s.topRpm == 0.0f && s.raceOn, "no top speed and always racing from OutGauge");
#endif
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> exact(data, data + size);
    const unsigned char* bytes = exact.empty() ? nullptr : exact.data();
#ifdef TACHGLOW_FUZZ_FORZA
    TelemetrySample sample = readForza(bytes, (int)size);
#else
    TelemetrySample sample = readOutGauge(bytes, (int)size);
#endif
    checkSample(sample, data, size);
    if (!sample.valid)
        return 0;

    // The same sample, twice in a row and then 300 ms apart, under each use of it.
    static RevLightState states[3];
    Options options[3];
    options[0].range = RANGE_AUTO;
    options[1].range = RANGE_AUTO;
    options[1].flash = true;
    options[1].offAfterMs = 250;
    options[2].flash = true;
    static DWORD now = 1000;
    for (int i = 0; i < 3; ++i) {
#ifdef TACHGLOW_FUZZ_FORZA
        options[i].telemetry = TELEMETRY_FORZA;
#endif
        TelemetryReading latest;
        latest.available = true;
        latest.rpm = sample.engineRpm;
        latest.telemetry.sample = sample;
        latest.telemetry.receivedAt = now;
        latest.telemetry.datagrams = states[i].datagramsSeen + 1;
        for (DWORD later : {0u, 10u, 300u}) {
            RevLightPlan plan = planRevLights(states[i], options[i], latest, now + later);
            check(std::isfinite(plan.firstLightRpm) && std::isfinite(plan.redLineRpm), "a finite range");
            check(plan.firstLightRpm > 0.0f && plan.firstLightRpm < plan.redLineRpm, "first light below the red line");
            check(plan.redLineRpm <= HIGHEST_TOP_RPM, "a red line an engine can have");
            bool sentAsIs = bitsOf(plan.currentRpm) == bitsOf(sample.engineRpm);
            // The first light alone is the pit limiter's blink.
            check(sentAsIs || plan.currentRpm == 0.0f || plan.currentRpm == 5000.0f ||
                      plan.currentRpm == plan.redLineRpm || plan.currentRpm == plan.firstLightRpm,
                  "the speed, 0, the fallback, the first light or the red line is sent");
        }
    }
    now += 1000;
    return 0;
}
