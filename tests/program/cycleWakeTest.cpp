// --cycle: a new sample wakes the update cycle early, no sooner than its
// time after the last cycle; without samples it keeps the plain pace. On
// the test world's clock, which moves only as the test releases a sleep or
// a timed wait, so each case is decided by the order of events.
#include "support/programFixture.h"
#include "support/udpPeer.h"

namespace {

using Durations = std::vector<DWORD>;

}  // namespace

class CycleWakeTest : public ProgramTest {};

TEST_F(CycleWakeTest, ANewSampleRunsTheNextCycleAfterTenMillisecondsNotFifty)
{
    attachWheel();
    world->setCommandLine(L"tachglow.exe --cycle 10");
    startProgram();
    // The first cycle, then its 10 ms pause, then the wait for a sample.
    ASSERT_TRUE(world->runUntilSleep(2));
    ASSERT_TRUE(world->waitForReceives(1));
    ASSERT_EQ(1u, statusTexts().size());

    // The datagram ends the wait without a release: the cycle runs 10 ms
    // after the last, and pauses again.
    ASSERT_TRUE(sendDatagram("127.0.0.1", 30000, outGaugePacket(6200.0f)));
    ASSERT_TRUE(world->waitForSleeps(3)) << "the sample did not wake the cycle";
    EXPECT_EQ((Durations{10, 40, 10}), world->sleepDurations());
    EXPECT_EQ(2u, calls("Escape").size());
    EXPECT_EQ(6200.0f, lastSentRpm());
    EXPECT_EQ(1u, statusTexts().size()) << "the status line was rewritten 10 ms after the last";

    // No sample: the wait runs out, and 60 ms after the last line the cycle writes the next.
    ASSERT_TRUE(world->runUntilSleep(5));
    EXPECT_EQ((Durations{10, 40, 10, 40, 10}), world->sleepDurations());
    EXPECT_EQ(3u, calls("Escape").size());
    ASSERT_EQ(2u, statusTexts().size());
    EXPECT_NE(std::wstring::npos, statusText().find(L"RPM: 6200")) << statusText().c_str();
}

TEST_F(CycleWakeTest, WithoutSamplesTheCycleRunsEveryFiftyMillisecondsAndWritesItsLine)
{
    const struct {
        const wchar_t* commandLine;
        Durations waits;  // those of four cycles
        bool event;
    } rows[] = {
        // Started plainly: the 50 ms Sleep it always was, and no event.
        {L"tachglow.exe", {50, 50, 50, 50}, false},
        {L"tachglow.exe --cycle 10", {10, 40, 10, 40, 10, 40, 10, 40}, true},
        {L"tachglow.exe --cycle 5", {5, 45, 5, 45, 5, 45, 5, 45}, true},
        {L"tachglow.exe --cycle 50", {50, 50, 50, 50}, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.commandLine);
        freshProcess();
        attachWheel();
        world->setCommandLine(row.commandLine);
        startProgram();
        ASSERT_TRUE(world->runUntilSleep(row.waits.size()));
        EXPECT_EQ(row.waits, world->sleepDurations());
        EXPECT_EQ(4u, calls("Escape").size());
        EXPECT_EQ(4u, statusTexts().size());
        EXPECT_EQ(row.event, process.cycleWake != nullptr);
    }
}
