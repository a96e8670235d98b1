// Two things between the receiver and the lights, through the running
// program with real datagrams on the loopback: which game lights the wheel
// when two send at once, and that the red-line learner takes every datagram
// with its own arrival time however late a cycle runs.
#include "support/gameDatagrams.h"
#include "support/programFixture.h"
#include "support/udpPeer.h"

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

Bytes forzaRacing(float rpm)
{
    Bytes forza(324, 0);
    putU32(forza, 0, 1);
    putF32(forza, 8, 9000.0f);
    putF32(forza, 16, rpm);
    return forza;
}

// An LFS car at full throttle with its shift light fitted, lit or not.
Bytes lfsAtFullThrottle(float rpm, bool shiftLight)
{
    Bytes packet = outGaugePacket(rpm);
    putU32(packet, 40, 1);
    putU32(packet, 44, shiftLight ? 1 : 0);
    putF32(packet, 48, 1.0f);
    return packet;
}

// A folder of the test's own (the mappings' root, the red-lines file), removed afterwards.
struct TestFolder {
    std::string path;
    TestFolder()
    {
        char pattern[] = "/tmp/tachglow-holder-XXXXXX";
        path = mkdtemp(pattern);
        mkdir((path + "/dev").c_str(), 0700);
        mkdir((path + "/dev/shm").c_str(), 0700);
    }
    ~TestFolder() { (void)system(("rm -rf '" + path + "'").c_str()); }
    std::string read(const std::string& name) const
    {
        std::ifstream in(path + "/" + name, std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }
};

}  // namespace

class HolderAndLearnerTest : public ProgramTest {
protected:
    void SetUp() override { ASSERT_TRUE(udpPortIsFree(30000) && udpPortIsFree(4444) && udpPortIsFree(5300)); }

    // Sends and waits until the receiver has handled the datagram: its wait
    // entered twice more, as the first may have begun before the datagram
    // came. An empty datagram on OutGauge's second port (skipped) wakes it
    // for the second, as auto with no shared-memory game may wait a second.
    void deliver(uint16_t port, const Bytes& datagram)
    {
        size_t before = world->receives();
        ASSERT_TRUE(sendDatagram("127.0.0.1", port, datagram));
        ASSERT_TRUE(world->waitForReceives(before + 1));
        ASSERT_TRUE(sendDatagram("127.0.0.1", 4444, {}));
        ASSERT_TRUE(world->waitForReceives(before + 2));
    }

    std::wstring lineEnd()
    {
        std::wstring line = statusText();
        return line.substr(line.rfind(L"RPM: "));
    }

    TestFolder folder;
};

// LFS at 100 Hz, then Forza starting at 60 Hz while LFS goes on, each
// cycle's LFS datagrams sent after Forza's: the lights follow Forza from its
// first datagram, and LFS again only once Forza has been quiet a second.
// On the test world's clock, 50 ms a cycle.
TEST_F(HolderAndLearnerTest, TheGameThatStartsTakesTheLightsAndKeepsThemWhileItSends)
{
    world->setFileMappingRoot(folder.path);
    attachWheel();
    world->setCommandLine(L"tachglow.exe --telemetry auto");
    runCycles(1);
    for (int cycle = 0; cycle < 3; ++cycle) {
        for (int i = 0; i < 5; ++i)
            deliver(30000, outGaugePacket(5000.0f));
        nextCycle();
        ASSERT_EQ(5000.0f, lastSentRpm());
    }
    EXPECT_EQ(L"RPM: 5000 Range: 4000-7500 (XRT)", lineEnd());

    for (int cycle = 0; cycle < 10; ++cycle) {
        SCOPED_TRACE("Forza's cycle " + std::to_string(cycle));
        float forza = 6100.0f + cycle;
        for (int i = 0; i < 3; ++i)
            deliver(5300, forzaRacing(forza));
        for (int i = 0; i < 5; ++i)
            deliver(30000, outGaugePacket(5000.0f));
        nextCycle();
        EXPECT_EQ(forza, lastSentRpm());
        EXPECT_EQ(L"RPM: " + std::to_wstring((int)forza) + L" Range: 4000-7500 (Forza Horizon)", lineEnd());
    }

    // Forza has gone: its last datagram stays on the wheel for a second.
    for (int cycle = 1; cycle <= 22; ++cycle) {
        for (int i = 0; i < 5; ++i)
            deliver(30000, outGaugePacket(5000.0f));
        nextCycle();
        float expected = cycle < 20 ? 6109.0f : cycle > 20 ? 5000.0f : lastSentRpm();
        EXPECT_EQ(expected, lastSentRpm()) << cycle * 50 << " ms after Forza's last datagram";
    }
    EXPECT_EQ(0, closeAndExit());
}

// A pull at 2000 rpm/s (20 rpm a datagram at 100 Hz) with the shift light
// from 8500, then 1.2 s on the limiter at 9000, with the update thread held
// up 300 ms (a busy machine) from just before the light comes on and again
// in the middle of the hold. The shift point is the first datagram with the
// light (a learner fed by the cycles sees a gap of 350 ms there and learns
// none), the hold is learned. Real time here: the cycles and the sender keep
// their pace.
TEST_F(HolderAndLearnerTest, EveryDatagramReachesTheLearnerHoweverLateACycleRuns)
{
    std::atomic<bool> holdUp{false};
    std::atomic<int> heldUp{0};
    standin::ScriptedController wheel;
    wheel.answer = [&](standin::ControllerCall& call) -> HRESULT {
        if (std::string(call.method) == "Escape" && holdUp.exchange(false)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            heldUp++;
        }
        return std::string(call.method) == "Acquire" ? S_FALSE : DI_OK;
    };
    attachWheel(wheel);
    world->sleepForReal(true);
    world->keepLastTexts(4);
    std::wstring file = std::wstring(folder.path.begin(), folder.path.end()) + L"/red-lines";
    world->setCommandLine(L"tachglow.exe --range auto --red-lines " + file);
    startProgram();
    ASSERT_TRUE(world->waitForSleeps(1));

    DatagramSender sender(30000);
    auto next = std::chrono::steady_clock::now();
    auto send = [&](const Bytes& datagram) {
        ASSERT_TRUE(sender.send(datagram.data(), datagram.size()));
        next += std::chrono::milliseconds(10);
        std::this_thread::sleep_until(next);
    };
    for (float rpm = 7000.0f; rpm < 9000.0f; rpm += 20.0f) {
        if (rpm == 8400.0f)
            holdUp = true;
        send(lfsAtFullThrottle(rpm, rpm >= 8500.0f));
    }
    for (int i = 0; i < 120; ++i) {
        if (i == 50)
            holdUp = true;
        send(lfsAtFullThrottle(9000.0f, true));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(2, heldUp.load()) << "the update thread was not held up";
    world->closeWindow(process.mainWindow);
    EXPECT_EQ(0, exitCode());

    std::string text = folder.read("red-lines");
    size_t line = text.find("\noutgauge \"XRT\" top=");
    ASSERT_NE(std::string::npos, line) << text;
    float top = 0.0f, shift = 0.0f;
    ASSERT_EQ(2, sscanf(text.c_str() + line + 1, "outgauge \"XRT\" top=%f shift=%f", &top, &shift)) << text;
    EXPECT_NEAR(9000.0f, top, 90.0f) << "the hold (its mean takes in the end of the pull)";
    EXPECT_GE(shift, 8500.0f) << text;
    EXPECT_LT(shift, 8520.0f) << "within one datagram's rise of the light";
}
