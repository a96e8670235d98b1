// What the lights get from the telemetry: learning a car's red line from
// traces, and the range, the blink and the lights out, stepped by hand.
#include "revlight/redLineLearner.h"
#include "revlight/revLightPlan.h"
#include "revlight/statusLine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

TelemetrySample outGauge(const char* car, float rpm, float throttle)
{
    TelemetrySample s;
    s.valid = true;
    s.engineRpm = rpm;
    s.throttle = throttle;
    memcpy(s.car, car, strnlen(car, 4));
    return s;
}

// A trace: `count` samples of `rpm` (plus a wobble) at 100 a second, as the games send.
struct Trace {
    RedLineLearner learner;
    DWORD now = 5000;

    void hold(const char* car, float rpm, float throttle, int count, float wobble = 0.0f)
    {
        for (int i = 0; i < count; ++i) {
            float r = rpm + (i % 2 ? wobble : -wobble);
            learnFromSample(learner, outGauge(car, r, throttle), now);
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

TEST(RedLineLearnerTest, WithTheTableFullTheOldestCarMakesRoom)
{
    Trace trace;
    char name[5] = "C000";
    for (int i = 0; i <= LEARNED_CARS; ++i) {
        name[1] = (char)('A' + i / 26);
        name[2] = (char)('A' + i % 26);
        trace.hold(name, 5000.0f + i, 1.0f, 30);
        EXPECT_EQ(5000.0f + i, trace.top()) << name;
    }
    name[1] = 'A';
    name[2] = 'B';
    trace.hold(name, 900.0f, 0.0f, 1);
    EXPECT_EQ(5001.0f, trace.top()) << "the second car is still known";
    name[2] = 'A';
    trace.hold(name, 900.0f, 0.0f, 1);
    EXPECT_EQ(0.0f, trace.top()) << "the first car's place went to the last";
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
    fromTheGame.receive(forza(1, 0.0f, 3000.0f));
    EXPECT_EQ(7500.0f, fromTheGame.next().redLineRpm) << "no top speed from the game: the plain range";
    fromTheGame.receive(forza(1, INFINITY, 3000.0f));
    EXPECT_EQ(7500.0f, fromTheGame.next().redLineRpm);
}

TEST(RevLightPlanTest, FlashBlinksAtTheRedLineAndWithTheShiftLight)
{
    Cycles c;
    c.options.flash = true;
    c.receive(outGauge("XRT", 7000.0f, 1.0f));
    EXPECT_EQ(std::vector<float>({7000.0f, 7000.0f}), c.sent(2));
    c.receive(outGauge("XRT", 7500.0f, 1.0f));
    // All on for 100 ms, all off for 100 ms, at 50 ms a cycle.
    EXPECT_EQ(std::vector<float>({7500.0f, 7500.0f, 0.0f, 0.0f, 7500.0f, 7500.0f, 0.0f}), c.sent(7));
    c.receive(outGauge("XRT", 7400.0f, 1.0f));
    EXPECT_EQ(std::vector<float>({7400.0f}), c.sent(1));
    c.receive(outGauge("XRT", 9000.0f, 1.0f));
    EXPECT_EQ(std::vector<float>({7500.0f, 7500.0f, 0.0f}), c.sent(3)) << "a new blink starts lit";

    TelemetrySample shift = outGauge("XRT", 6000.0f, 1.0f);
    shift.shiftLight = true;
    c.receive(shift);
    EXPECT_EQ(std::vector<float>({0.0f, 7500.0f, 7500.0f}), c.sent(3)) << "the blink goes on through the shift light";

    // Without --flash the shift light changes nothing, and the fallback never blinks.
    Cycles plain;
    plain.receive(shift);
    EXPECT_EQ(std::vector<float>({6000.0f, 6000.0f, 6000.0f}), plain.sent(3));
    Cycles narrow;
    narrow.options.flash = true;
    narrow.options.firstLightRpm = 1000.0f;
    narrow.options.redLineRpm = 3000.0f;
    EXPECT_EQ(std::vector<float>({5000.0f, 5000.0f, 5000.0f}), narrow.sent(3));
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
    keep.receive(forza(0, 0.0f, 0.0f));
    EXPECT_EQ(5000.0f, keep.next().currentRpm);
}

TEST(StatusLineRangeTest, TheRangeFieldInWholeRpmWithTheCarAndOff)
{
    const struct {
        float first, red;
        unsigned char car[4];
        bool out;
        const wchar_t* text;
    } cases[] = {
        {4000.0f, 7500.0f, {0, 0, 0, 0}, false, L" Range: 4000-7500"},
        {5382.5f, 7689.6f, {'X', 'R', 'T', 0}, false, L" Range: 5383-7690 (XRT)"},
        {1.0f, 30000.0f, {'U', 'F', '1', 'R'}, true, L" Range: 1-30000 (UF1R) Off"},
        {4000.0f, 7500.0f, {0, 'X', 'R', 'T'}, false, L" Range: 4000-7500"},
        // A mod's binary id, or anything not printable, as its bytes.
        {4000.0f, 7500.0f, {0x58, 0x01, 0xFF, 0x00}, false, L" Range: 4000-7500 (5801FF00)"},
        {4000.0f, 7500.0f, {'A', ' ', 'B', 0}, false, L" Range: 4000-7500 (41204200)"},
    };
    for (const auto& c : cases) {
        RevLightPlan plan = {};
        plan.firstLightRpm = c.first;
        plan.redLineRpm = c.red;
        plan.lightsOut = c.out;
        memcpy(plan.car, c.car, 4);
        EXPECT_EQ(std::wstring(c.text), std::wstring(formatRange(plan).text));
    }
}
