// What the lights get from the telemetry: learning a car's red line from
// traces, and the range, the blink and the lights out, stepped by hand.
#include "revlight/redLineLearner.h"
#include "revlight/revLightPlan.h"
#include "status/statusLine.h"
#include "support/gameDatagrams.h"
#include "telemetry/telemetryFormats.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

TelemetrySample outGauge(const char* car, float rpm, float throttle)
{
    TelemetrySample s;
    s.valid = true;
    s.engineRpm = rpm;
    s.throttle = throttle;
    memcpy(s.source, "outgauge", 9);
    memcpy(s.car, car, strnlen(car, 4));
    return s;
}

// BeamNG names every vehicle "beam"; its equipment word is the lights it has,
// its fuel level and temperature the driven vehicle's own.
TelemetrySample beamNg(float rpm, float throttle, DWORD equipment, float fuel = 0.6f, float temperature = 90.0f)
{
    TelemetrySample s = outGauge("beam", rpm, throttle);
    s.equipment = equipment;
    s.fuel = fuel;
    s.engineTemperature = temperature;
    return s;
}

// A trace: `count` samples of `rpm` (plus a wobble) at 100 a second, as the games send.
struct Trace {
    RedLineLearner learner;
    DWORD now = 5000;

    void hold(const char* car, float rpm, float throttle, int count, float wobble = 0.0f)
    {
        hold(outGauge(car, rpm, throttle), count, wobble);
    }

    void hold(TelemetrySample sample, int count, float wobble = 0.0f)
    {
        float rpm = sample.engineRpm;
        for (int i = 0; i < count; ++i) {
            sample.engineRpm = rpm + (i % 2 ? wobble : -wobble);
            learnFromSample(learner, sample, now);
            now += 10;
        }
    }

    // From `from` to `to` rpm in `count` samples, at full throttle.
    void sweep(const char* car, float from, float to, int count)
    {
        for (int i = 0; i < count; ++i) {
            learnFromSample(learner, outGauge(car, from + (to - from) * i / (count - 1), 1.0f), now);
            now += 10;
        }
    }

    float top() const { return learnedTopRpm(learner); }
};

}  // namespace

TEST(RedLineLearnerTest, AHeldLimiterAtFullThrottleSetsTheTopSpeed)
{
    const struct {
        const char* name;
        float limiter;
    } cars[] = {{"a truck", 2600.0f}, {"a road car", 7600.0f}, {"a formula car", 19000.0f}};
    for (const auto& c : cars) {
        Trace trace;
        trace.hold("TRK", 900.0f, 0.0f, 50);               // idle
        trace.sweep("TRK", 900.0f, c.limiter, 60);          // a pull, passing every speed
        EXPECT_EQ(0.0f, trace.top()) << c.name << ": nothing held yet";
        trace.hold("TRK", c.limiter, 1.0f, 25, c.limiter * 0.008f);  // bouncing on the limiter for 250 ms
        EXPECT_NEAR(c.limiter, trace.top(), c.limiter * 0.01f) << c.name;
    }
}

TEST(RedLineLearnerTest, ItTakes200MillisecondsWithin2PercentAt90PercentThrottle)
{
    Trace justShort;
    justShort.hold("XRT", 7000.0f, 1.0f, 20);  // 190 ms from the first sample to the last
    EXPECT_EQ(0.0f, justShort.top());
    justShort.hold("XRT", 7000.0f, 1.0f, 1);   // now 200 ms
    EXPECT_EQ(7000.0f, justShort.top());

    Trace partThrottle;
    partThrottle.hold("XRT", 7000.0f, 0.89f, 100);
    EXPECT_EQ(0.0f, partThrottle.top());
    partThrottle.hold("XRT", 7000.0f, 0.9f, 21);
    EXPECT_EQ(7000.0f, partThrottle.top());

    // Out of 2 % of where the hold began: a new hold begins there.
    Trace drifting;
    drifting.hold("XRT", 7000.0f, 1.0f, 15);
    drifting.hold("XRT", 7000.0f * 1.021f, 1.0f, 15);
    EXPECT_EQ(0.0f, drifting.top());
    Trace within;
    within.hold("XRT", 7000.0f, 1.0f, 11);
    within.hold("XRT", 7000.0f * 1.019f, 1.0f, 10);
    EXPECT_NEAR((11 * 7000.0f + 10 * 7000.0f * 1.019f) / 21, within.top(), 0.5f) << "the hold's mean";
}

TEST(RedLineLearnerTest, SpikesIdleAndShortDatagramsTeachNothing)
{
    Trace trace;
    trace.hold("XRT", 850.0f, 0.0f, 500);  // five seconds of idle
    for (float spike : {9000.0f, 20000.0f, 15000.0f}) {
        trace.hold("XRT", 6000.0f, 1.0f, 10);
        trace.hold("XRT", spike, 1.0f, 1);  // one datagram, a crash or a missed shift
    }
    trace.hold("XRT", 6000.0f, 1.0f, 10);
    EXPECT_EQ(0.0f, trace.top());

    trace.hold("XRT", NAN, 1.0f, 30);
    trace.hold("XRT", 1e9f, 1.0f, 30);  // no engine turns that fast: a broken datagram
    EXPECT_EQ(0.0f, trace.top());

    // Datagrams shorter than 52 bytes carry no throttle.
    trace.hold("XRT", 7500.0f, -1.0f, 100);
    EXPECT_EQ(0.0f, trace.top());
}

