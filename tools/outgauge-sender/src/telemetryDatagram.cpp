/*
 * Turns one EngineSample into the bytes of the chosen format: datagramFor switches on the format
 * and hands the sample, the session time and the DatagramSettings to a per-format helper, which
 * fills that format's field struct and calls its encoder. The timestamp rule, the shift-light
 * threshold and the alternation of packet kinds by datagram index are shared here, so every format
 * sees the same engine state for a given moment.
 */
#include "telemetryDatagram.h"

#include <cmath>

#include "acPacket.h"
#include "codemastersPacket.h"
#include "outGaugePacket.h"
#include "pcars2Packet.h"

namespace {

std::uint32_t milliseconds(double seconds) {
    // Rounds to whole milliseconds and keeps the low 32 bits, so 2.5 s gives 2500 and the value
    // wraps after about 49.7 days.
    return static_cast<std::uint32_t>(std::llround(seconds * 1000.0) & 0xFFFFFFFFll);
}

Datagram outGaugeDatagram(const EngineSample& sample, double seconds, const DatagramSettings& settings) {
    OutGaugeFields f;
    f.time = milliseconds(seconds);
    f.car = settings.car;
    f.gear = outGaugeGear(sample.gear);
    f.speed = sample.speed;
    f.rpm = sample.rpm;
    // A warm engine with a half tank, so dashboards reading more than the engine speed
    // show something sensible too.
    f.engTemp = 90.0f;
    f.fuel = 0.5f;
    f.oilPressure = 4.0f;
    f.oilTemp = 95.0f;
    // The shift bit is set only when a top speed is known; every other light bit stays zero.
    if (shiftLightOn(sample.rpm, settings.topRpm)) f.showLights |= outGaugeShiftLight;
    f.throttle = sample.throttle;
    f.brake = sample.brake;
    const OutGaugePacket packet = encodeOutGauge(f);
    return Datagram(packet.begin(), packet.end());
}

Datagram forzaDatagram(const EngineSample& sample, double seconds, const DatagramSettings& settings) {
    ForzaFields f;
    f.isRaceOn = settings.raceOn ? 1 : 0;
    f.timestampMs = milliseconds(seconds);
    f.engineMaxRpm = settings.topRpm.value_or(0.0f);
    f.engineIdleRpm = settings.idleRpm;
    f.currentEngineRpm = sample.rpm;
    return encodeForza(f, settings.forzaSize);
}

Datagram f1Datagram(const EngineSample& sample, const DatagramSettings& settings, std::uint64_t index) {
    F1Fields f;
    f.year = settings.f1Year;
    f.rpm = sample.rpm;
    f.maxRpm = settings.topRpm.value_or(0.0f);
    f.gear = sample.gear;
    f.throttle = sample.throttle;
    f.revLightsPercent = shiftLightOn(sample.rpm, settings.topRpm) ? 100 : 0;
    // Even indices send telemetry and odd ones status, so four datagrams go telemetry, status,
    // telemetry, status.
    return index % 2 == 0 ? encodeF1Telemetry(f) : encodeF1Status(f);
}

Datagram extradataDatagram(const EngineSample& sample, const DatagramSettings& settings) {
    ExtradataFields f;
    f.rpm = sample.rpm;
    // With race off, the max rpm is sent as 0 even when a top speed is known.
    f.maxRpm = settings.raceOn ? settings.topRpm.value_or(0.0f) : 0.0f;
    f.idleRpm = settings.idleRpm;
    f.throttle = sample.throttle;
    f.gear = sample.gear;
    return encodeExtradata(f);
}

Datagram pcars2Datagram(const EngineSample& sample, const DatagramSettings& settings, std::uint64_t index) {
    const std::uint32_t number = static_cast<std::uint32_t>(index);
    // Indices 9, 19, 29 and so on become game-state packets, leaving nine physics packets in each
    // ten; raceOn picks playing or in menus.
    if (index % 10 == 9) return encodePcars2GameState(number, settings.raceOn ? pcars2Playing : pcars2InMenus);
    Pcars2Fields f;
    f.packetNumber = number;
    f.rpm = sample.rpm;
    f.maxRpm = settings.topRpm.value_or(0.0f);
    f.throttle = sample.throttle;
    f.gear = sample.gear;
    return encodePcars2Physics(f);
}

}  // namespace

bool shiftLightOn(float rpm, const std::optional<float>& topRpm) {
    // Off when the top speed is unknown or not positive; with topRpm 8000 the light comes on from
    // 7760 rpm.
    return topRpm && *topRpm > 0.0f && rpm >= shiftLightShare * *topRpm;
}

Datagram datagramFor(const EngineSample& sample, double seconds, const DatagramSettings& settings,
                     std::uint64_t index) {
    switch (settings.format) {
    case TelemetryFormat::forza:
        return forzaDatagram(sample, seconds, settings);
    case TelemetryFormat::codemastersF1:
        return f1Datagram(sample, settings, index);
    case TelemetryFormat::extradata:
        return extradataDatagram(sample, settings);
    case TelemetryFormat::pcars2:
        return pcars2Datagram(sample, settings, index);
    case TelemetryFormat::ac: {
        AcUpdateFields f;
        f.rpm = sample.rpm;
        f.gas = sample.throttle;
        f.gear = sample.gear;
        // The rev limiter: at the engine's top speed.
        f.limiter = settings.topRpm && sample.rpm >= 0.995f * *settings.topRpm;
        return encodeAcUpdate(f);
    }
    case TelemetryFormat::outgauge:
        // OutGauge leaves the switch, so a value outside the listed formats also gets an OutGauge
        // datagram.
        break;
    }
    return outGaugeDatagram(sample, seconds, settings);
}
