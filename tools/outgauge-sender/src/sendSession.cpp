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

SessionResult runSession(const SessionSettings& settings, const DatagramSettings& datagram,
                         const SpeedSource& source, DatagramSink& sink, Pacer& pacer) {
    SessionResult result;
    const std::optional<double> end = source.endSeconds();
    for (std::uint64_t i = 0;; ++i) {
        if (settings.count && i >= *settings.count) break;
        const double t = static_cast<double>(i) / settings.rate;
        if (settings.duration && t >= *settings.duration - scheduleSlack) break;
        if (end && t > *end + scheduleSlack) break;
        if (!pacer.waitUntil(t)) break;

        const EngineSample sample = source.at(t);
        if (!sink.send(datagramFor(sample, t, datagram, i), result.error)) break;
        if (result.sent == 0) {
            result.lowestRpm = result.highestRpm = sample.rpm;
        } else {
            result.lowestRpm = std::min(result.lowestRpm, sample.rpm);
            result.highestRpm = std::max(result.highestRpm, sample.rpm);
        }
        if (shiftLightOn(sample.rpm, datagram.topRpm)) ++result.shiftLightOn;
        ++result.sent;
    }
    return result;
}
