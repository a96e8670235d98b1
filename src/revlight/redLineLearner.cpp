#include "revlight/redLineLearner.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

RedLineLearner::RedLineLearner() : cars((LearnedCar*)calloc(LEARNED_CARS + 1, sizeof(LearnedCar))) {}

RedLineLearner::~RedLineLearner()
{
    free(cars);
}

RedLineLearner::RedLineLearner(RedLineLearner&& other) noexcept : cars(nullptr)
{
    *this = static_cast<RedLineLearner&&>(other);
}

// Swaps: the other's table goes with the other.
RedLineLearner& RedLineLearner::operator=(RedLineLearner&& other) noexcept
{
    unsigned char mine[sizeof(RedLineLearner)];
    memcpy(mine, (void*)this, sizeof(mine));
    memcpy((void*)this, (void*)&other, sizeof(mine));
    memcpy((void*)&other, mine, sizeof(mine));
    return *this;
}

bool carNameIsShared(const char* source, const unsigned char* name)
{
    // BeamNG names every vehicle "beam" in its OutGauge datagrams.
    static const unsigned char beam[CAR_NAME_SIZE] = {'b', 'e', 'a', 'm'};
    bool outGauge = source[0] == 0 || strncmp(source, "outgauge", sizeof(CarKey::source)) == 0;
    return outGauge && memcmp(name, beam, CAR_NAME_SIZE) == 0;
}

CarKey carKeyOf(const TelemetrySample& sample)
{
    CarKey key = {};
    memcpy(key.source, sample.source, sizeof(key.source));
    key.source[sizeof(key.source) - 1] = 0;
    memcpy(key.name, sample.car, sizeof(key.name));
    if (carNameIsShared(key.source, key.name))
        key.equipment = sample.equipment;
    return key;
}

bool sameCar(const CarKey& a, const CarKey& b)
{
    return strncmp(a.source, b.source, sizeof(a.source)) == 0 && memcmp(a.name, b.name, sizeof(a.name)) == 0 &&
           a.equipment == b.equipment;
}

static bool usableRpm(float rpm)
{
    return std::isfinite(rpm) && rpm >= LOWEST_LEARNED_RPM && rpm <= HIGHEST_TOP_RPM;
}

bool addKnownCar(RedLineLearner& learner, const LearnedCar& car)
{
    if (!learner.cars)
        return false;
    for (int i = 0; i < learner.carCount; ++i) {
        if (sameCar(learner.cars[i].key, car.key)) {
            learner.cars[i] = car;
            return true;
        }
    }
    if (learner.carCount >= LEARNED_CARS)
        return false;
    learner.cars[learner.carCount++] = car;
    return true;
}

static void forgetShiftMoments(RedLineLearner& learner)
{
    learner.shiftMomentCount = 0;
    learner.nextShiftMoment = 0;
}

static void selectCar(RedLineLearner& learner, const CarKey& key, bool shiftLight)
{
    if (learner.current >= 0 && sameCar(learner.cars[learner.current].key, key))
        return;
    learner.holding = false;
    learner.shiftLightOn = shiftLight;  // a light already on when the car comes is no moment
    forgetShiftMoments(learner);
    int slot = -1;
    for (int i = 0; i < learner.carCount && slot < 0; ++i) {
        if (sameCar(learner.cars[i].key, key))
            slot = i;
    }
    if (slot < 0) {
        slot = learner.carCount < LEARNED_CARS ? learner.carCount++ : LEARNED_CARS;
        learner.cars[slot] = LearnedCar{};
        learner.cars[slot].key = key;
    }
    learner.current = slot;
    // What the car knew is the first of its moments, so a later one only lowers it.
    if (learner.cars[slot].shiftRpm > 0.0f && !learner.cars[slot].shiftFromGame) {
        learner.shiftMoments[0] = learner.cars[slot].shiftRpm;
        learner.shiftMomentCount = 1;
        learner.nextShiftMoment = 1;
    }
}

static void setFigure(RedLineLearner& learner, float& figure, float value)
{
    if (figure != value) {
        figure = value;
        learner.changes++;
    }
}

static void startHold(RedLineLearner& learner, float rpm, DWORD receivedAt)
{
    learner.holding = true;
    learner.holdStart = receivedAt;
    learner.holdAnchor = rpm;
    learner.holdLowest = rpm;
    learner.holdHighest = rpm;
    learner.holdSum = rpm;
    learner.holdSamples = 1;
}

