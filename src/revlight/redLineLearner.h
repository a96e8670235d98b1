// What Tachglow knows of each car: its top engine speed and its shift point,
// from the game where it sends them, learned where it does not.
//
// The top speed learned is the highest speed the engine has held within 2 %
// for at least 200 ms with the throttle at 90 % or more (the rev limiter, or
// flat out in top gear), with a sample at least every 100 ms. Idling, a
// one-datagram spike, a speed passed through or a pause never count; nor does
// a sample with the pit limiter on, with the game not racing (menus, paused,
// a replay, no player car) or with the engine off, which also breaks a hold
// under way. A hold more than 10 % above the top speed the car had when the
// run first knew one must last 1 second (a missed downshift is shorter), so
// short holds one after another never walk it up.
//
// What a car learned only rises, except for a name every vehicle shares
// (BeamNG's "beam"): once the datagrams show that the vehicle may have
// changed (a jump of the fuel level or the engine's temperature, a break of a
// second or more while a vehicle loads, another equipment word), a hold of 1
// second within 1 % sets the top speed even below the known one, so that the
// vehicle now driven takes over. Without such a sign a steady stretch at full
// throttle (a hill) is the same vehicle, and changes nothing.
//
// The shift point is the engine speed at which the game turns its own shift
// light on, the lowest of the last few such moments (a datagram that comes
// late, past the point, does not raise it), or the game's own figure.
//
// Cars are told apart by the format and the whole name (for a game that names
// no car, the name its decoder makes: telemetry/carNames.h), and for a shared
// name also by the equipment word. A car set by hand keeps its figures.
// Pure: the caller passes each sample's time.
#pragma once

#include "telemetry/telemetrySample.h"

const float HOLD_TOLERANCE = 0.02f;
const DWORD HOLD_MS = 200;
const DWORD HOLD_GAP_MS = 100;           // a longer gap between two samples breaks a hold
const float FAR_ABOVE_SHARE = 1.10f;     // a hold this far above the known top speed ...
const DWORD LONG_HOLD_MS = 1000;         // ... must last this long; so must a shared name's lower one
const DWORD VEHICLE_LOADING_MS = 1000;   // a shared name's break this long: perhaps another vehicle loaded
const float FUEL_JUMP = 0.01f;           // a shared name's fuel level jumping this much between two samples ...
const float TEMPERATURE_JUMP = 5.0f;     // ... or its engine's temperature (degrees): another vehicle
const float SHARED_HOLD_TOLERANCE = 0.01f;
const float FULL_THROTTLE = 0.9f;
const float LOWEST_LEARNED_RPM = 100.0f;
// As --range takes it: above this no engine turns, and such a value is a broken datagram.
const float HIGHEST_TOP_RPM = 30000.0f;
const int LEARNED_CARS = 256;
const int SHIFT_MOMENTS = 5;

// Which car: the format's name, the game's name for the car, and for a name
// every vehicle shares the equipment word (0 otherwise).
struct CarKey {
    char source[12];
    unsigned char name[CAR_NAME_SIZE];
    DWORD equipment;
};

struct LearnedCar {
    CarKey key;
    float topRpm;       // 0 until known
    float shiftRpm;     // 0 until known
    float firstTopRpm;  // the top speed the car had when this run first knew one: far above it needs a long hold
    bool handSet;       // set by the user in the red-lines file: learning leaves it alone
    bool topFromGame;   // the game sent the top speed
    bool shiftFromGame; // the game sent the shift point
};

struct RedLineLearner {
    // LEARNED_CARS + 1 places, from the heap (in the Windows build a table in
    // the program's data would be written into the executable). The last is
    // for a car that found the table full: it learns for the run and is never
    // written, so no car the file holds is pushed out. Null when there was
    // no memory: nothing is learned.
    LearnedCar* cars;
    int carCount = 0;
    int current = -1;     // the car of the latest sample
    DWORD changes = 0;    // counts every change of a figure, so the file knows when to write

    bool seenSample = false;
    DWORD lastSampleAt = 0;

    // For a name every vehicle shares: the last fuel level and temperature,
    // and whether a sign since says the vehicle may have changed.
    float lastFuel = -1.0f;
    float lastTemperature = -1000.0f;
    bool vehicleMayHaveChanged = false;

    // The hold under way: the speeds since `holdStart` within 2 % of the first.
    bool holding = false;
    DWORD holdStart = 0;
    float holdAnchor = 0.0f;
    float holdLowest = 0.0f;
    float holdHighest = 0.0f;
    double holdSum = 0.0;
    int holdSamples = 0;

    // The shift light's last state, and the speeds at which it last turned on.
    bool shiftLightOn = false;
    float shiftMoments[SHIFT_MOMENTS] = {};
    int shiftMomentCount = 0;
    int nextShiftMoment = 0;

    RedLineLearner();
    ~RedLineLearner();
    RedLineLearner(RedLineLearner&& other) noexcept;
    RedLineLearner& operator=(RedLineLearner&& other) noexcept;
    RedLineLearner(const RedLineLearner&) = delete;
    RedLineLearner& operator=(const RedLineLearner&) = delete;
};

// True for a car name that every vehicle of the game shares.
bool carNameIsShared(const char* source, const unsigned char* name);

// The key of the sample's car.
CarKey carKeyOf(const TelemetrySample& sample);
bool sameCar(const CarKey& a, const CarKey& b);

// Puts a car as read from the file into the table. False when the table is full.
bool addKnownCar(RedLineLearner& learner, const LearnedCar& car);

// Takes one new sample, received at `receivedAt` (milliseconds).
void learnFromSample(RedLineLearner& learner, const TelemetrySample& sample, DWORD receivedAt);

// The current car, or null before the first sample.
const LearnedCar* currentCar(const RedLineLearner& learner);

// The current car's top speed, or 0 while it has none.
float learnedTopRpm(const RedLineLearner& learner);