TEST(RedLineLearnerTest, EachCarLearnsForItselfAndOnlyRises)
{
    Trace trace;
    trace.hold("XRT", 7600.0f, 1.0f, 30);
    EXPECT_EQ(7600.0f, trace.top());
    trace.hold("XRT", 6000.0f, 1.0f, 30);  // flat out in top gear, below the limiter
    EXPECT_EQ(7600.0f, trace.top());

    trace.hold("FBM", 900.0f, 0.0f, 10);
    EXPECT_EQ(0.0f, trace.top()) << "a new car starts afresh";
    trace.hold("FBM", 9200.0f, 1.0f, 30);
    EXPECT_EQ(9200.0f, trace.top());

    trace.hold("XRT", 900.0f, 0.0f, 1);
    EXPECT_EQ(7600.0f, trace.top()) << "a car seen again keeps what it learned";

    // A hold that the car change splits does not count for either car.
    trace.hold("XRT", 8000.0f, 1.0f, 15);
    trace.hold("FBM", 8000.0f, 1.0f, 15);
    EXPECT_EQ(9200.0f, trace.top());
    trace.hold("XRT", 900.0f, 0.0f, 1);
    EXPECT_EQ(7600.0f, trace.top());
}

TEST(RedLineLearnerTest, WithTheTableFullANewCarLearnsOnlyForTheRun)
{
    Trace trace;
    char name[5] = "C000";
    for (int i = 0; i <= LEARNED_CARS; ++i) {
        name[1] = (char)('A' + i / 26);
        name[2] = (char)('A' + i % 26);
        trace.hold(name, 5000.0f + i, 1.0f, 30);
        EXPECT_EQ(5000.0f + i, trace.top()) << name;
    }
    EXPECT_EQ(LEARNED_CARS, trace.learner.carCount) << "the last one learns in the spare place";
    name[1] = 'A';
    name[2] = 'A';
    trace.hold(name, 900.0f, 0.0f, 1);
    EXPECT_EQ(5000.0f, trace.top()) << "no known car (the file's among them) is pushed out";
}

TEST(RedLineLearnerTest, CarsAreToldApartByFormatAndWholeName)
{
    Trace trace;
    TelemetrySample lfs = outGauge("XRT", 7600.0f, 1.0f);
    TelemetrySample other = lfs;
    memcpy(other.source, "codemasters", 12);
    TelemetrySample longName = lfs;
    memcpy(longName.car, "XRT_with_a_long_name", 20);
    trace.hold(lfs, 30);
    trace.hold(other, 1);
    EXPECT_EQ(0.0f, trace.top()) << "another game's car of the same name";
    trace.hold(longName, 1);
    EXPECT_EQ(0.0f, trace.top()) << "a name that only begins alike";
    trace.hold(lfs, 1);
    EXPECT_EQ(7600.0f, trace.top());
}

TEST(RedLineLearnerTest, ALiftGapOrMissedDownshiftBreaksAHold)
{
    // Full throttle at 7000, half throttle for one sample, full again: within
    // 200 ms of the start, but no hold of 200 ms at full throttle.
    Trace lift;
    lift.hold("XRT", 7000.0f, 1.0f, 10);
    lift.hold("XRT", 7000.0f, 0.5f, 1);
    lift.hold("XRT", 7000.0f, 1.0f, 15);
    EXPECT_EQ(0.0f, lift.top());
    lift.hold("XRT", 7000.0f, 1.0f, 6);
    EXPECT_EQ(7000.0f, lift.top()) << "200 ms after the lift it counts";

    // Two samples 10 s apart (a pause, alt-tab) are no 10 s hold.
    Trace gap;
    gap.hold("XRT", 7000.0f, 1.0f, 15);
    gap.now += 10000;
    gap.hold("XRT", 7000.0f, 1.0f, 15);
    EXPECT_EQ(0.0f, gap.top());
    Trace shortGap;  // 100 ms between two samples is still one hold
    shortGap.hold("XRT", 7000.0f, 1.0f, 1);
    shortGap.now += 90;
    shortGap.hold("XRT", 7000.0f, 1.0f, 11);
    EXPECT_EQ(7000.0f, shortGap.top());

    // A limiter learned at 7600; a missed downshift held 250 ms at 9000 does
    // not raise it; a hold of 1 second that far above does.
    Trace missed;
    missed.hold("XRT", 7600.0f, 1.0f, 30);
    missed.hold("XRT", 9000.0f, 1.0f, 26);
    EXPECT_EQ(7600.0f, missed.top());
    missed.hold("XRT", 8300.0f, 1.0f, 30);
    EXPECT_EQ(8300.0f, missed.top()) << "within 10 %: 200 ms still does";
    missed.hold("XRT", 9500.0f, 1.0f, 101);
    EXPECT_EQ(9500.0f, missed.top());
}

TEST(RedLineLearnerTest, BeamNgVehiclesTakeOverTheSharedName)
{
    for (DWORD truckEquipment : {0x126u, 0x6u}) {
        const DWORD sportsCar = 0x126;
        Trace trace;
        trace.hold(beamNg(8000.0f, 1.0f, sportsCar), 30, 60.0f);
        EXPECT_NEAR(8000.0f, trace.top(), 1.0f);
        // The truck, its own fuel and temperature: on its limiter at full
        // throttle, about 2520 within 1.5 s of holding.
        trace.hold(beamNg(900.0f, 0.0f, truckEquipment, 0.3f, 60.0f), 100);
        trace.hold(beamNg(2600.0f, 1.0f, truckEquipment, 0.3f, 60.0f), 150, 20.0f);
        EXPECT_NEAR(2522.0f, 0.97f * trace.top(), 2.0f) << std::hex << truckEquipment;
        // Flat out in top gear for half a second does not lower it further.
        trace.hold(beamNg(2300.0f, 1.0f, truckEquipment, 0.3f, 60.0f), 50);
        EXPECT_NEAR(2600.0f, trace.top(), 1.0f);
        // Back in the sports car, on its limiter: its own again the same way.
        trace.hold(beamNg(8000.0f, 1.0f, sportsCar), 150, 60.0f);
        EXPECT_NEAR(8000.0f, trace.top(), 1.0f) << std::hex << truckEquipment;
    }
    // An LFS car keeps today's rule: what it learned only rises.
    Trace lfs;
    lfs.hold("XRT", 8000.0f, 1.0f, 30);
    lfs.hold("XRT", 2600.0f, 1.0f, 300);
    EXPECT_EQ(8000.0f, lfs.top());
}

