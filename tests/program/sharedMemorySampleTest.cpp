// Each shared-memory reader against views laid out as the games lay them
// out: the speed, the range and the shift lights from the game's figures,
// and not racing while paused, in the menus, in a replay or with no car.
#include "support/sharedMemoryViews.h"
#include "telemetry/sharedMemory/mappingLayouts.h"
#include "telemetry/sharedMemory/sharedMemorySample.h"

#include <gtest/gtest.h>

#include <string>

using namespace views;

namespace {

// Reads the car name up to its first NUL byte, so the reader must leave sample.car NUL-terminated
// within the field, or this runs past it.
std::string carOf(const TelemetrySample& sample)
{
    return std::string((const char*)sample.car);
}

// Builds one iRacing view and parses its session text first, then hands that result to the row
// reader over the same bytes, so both see one consistent frame.
TelemetrySample iRacingSample(const IRacingFrame& frame)
{
    Bytes view = iRacing(frame);
    return readIRacing(view.data(), view.size(), readIRacingSession(view.data(), view.size()));
}

TEST(SharedMemorySample, IRacingFindsItsVariablesByNameInEitherOrder)
{
    // The frame is laid out once in each variable order; every expectation must hold for both, so
    // the reader cannot rely on a variable's position.
    for (bool reversed : {false, true}) {
        IRacingFrame frame;
        frame.reversed = reversed;
        frame.rpm = 10900.0f;
        // With these warning bits set in the row, the sample is expected to report the pit
        // limiter.
        frame.engineWarnings = 0x10 | 0x20;
        TelemetrySample sample = iRacingSample(frame);
        ASSERT_TRUE(sample.valid) << reversed;
        EXPECT_FLOAT_EQ(10900.0f, sample.engineRpm) << "the newest row's speed, not an older one's";
        EXPECT_TRUE(sample.raceOn);
        EXPECT_TRUE(sample.pitLimiter);
        // These five figures come from the default frame; the running-program test expects the
        // same numbers as published, so changing the view's defaults means changing both tests.
        EXPECT_FLOAT_EQ(13000.0f, sample.topRpm);
        EXPECT_FLOAT_EQ(10560.0f, sample.firstLightRpm);
        EXPECT_FLOAT_EQ(11057.0f, sample.shiftRpm);
        EXPECT_FLOAT_EQ(11473.0f, sample.allLightsRpm);
        EXPECT_FLOAT_EQ(11629.0f, sample.blinkRpm);
        EXPECT_EQ("Formula Test", carOf(sample)) << "the entry whose CarIdx is DriverCarIdx";
        EXPECT_STREQ("iracing", sample.source);
    }
}

TEST(SharedMemorySample, IRacingLightsFromTheRowFirstThenTheSessionText)
{
    IRacingFrame frame;
    // With every shift-light field in the row at zero, the reader falls back to the session text's
    // figures, which are the same ones the default frame's row would give.
    frame.slFirst = 0.0f, frame.slShift = 0.0f, frame.slLast = 0.0f, frame.slBlink = 0.0f;
    TelemetrySample sample = iRacingSample(frame);
    EXPECT_FLOAT_EQ(10560.0f, sample.firstLightRpm);
    EXPECT_FLOAT_EQ(11629.0f, sample.blinkRpm);

    frame = IRacingFrame();
    // A non-zero row figure wins even when the session text holds another value.
    frame.slFirst = 9000.0f;  // another car's, before the text catches up
    EXPECT_FLOAT_EQ(9000.0f, iRacingSample(frame).firstLightRpm);

    frame = IRacingFrame();
    // A session naming only the driver's car has no rev figures: the car name comes from CarPath
    // and topRpm stays at zero.
    frame.session = "DriverInfo:\n DriverCarIdx: 3\n Drivers:\n - CarIdx: 3\n   CarPath: mx5 mx52016\n";
    sample = iRacingSample(frame);
    EXPECT_EQ("mx5 mx52016", carOf(sample));
    EXPECT_FLOAT_EQ(0.0f, sample.topRpm);
}

TEST(SharedMemorySample, IRacingIsNotRacingOffTrackInAReplayOrDisconnected)
{
    IRacingFrame off, replay, gone;
    off.onTrack = false;
    replay.replay = true;
    gone.connected = false;
    for (const IRacingFrame& frame : {off, replay, gone}) {
        TelemetrySample sample = iRacingSample(frame);
        // Each case reads fine yet is not racing, so valid and raceOn must be judged apart.
        EXPECT_TRUE(sample.valid);
        EXPECT_FALSE(sample.raceOn);
    }
}

TEST(SharedMemorySample, AssettoTakesTheEngineTheStatusAndTheCar)
{
    struct Case {
        int status;
        bool raceOn;
    } cases[] = {{0, false}, {1, false}, {2, true}, {3, false}};
    for (const Case& c : cases) {
        AssettoFrame frame;
        frame.status = c.status;
        frame.pitLimiter = true;
        Bytes physics = assettoPhysics(frame), graphics = assettoGraphics(frame), statics = assettoStatic(frame);
        TelemetrySample sample = readAssetto(physics.data(), physics.size(), graphics.data(), graphics.size(),
                                             statics.data(), statics.size());
        ASSERT_TRUE(sample.valid);
        EXPECT_EQ(c.raceOn, sample.raceOn) << c.status;
        EXPECT_FLOAT_EQ(7000.0f, sample.engineRpm);
        EXPECT_FLOAT_EQ(8500.0f, sample.topRpm);
        EXPECT_TRUE(sample.pitLimiter);
        EXPECT_EQ("ks_test_car", carOf(sample));
    }
    AssettoFrame frame;
    Bytes physics = assettoPhysics(frame), graphics = assettoGraphics(frame);
    // The static view is optional: without it the sample is still valid but has no top speed.
    TelemetrySample noStatic = readAssetto(physics.data(), physics.size(), graphics.data(), graphics.size(), nullptr, 0);
    EXPECT_TRUE(noStatic.valid);
    EXPECT_FLOAT_EQ(0.0f, noStatic.topRpm);
    // One byte short of the physics layout makes the whole sample invalid.
    EXPECT_FALSE(readAssetto(physics.data(), ASSETTO_PHYSICS_SIZE - 1, graphics.data(), graphics.size(), nullptr, 0).valid);
}

TEST(SharedMemorySample, Pcars2PlaysOnlyInState2WithACarViewed)
{
    struct Case {
        uint32_t gameState;
        int viewed;
        bool raceOn;
    } cases[] = {{2, 0, true}, {0, 0, false}, {1, 0, false}, {3, 0, false}, {4, 0, false},
                 {5, 0, false}, {6, 0, false}, {7, 0, false}, {2, -1, false}};
    for (const Case& c : cases) {
        Pcars2Frame frame;
        frame.gameState = c.gameState, frame.viewed = c.viewed, frame.carFlags = 0x08;
        Bytes view = pcars2(frame);
        TelemetrySample sample = readPcars2(view.data(), view.size());
        ASSERT_TRUE(sample.valid);
        EXPECT_EQ(c.raceOn, sample.raceOn) << c.gameState << " " << c.viewed;
        EXPECT_FLOAT_EQ(6500.0f, sample.engineRpm);
        EXPECT_FLOAT_EQ(8200.0f, sample.topRpm);
        EXPECT_TRUE(sample.pitLimiter);
        EXPECT_EQ("Test GT3", carOf(sample));
    }
    Pcars2Frame old;
    // A frame whose version is 8 is not read at all, rather than read with the wrong offsets.
    old.version = 8;
    Bytes view = pcars2(old);
    EXPECT_FALSE(readPcars2(view.data(), view.size()).valid);
}

TEST(SharedMemorySample, RaceRoomReadsEachLayoutInRpm)
{
    // RaceRoom's five known layouts put the same figures at different offsets; each must give the
    // same result.
    for (int layout = 0; layout < 5; ++layout) {
        RaceRoomFrame frame;
        frame.layout = layout;
        frame.pitLimiter = 1;
        Bytes view = raceRoom(frame);
        TelemetrySample sample = readRaceRoom(view.data(), view.size());
        ASSERT_TRUE(sample.valid) << RACEROOM_LAYOUTS[layout].name;
        // The game gives radians per second; the reader turns them into rpm by multiplying by
        // 60/(2π), so 600 becomes about 5729.6, 800 about 7639.4 and 750 about 7162.0.
        EXPECT_NEAR(600.0 * 60 / (2 * 3.14159265), sample.engineRpm, 0.1) << RACEROOM_LAYOUTS[layout].name;
        EXPECT_NEAR(800.0 * 60 / (2 * 3.14159265), sample.topRpm, 0.1);
        EXPECT_NEAR(750.0 * 60 / (2 * 3.14159265), sample.shiftRpm, 0.1);
        EXPECT_TRUE(sample.pitLimiter);
        EXPECT_TRUE(sample.raceOn);
        EXPECT_EQ("model 1234", carOf(sample));
    }
    RaceRoomFrame paused, menus, replay, noCar;
    // A negative engine speed stands for no car; like pause, menus and replay it clears raceOn.
    paused.paused = 1, menus.inMenus = 1, replay.inReplay = 1, noCar.engineRadians = -1.0f;
    for (const RaceRoomFrame& frame : {paused, menus, replay, noCar}) {
        Bytes view = raceRoom(frame);
        EXPECT_FALSE(readRaceRoom(view.data(), view.size()).raceOn);
    }
    // 3.4's offsets read as 2.16's would give another speed: the version decides.
    RaceRoomFrame unknown;
    Bytes view = raceRoom(unknown);
    // Minor version 9 matches no known layout, so the view is refused as invalid.
    put32(view, RACEROOM_VERSION_MINOR, 9);
    EXPECT_FALSE(readRaceRoom(view.data(), view.size()).valid);
}

TEST(SharedMemorySample, LmuReadsThePlayersBlockOnlyOnTrackAndRunning)
{
    LmuFrame frame;
    frame.vehicle.limiter = true;
    Bytes view = lmu(frame);
    TelemetrySample sample = readLmu(view.data(), view.size());
    ASSERT_TRUE(sample.valid);
    EXPECT_TRUE(sample.raceOn);
    EXPECT_FLOAT_EQ(7200.0f, sample.engineRpm);
    EXPECT_FLOAT_EQ(9000.0f, sample.topRpm);
    EXPECT_TRUE(sample.pitLimiter);
    EXPECT_EQ("Test Hypercar", carOf(sample));

    LmuFrame paused, monitor, garage, noCar, pastTheEnd;
    // Each frame breaks one racing condition: a game phase of 9, not in realtime, a non-zero
    // options location, or no vehicle.
    paused.gamePhase = 9, monitor.inRealtime = false, garage.optionsLocation = 1, noCar.hasVehicle = false;
    // The player index points past the blocks the view holds; the reader must report not racing
    // instead of reading beyond the view.
    pastTheEnd.playerIndex = 4;  // a block the view does not hold
    for (const LmuFrame& notRacing : {paused, monitor, garage, noCar, pastTheEnd}) {
        Bytes other = lmu(notRacing);
        EXPECT_FALSE(readLmu(other.data(), other.size()).raceOn);
    }
}

TEST(SharedMemorySample, RFactor2FindsThePlayerByTheScoringId)
{
    RFactor2Frame frame;
    Bytes telemetry = rFactor2Telemetry(frame), scoring = rFactor2Scoring(frame);
    // The scoring view names the player; that id picks the matching block out of the telemetry
    // view.
    TelemetrySample sample = readRFactor2(telemetry.data(), telemetry.size(), scoring.data(), scoring.size());
    ASSERT_TRUE(sample.valid);
    EXPECT_TRUE(sample.raceOn);
    EXPECT_FLOAT_EQ(7200.0f, sample.engineRpm);
    EXPECT_EQ("Test Hypercar", carOf(sample));

    RFactor2Frame paused, monitor;
    paused.gamePhase = 9, monitor.inRealtime = false;
    for (const RFactor2Frame& notRacing : {paused, monitor}) {
        Bytes t = rFactor2Telemetry(notRacing), s = rFactor2Scoring(notRacing);
        EXPECT_FALSE(readRFactor2(t.data(), t.size(), s.data(), s.size()).raceOn);
    }
    // The player's telemetry not yet published: not racing, nothing lit.
    Bytes none = rFactor2Telemetry(frame, 0);
    // With no telemetry blocks, the player's id matches nothing: the speed stays at zero and the
    // wheel is left unlit.
    TelemetrySample noCar = readRFactor2(none.data(), none.size(), scoring.data(), scoring.size());
    EXPECT_FALSE(noCar.raceOn);
    EXPECT_FLOAT_EQ(0.0f, noCar.engineRpm);
}

}  // namespace
