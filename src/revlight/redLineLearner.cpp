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
    // The name ends at its first zero byte, whatever came after it.
    for (int i = 0; i < CAR_NAME_SIZE && sample.car[i]; ++i)
        key.name[i] = sample.car[i];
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
            learner.cars[i].firstTopRpm = car.topRpm;
            return true;
        }
    }
    if (learner.carCount >= LEARNED_CARS)
        return false;
    LearnedCar& known = learner.cars[learner.carCount++];
    known = car;
    known.firstTopRpm = car.topRpm;
    return true;
}

static void forgetShiftMoments(RedLineLearner& learner)
{
    learner.shiftMomentCount = 0;
    learner.nextShiftMoment = 0;
}

// True when the sample's car is another than the last one's.
static bool selectCar(RedLineLearner& learner, const CarKey& key, bool shiftLight)
{
    if (learner.current >= 0 && sameCar(learner.cars[learner.current].key, key))
        return false;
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
    return true;
}

static void setFigure(RedLineLearner& learner, float& figure, float value)
{
    if (figure != value) {
        figure = value;
        learner.changes++;
    }
}

static void setTop(RedLineLearner& learner, LearnedCar& car, float value)
{
    setFigure(learner, car.topRpm, value);
    if (car.firstTopRpm <= 0.0f)
        car.firstTopRpm = value;
}

// For a name every vehicle shares: what says the vehicle may have changed
// (another equipment word, a break while a vehicle loads, its own fuel level
// or temperature jumping), until a hold tells which vehicle it is.
static void noticeVehicleChange(RedLineLearner& learner, const LearnedCar& car, const TelemetrySample& sample,
                                bool otherCar, bool longBreak)
{
    if (!carNameIsShared(car.key.source, car.key.name)) {
        learner.vehicleMayHaveChanged = false;
        return;
    }
    bool fuelJump = sample.fuel >= 0.0f && learner.lastFuel >= 0.0f &&
                    std::fabs(sample.fuel - learner.lastFuel) > FUEL_JUMP;
    bool temperatureJump = sample.engineTemperature > -999.0f && learner.lastTemperature > -999.0f &&
                           std::fabs(sample.engineTemperature - learner.lastTemperature) > TEMPERATURE_JUMP;
    if (otherCar || longBreak || fuelJump || temperatureJump)
        learner.vehicleMayHaveChanged = true;
    learner.lastFuel = std::isfinite(sample.fuel) ? sample.fuel : -1.0f;
    learner.lastTemperature = std::isfinite(sample.engineTemperature) ? sample.engineTemperature : -1000.0f;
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
    if (sample.throttle < FULL_THROTTLE) {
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
    bool shared = carNameIsShared(car.key.source, car.key.name);
    // Up at the top speed known: the same vehicle as before.
    if (shared && held >= (1.0f - HOLD_TOLERANCE) * car.topRpm)
        learner.vehicleMayHaveChanged = false;
    bool farAbove = car.firstTopRpm > 0.0f && held > FAR_ABOVE_SHARE * car.firstTopRpm;
    if (held > car.topRpm && (!farAbove || lasted >= LONG_HOLD_MS)) {
        setTop(learner, car, held);
        return;
    }
    // Within 1 % of its middle, for a second: a limiter, not a pull through the gears.
    bool tight = learner.holdHighest - learner.holdLowest <= 2 * SHARED_HOLD_TOLERANCE * held;
    bool takesOver = shared && learner.vehicleMayHaveChanged && tight && lasted >= LONG_HOLD_MS;
    if (held < car.topRpm && takesOver) {
        // Another vehicle: what it holds is its own top speed from now on.
        setFigure(learner, car.topRpm, held);
        car.firstTopRpm = held;
        learner.vehicleMayHaveChanged = false;
    }
}

static void learnFromShiftLight(RedLineLearner& learner, LearnedCar& car, const TelemetrySample& sample,
                                bool continuous)
{
    bool turnedOn = sample.shiftLight && !learner.shiftLightOn && continuous;
    learner.shiftLightOn = sample.shiftLight;
    if (!turnedOn || !sample.hasShiftLight || car.handSet)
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
    if (!learner.cars)
        return;
    // A pause (alt-tab, a menu) between two samples breaks what was under way.
    DWORD gap = receivedAt - learner.lastSampleAt;
    bool first = !learner.seenSample;
    bool continuous = !first && gap <= HOLD_GAP_MS;
    bool longBreak = !first && gap >= VEHICLE_LOADING_MS;
    learner.seenSample = true;
    learner.lastSampleAt = receivedAt;

    bool otherCar = selectCar(learner, carKeyOf(sample), sample.shiftLight);
    LearnedCar& car = learner.cars[learner.current];
    // The first sample of a run is no sign of a change: the vehicle may well be the file's.
    noticeVehicleChange(learner, car, sample, otherCar && !first, longBreak);
    // Menus, a pause, a replay: what the game shows may not be the player's car.
    if (!sample.raceOn) {
        learner.holding = false;
        learner.shiftLightOn = sample.shiftLight;
        return;
    }
    if (!car.handSet) {
        if (usableRpm(sample.shiftRpm)) {
            car.shiftFromGame = true;
            setFigure(learner, car.shiftRpm, sample.shiftRpm);
        }
        if (usableRpm(sample.topRpm)) {
            car.topFromGame = true;
            setTop(learner, car, sample.topRpm);
        }
    }
    // On the pit limiter, or with the engine off: no speed the engine holds here is its top.
    if (sample.pitLimiter || !usableRpm(sample.engineRpm)) {
        learner.holding = false;
        learner.shiftLightOn = sample.shiftLight;
        return;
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
