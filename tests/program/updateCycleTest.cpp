// The rev-light update cycle, stepped one cycle at a time through Sleep.
#include "status/describeResult.h"
#include "revlight/revLightCommand.h"
#include "status/statusLine.h"
#include "app/updateThread.h"
#include "support/cycleOracle.h"
#include "support/programFixture.h"

#include <cfloat>
#include <cmath>
#include <cstring>

using standin::DirectInputCall;
using standin::ResultScript;
using standin::ScriptedController;

using oracle::ACCESS_DENIED;
using oracle::GENERIC_FAILURE;
using oracle::INPUT_LOST;
using oracle::INVALID_ARG;
using oracle::NOT_ACQUIRED;
using oracle::NOT_INITIALIZED;

namespace {

// Tallies one cycle's calls by method name; each comparison adds 1 when it matches.
struct Counts {
    size_t poll = 0, acquire = 0, read = 0, escape = 0;
};

Counts count(const std::vector<DirectInputCall>& calls)
{
    Counts c;
    for (const auto& call : calls) {
        c.poll += call.method == "Poll";
        c.acquire += call.method == "Acquire";
        c.read += call.method == "GetDeviceState";
        c.escape += call.method == "Escape";
    }
    return c;
}

// memcpy reads a field from the escape's byte buffer whatever its alignment.
float floatAt(const std::vector<unsigned char>& bytes, size_t offset)
{
    float value;
    memcpy(&value, bytes.data() + offset, sizeof(value));
    return value;
}

uint32_t wordAt(const std::vector<unsigned char>& bytes, size_t offset)
{
    uint32_t value;
    memcpy(&value, bytes.data() + offset, sizeof(value));
    return value;
}

}  // namespace

// An alias so these tests run on the ProgramTest fixture under the UpdateCycleTest name.
typedef ProgramTest UpdateCycleTest;