TEST(RedLineLearnerTest, ABeamNgHillKeepsTheRedLineAndOnlyASignOfAnotherVehicleLowersIt)
{
    const DWORD lights = 0x126;
    // The truck knows its 2602 limiter (red line 2524); flat out up a hill, 1.3 s at a steady 1800.
    Trace hill;
    hill.hold(beamNg(2602.0f, 1.0f, lights), 30, 10.0f);
    hill.hold(beamNg(1400.0f, 0.5f, lights), 50);
    hill.hold(beamNg(1800.0f, 1.0f, lights), 130, 4.0f);
    EXPECT_NEAR(2602.0f, hill.top(), 1.0f) << "the same vehicle: a hill lowers nothing";

    // The same lights, and what shows that another vehicle is driven now: a
    // jump of its fuel or its temperature, or a break while it loads.
    const struct {
        const char* sign;
        float fuel, temperature;
        DWORD breakMs;
    } signs[] = {
        {"the fuel level", 0.9f, 90.0f, 0},
        {"the engine's temperature", 0.6f, 20.0f, 0},
        {"a break of 1.5 s", 0.6f, 90.0f, 1500},
    };
    for (const auto& sign : signs) {
        Trace trace;
        trace.hold(beamNg(8000.0f, 1.0f, lights), 30, 40.0f);
        trace.now += sign.breakMs;
        trace.hold(beamNg(900.0f, 0.0f, lights, sign.fuel, sign.temperature), 20);
        trace.hold(beamNg(1800.0f, 1.0f, lights, sign.fuel, sign.temperature), 90, 4.0f);
        EXPECT_NEAR(8000.0f, trace.top(), 1.0f) << sign.sign << ": not yet a second";
        trace.hold(beamNg(1800.0f, 1.0f, lights, sign.fuel, sign.temperature), 20, 4.0f);
        EXPECT_NEAR(1800.0f, trace.top(), 1.0f) << sign.sign;
        // Taken over, the vehicle is known again: a hill after it lowers nothing.
        trace.hold(beamNg(1500.0f, 1.0f, lights, sign.fuel, sign.temperature), 150, 3.0f);
        EXPECT_NEAR(1800.0f, trace.top(), 1.0f) << sign.sign;
    }

    // The run's first vehicle is the file's until a sign says otherwise.
    Trace fromTheFile;
    LearnedCar known = {};
    memcpy(known.key.source, "outgauge", 9);
    memcpy(known.key.name, "beam", 4);
    known.key.equipment = lights;
    known.topRpm = 8000.0f;
    ASSERT_TRUE(addKnownCar(fromTheFile.learner, known));
    fromTheFile.hold(beamNg(1800.0f, 1.0f, lights), 150, 4.0f);
    EXPECT_NEAR(8000.0f, fromTheFile.top(), 1.0f) << "a hill at the start";

    // Up at the known top after a sign: the same vehicle after all, and a hill keeps its line.
    Trace same;
    same.hold(beamNg(8000.0f, 1.0f, lights), 30, 40.0f);
    same.now += 1500;
    same.hold(beamNg(8000.0f, 1.0f, lights), 30, 40.0f);
    same.hold(beamNg(6000.0f, 1.0f, lights), 150, 10.0f);
    EXPECT_NEAR(8000.0f, same.top(), 1.0f);
}

TEST(RedLineLearnerTest, ThePitLimiterMenusAReplayAndTheEngineOffTeachNothing)
{
    // LFS, a car without a shift light: 3 s out of the pits at full throttle
    // on the pit limiter, then the laps' pulls to 8800 and a touch of the limiter.
    Trace pits;
    TelemetrySample limiter = outGauge("FBM", 5200.0f, 1.0f);
    limiter.pitLimiter = true;
    pits.hold(limiter, 300, 5.0f);
    EXPECT_EQ(0.0f, pits.top()) << "the pit speed is no top speed";
    for (int lap = 0; lap < 2; ++lap) {
        pits.sweep("FBM", 5000.0f, 8800.0f, 150);
        pits.hold("FBM", 6000.0f, 0.0f, 20);
    }
    pits.hold("FBM", 8800.0f, 1.0f, 25, 40.0f);
    EXPECT_NEAR(8800.0f, pits.top(), 1.0f) << "the limiter of the laps";

    // A hold broken by a sample that teaches nothing counts from the next one afresh.
    const struct {
        const char* what;
        void (*set)(TelemetrySample&);
    } breaks[] = {
        {"a pause or a replay", [](TelemetrySample& s) { s.raceOn = false; }},
        {"the pit limiter", [](TelemetrySample& s) { s.pitLimiter = true; }},
        {"the engine off", [](TelemetrySample& s) { s.engineRpm = 0.0f; }},
    };
    for (const auto& b : breaks) {
        Trace trace;
        trace.hold("XRT", 7000.0f, 1.0f, 15);
        TelemetrySample odd = outGauge("XRT", 7000.0f, 1.0f);
        b.set(odd);
        trace.hold(odd, 30, 0.0f);  // 300 ms at the speed, the game not racing
        trace.hold("XRT", 7000.0f, 1.0f, 15);
        EXPECT_EQ(0.0f, trace.top()) << b.what;
        trace.hold("XRT", 7000.0f, 1.0f, 6);
        EXPECT_EQ(7000.0f, trace.top()) << b.what << ": 200 ms after it";
    }
    // The game's own figures are not taken from its menus either.
    Trace menus;
    TelemetrySample forzaMenu = outGauge("XRT", 900.0f, 0.0f);
    forzaMenu.raceOn = false;
    forzaMenu.topRpm = 9100.0f;
    menus.hold(forzaMenu, 5);
    EXPECT_EQ(0.0f, menus.top());
}

