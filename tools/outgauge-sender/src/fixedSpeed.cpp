/*
 * Ignores the time: every sample is the held speed and throttle.
 */
#include "fixedSpeed.h"

EngineSample FixedSpeed::at(double) const {
    EngineSample s;
    s.rpm = rpm_;
    s.throttle = throttle_;
    return s;
}
