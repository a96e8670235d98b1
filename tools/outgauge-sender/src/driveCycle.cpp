#include "driveCycle.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double idleSeconds = 1.0;

// Road speed at the shift in each gear (m/s; in top gear at the limiter) and how long
// each gear pulls. The engine speed follows from the road speed, so each upshift drops
// it by the ratio of neighbouring gears while the road speed carries on smoothly.
constexpr float topSpeed[DriveCycle::topGear] = {13.0f, 20.0f, 28.0f, 36.0f};
constexpr double pullSeconds[DriveCycle::topGear] = {1.2, 1.4, 1.7, 2.2};

// Pulling away: the clutch slips at this engine speed until first gear catches up,
// with the throttle only part open, as a driver feathers it; a held speed at full
// throttle would look like the engine's top speed to a listener that learns it.
constexpr float launchRpm = 2000.0f;
constexpr float launchThrottle = 0.6f;

// On the limiter the engine bounces: fuel cut above the limit, back on below it.
constexpr double limiterBounceSeconds = 0.1;  // one swing up and down

constexpr double revDropSeconds = 1.2;  // engine back to idle once the clutch is in
constexpr double brakeSeconds = 3.0;    // from top speed to a stop
constexpr float brakePedal = 0.8f;

double pullTotal() {
    double total = 0.0;
    for (double s : pullSeconds) total += s;
    return total;
}

float lerp(float from, float to, double fraction) {
    return static_cast<float>(from + (to - from) * fraction);
}

}  // namespace

double DriveCycle::loopSeconds() { return idleSeconds + pullTotal() + limiterSeconds + brakeSeconds; }

EngineSample DriveCycle::at(double seconds) const {
    const double loop = loopSeconds();
    double t = std::fmod(seconds, loop);
    if (t < 0.0) t += loop;

    EngineSample s;
    if (t < idleSeconds) {
        s.rpm = idleRpm;
        return s;
    }
    t -= idleSeconds;

    for (int g = 0; g < topGear; ++g) {
        if (t < pullSeconds[g]) {
            const float fromSpeed = g == 0 ? 0.0f : topSpeed[g - 1];
            const float topRpm = g + 1 == topGear ? limiterRpm : redLineRpm;
            s.gear = g + 1;
            s.throttle = 1.0f;
            s.speed = lerp(fromSpeed, topSpeed[g], t / pullSeconds[g]);
            const float rpm = s.speed / topSpeed[g] * topRpm;
            s.rpm = std::min(topRpm, g == 0 ? std::max(launchRpm, rpm) : rpm);
            if (g == 0 && rpm < launchRpm) s.throttle = launchThrottle;
            return s;
        }
        t -= pullSeconds[g];
    }

    if (t < limiterSeconds) {
        // A triangle around the limit, starting upwards from it; the road speed, tied
        // to the engine by the gear, swings with it.
        const double phase = std::fmod(t / limiterBounceSeconds + 0.25, 1.0);
        const double swing = phase < 0.5 ? 4.0 * phase - 1.0 : 3.0 - 4.0 * phase;
        s.gear = topGear;
        s.throttle = 1.0f;
        s.rpm = static_cast<float>(limiterRpm + limiterBounceRpm * swing);
        s.speed = topSpeed[topGear - 1] * s.rpm / limiterRpm;
        return s;
    }
    t -= limiterSeconds;

    // Clutch in, off the throttle, braking to a stop in neutral.
    s.rpm = t < revDropSeconds ? lerp(limiterRpm, idleRpm, t / revDropSeconds) : idleRpm;
    s.speed = std::max(0.0f, lerp(topSpeed[topGear - 1], 0.0f, t / brakeSeconds));
    s.brake = s.speed > 0.0f ? brakePedal : 0.0f;
    return s;
}
