// Hours without attention: a long run of whatever the wheel's driver answers
// and the simulator sends, a flood of datagrams while the cycle runs, and
// closing the window under load. These runs bind the OutGauge port and take
// long under the sanitizers, so they live apart from the other Linux tests.
#include "support/cycleOracle.h"
#include "support/programFixture.h"
#include "support/udpPeer.h"
#include "telemetry/telemetryReceiver.h"

#include <malloc.h>

#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <thread>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TACHGLOW_SANITIZER_ALLOCATOR 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TACHGLOW_SANITIZER_ALLOCATOR 1
#endif
#ifdef TACHGLOW_SANITIZER_ALLOCATOR
#include <sanitizer/allocator_interface.h>
#endif

using namespace oracle;
using standin::ControllerCall;
using standin::ScriptedController;

namespace {

const uint16_t PORT = 30000;
const size_t FLOOD_DATAGRAMS = 200000;

// Bytes the program has allocated and not freed (the sanitizers' own count
// where they replace the allocator). Under valgrind this stays constant,
// and valgrind's own leak check takes over.
size_t heapInUse()
{
#ifdef TACHGLOW_SANITIZER_ALLOCATOR
    return __sanitizer_get_current_allocated_bytes();
#else
    struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

// A wheel whose driver answers at random: every result the cycle tells
// apart, the other results a driver may give, and arbitrary words.
class RandomWheel {
public:
    explicit RandomWheel(unsigned seed) : random_(seed) { seen.acquires.reserve(16); }

    HRESULT answer(ControllerCall& call)
    {
        const std::string method = call.method;
        if (method == "Poll") {
            seen.polls++;
            return seen.poll = oneIn(2) ? 0 : anyResult();
        }
        if (method == "Acquire") {
            // Mostly "already acquired" or acquired, so that both limits are met.
            HRESULT result = oneIn(2) ? S_FALSE : oneIn(2) ? 0 : anyResult();
            seen.acquires.push_back(result);
            return result;
        }
        if (method == "GetDeviceState") {
            seen.reads++;
            seen.read = oneIn(4) ? anyResult() : 0;
            call.xAxis = seen.xAxisGiven = (LONG)random_();
            return seen.read;
        }
        if (method == "Escape") {
            seen.escapes++;
            const unsigned char* in = (const unsigned char*)call.in;
            seen.record.assign(in, in + call.inSize);
            return seen.escape = oneIn(4) ? anyResult() : 0;
        }
        return 0;  // opening the wheel
    }

    CycleSeen seen;

private:
    bool oneIn(unsigned count) { return random_() % count == 0; }

    HRESULT anyResult()
    {
        static const HRESULT named[] = {0,           S_FALSE,         ACCESS_DENIED,   NOT_ACQUIRED,
                                        INPUT_LOST,  ALREADY_ACQUIRED, INVALID_ARG,    NOT_INITIALIZED,
                                        GENERIC_FAILURE, (HRESULT)0x80000000, 0x7FFFFFFF, 2};
        unsigned pick = random_() % 16;
        return pick < 12 ? named[pick] : (HRESULT)random_();
    }

    std::mt19937 random_;
};

// Speeds a datagram may carry: the ordinary, the edges of the floor, and
// every kind of float there is; now and then arbitrary bits.
float anySpeed(std::mt19937& random)
{
    static const float speeds[] = {0.0f,      -0.0f,     99.99f,        100.0f,         250.5f,
                                   7500.0f,   12345678.0f, FLT_MAX,     -FLT_MAX,       FLT_MIN,
                                   FLT_TRUE_MIN, -FLT_TRUE_MIN, INFINITY, -INFINITY,    NAN,
                                   -NAN,      999999.5f, 1e-7f,         -3.5f,          4000.0f};
    unsigned pick = random() % 24;
    if (pick < 20)
        return speeds[pick];
    uint32_t bits = random();
    float value;
    memcpy(&value, &bits, sizeof(value));
    return value;
}

size_t soakCycles()
{
    const char* configured = getenv("TACHGLOW_SOAK_CYCLES");
    if (configured && *configured)
        return (size_t)strtoull(configured, nullptr, 10);
    return 20000;
}

}  // namespace

class EnduranceTest : public ProgramTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(udpPortIsFree(PORT))
            << "UDP port 127.0.0.1:30000 is held by another program; these tests need it free";
    }

    // For runs of hours: nothing recorded beyond the last status text.
    void boundTheRecord()
    {
        world->recordCalls(false);
        world->keepLastTexts(1);
    }

    void startReceiving()
    {
        runCycles(1);
        ASSERT_TRUE(world->waitForReceives(1));
    }
};