TEST(RedLineLearnerTest, ShortHoldsOneAfterAnotherNeverWalkTheTopUp)
{
    // Learned in the run, or read from the file: a limiter at 10 000.
    for (bool fromTheFile : {false, true}) {
        Trace trace;
        if (fromTheFile) {
            LearnedCar known = {};
            memcpy(known.key.source, "outgauge", 9);
            memcpy(known.key.name, "XRT", 3);
            known.topRpm = 10000.0f;
            ASSERT_TRUE(addKnownCar(trace.learner, known));
        } else {
            trace.hold("XRT", 10000.0f, 1.0f, 30);
        }
        trace.hold("XRT", 6000.0f, 0.0f, 10);
        for (float rpm : {10900.0f, 11800.0f, 12800.0f}) {
            trace.hold("XRT", rpm, 1.0f, 26);  // 250 ms each
            trace.hold("XRT", 6000.0f, 0.0f, 10);
        }
        EXPECT_EQ(10900.0f, trace.top()) << "within 10 % of where the run began, and no further";
        trace.hold("XRT", 12800.0f, 1.0f, 101);
        EXPECT_EQ(12800.0f, trace.top()) << "a whole second still raises it";
    }
}

TEST(RedLineLearnerTest, TheShiftPointIsWhereTheGamesLightTurnsOn)
{
    Trace trace;
    // Pulls through the gears, 100 datagrams a second; LFS lights its shift
    // light at 7400 for this car.
    auto pull = [&](float step, float late) {
        for (float rpm = 6000.0f; rpm < 7800.0f; rpm += step) {
            TelemetrySample s = outGauge("XRT", rpm + late, 1.0f);
            s.hasShiftLight = true;
            s.shiftLight = rpm >= 7400.0f;
            trace.hold(s, 1);
        }
        trace.hold("XRT", 5000.0f, 0.0f, 10);  // the shift
    };
    pull(30.0f, 0.0f);
    const LearnedCar* car = currentCar(trace.learner);
    ASSERT_NE(nullptr, car);
    EXPECT_NEAR(7410.0f, car->shiftRpm, 10.0f);
    pull(30.0f, 250.0f);  // one datagram late: the light first seen past the point
    EXPECT_NEAR(7410.0f, car->shiftRpm, 10.0f) << "a late moment does not raise it";
    pull(7.0f, 0.0f);
    EXPECT_NEAR(7400.0f, car->shiftRpm, 7.0f) << "a closer one lowers it";

    // A car without a shift light of the game's, or a light already on when the car comes, teaches nothing.
    TelemetrySample noLight = outGauge("FBM", 7000.0f, 1.0f);
    noLight.shiftLight = true;
    trace.hold(noLight, 10);
    EXPECT_EQ(0.0f, currentCar(trace.learner)->shiftRpm);

    // F1's rev lights reaching 100 % are its shift light.
    TelemetrySample f1 = {};
    f1.valid = true;
    memcpy(f1.source, "codemasters", 12);
    memcpy(f1.car, "F1 2024", 7);
    f1.hasShiftLight = true;
    f1.throttle = 1.0f;
    f1.topRpm = 13000.0f;
    for (float rpm = 10000.0f; rpm < 12500.0f; rpm += 50.0f) {
        f1.engineRpm = rpm;
        f1.shiftLight = rpm >= 11800.0f;
        trace.hold(f1, 1);
    }
    EXPECT_EQ(11800.0f, currentCar(trace.learner)->shiftRpm);
    EXPECT_EQ(13000.0f, trace.top()) << "the game's own top speed";
}

// A game that sends the engine's top speed knows it better than a hold: the
// car held at full throttle above it (a rev limit the game lets it pass, or a
// datagram's wobble), for far longer than any hold needs, keeps the game's.
TEST(RedLineLearnerTest, AGamesOwnTopSpeedIsNeverReplacedByAHold)
{
    const struct {
        const char* name;
        const char* format;
        Bytes limiter;  // decoded by the format table's decoder
        float gamesTop;
    } cases[] = {
        {"extradata, 8900 rpm, held at 9300", "codemasters", extradata(973.89372f, 932.00586f, 1.0f), 8900.0f},
        {"Project CARS 2, 7500 rpm, held at 7800", "pcars2", pcars2Physics(559, 7800, 7500, 255), 7500.0f},
    };
    for (const auto& c : cases) {
        const TelemetryFormatRow* row = nullptr;
        for (int i = 0; i < TELEMETRY_FORMAT_COUNT; ++i) {
            if (strcmp(TELEMETRY_FORMATS[i].name, c.format) == 0)
                row = &TELEMETRY_FORMATS[i];
        }
        ASSERT_NE(nullptr, row) << c.format;
        TelemetrySample sample = row->decode(c.limiter.data(), (int)c.limiter.size(), TelemetrySample{});
        ASSERT_TRUE(sample.valid) << c.name;
        ASSERT_GE(sample.throttle, FULL_THROTTLE) << c.name << ": a hold needs the throttle";
        Trace trace;
        trace.hold(sample, 150);  // 1.5 s
        EXPECT_NEAR(c.gamesTop, trace.top(), 0.5f) << c.name;
        EXPECT_TRUE(currentCar(trace.learner)->topFromGame) << c.name;
    }
}