static void learnFromHold(RedLineLearner& learner, LearnedCar& car, const TelemetrySample& sample,
                          DWORD receivedAt, bool continuous)
{
    float rpm = sample.engineRpm;
    // A datagram without the throttle (OutGauge shorter than 52 bytes) never teaches anything.
    if (sample.throttle < FULL_THROTTLE || !usableRpm(rpm)) {
        learner.holding = false;
        return;
    }
    if (!learner.holding || !continuous || std::fabs(rpm - learner.holdAnchor) > HOLD_TOLERANCE * learner.holdAnchor) {
        startHold(learner, rpm, receivedAt);
        return;
    }
    learner.holdSum += rpm;
    learner.holdSamples++;
    // The held speed is the hold's mean, so a limiter that bounces counts at its middle.
    float held = (float)(learner.holdSum / learner.holdSamples);
    learner.holdLowest = rpm < learner.holdLowest ? rpm : learner.holdLowest;
    learner.holdHighest = rpm > learner.holdHighest ? rpm : learner.holdHighest;
    DWORD lasted = receivedAt - learner.holdStart;
    if (lasted < HOLD_MS || car.handSet)
        return;
    bool farAbove = car.topRpm > 0.0f && held > FAR_ABOVE_SHARE * car.topRpm;
    if (held > car.topRpm && (!farAbove || lasted >= LONG_HOLD_MS)) {
        setFigure(learner, car.topRpm, held);
        return;
    }
    // Within 1 % of its middle, for a second: a limiter, not a pull through the gears.
    bool tight = learner.holdHighest - learner.holdLowest <= 2 * SHARED_HOLD_TOLERANCE * held;
    bool takesOver = carNameIsShared(car.key.source, car.key.name) && tight && lasted >= LONG_HOLD_MS;
    if (held < car.topRpm && takesOver)
        setFigure(learner, car.topRpm, held);
}

static void learnFromShiftLight(RedLineLearner& learner, LearnedCar& car, const TelemetrySample& sample,
                                bool continuous)
{
    bool turnedOn = sample.shiftLight && !learner.shiftLightOn && continuous;
    learner.shiftLightOn = sample.shiftLight;
    if (!turnedOn || !sample.hasShiftLight || !usableRpm(sample.engineRpm) || car.handSet)
        return;
    learner.shiftMoments[learner.nextShiftMoment] = sample.engineRpm;
    learner.nextShiftMoment = (learner.nextShiftMoment + 1) % SHIFT_MOMENTS;
    if (learner.shiftMomentCount < SHIFT_MOMENTS)
        learner.shiftMomentCount++;
    float lowest = learner.shiftMoments[0];
    for (int i = 1; i < learner.shiftMomentCount; ++i)
        lowest = learner.shiftMoments[i] < lowest ? learner.shiftMoments[i] : lowest;
    car.shiftFromGame = false;
    setFigure(learner, car.shiftRpm, lowest);
}

void learnFromSample(RedLineLearner& learner, const TelemetrySample& sample, DWORD receivedAt)
{
    // A pause (alt-tab, a menu) between two samples breaks what was under way.
    if (!learner.cars)
        return;
    bool continuous = learner.seenSample && receivedAt - learner.lastSampleAt <= HOLD_GAP_MS;
    learner.seenSample = true;
    learner.lastSampleAt = receivedAt;

    selectCar(learner, carKeyOf(sample), sample.shiftLight);
    LearnedCar& car = learner.cars[learner.current];
    if (!car.handSet) {
        if (usableRpm(sample.shiftRpm)) {
            car.shiftFromGame = true;
            setFigure(learner, car.shiftRpm, sample.shiftRpm);
        }
        if (usableRpm(sample.topRpm)) {
            car.topFromGame = true;
            setFigure(learner, car.topRpm, sample.topRpm);
        }
    }
    learnFromShiftLight(learner, car, sample, continuous);
    if (!car.topFromGame)
        learnFromHold(learner, car, sample, receivedAt, continuous);
}

const LearnedCar* currentCar(const RedLineLearner& learner)
{
    return learner.current >= 0 ? &learner.cars[learner.current] : nullptr;
}

float learnedTopRpm(const RedLineLearner& learner)
{
    return learner.current >= 0 ? learner.cars[learner.current].topRpm : 0.0f;
}
