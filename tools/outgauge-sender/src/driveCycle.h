// The built-in drive: idle, a pull through four gears to the red line, lift off and
// brake to a stop, idle again, and round. Good for watching every rev light come on.
#pragma once

#include "speedSource.h"

class DriveCycle : public SpeedSource {
public:
    static constexpr float idleRpm = 900.0f;
    static constexpr float redLineRpm = 7500.0f;
    static constexpr int topGear = 4;

    EngineSample at(double seconds) const override;

    static double loopSeconds();
};