TEST(RedLineLearnerTest, ACarSetByHandIsNeverChanged)
{
    Trace trace;
    LearnedCar hand = {};
    memcpy(hand.key.source, "outgauge", 9);
    memcpy(hand.key.name, "XRT", 3);
    hand.shiftRpm = 7000.0f;
    hand.handSet = true;
    ASSERT_TRUE(addKnownCar(trace.learner, hand));
    trace.hold("XRT", 7600.0f, 1.0f, 200);
    TelemetrySample light = outGauge("XRT", 6500.0f, 1.0f);
    light.hasShiftLight = true;
    trace.hold(light, 1);
    light.shiftLight = true;
    trace.hold(light, 1);
    EXPECT_EQ(0.0f, trace.top());
    EXPECT_EQ(7000.0f, currentCar(trace.learner)->shiftRpm);
    EXPECT_EQ(0u, trace.learner.changes);
}

namespace {

// Plans cycle after cycle, 50 ms apart, as the update thread does.
struct Cycles {
    Options options;
    RevLightState state;
    TelemetryReading latest;
    DWORD now = 100000;

    Cycles() { options.given = true; }

    void receive(const TelemetrySample& sample)
    {
        latest.available = true;
        latest.rpm = sample.engineRpm;
        latest.telemetry.sample = sample;
        latest.telemetry.receivedAt = now;
        latest.telemetry.datagrams++;
    }

    RevLightPlan next()
    {
        RevLightPlan plan = planRevLights(state, options, latest, now);
        now += 50;
        return plan;
    }

    std::vector<float> sent(int cycles)
    {
        std::vector<float> rpms;
        for (int i = 0; i < cycles; ++i)
            rpms.push_back(next().currentRpm);
        return rpms;
    }
};

TelemetrySample forza(int raceOn, float maxRpm, float rpm)
{
    TelemetrySample s;
    s.valid = true;
    s.raceOn = raceOn != 0;
    s.topRpm = maxRpm;
    s.engineRpm = rpm;
    return s;
}

}  // namespace

TEST(RevLightPlanTest, WithoutOptionsThePlainRangeAndTheFallback)
{
    Cycles c;
    c.options = Options{};
    c.latest.available = false;  // no receiver: no lock
    RevLightPlan plan = c.next();
    EXPECT_EQ(5000.0f, plan.currentRpm);
    EXPECT_EQ(4000.0f, plan.firstLightRpm);
    EXPECT_EQ(7500.0f, plan.redLineRpm);
    EXPECT_FALSE(plan.lightsOut);

    c.receive(outGauge("XRT", 99.99f, 1.0f));
    EXPECT_EQ(5000.0f, c.next().currentRpm);
    c.receive(outGauge("XRT", 100.0f, 1.0f));
    EXPECT_EQ(100.0f, c.next().currentRpm);
    c.receive(outGauge("XRT", 9000.0f, 1.0f));
    EXPECT_EQ(9000.0f, c.next().currentRpm) << "above the red line, sent as it is";
    c.now += 3600 * 1000;
    EXPECT_EQ(9000.0f, c.next().currentRpm) << "a quiet game leaves the last speed";
}

TEST(RevLightPlanTest, TheRangeFollowsTheOptions)
{
    Cycles fixed;
    fixed.options.firstLightRpm = 6000.0f;
    fixed.options.redLineRpm = 8500.0f;
    RevLightPlan plan = fixed.next();
    EXPECT_EQ(6000.0f, plan.firstLightRpm);
    EXPECT_EQ(8500.0f, plan.redLineRpm);

    Cycles learned;
    learned.options.range = RANGE_AUTO;
    learned.receive(outGauge("XRT", 7000.0f, 1.0f));
    plan = learned.next();
    EXPECT_EQ(4000.0f, plan.firstLightRpm) << "the plain range until the car's top speed is known";
    EXPECT_EQ(7500.0f, plan.redLineRpm);
    for (int i = 0; i < 5; ++i) {
        learned.receive(outGauge("XRT", 7927.8f, 1.0f));
        plan = learned.next();
    }
    EXPECT_NEAR(7690.0f, plan.redLineRpm, 0.5f);
    EXPECT_NEAR(5383.0f, plan.firstLightRpm, 0.5f);
    EXPECT_EQ(0, memcmp(plan.car, "XRT", 4));

    Cycles fromTheGame;
    fromTheGame.options.telemetry = TELEMETRY_FORZA;
    fromTheGame.options.range = RANGE_AUTO;
    fromTheGame.receive(forza(1, 8000.0f, 3000.0f));
    plan = fromTheGame.next();
    EXPECT_FLOAT_EQ(7760.0f, plan.redLineRpm);
    EXPECT_FLOAT_EQ(5432.0f, plan.firstLightRpm);
    EXPECT_EQ(RANGE_FROM_GAME, plan.rangeSource);
    fromTheGame.receive(forza(1, 0.0f, 3000.0f));
    EXPECT_FLOAT_EQ(7760.0f, fromTheGame.next().redLineRpm) << "no top speed in a datagram: the one known";
    fromTheGame.receive(forza(1, INFINITY, 3000.0f));
    EXPECT_FLOAT_EQ(7760.0f, fromTheGame.next().redLineRpm);
    fromTheGame.receive(forza(1, 30001.0f, 3000.0f));
    EXPECT_FLOAT_EQ(7760.0f, fromTheGame.next().redLineRpm) << "above 30000 rpm is a broken datagram";

    Cycles unknown;
    unknown.options.telemetry = TELEMETRY_FORZA;
    unknown.options.range = RANGE_AUTO;
    unknown.receive(forza(1, 0.0f, 3000.0f));
    plan = unknown.next();
    EXPECT_EQ(7500.0f, plan.redLineRpm) << "no top speed from the game: the plain range";
    EXPECT_EQ(RANGE_FROM_OPTIONS, plan.rangeSource);
}

