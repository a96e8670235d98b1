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

TEST(DriveCycle, StaysBetweenIdleAndRedLineAndReachesBoth) {
    const DriveRun run = sampleTwoLoops();
    float lowest = run.samples.front().rpm, highest = lowest;
    for (const EngineSample& s : run.samples) {
        ASSERT_GE(s.rpm, 800.0f);
        ASSERT_LE(s.rpm, DriveCycle::redLineRpm);
        lowest = std::min(lowest, s.rpm);
        highest = std::max(highest, s.rpm);
    }
    EXPECT_LE(lowest, 1000.0f);
    EXPECT_GE(highest, DriveCycle::redLineRpm - 50.0f);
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
