#include "telemetryDatagram.h"

#include <cmath>

#include "outGaugePacket.h"

namespace {

std::uint32_t milliseconds(double seconds) {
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

}  // namespace

bool shiftLightOn(float rpm, const std::optional<float>& topRpm) {
    return topRpm && *topRpm > 0.0f && rpm >= shiftLightShare * *topRpm;
}

Datagram datagramFor(const EngineSample& sample, double seconds, const DatagramSettings& settings) {
    if (settings.format == TelemetryFormat::forza) return forzaDatagram(sample, seconds, settings);
    return outGaugeDatagram(sample, seconds, settings);
}
