// One engine speed, held: the car revving in neutral, standing still, with the
// throttle where the user put it.
#pragma once

#include "speedSource.h"

class FixedSpeed : public SpeedSource {
public:
    explicit FixedSpeed(float rpm, float throttle = 0.0f) : rpm_(rpm), throttle_(throttle) {}
    EngineSample at(double seconds) const override;

private:
    float rpm_;
    float throttle_;
};
