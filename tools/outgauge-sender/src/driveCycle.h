// The built-in drive: idle, a pull through four gears (shifting at the red line),
// top gear held on the rev limiter for a moment, lift off and brake to a stop, idle
// again, and round. Good for watching every rev light come on, and for anything that
// learns an engine's top speed from the limiter.
#pragma once

#include "speedSource.h"

class DriveCycle : public SpeedSource {
public:
    static constexpr float idleRpm = 900.0f;
    static constexpr float redLineRpm = 7500.0f;  // where the driver shifts up
    static constexpr float limiterRpm = 7600.0f;  // the engine's top speed
    static constexpr float limiterBounceRpm = 50.0f;  // the limiter's swing either way
    static constexpr double limiterSeconds = 0.5;     // held in top gear at full throttle
    static constexpr int topGear = 4;

    EngineSample at(double seconds) const override;

    static double loopSeconds();
};
