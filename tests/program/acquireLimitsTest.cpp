// The cycle's two acquisition limits and what counts as acquired, each row
// chosen so that its line differs under every other reading: the poll step's
// own six tries against the shared eleven, and S_FALSE, which is success for
// the poll but not an acquisition for either step.
#include "support/cycleOracle.h"
#include "support/programFixture.h"

using standin::ResultScript;
using standin::ScriptedController;

using oracle::ACCESS_DENIED;
using oracle::INPUT_LOST;
using oracle::NOT_ACQUIRED;

namespace {

struct AcquireCase {
    const char* name;
    ResultScript poll;
    ResultScript acquire;
    const wchar_t* line;
};

// Six tries in the poll step show the sixth answer; five would show the
// fifth, seven (or the poll step running to the shared limit) the seventh.
// A poll that answers S_FALSE succeeded: no recovery, so one Acquire only.
// An Acquire that answers S_FALSE did not acquire: the poll step tries again
// (that the re-acquire step does too shows in every "Acqs: 11").
const AcquireCase acquireCases[] = {
    {"the poll step's sixth try is its last", {ACCESS_DENIED},
     {ACCESS_DENIED, ACCESS_DENIED, ACCESS_DENIED, ACCESS_DENIED, NOT_ACQUIRED, INPUT_LOST, 0},
     L"Poll error: Access denied Acq error: Input lost Send RPM error: OK X-axis: 0 Acqs: 7 RPM: 5000"},
    {"the poll step stops at six while the shared count goes on", {NOT_ACQUIRED},
     {INPUT_LOST, INPUT_LOST, INPUT_LOST, INPUT_LOST, INPUT_LOST, ACCESS_DENIED, NOT_ACQUIRED, NOT_ACQUIRED,
      NOT_ACQUIRED, NOT_ACQUIRED, INPUT_LOST, 0},
     L"Poll error: OK Acq error: Access denied Send RPM error: OK X-axis: 0 Acqs: 11 RPM: 5000"},
    {"a poll answering S_FALSE needs no recovery", {S_FALSE}, {0},
     L"Poll error: OK Acq error: OK Send RPM error: OK X-axis: 0 Acqs: 1 RPM: 5000"},
    {"an Acquire answering S_FALSE in the poll step is tried again", {NOT_ACQUIRED}, {S_FALSE, S_FALSE, 0},
     L"Poll error: OK Acq error: OK Send RPM error: OK X-axis: 0 Acqs: 4 RPM: 5000"},
};

}  // namespace

TEST_F(ProgramTest, EachAcquisitionLimitAndSFalseReadingShowsInTheLine)
{
    for (const AcquireCase& c : acquireCases) {
        SCOPED_TRACE(c.name);
        freshProcess();
        ScriptedController wheel;
        wheel.poll = c.poll;
        wheel.acquire = c.acquire;
        wheel.getDeviceState = {0};
        attachWheel(wheel);

        runCycles(1);

        EXPECT_EQ(std::wstring(c.line), statusText());
    }
}