TEST(RevLightPlanTest, FlashBlinksWholePeriodsAtTheRedLineAndWithTheShiftLight)
{
    Cycles c;
    c.options.flash = true;
    c.receive(outGauge("XRT", 7000.0f, 1.0f));
    EXPECT_EQ(std::vector<float>({7000.0f, 7000.0f}), c.sent(2));
    c.receive(outGauge("XRT", 7500.0f, 1.0f));
    // All on for 100 ms, all off for 100 ms, at 50 ms a cycle.
    EXPECT_EQ(std::vector<float>({7500.0f, 7500.0f, 0.0f, 0.0f, 7500.0f}), c.sent(5));
    c.receive(outGauge("XRT", 7000.0f, 1.0f));
    EXPECT_EQ(std::vector<float>({7500.0f, 0.0f, 0.0f, 7000.0f}), c.sent(4))
        << "below 98 % of the red line, the period under way ends first";
    c.receive(outGauge("XRT", 9000.0f, 1.0f));
    EXPECT_EQ(std::vector<float>({7500.0f, 7500.0f, 0.0f}), c.sent(3)) << "a new blink starts lit";

    TelemetrySample shift = outGauge("XRT", 6000.0f, 1.0f);
    shift.shiftLight = true;
    c.receive(shift);
    EXPECT_EQ(std::vector<float>({0.0f, 7500.0f, 7500.0f, 0.0f, 0.0f}), c.sent(5))
        << "the blink goes on through the shift light";
    shift.shiftLight = false;
    c.receive(shift);
    EXPECT_EQ(std::vector<float>({6000.0f}), c.sent(1)) << "light off, at a period's end";

    // Without --flash the shift light changes nothing, and the fallback never blinks.
    Cycles plain;
    shift.shiftLight = true;
    plain.receive(shift);
    EXPECT_EQ(std::vector<float>({6000.0f, 6000.0f, 6000.0f}), plain.sent(3));
    Cycles narrow;
    narrow.options.flash = true;
    narrow.options.firstLightRpm = 1000.0f;
    narrow.options.redLineRpm = 3000.0f;
    EXPECT_EQ(std::vector<float>({5000.0f, 5000.0f, 5000.0f}), narrow.sent(3));
}

TEST(RevLightPlanTest, ALimiterBouncingAroundAFixedRedLineBlinksWithoutFlicker)
{
    Cycles c;
    c.options.flash = true;
    c.options.firstLightRpm = 5000.0f;
    c.options.redLineRpm = 7000.0f;
    // The limiter cuts at 7000 and the engine falls to 6880 (98.3 %), a datagram a cycle.
    std::vector<float> sent;
    const float bounce[] = {7010.0f, 6880.0f, 6950.0f, 6890.0f, 7005.0f, 6880.0f, 6990.0f, 6900.0f,
                            7000.0f, 6885.0f, 6960.0f, 6890.0f, 7010.0f};
    for (float rpm : bounce) {
        c.receive(outGauge("XRT", rpm, 1.0f));
        sent.push_back(c.next().currentRpm);
    }
    EXPECT_EQ(std::vector<float>({7000.0f, 7000.0f, 0.0f, 0.0f, 7000.0f, 7000.0f, 0.0f, 0.0f, 7000.0f, 7000.0f,
                                  0.0f, 0.0f, 7000.0f}),
              sent);
    // A limiter that bounces every 150 ms, out of step with the blink: a period
    // ends with the speed under the red line, and the next one follows all the same.
    Cycles offBeat;
    offBeat.options = c.options;
    sent.clear();
    for (int i = 0; i < 12; ++i) {
        const float cut[] = {7010.0f, 6950.0f, 6880.0f};
        offBeat.receive(outGauge("XRT", cut[i % 3], 1.0f));
        sent.push_back(offBeat.next().currentRpm);
    }
    EXPECT_EQ(std::vector<float>({7000.0f, 7000.0f, 0.0f, 0.0f, 7000.0f, 7000.0f, 0.0f, 0.0f, 7000.0f, 7000.0f,
                                  0.0f, 0.0f}),
              sent)
        << "a limiter out of step with the blink";
    // Off the limiter: the speed falls below 6860 within a lit half, which ends its period.
    c.receive(outGauge("XRT", 6500.0f, 0.0f));
    EXPECT_EQ(std::vector<float>({7000.0f, 0.0f, 0.0f, 6500.0f, 6500.0f}), c.sent(5));
}

// F1 sends the car's top speed in its car status, after the first car
// telemetry: until it comes the car is not known, and the plain red line is none of its own.
TEST(RevLightPlanTest, AnF1SessionDoesNotBlinkBeforeItsCarIsKnown)
{
    TelemetrySample f1 = {};
    f1.valid = true;
    memcpy(f1.source, "codemasters", 12);
    memcpy(f1.game, "F1 2024", 7);
    f1.namesCarByTopRpm = true;
    f1.hasShiftLight = true;
    f1.engineRpm = 9000.0f;

    Cycles c;
    c.options.range = RANGE_AUTO;
    c.options.flash = true;
    c.receive(f1);
    EXPECT_EQ(std::vector<float>({9000.0f, 9000.0f, 9000.0f, 9000.0f}), c.sent(4));
    // The car status: "F1 2024, 13000", red line at 12610.
    f1.topRpm = 13000.0f;
    memcpy(f1.car, "F1 2024, 13000", 14);
    c.receive(f1);
    EXPECT_EQ(std::vector<float>({9000.0f}), c.sent(1));
    f1.engineRpm = 12700.0f;
    c.receive(f1);
    EXPECT_EQ(std::vector<float>({12610.0f, 12610.0f, 0.0f}), c.sent(3)) << "at its own red line it blinks";

    // A range the user set is the red line from the first datagram on.
    Cycles fixed;
    fixed.options.flash = true;
    f1.topRpm = 0.0f;
    memset(f1.car, 0, sizeof(f1.car));
    f1.engineRpm = 9000.0f;
    fixed.receive(f1);
    EXPECT_EQ(std::vector<float>({7500.0f, 7500.0f, 0.0f}), fixed.sent(3));
}

