#include "sendSession.h"

#include <algorithm>
#include <cmath>
#include <thread>

namespace {

// Schedule times are i / rate; this keeps a rounding error in the last bit from
// adding or dropping a datagram at a boundary such as --duration 0.05.
constexpr double scheduleSlack = 1e-9;

// The longest single sleep, so a stop request is noticed soon even at slow rates.
constexpr std::chrono::milliseconds longestSleep(100);

}  // namespace

bool SteadyPacer::waitUntil(double seconds) {
    using clock = std::chrono::steady_clock;
    const clock::time_point now = clock::now();
    if (!start_) start_ = now;
    const auto deadline =
        *start_ + std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(seconds));
    while (!stopRequested_.load()) {
        const clock::time_point current = clock::now();
        if (current >= deadline) return true;
        std::this_thread::sleep_until(std::min(deadline, current + longestSleep));
    }
    return false;
}

OutGaugePacket packetFor(const EngineSample& sample, double seconds) {
    OutGaugeFields f;
    f.time = static_cast<std::uint32_t>(std::llround(seconds * 1000.0) & 0xFFFFFFFFll);
    f.car = "TG";
    f.gear = outGaugeGear(sample.gear);
    f.speed = sample.speed;
    f.rpm = sample.rpm;
    // A warm engine with a half tank, so dashboards reading more than the engine speed
    // show something sensible too.
    f.engTemp = 90.0f;
    f.fuel = 0.5f;
    f.oilPressure = 4.0f;
    f.oilTemp = 95.0f;
    f.throttle = sample.throttle;
    f.brake = sample.brake;
    return encodeOutGauge(f);
}

SessionResult runSession(const SessionSettings& settings, const SpeedSource& source,
                         DatagramSink& sink, Pacer& pacer) {
    SessionResult result;
    const std::optional<double> end = source.endSeconds();
    for (std::uint64_t i = 0;; ++i) {
        if (settings.count && i >= *settings.count) break;
        const double t = static_cast<double>(i) / settings.rate;
        if (settings.duration && t >= *settings.duration - scheduleSlack) break;
        if (end && t > *end + scheduleSlack) break;
        if (!pacer.waitUntil(t)) break;

        const EngineSample sample = source.at(t);
        if (!sink.send(packetFor(sample, t), result.error)) break;
        if (result.sent == 0) {
            result.lowestRpm = result.highestRpm = sample.rpm;
        } else {
            result.lowestRpm = std::min(result.lowestRpm, sample.rpm);
            result.highestRpm = std::max(result.highestRpm, sample.rpm);
        }
        ++result.sent;
    }
    return result;
}
