#include "driveCycle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

namespace {

// Two whole loops sampled every millisecond, finer than any rate the sender uses.
struct DriveRun {
    std::vector<double> times;
    std::vector<EngineSample> samples;
};

DriveRun sampleTwoLoops() {
    DriveRun run;
    const DriveCycle drive;
    const double step = 0.001;
    const int n = static_cast<int>(2.0 * DriveCycle::loopSeconds() / step);
    for (int i = 0; i <= n; ++i) {
        run.times.push_back(i * step);
        run.samples.push_back(drive.at(i * step));
    }
    return run;
}

}  // namespace

TEST(DriveCycle, LoopTakesAFewSeconds) {
    EXPECT_GE(DriveCycle::loopSeconds(), 3.0);
    EXPECT_LE(DriveCycle::loopSeconds(), 20.0);
}

TEST(DriveCycle, StaysBetweenIdleAndTheLimiterAndReachesBoth) {
    const DriveRun run = sampleTwoLoops();
    float lowest = run.samples.front().rpm, highest = lowest;
    for (const EngineSample& s : run.samples) {
        ASSERT_GE(s.rpm, 800.0f);
        ASSERT_LE(s.rpm, DriveCycle::limiterRpm * 1.01f);
        lowest = std::min(lowest, s.rpm);
        highest = std::max(highest, s.rpm);
    }
    EXPECT_LE(lowest, 1000.0f);
    EXPECT_GE(highest, DriveCycle::limiterRpm);
}

TEST(DriveCycle, ThrottleIsFullInGearAndClosedWhileIdlingOrBraking) {
    const DriveRun run = sampleTwoLoops();
    bool launched = false;
    for (std::size_t i = 0; i < run.samples.size(); ++i) {
        const EngineSample& s = run.samples[i];
        // Part open while the clutch slips at the launch speed, full once first gear has caught up.
        const bool slipping = s.gear == 1 && s.rpm == 2000.0f;
        launched = launched || slipping;
        ASSERT_EQ(s.throttle, slipping ? 0.6f : s.gear >= 1 ? 1.0f : 0.0f) << "at " << run.times[i] << " s";
        if (s.brake > 0.0f) {
            ASSERT_EQ(s.throttle, 0.0f) << "at " << run.times[i] << " s";
        }
    }
    EXPECT_TRUE(launched) << "the drive never pulled away on a slipping clutch";
}

TEST(DriveCycle, HoldsTheLimiterInTopGearForHalfASecondThenLifts) {
    const DriveRun run = sampleTwoLoops();
    // The stretches at full throttle in top gear within 1 % of the limiter.
    std::vector<std::pair<double, double>> holds;
    bool holding = false;
    for (std::size_t i = 0; i < run.samples.size(); ++i) {
        const EngineSample& s = run.samples[i];
        const bool on = s.gear == DriveCycle::topGear && s.throttle == 1.0f &&
                        std::fabs(s.rpm - DriveCycle::limiterRpm) <= 0.01f * DriveCycle::limiterRpm;
        if (on && !holding) holds.push_back({run.times[i], run.times[i]});
        if (on) holds.back().second = run.times[i];
        if (!on && holding) {
            SCOPED_TRACE("after the hold at " + std::to_string(run.times[i]) + " s");
            EXPECT_EQ(s.throttle, 0.0f);  // lifted, not shifted or dropped off the limiter
            EXPECT_EQ(s.gear, 0);
        }
        holding = on;
    }
    ASSERT_EQ(holds.size(), 2u);  // once a loop
    for (const auto& [from, to] : holds) {
        EXPECT_GE(to - from, 0.5) << "held from " << from << " s";
        EXPECT_LE(to - from, 0.8) << "held from " << from << " s";
    }
}

// What a listener learning the engine's top speed would find at the sender's own rate:
// the highest speed held within 2 % for at least 200 ms at 90 % throttle or more.
TEST(DriveCycle, TheHighestSpeedHeldAtFullThrottleIsTheLimiter) {
    const DriveCycle drive;
    const double step = 0.01;
    std::vector<EngineSample> samples;
    for (int i = 0; i * step < 2.0 * DriveCycle::loopSeconds(); ++i) samples.push_back(drive.at(i * step));

    float learned = 0.0f;
    const std::size_t span = 21;  // samples 200 ms apart from first to last
    for (std::size_t first = 0; first + span <= samples.size(); ++first) {
        float low = samples[first].rpm, high = low;
        bool fullThrottle = true;
        for (std::size_t i = first; i < first + span; ++i) {
            low = std::min(low, samples[i].rpm);
            high = std::max(high, samples[i].rpm);
            fullThrottle = fullThrottle && samples[i].throttle >= 0.9f;
        }
        if (fullThrottle && high <= low * 1.02f) learned = std::max(learned, low);
    }
    EXPECT_GE(learned, DriveCycle::limiterRpm * 0.99f);
    EXPECT_LE(learned, DriveCycle::limiterRpm * 1.01f);
    EXPECT_GT(learned, DriveCycle::redLineRpm);  // above where the lower gears shift
}

TEST(DriveCycle, PullsThroughEveryGearAndEachUpshiftDropsTheRevs) {
    const DriveRun run = sampleTwoLoops();
    std::set<int> gears;
    int upshifts = 0;
    for (std::size_t i = 1; i < run.samples.size(); ++i) {
        const EngineSample& before = run.samples[i - 1];
        const EngineSample& after = run.samples[i];
        gears.insert(after.gear);
        if (after.gear == before.gear + 1 && before.gear >= 1) {
            SCOPED_TRACE("upshift into gear " + std::to_string(after.gear) + " at " +
                         std::to_string(run.times[i]) + " s");
            ++upshifts;
            EXPECT_GE(before.rpm, DriveCycle::redLineRpm - 100.0f);   // shifted at the red line
            EXPECT_LT(after.rpm, before.rpm - 1000.0f);                // and the revs fell
            EXPECT_NEAR(after.speed, before.speed, 0.1f);             // the car did not
        }
    }
    EXPECT_EQ(gears, (std::set<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(upshifts, 2 * (DriveCycle::topGear - 1));
}

TEST(DriveCycle, RoadSpeedIsPlausible) {
    const DriveRun run = sampleTwoLoops();
    for (std::size_t i = 1; i < run.samples.size(); ++i) {
        const EngineSample& s = run.samples[i];
        ASSERT_GE(s.speed, 0.0f);
        ASSERT_LE(s.speed, 100.0f);
        // No jumps: under 2 g of acceleration or braking between samples a millisecond apart.
        ASSERT_LE(std::fabs(s.speed - run.samples[i - 1].speed), 0.02f) << "at " << run.times[i] << " s";
    }
    EXPECT_EQ(run.samples.front().speed, 0.0f);  // starts standing still
}
