// Learning each car's top engine speed from OutGauge, which does not send it:
// the highest speed the engine has held within 2 % for at least 200 ms with
// the throttle at 90 % or more (the rev limiter, or flat out in top gear).
// Idling, a one-datagram spike or a speed passed through never counts. Cars
// are told apart by their 4-byte name; what a car learned is kept for the
// run and only ever rises. Pure: the caller passes each sample's time.
#pragma once

#include "telemetry/telemetrySample.h"

const float HOLD_TOLERANCE = 0.02f;
const DWORD HOLD_MS = 200;
const float FULL_THROTTLE = 0.9f;
// Above this no engine turns; such a value is a broken datagram.
const float HIGHEST_TOP_RPM = 100000.0f;
const int LEARNED_CARS = 32;

struct LearnedCar {
    unsigned char name[4];
    float topRpm;  // 0 until learned
};

struct RedLineLearner {
    LearnedCar cars[LEARNED_CARS] = {};
    int carCount = 0;
    int nextReplaced = 0;  // with the table full, a new car takes the oldest place
    int current = -1;      // the car of the latest sample

    // The hold under way: the speeds since `holdStart` within 2 % of the first.
    bool holding = false;
    DWORD holdStart = 0;
    float holdAnchor = 0.0f;
    double holdSum = 0.0;
    int holdSamples = 0;
};

// Takes one new sample, received at `receivedAt` (milliseconds).
void learnFromSample(RedLineLearner& learner, const TelemetrySample& sample, DWORD receivedAt);

// The current car's learned top speed, or 0 while it has none.
float learnedTopRpm(const RedLineLearner& learner);
