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
    ASSERT_TRUE(world->waitForSleeps(1)) << "the first cycle never finished";
    ASSERT_TRUE(world->waitForReceives(1));
    ASSERT_EQ(1u, statusTexts().size());

    // The datagram ends the cycle's 50 ms wait without a release; the cycle
    // then waits out the rest of its 10 ms.
    ASSERT_TRUE(sendDatagram("127.0.0.1", 30000, outGaugePacket(6200.0f)));
    ASSERT_TRUE(world->waitForSleeps(2)) << "the sample did not wake the cycle";
    EXPECT_EQ((Durations{50, 10}), world->sleepDurations());
    EXPECT_EQ(1u, calls("Escape").size()) << "a cycle ran before its 10 ms were out";

    world->releaseSleep();
    ASSERT_TRUE(world->waitForSleeps(3));
    EXPECT_EQ(6200.0f, lastSentRpm());
    EXPECT_EQ(1u, statusTexts().size()) << "the status line was rewritten 10 ms after the last";

    // No sample: the wait runs its 50 ms, and 60 ms after the last line the cycle writes the next.
    world->releaseSleep();
    ASSERT_TRUE(world->waitForSleeps(4));
    EXPECT_EQ((Durations{50, 10, 50, 50}), world->sleepDurations());
    EXPECT_EQ(3u, calls("Escape").size());
    ASSERT_EQ(2u, statusTexts().size());
    EXPECT_NE(std::wstring::npos, statusText().find(L"RPM: 6200")) << statusText().c_str();
}

TEST_F(CycleWakeTest, WithoutSamplesEveryCycleWaitsFiftyMillisecondsAndWritesItsLine)
{
    const wchar_t* commandLines[] = {L"tachglow.exe", L"tachglow.exe --cycle 5", L"tachglow.exe --cycle 10",
                                     L"tachglow.exe --cycle 50"};
    for (const wchar_t* commandLine : commandLines) {
        SCOPED_TRACE(testing::Message() << commandLine);
        freshProcess();
        attachWheel();
        world->setCommandLine(commandLine);
        runCycles(4);
        EXPECT_EQ((Durations{50, 50, 50, 50}), world->sleepDurations());
        EXPECT_EQ(4u, calls("Escape").size());
        EXPECT_EQ(4u, statusTexts().size());
        // Started plainly there is no event: the cycle is the 50 ms Sleep it always was.
        EXPECT_EQ(commandLine[12] == 0, process.cycleWake == nullptr);
    }
}