TEST(RevLightPlanTest, PitLimiterBlinksTheFirstLightSlowly)
{
    Cycles c;
    c.options.flash = true;
    TelemetrySample pit = outGauge("XRT", 3100.0f, 0.3f);
    pit.pitLimiter = true;
    c.receive(pit);
    std::vector<float> expected;
    for (int i = 0; i < 40; ++i)
        expected.push_back(i % 20 < 10 ? 4000.0f : 0.0f);  // 500 ms on, 500 ms off
    EXPECT_EQ(expected, c.sent(40));
    pit.pitLimiter = false;
    c.receive(pit);
    EXPECT_EQ(std::vector<float>({3100.0f}), c.sent(1));

    Cycles plain;  // without --flash, as ever
    pit.pitLimiter = true;
    plain.receive(pit);
    EXPECT_EQ(std::vector<float>({3100.0f, 3100.0f}), plain.sent(2));
}

TEST(RevLightPlanTest, LightsOutWhenTheGameGoesQuietAndBackWithTheNextDatagram)
{
    Cycles c;
    c.options.offAfterMs = 200;
    EXPECT_EQ(std::vector<float>({5000.0f, 5000.0f, 5000.0f, 5000.0f, 0.0f}), c.sent(5))
        << "nothing since the start counts as quiet too";
    c.receive(outGauge("XRT", 6100.0f, 0.5f));
    RevLightPlan plan = c.next();
    EXPECT_EQ(6100.0f, plan.currentRpm);
    EXPECT_FALSE(plan.lightsOut);
    EXPECT_EQ(std::vector<float>({6100.0f, 6100.0f, 6100.0f, 0.0f, 0.0f}), c.sent(5));
    plan = c.next();
    EXPECT_TRUE(plan.lightsOut);
    c.receive(outGauge("XRT", 3000.0f, 0.5f));
    EXPECT_EQ(3000.0f, c.next().currentRpm);

    // Silence wins over the blink.
    Cycles flashing;
    flashing.options.offAfterMs = 100;
    flashing.options.flash = true;
    flashing.receive(outGauge("XRT", 8000.0f, 1.0f));
    EXPECT_EQ(std::vector<float>({7500.0f, 7500.0f, 0.0f, 0.0f}), flashing.sent(4));
    EXPECT_TRUE(flashing.next().lightsOut);

    // Forza in its menus: out at once, however fresh the datagrams.
    Cycles menus;
    menus.options.telemetry = TELEMETRY_FORZA;
    menus.options.offAfterMs = 3600000;
    menus.receive(forza(1, 8000.0f, 4000.0f));
    EXPECT_EQ(4000.0f, menus.next().currentRpm);
    menus.receive(forza(0, 8000.0f, 850.0f));
    plan = menus.next();
    EXPECT_EQ(0.0f, plan.currentRpm);
    EXPECT_TRUE(plan.lightsOut);
    menus.receive(forza(1, 8000.0f, 2000.0f));
    EXPECT_EQ(2000.0f, menus.next().currentRpm);

    // Without --off-after, Forza's menus change nothing.
    Cycles keep;
    keep.options.telemetry = TELEMETRY_FORZA;
    keep.receive(forza(0, 0.0f, 850.0f));
    EXPECT_EQ(850.0f, keep.next().currentRpm);
}

TEST(RevLightPlanTest, TheRedLineFromTheShiftPointAndTheEngineOffUnderIt)
{
    Cycles c;
    c.options.range = RANGE_AUTO;
    TelemetrySample s = outGauge("XRT", 6000.0f, 1.0f);
    s.hasShiftLight = true;
    c.receive(s);
    c.next();
    s.engineRpm = 7420.0f;
    s.shiftLight = true;
    c.receive(s);
    RevLightPlan plan = c.next();
    EXPECT_EQ(7420.0f, plan.redLineRpm) << "full when the game says shift";
    EXPECT_NEAR(5194.0f, plan.firstLightRpm, 0.5f);
    EXPECT_EQ(RANGE_FROM_SHIFT_LIGHT, plan.rangeSource);

    // A car that has both: its top speed held on the limiter, then its shift
    // light seen. The shift point is where the game says to shift, so it wins.
    Cycles both;
    both.options.range = RANGE_AUTO;
    TelemetrySample limiter = outGauge("FBM", 9200.0f, 1.0f);
    limiter.hasShiftLight = true;
    limiter.shiftLight = true;  // on already when the car comes: no moment yet
    for (int i = 0; i < 6; ++i) {
        both.receive(limiter);
        plan = both.next();
    }
    EXPECT_NEAR(8924.0f, plan.redLineRpm, 0.5f) << "97 % of the top speed while it is all the car has";
    EXPECT_EQ(RANGE_LEARNED, plan.rangeSource);
    TelemetrySample pull = outGauge("FBM", 8000.0f, 1.0f);
    pull.hasShiftLight = true;
    both.receive(pull);
    both.next();
    pull.engineRpm = 8800.0f;
    pull.shiftLight = true;
    both.receive(pull);
    plan = both.next();
    EXPECT_EQ(8800.0f, plan.redLineRpm);
    EXPECT_EQ(RANGE_FROM_SHIFT_LIGHT, plan.rangeSource);
    EXPECT_NEAR(9200.0f, learnedTopRpm(both.state.learner), 0.5f) << "the top speed is kept";

    // The engine off: nothing lit, the car's range kept.
    s.engineRpm = 0.0f;
    s.shiftLight = false;
    c.receive(s);
    plan = c.next();
    EXPECT_EQ(0.0f, plan.currentRpm);
    EXPECT_EQ(7420.0f, plan.redLineRpm);
    s.engineRpm = 60.0f;  // stalled, turning still
    c.receive(s);
    EXPECT_EQ(0.0f, c.next().currentRpm);

    // Before any telemetry, the fallback still says "no telemetry yet".
    Cycles fresh;
    fresh.options.range = RANGE_AUTO;
    EXPECT_EQ(5000.0f, fresh.next().currentRpm);

    // The game's own lights (iRacing's) and shift point (RaceRoom's) where it sends them.
    Cycles lights;
    lights.options.range = RANGE_AUTO;
    TelemetrySample own = outGauge("XRT", 6000.0f, 0.5f);
    own.firstLightRpm = 5800.0f;
    own.allLightsRpm = 7100.0f;
    lights.receive(own);
    plan = lights.next();
    EXPECT_EQ(5800.0f, plan.firstLightRpm);
    EXPECT_EQ(7100.0f, plan.redLineRpm);
    EXPECT_EQ(RANGE_FROM_GAME, plan.rangeSource);
    Cycles point;
    point.options.range = RANGE_AUTO;
    own = outGauge("XRT", 6000.0f, 0.5f);
    own.shiftRpm = 6900.0f;
    point.receive(own);
    plan = point.next();
    EXPECT_EQ(6900.0f, plan.redLineRpm);
    EXPECT_EQ(RANGE_FROM_GAME, plan.rangeSource);
}

