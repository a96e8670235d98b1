#include "app/updateThread.h"

#include "app/cycleWake.h"

#include "redlines/redLinesKeeper.h"
#include "revlight/revLightCommand.h"
#include "revlight/revLightPlan.h"
#include "status/statusLine.h"

#include <cstring>

static_assert(sizeof(DIJOYSTATE2) == 272, "state reads fill 272 bytes");
// The request carries two pointers, so its size differs between the builds.
static_assert(sizeof(DIEFFESCAPE) == (sizeof(void*) == 4 ? 24 : 40), "DIEFFESCAPE of this build");

// Poll results after which reading the state is pointless this cycle.
static bool skipsStateRead(ResultCode pollResult)
{
    return pollResult == E_INVALIDARG || pollResult == DIERR_NOTINITIALIZED || pollResult == E_ACCESSDENIED;
}

// Without a receiver there is no lock; 1.0 then stands for "no telemetry"
// and becomes the fallback speed. The samples that came since the last
// cycle are taken with the newest, all under the lock for as long as a copy.
static TelemetryReading takeTelemetry(MailedSample (&arrived)[MAILBOX_SAMPLES], int& arrivedCount)
{
    TelemetryReading latest;
    arrivedCount = 0;
    if (WaitForSingleObject(process.rpmLock, INFINITE) != WAIT_OBJECT_0)
        return latest;
    latest.available = true;
    latest.rpm = process.sharedRpm;
    latest.telemetry = process.telemetry;
    arrivedCount = takeMailedSamples(process.mailbox, arrived);
    if (process.receiverNoteNew) {
        memcpy(process.shownReceiverNote, process.receiverNote, sizeof(process.shownReceiverNote));
        process.receiverNoteNew = false;
        process.showingReceiverNote = false;
    }
    ReleaseMutex(process.rpmLock);
    return latest;
}

// Every sample in the order it came, with its own arrival time: a shift
// light is learned at the datagram that first had it, and a hold is broken
// only by the gaps between its samples, never by how late this cycle runs.
static void learnFromArrived(TelemetryReading& latest, const MailedSample* arrived, int count)
{
    if (process.options.range != RANGE_AUTO)
        return;
    for (int i = 0; i < count; ++i)
        learnFromSample(process.revLights.learner, arrived[i].sample, arrived[i].receivedAt);
    latest.learned = true;
}

static void acquireOnce()
{
    process.acquireResult = process.wheelDevice->Acquire();
    process.acquireCount++;
}

static void pollWheel()
{
    process.pollResult = process.wheelDevice->Poll();
    if (FAILED(process.pollResult)) {
        // A wheel that lost its acquisition gets up to six tries to get it back.
        acquireOnce();
        while (process.acquireResult != DI_OK && process.acquireCount <= 5)
            acquireOnce();
        if (skipsStateRead(process.pollResult))
            return;
    }
    process.pollResult = process.wheelDevice->GetDeviceState(sizeof(process.wheelState), &process.wheelState);
}

// Only DI_OK counts as acquired, so an already acquired wheel (which answers
// S_FALSE) runs this up to the shared limit: at most 11 calls in a cycle.
static void reacquireWheel()
{
    for (;;) {
        ResultCode result = process.wheelDevice->Acquire();
        process.acquireCount++;
        if (result == DI_OK || process.acquireCount > 10)
            return;
    }
}

static ResultCode sendRevLights(RevLightCommand& command)
{
    DIEFFESCAPE escape = {};
    escape.dwSize = sizeof(escape);
    escape.dwCommand = REV_LIGHT_ESCAPE_COMMAND;
    escape.lpvInBuffer = &command;
    escape.cbInBuffer = sizeof(command);
    escape.lpvOutBuffer = nullptr;
    escape.cbOutBuffer = 0;
    return process.wheelDevice->Escape(&escape);
}

// The receiver's latest note (Windows), for a few seconds from its first showing.
static const WCHAR* receiverNotice(DWORD now)
{
    if (!process.shownReceiverNote[0])
        return nullptr;
    if (!process.showingReceiverNote) {
        process.showingReceiverNote = true;
        process.receiverNoteSince = now;
    }
    if (now - process.receiverNoteSince >= RECEIVER_NOTE_MS) {
        process.shownReceiverNote[0] = 0;
        return nullptr;
    }
    return process.shownReceiverNote;
}

static void showStatus(HWND statusBox, ResultCode sendResult, const RevLightPlan& plan, DWORD now)
{
    ResultText pollText = describeResult(process.pollResult, L"Poll error");
    ResultText acquireText = describeResult(process.acquireResult, L"Acq error");
    ResultText sendText = describeResult(sendResult, L"Send RPM error");
    SpeedText speedText = formatSpeed(plan.currentRpm);
    // Started plainly, the line is what it always was; any option adds the range.
    RangeText rangeText = process.options.given ? formatRange(plan) : RangeText{};
    const WCHAR* notice = redLinesNotice(now);
    if (!notice)
        notice = receiverNotice(now);
    StatusLine line = formatStatusLine(pollText, acquireText, sendText, process.wheelState.lX,
                                       process.acquireCount, speedText, rangeText, notice);
    // Returns once the main thread has set the text; with no status box
    // the text goes nowhere.
    SendMessageW(statusBox, WM_SETTEXT, 0, (LPARAM)line.text);
}

// One cycle, without the wait and the stop check that follow it.
static void runUpdateCycle(HWND statusBox, RevLightCommand& command, CyclePace& pace)
{
    MailedSample arrived[MAILBOX_SAMPLES];
    int arrivedCount = 0;
    TelemetryReading latest = takeTelemetry(arrived, arrivedCount);
    learnFromArrived(latest, arrived, arrivedCount);
    DWORD now = GetTickCount();
    RevLightPlan plan = planRevLights(process.revLights, process.options, latest, now);
    offerRedLines(process.revLights.learner, now, false);
    command.currentRpm = plan.currentRpm;
    command.firstLightRpm = plan.firstLightRpm;
    command.redLineRpm = plan.redLineRpm;
    process.pollResult = 0;
    process.acquireResult = 0;
    pollWheel();
    reacquireWheel();
    ResultCode sendResult = sendRevLights(command);
    if (statusLineDue(pace, now))
        showStatus(statusBox, sendResult, plan, now);
    process.acquireCount = 0;
}

// True when the main thread has cleared updateRun. A lock that cannot be
// taken lets the loop go on.
static bool stopRequested()
{
    if (WaitForSingleObject(process.updateRun.lock, INFINITE) != WAIT_OBJECT_0)
        return false;
    bool stop = process.updateRun.running == 0;
    ReleaseMutex(process.updateRun.lock);
    return stop;
}

DWORD WINAPI updateThread(LPVOID statusBox)
{
    RevLightCommand command = {sizeof(RevLightCommand), REV_LIGHT_COMMAND_VERSION, FALLBACK_RPM,
                               FIRST_LIGHT_RPM, RED_LINE_RPM};
    CyclePace pace;
    do {
        runUpdateCycle((HWND)statusBox, command, pace);
        waitForNextCycle(pace);
    } while (!stopRequested());
    offerRedLines(process.revLights.learner, GetTickCount(), true);
    return 0;
}
