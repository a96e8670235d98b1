#include "revlight/redLineLearner.h"

#include <cmath>
#include <cstring>

static void selectCar(RedLineLearner& learner, const unsigned char* name)
{
    if (learner.current >= 0 && memcmp(learner.cars[learner.current].name, name, 4) == 0)
        return;
    learner.holding = false;
    for (int i = 0; i < learner.carCount; ++i) {
        if (memcmp(learner.cars[i].name, name, 4) == 0) {
            learner.current = i;
            return;
        }
    }
    int slot = learner.carCount;
    if (learner.carCount < LEARNED_CARS) {
        ++learner.carCount;
    } else {
        slot = learner.nextReplaced;
        learner.nextReplaced = (learner.nextReplaced + 1) % LEARNED_CARS;
    }
    memcpy(learner.cars[slot].name, name, 4);
    learner.cars[slot].topRpm = 0.0f;
    learner.current = slot;
}

static void startHold(RedLineLearner& learner, float rpm, DWORD receivedAt)
{
    learner.holding = true;
    learner.holdStart = receivedAt;
    learner.holdAnchor = rpm;
    learner.holdSum = rpm;
    learner.holdSamples = 1;
}

void learnFromSample(RedLineLearner& learner, const TelemetrySample& sample, DWORD receivedAt)
{
    selectCar(learner, sample.car);
    float rpm = sample.engineRpm;
    // A datagram without the throttle (shorter than 52 bytes) never teaches anything.
    bool counts = sample.throttle >= FULL_THROTTLE && std::isfinite(rpm) && rpm >= 100.0f && rpm <= HIGHEST_TOP_RPM;
    if (!counts) {
        learner.holding = false;
        return;
    }
    if (!learner.holding || std::fabs(rpm - learner.holdAnchor) > HOLD_TOLERANCE * learner.holdAnchor) {
        startHold(learner, rpm, receivedAt);
        return;
    }
    learner.holdSum += rpm;
    learner.holdSamples++;
    if (receivedAt - learner.holdStart >= HOLD_MS) {
        // The speed held: the mean of the hold, so a limiter that bounces
        // counts at its middle.
        float held = (float)(learner.holdSum / learner.holdSamples);
        LearnedCar& car = learner.cars[learner.current];
        if (held > car.topRpm)
            car.topRpm = held;
    }
}

float learnedTopRpm(const RedLineLearner& learner)
{
    return learner.current >= 0 ? learner.cars[learner.current].topRpm : 0.0f;
}