TEST(RevLightPlanTest, OffAfterHoldsThroughDaysOfSilence)
{
    Cycles c;
    c.options.offAfterMs = 1000;
    c.receive(outGauge("XRT", 4000.0f, 0.5f));
    EXPECT_EQ(4000.0f, c.next().currentRpm);
    // 25 days without a datagram, in steps a cycle could see: past 2^31 ms and the tick count's wrap.
    for (int day = 0; day < 52; ++day) {
        c.now += 12 * 3600 * 1000;
        RevLightPlan plan = c.next();
        ASSERT_TRUE(plan.lightsOut) << "half-day " << day;
        ASSERT_EQ(0.0f, plan.currentRpm);
    }
    c.receive(outGauge("XRT", 3000.0f, 0.5f));
    EXPECT_EQ(3000.0f, c.next().currentRpm) << "the next datagram brings them back";
}

TEST(StatusLineRangeTest, TheRangeFieldInWholeRpmWithTheCarWhereTheRedLineCameFromAndOff)
{
    const struct {
        float first, red;
        const char* car;
        RangeSource source;
        bool out;
        const wchar_t* text;
    } cases[] = {
        {4000.0f, 7500.0f, "", RANGE_FROM_OPTIONS, false, L" Range: 4000-7500"},
        {5382.5f, 7689.6f, "XRT", RANGE_FROM_OPTIONS, false, L" Range: 5383-7690 (XRT)"},
        {1.0f, 30000.0f, "UF1R", RANGE_FROM_OPTIONS, true, L" Range: 1-30000 (UF1R) Off"},
        {4000.0f, 7500.0f, "\0XRT", RANGE_FROM_OPTIONS, false, L" Range: 4000-7500"},
        {5383.0f, 7690.0f, "XRT", RANGE_FROM_SHIFT_LIGHT, false, L" Range: 5383-7690 (XRT, shift light)"},
        {5383.0f, 7690.0f, "XRT", RANGE_LEARNED, true, L" Range: 5383-7690 (XRT, learned) Off"},
        {5383.0f, 7690.0f, "FBM", RANGE_SET_BY_HAND, false, L" Range: 5383-7690 (FBM, set by hand)"},
        {5432.0f, 7760.0f, "", RANGE_FROM_GAME, false, L" Range: 5432-7760 (from the game)"},
        // A long name is cut, so the line keeps its end.
        {5432.0f, 7760.0f, "ks_porsche_911_gt3_r_2016_with_a_livery_name", RANGE_FROM_GAME, true,
         L" Range: 5432-7760 (ks_porsche_911_gt3_r_2016_with_a..., from the game) Off"},
        // A mod's binary id, or anything not printable, as its first bytes.
        {4000.0f, 7500.0f, "X\x01\xFF", RANGE_FROM_OPTIONS, false, L" Range: 4000-7500 (5801FF00)"},
        {4000.0f, 7500.0f, " AB", RANGE_FROM_OPTIONS, false, L" Range: 4000-7500 (20414200)"},
        // Names of words keep their blanks; blanks at the end are padding.
        {4000.0f, 7500.0f, "A B", RANGE_FROM_OPTIONS, false, L" Range: 4000-7500 (A B)"},
        {5432.0f, 7760.0f, "Formula Renault 3.5   ", RANGE_FROM_GAME, false,
         L" Range: 5432-7760 (Formula Renault 3.5, from the game)"},
    };
    for (const auto& c : cases) {
        RevLightPlan plan = {};
        plan.firstLightRpm = c.first;
        plan.redLineRpm = c.red;
        plan.rangeSource = c.source;
        plan.lightsOut = c.out;
        // "\\0" and "\\xHH" in the table stand for those bytes.
        int n = 0;
        for (const char* p = c.car; *p && n < CAR_NAME_SIZE; ++p) {
            if (p[0] == '\\' && p[1] == '0') {
                plan.car[n++] = 0;
                ++p;
            } else if (p[0] == '\\' && p[1] == 'x') {
                plan.car[n++] = (unsigned char)strtoul(std::string(p + 2, 2).c_str(), nullptr, 16);
                p += 3;
            } else {
                plan.car[n++] = (unsigned char)*p;
            }
        }
        EXPECT_EQ(std::wstring(c.text), std::wstring(formatRange(plan).text)) << c.car;
    }
}
