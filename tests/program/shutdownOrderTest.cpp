// The shutdown's three steps in their order: the update flag is cleared, then
// the wheel is unacquired, then the receiver's flag is cleared. The test holds
// both run-flag locks and lets the main thread through one step at a time.
#include "support/programFixture.h"

#include <chrono>
#include <thread>

namespace {

// Waits on the test's own thread, never through the stand-in's Sleep (which parks).
template <typename Ready>
bool within(int milliseconds, Ready ready)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!ready()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace

TEST_F(ProgramTest, TheShutdownClearsTheUpdateFlagThenUnacquiresThenClearsTheReceiverFlag)
{
    attachWheel();
    world->keepThreadsAfterExit(true);
    startAndRunFirstCycle();
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(process.updateRun.lock, INFINITE));
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(process.receiverRun.lock, INFINITE));

    world->closeWindow(process.mainWindow);
    // The main thread now waits for the update flag's lock; nothing after it may happen.
    EXPECT_FALSE(within(200, [&] { return !calls("Unacquire").empty(); })) << "unacquired before the update flag";
    EXPECT_EQ(1, process.updateRun.running);

    ASSERT_TRUE(ReleaseMutex(process.updateRun.lock));
    EXPECT_TRUE(within(standin::TestWorld::waitLimitMs, [&] { return !calls("Unacquire").empty(); }))
        << "no Unacquire while the receiver flag's lock is held";
    EXPECT_EQ(0, process.updateRun.running);
    EXPECT_EQ(1, process.receiverRun.running) << "cleared without its lock";
    EXPECT_FALSE(world->exited());

    ASSERT_TRUE(ReleaseMutex(process.receiverRun.lock));
    EXPECT_EQ(0, exitCode());
    EXPECT_EQ(0, process.receiverRun.running);
}