// Known codes get a name after the caller's label; any other code is written as eight upper-case
// hex digits, e.g. 1 gives "00000001" and 0x80004005 gives "80004005".
TEST(DescribeResult, NamesTheResultsTheWheelCommonlyGivesAndWritesOthersInHex)
{
    const struct {
        HRESULT code;
        const wchar_t* expected;
    } cases[] = {
        {0, L"Poll error: OK"},
        {ACCESS_DENIED, L"Poll error: Access denied"},
        {NOT_ACQUIRED, L"Poll error: Not acquired"},
        {INPUT_LOST, L"Poll error: Input lost"},
        {(HRESULT)0x800700AA, L"Poll error: Aquired"},
        {1, L"Poll error: 00000001"},
        {GENERIC_FAILURE, L"Poll error: 80004005"},
        {INVALID_ARG, L"Poll error: 80070057"},
        {(HRESULT)0x7FFFFFFF, L"Poll error: 7FFFFFFF"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(std::wstring(c.expected), describeResult(c.code, L"Poll error").text) << std::hex << c.code;
    EXPECT_EQ(std::wstring(L"Send RPM error: Not acquired"), describeResult(NOT_ACQUIRED, L"Send RPM error").text);
}

// Anything below 100, including 0, -3.5 and -infinity, is replaced by 5000, while 100 and above
// passes through; the text has at most six significant digits, e.g. 12345678 prints as
// "1.23457e+07".
TEST(SpeedText, SubstitutesTheFallbackBelowTheFloorAndFormatsLikePercentG)
{
    const struct {
        float published;
        float sent;
        const char* text;
    } cases[] = {
        {0.0f, 5000.0f, "5000"},  // no datagram yet
        {99.99f, 5000.0f, "5000"},
        {100.0f, 100.0f, "100"},
        {-3.5f, 5000.0f, "5000"},
        {250.5f, 250.5f, "250.5"},
        {7500.0f, 7500.0f, "7500"},
        {12345678.0f, 12345678.0f, "1.23457e+07"},
        {FLT_MAX, FLT_MAX, "3.40282e+38"},
        {INFINITY, INFINITY, "inf"},
        {-INFINITY, 5000.0f, "5000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        float sent = revLightValue(c.published);
        EXPECT_EQ(c.sent, sent);
        EXPECT_STREQ(c.text, formatSpeed(sent).text);
    }
    EXPECT_TRUE(std::isnan(revLightValue(NAN))) << "a NaN compares false and passes unchanged";
    EXPECT_STREQ("nan", formatSpeed(NAN).text);
    EXPECT_STREQ("nan", formatSpeed(-NAN).text) << "the same text whatever the runtime does with the sign";

    // Every extreme value stays within 15 characters; the longest, "-3.40282e+38", is 12.
    for (float extreme : {FLT_MAX, -FLT_MAX, FLT_MIN, FLT_TRUE_MIN, -FLT_TRUE_MIN, NAN, -NAN, INFINITY, -INFINITY})
        EXPECT_LE(strlen(formatSpeed(extreme).text), 15u) << extreme;
}

namespace {

// One scripted cycle: the results Poll, Acquire, GetDeviceState and Escape give, the X-axis values
// the reads return, the expected status line, and how many Acquire and read calls the cycle should
// make.
struct PollCase {
    const char* name;
    ResultScript poll;
    ResultScript acquire;
    ResultScript read;
    ResultScript escape;
    std::vector<LONG> xAxis;
    const wchar_t* line;
    size_t acquires;
    size_t reads;
};

}  // namespace

TEST_F(UpdateCycleTest, ThePollStepRecoversWithinItsLimitsAndTheLineShowsWhatHappened)
{
    // Traces: with Acquire answering 1 the cycle makes 11 Acquire calls, and with 0 only one.
    // ACCESS_DENIED with Acquire 0 makes 2, one for the poll step's recovery and one for the later
    // acquire. Six ACCESS_DENIED answers then 0 make 7: the poll step gives up after six and the
    // seventh acquire succeeds.
    const std::vector<PollCase> cases = {
        {"all OK, wheel already acquired", {0}, {1}, {0}, {0}, {0},
         L"Poll error: OK Acq error: OK Send RPM error: OK X-axis: 0 Acqs: 11 RPM: 5000", 11, 1},
        {"poll, read, first re-acquire and send all 0", {0}, {0}, {0}, {0}, {4321},
         L"Poll error: OK Acq error: OK Send RPM error: OK X-axis: 4321 Acqs: 1 RPM: 5000", 1, 1},
        {"invalid argument skips the read", {INVALID_ARG}, {1}, {0}, {0}, {55},
         L"Poll error: 80070057 Acq error: 00000001 Send RPM error: OK X-axis: 0 Acqs: 11 RPM: 5000", 11, 0},
        {"not initialized skips the read", {NOT_INITIALIZED}, {1}, {0}, {0}, {55},
         L"Poll error: 80070015 Acq error: 00000001 Send RPM error: OK X-axis: 0 Acqs: 11 RPM: 5000", 11, 0},
        {"access denied skips the read", {ACCESS_DENIED}, {1}, {0}, {0}, {55},
         L"Poll error: Access denied Acq error: 00000001 Send RPM error: OK X-axis: 0 Acqs: 11 RPM: 5000", 11, 0},
        {"access denied, acquired at once", {ACCESS_DENIED}, {0}, {0}, {0}, {55},
         L"Poll error: Access denied Acq error: OK Send RPM error: OK X-axis: 0 Acqs: 2 RPM: 5000", 2, 0},
        {"the poll step gives up after six tries", {ACCESS_DENIED},
         {ACCESS_DENIED, ACCESS_DENIED, ACCESS_DENIED, ACCESS_DENIED, ACCESS_DENIED, ACCESS_DENIED, 0}, {0}, {0}, {0},
         L"Poll error: Access denied Acq error: Access denied Send RPM error: OK X-axis: 0 Acqs: 7 RPM: 5000", 7, 0},
        {"input lost: recovered, then read anyway", {INPUT_LOST}, {0}, {0}, {0}, {-77},
         L"Poll error: OK Acq error: OK Send RPM error: OK X-axis: -77 Acqs: 2 RPM: 5000", 2, 1},
        {"input lost: the poll text shows the read's result", {INPUT_LOST}, {ACCESS_DENIED}, {NOT_ACQUIRED}, {0}, {9},
         L"Poll error: Not acquired Acq error: Access denied Send RPM error: OK X-axis: 0 Acqs: 11 RPM: 5000", 11, 1},
        {"acquire never exactly 0 after a failed poll", {NOT_ACQUIRED}, {S_FALSE}, {0}, {0}, {0},
         L"Poll error: OK Acq error: 00000001 Send RPM error: OK X-axis: 0 Acqs: 11 RPM: 5000", 11, 1},
        {"a failing send", {0}, {0}, {0}, {GENERIC_FAILURE}, {0},
         L"Poll error: OK Acq error: OK Send RPM error: 80004005 X-axis: 0 Acqs: 1 RPM: 5000", 1, 1},
    };
    for (const PollCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a new process state so counts and status lines from the previous
        // case do not leak in.
        freshProcess();
        ScriptedController wheel;
        wheel.poll = c.poll;
        wheel.acquire = c.acquire;
        wheel.getDeviceState = c.read;
        wheel.escape = c.escape;
        wheel.xAxis = c.xAxis;
        attachWheel(wheel);

        std::vector<DirectInputCall> cycle = runCycles(1)[0];

        EXPECT_EQ(std::wstring(c.line), statusText());
        Counts counts = count(cycle);
        EXPECT_EQ(1u, counts.poll);
        EXPECT_EQ(c.acquires, counts.acquire);
        EXPECT_EQ(c.reads, counts.read);
        EXPECT_EQ(1u, counts.escape);
        // The count shown as "Acqs" is cleared once the status line is written.
        EXPECT_EQ(0u, process.acquireCount) << "reset after the status line";
    }
}

TEST_F(UpdateCycleTest, ASkippedReadKeepsThePreviousReadingAndResultsStartAfreshEachCycle)
{
    ScriptedController wheel;
    // The second cycle's poll fails, so its read is skipped and X-axis still shows 123; the third
    // cycle's read returns the second X-axis value, 999, and shows Acq error OK again.
    wheel.poll = {0, ACCESS_DENIED, 0};
    wheel.acquire = {1};
    wheel.getDeviceState = {0};
    wheel.xAxis = {123, 999};
    attachWheel(wheel);

    runCycles(1);
    EXPECT_EQ(L"Poll error: OK Acq error: OK Send RPM error: OK X-axis: 123 Acqs: 11 RPM: 5000", statusText());
    nextCycle();
    EXPECT_EQ(L"Poll error: Access denied Acq error: 00000001 Send RPM error: OK X-axis: 123 Acqs: 11 RPM: 5000",
              statusText());
    nextCycle();
    EXPECT_EQ(L"Poll error: OK Acq error: OK Send RPM error: OK X-axis: 999 Acqs: 11 RPM: 5000", statusText())
        << "the poll step's acquisition result does not carry over";
}

TEST_F(UpdateCycleTest, NormalRunningRecoversFromNotAcquiredThenCountsElevenAcquisitions)
{
    attachWheel();  // answers as DirectInput does: unacquired at first, S_FALSE once acquired

    std::vector<std::vector<DirectInputCall>> cycles = runCycles(3);

    // The first call of the first cycle is the Poll, and it must find the wheel unacquired.
    EXPECT_EQ(NOT_ACQUIRED, cycles[0][0].result) << "openWheel leaves the wheel unacquired";
    EXPECT_EQ("Acquire", cycles[0][1].method);
    EXPECT_EQ(S_OK, cycles[0][1].result);
    for (const auto& cycle : cycles) {
        Counts counts = count(cycle);
        EXPECT_EQ(1u, counts.poll);
        EXPECT_EQ(11u, counts.acquire);
        EXPECT_EQ(1u, counts.read);
        EXPECT_EQ(1u, counts.escape);
    }
    std::vector<std::wstring> lines = statusTexts();
    ASSERT_EQ(3u, lines.size()) << "one line per cycle";
    for (const auto& line : lines)
        EXPECT_EQ(L"Poll error: OK Acq error: OK Send RPM error: OK X-axis: 0 Acqs: 11 RPM: 5000", line);
    // Every cycle sleeps 50 ms.
    for (DWORD duration : world->sleepDurations())
        EXPECT_EQ(50u, duration);
}

TEST_F(UpdateCycleTest, TheEscapeCarriesTheRevLightRecordAndNoOutputBuffer)
{
    attachWheel();
    // One cycle runs first so the update thread is stepping before the speed is published.
    runCycles(1);
    publish(6123.25f);
    std::vector<DirectInputCall> cycle = nextCycle();

    const DirectInputCall& escape = cycle.back();
    ASSERT_EQ("Escape", escape.method);
    EXPECT_EQ(0u, escape.value) << "command 0";
    EXPECT_EQ(sizeof(DIEFFESCAPE), escape.escapeSize);
    // The escape's input is a 20-byte record: a size word of 20, a word 1, the sent speed at 8,
    // then the fixed values 4000 at 12 and 7500 at 16.
    ASSERT_EQ(20u, escape.inBuffer.size());
    EXPECT_EQ(20u, wordAt(escape.inBuffer, 0));
    EXPECT_EQ(1u, wordAt(escape.inBuffer, 4));
    EXPECT_EQ(6123.25f, floatAt(escape.inBuffer, 8));
    EXPECT_EQ(4000.0f, floatAt(escape.inBuffer, 12));
    EXPECT_EQ(7500.0f, floatAt(escape.inBuffer, 16));
    EXPECT_EQ(nullptr, escape.outBuffer);
    EXPECT_EQ(0u, escape.outSize);
}

TEST_F(UpdateCycleTest, ThePublishedSpeedReachesTheWheelAndTheLine)
{
    const struct {
        float published;
        float sent;
        const wchar_t* shown;
    } cases[] = {
        {250.5f, 250.5f, L"RPM: 250.5"}, {99.99f, 5000.0f, L"RPM: 5000"}, {100.0f, 100.0f, L"RPM: 100"},
        {-3.5f, 5000.0f, L"RPM: 5000"},  {7500.0f, 7500.0f, L"RPM: 7500"},
    };
    ScriptedController wheel;
    wheel.acquire = {1};
    attachWheel(wheel);
    runCycles(1);
    // Before anything is published, the fallback 5000 is sent.
    EXPECT_EQ(5000.0f, floatAt(calls("Escape").back().inBuffer, 8)) << "before the first datagram";

    for (const auto& c : cases) {
        publish(c.published);
        nextCycle();
        EXPECT_EQ(c.sent, floatAt(calls("Escape").back().inBuffer, 8));
        std::wstring line = statusText();
        // Only the text from the last "RPM: " on is compared, so the other fields cannot affect
        // this check.
        EXPECT_EQ(c.shown, line.substr(line.rfind(L"RPM: ")));
    }
    EXPECT_EQ(L"Poll error: OK Acq error: OK Send RPM error: OK X-axis: 0 Acqs: 11 RPM: 7500", statusText());

    publish(NAN);
    nextCycle();
    EXPECT_TRUE(std::isnan(floatAt(calls("Escape").back().inBuffer, 8))) << "a NaN passes unchanged";
}

TEST_F(UpdateCycleTest, WithoutTheReceiversLockEveryCycleSendsTheFallback)
{
    // With socket creation failing (WSAEMFILE), the receiver creates no lock, so each of the three
    // cycles (one from runCycles and two from nextCycle) sends 5000.
    world->failures().socket = WSAEMFILE;
    attachWheel();
    runCycles(1);
    ASSERT_EQ(nullptr, process.rpmLock);
    process.sharedRpm = 250.5f;  // never seen: there is no lock to read it under
    nextCycle();
    nextCycle();
    for (const auto& escape : calls("Escape"))
        EXPECT_EQ(5000.0f, floatAt(escape.inBuffer, 8));
    EXPECT_EQ(3u, calls("Escape").size());
}

TEST_F(UpdateCycleTest, AFailedWaitOnTheStopLockLetsTheLoopGoOn)
{
    attachWheel();
    // The update thread is kept after exit, so it can still be stepped after closeAndExit.
    world->keepThreadsAfterExit(true);
    runCycles(1);
    // Closing the stop lock's handle makes every later wait on it fail.
    ASSERT_TRUE(CloseHandle(process.updateRun.lock));

    EXPECT_EQ(0, closeAndExit());
    // The loop keeps running: two more cycles bring the total Escape calls to three, and the
    // thread has not ended.
    EXPECT_EQ(1, process.updateRun.running) << "the shutdown could not clear it either";
    nextCycle();
    nextCycle();
    EXPECT_FALSE(world->threads()[0].ended);
    EXPECT_EQ(3u, calls("Escape").size());
}
