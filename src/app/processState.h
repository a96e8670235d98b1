// Every process-wide variable of Tachglow, each with the value it has when the
// process starts. Gathered in one record so that a test can begin each case
// from the state of a fresh process (process = ProcessState{}).
#pragma once

#include "platform.h"

#include "app/options.h"
#include "app/resultCode.h"
#include "revlight/revLightPlan.h"
#include "telemetry/lightHolder.h"
#include "telemetry/receiverSource.h"
#include "telemetry/sampleMailbox.h"
#include "telemetry/sharedMemory/mappingState.h"
#include "telemetry/telemetrySample.h"

// The engine speed in revolutions per minute, as the last datagram gave it.
typedef float SharedRpm;

// Cleared only by the main thread, at shutdown; its worker tests it under
// the lock once per pass of its loop and ends when it reads 0.
struct RunFlag {
    LONG running = 1;
    HANDLE lock = nullptr;
};

struct ProcessState {
    // What the command line asked for
    Options options;

    // Application shell
    HWND mainWindow = nullptr;
    HWND statusBox = nullptr;
    HANDLE updateThreadHandle = nullptr;
    DWORD updateThreadId = 0;
    HANDLE receiverThreadHandle = nullptr;
    DWORD receiverThreadId = 0;

    // Shared between the threads
    SharedRpm sharedRpm = 0.0f;
    SharedTelemetry telemetry;  // the rest of the latest datagram, beside its speed
    SampleMailbox mailbox;      // every sample since the last cycle, for the learner
    WCHAR receiverNote[256] = {};  // Windows: a note of the receiver's for the status line ...
    bool receiverNoteNew = false;  // ... not yet taken by the update thread
    HANDLE rpmLock = nullptr;  // created by openReceiver
    HANDLE cycleWake = nullptr;  // with --cycle: set at each new sample, waited on by the update cycle
    RunFlag updateRun;         // lock created by openWheel
    RunFlag receiverRun;       // lock created by openReceiver

    // Wheel link
    IDirectInput8W* directInput = nullptr;
    IDirectInputDevice8W* wheelDevice = nullptr;
    LONG wheelFound = 0;

    // Rev-light update cycle
    DIJOYSTATE2 wheelState = {};
    ResultCode pollResult = 0;
    ResultCode acquireResult = 0;
    DWORD acquireCount = 0;
    RevLightState revLights;  // the range, the learned red lines, the blink and the silence
    WCHAR shownReceiverNote[256] = {};  // shown in the status line for RECEIVER_NOTE_MS
    bool showingReceiverNote = false;
    DWORD receiverNoteSince = 0;

    // Telemetry receiver
    SOCKET receiveSocket = INVALID_SOCKET;  // started plainly its only socket; with options the first source's
    ReceiverSource receiverSources[RECEIVER_MAX_SOURCES];  // with options only
    int receiverSourceCount = 0;
    LightHolder lightHolder;  // which of them lights the wheel
    SharedMemoryState sharedMemory;  // the shared-memory sources' mappings, polled by the receiver thread
};

extern ProcessState process;
