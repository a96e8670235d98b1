// In-process fuzz targets of the table's decoders for the formats whose
// packets carry parts (codemasters, pcars2, ac), one binary per format
// (TACHGLOW_FUZZ_FORMAT names it). Each input is one datagram, copied to a
// buffer of exactly its length; the decoder is given what it gave last, as
// the receiver does, and the sample is planned into the rev lights, whose
// figures must stay sane.
#include "revlight/revLightPlan.h"
#include "telemetry/telemetryFormats.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

void check(bool holds, const char* what)
{
    if (!holds) {
        fprintf(stderr, "telemetry format fuzz: %s\n", what);
        abort();
    }
}

const TelemetryFormatRow& row()
{
    for (int i = 0; i < TELEMETRY_FORMAT_COUNT; ++i) {
        if (strcmp(TELEMETRY_FORMATS[i].name, TACHGLOW_FUZZ_FORMAT) == 0)
            return TELEMETRY_FORMATS[i];
    }
    check(false, "the format is in the table");
    abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> exact(data, data + size);
    const unsigned char* bytes = exact.empty() ? nullptr : exact.data();
    static TelemetrySample last;
    TelemetrySample sample = row().decode(bytes, (int)size, last);
    if (!sample.valid)
        return 0;
    last = sample;
    check(memchr(sample.game, 0, sizeof(sample.game)) && sample.game[0], "a game's name, ended");
    check(strcmp(sample.source, TACHGLOW_FUZZ_FORMAT) == 0, "the format's own name as the source");
    check(memchr(sample.car, 0, sizeof(sample.car)) != nullptr, "a car's name, ended");
    check(sample.topRpm >= 0.0f || std::isnan(sample.topRpm), "no negative top speed");

    static RevLightState states[2];
    Options options[2];
    options[0].range = RANGE_AUTO;
    options[1].range = RANGE_AUTO;
    options[1].flash = true;
    options[1].offAfterMs = 250;
    static DWORD now = 1000;
    for (int i = 0; i < 2; ++i) {
        options[i].telemetry = row().format;
        TelemetryReading latest;
        latest.available = true;
        latest.rpm = sample.engineRpm;
        latest.telemetry.sample = sample;
        latest.telemetry.receivedAt = now;
        latest.telemetry.datagrams = states[i].datagramsSeen + 1;
        RevLightPlan plan = planRevLights(states[i], options[i], latest, now + 10);
        check(std::isfinite(plan.firstLightRpm) && std::isfinite(plan.redLineRpm), "a finite range");
        check(plan.firstLightRpm > 0.0f && plan.firstLightRpm < plan.redLineRpm, "first light below the red line");
        check(plan.redLineRpm <= HIGHEST_TOP_RPM, "a red line an engine can have");
    }
    now += 100;
    return 0;
}