TEST_F(EnduranceTest, LongRunOfRandomWheelAnswersAndDatagramsKeepsMemoryFlatAndEveryLineWhole)
{
    const size_t cycles = soakCycles();
    const unsigned seed = 20240611;
    auto wheel = std::make_shared<RandomWheel>(seed);
    ScriptedController controller;
    controller.answer = [wheel](ControllerCall& call) { return wheel->answer(call); };
    attachWheel(controller);
    boundTheRecord();
    startReceiving();

    std::mt19937 random(seed + 1);
    DatagramSender sender(PORT);
    // The receiver's buffer as the program's rules make it: zeros at first,
    // each datagram laid over what the earlier ones left.
    unsigned char buffer[OUTGAUGE_BUFFER_SIZE] = {};
    std::vector<unsigned char> datagram(OUTGAUGE_BUFFER_SIZE);
    LONG lastX = wheel->seen.xAxisAfter(0);
    size_t baseline = 0, peak = 0;
    const size_t warmUp = std::min<size_t>(1000, cycles / 10);

    size_t cycle = 1;
    for (; cycle <= cycles; ++cycle) {
        if (random() % 4 == 0) {
            size_t length = 1 + random() % OUTGAUGE_BUFFER_SIZE;
            for (size_t i = 0; i < length; ++i)
                datagram[i] = (unsigned char)random();
            float speed = anySpeed(random);
            if (length >= 20)
                memcpy(&datagram[16], &speed, sizeof(speed));
            memcpy(buffer, datagram.data(), length);
            size_t before = world->receives();
            ASSERT_TRUE(sender.send(datagram.data(), length));
            ASSERT_TRUE(world->waitForReceives(before + 1)) << "the receiver stalled at cycle " << cycle;
        }
        wheel->seen.clear();
        ASSERT_TRUE(world->runUntilSleep(cycle + 1)) << "cycle " << cycle << " never finished";

        // What the line must say, from what the wheel was told and answered.
        const CycleSeen& seen = wheel->seen;
        float sent = sentFor(floatAt(buffer + OUTGAUGE_RPM_OFFSET));
        lastX = seen.xAxisAfter(lastX);
        std::wstring expected = expectedLine(seen, lastX, sent);
        std::wstring line = statusText();
        if (line != expected || !callsAndRecordRight(seen, sent)) {
            ADD_FAILURE() << "cycle " << cycle << " (seed " << seed << ")\n  shown:    " << testing::PrintToString(line)
                          << "\n  expected: " << testing::PrintToString(expected)
                          << "\n  calls and escape record as allowed: " << callsAndRecordRight(seen, sent);
            break;
        }

        if (cycle == warmUp) {
            baseline = peak = heapInUse();
        } else if (cycle > warmUp && cycle % 1000 == 0) {
            peak = std::max(peak, heapInUse());
        }
    }
    if (cycle <= cycles)
        return;  // the line was wrong: nothing to say about memory
    peak = std::max(peak, heapInUse());
    RecordProperty("cycles", std::to_string(cycles));
    RecordProperty("heapGrowthBytes", std::to_string(peak - baseline));
    // Nothing in a cycle lives on into the next: after the warm-up the heap
    // in use no longer grows, however long the program runs.
    EXPECT_LE(peak - baseline, 64u * 1024u) << "heap in use grew over " << cycles - warmUp << " cycles";
    EXPECT_TRUE(world->messageBoxes().empty());
    EXPECT_EQ(0, closeAndExit());
}

