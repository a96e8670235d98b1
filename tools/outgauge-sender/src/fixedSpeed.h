// One engine speed, held: the car revving in neutral, standing still.
#pragma once

#include "speedSource.h"

class FixedSpeed : public SpeedSource {
public:
    explicit FixedSpeed(float rpm) : rpm_(rpm) {}
    EngineSample at(double seconds) const override;

private:
    float rpm_;
};