TEST_F(EnduranceTest, AFloodOfDatagramsWhileCyclesRunLosesNoneAndTheLastOneWins)
{
    // Each datagram carries a larger speed than the one before, so a cycle
    // that took a speed out of order, or one no datagram carried, shows.
    const float firstSpeed = 5001.0f;  // above the fallback the first cycles send
    struct Seen {
        float last = 0.0f;
        size_t escapes = 0, outOfOrder = 0, neverSent = 0;
    };
    auto seen = std::make_shared<Seen>();
    ScriptedController controller;
    controller.answer = [seen, firstSpeed](ControllerCall& call) -> HRESULT {
        if (std::string(call.method) == "Acquire")
            return S_FALSE;
        if (std::string(call.method) == "Escape") {
            float rpm = floatAt((const unsigned char*)call.in + 8);
            bool carried = rpm == std::floor(rpm) && rpm >= firstSpeed && rpm < firstSpeed + FLOOD_DATAGRAMS;
            seen->neverSent += !(carried || rpm == 5000.0f);
            seen->outOfOrder += rpm < seen->last;
            seen->last = rpm;
            seen->escapes++;
        }
        return 0;
    };
    attachWheel(controller);
    boundTheRecord();
    startReceiving();

    std::atomic<bool> floodOver{false};
    std::atomic<bool> stalled{false};
    std::atomic<size_t> cyclesDuringFlood{0};
    std::thread stepper([&] {
        for (size_t next = world->sleepsEntered() + 1; !floodOver; ++next) {
            if (!world->runUntilSleep(next)) {
                stalled = true;
                return;
            }
            cyclesDuringFlood++;
        }
    });

    // As fast as the receiver takes them: never more in flight than the
    // socket's buffer holds, so none is dropped on the way.
    const size_t inFlight = 64;
    DatagramSender sender(PORT);
    std::vector<unsigned char> packet = outGaugePacket(0.0f);
    bool allSent = true;
    for (size_t i = 0; i < FLOOD_DATAGRAMS && allSent; ++i) {
        size_t handled = world->receives() - 1;
        if (i - handled >= inFlight && !world->waitForReceives(i - inFlight + 2))
            break;
        float speed = firstSpeed + (float)i;
        memcpy(&packet[16], &speed, sizeof(speed));
        allSent = sender.send(packet.data(), packet.size());
    }
    bool allReceived = world->waitForReceives(FLOOD_DATAGRAMS + 1);
    floodOver = true;
    stepper.join();

    ASSERT_TRUE(allSent);
    EXPECT_TRUE(allReceived) << "received " << world->receives() - 1 << " of " << FLOOD_DATAGRAMS;
    EXPECT_FALSE(stalled) << "a cycle never finished during the flood";
    EXPECT_EQ(0u, seen->outOfOrder);
    EXPECT_EQ(0u, seen->neverSent);
    EXPECT_FALSE(world->threads()[1].ended) << "the receiver is alive";
    EXPECT_TRUE(world->messageBoxes().empty());
    RecordProperty("cyclesDuringFlood", std::to_string(cyclesDuringFlood.load()));

    // The receiver now waits in its receive, holding nothing: the cycle
    // goes on, and sends the last speed of the flood.
    nextCycle();
    nextCycle();
    EXPECT_EQ(firstSpeed + (FLOOD_DATAGRAMS - 1), seen->last);
    EXPECT_EQ(L"RPM: " + percentG(firstSpeed + (FLOOD_DATAGRAMS - 1)), statusText().substr(statusText().rfind(L"RPM: ")));
    EXPECT_EQ(0, closeAndExit());
}

TEST_F(EnduranceTest, ClosingTheWindowWhileDatagramsAndCyclesRunEndsWithExitCodeZero)
{
    std::mt19937 random(7);
    for (int round = 0; round < 100; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        freshProcess();
        attachWheel();  // answers as a real wheel does, Unacquire at shutdown included
        boundTheRecord();
        startReceiving();

        std::atomic<bool> stop{false};
        std::thread flood([&stop, round] {
            DatagramSender sender(PORT);
            std::vector<unsigned char> packet = outGaugePacket(1000.0f + round);
            while (!stop)
                sender.send(packet.data(), packet.size());
        });

        for (unsigned cycle = random() % 5; cycle > 0; --cycle)
            nextCycle();
        // Let the update thread into its next cycle and close the window
        // while it runs: the shutdown's Unacquire meets the cycle's calls.
        world->releaseSleep();
        for (volatile unsigned spin = random() % 20000; spin > 0; --spin) {
        }
        world->closeWindow(process.mainWindow);
        int code = exitCode();

        stop = true;
        flood.join();
        EXPECT_EQ(0, code);
        EXPECT_TRUE(world->messageBoxes().empty());
        if (HasFailure())
            break;
    }
}
