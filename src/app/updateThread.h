// The update thread: every cycle it hands the latest engine speed to the
// wheel's rev lights, keeps the wheel polled, read and acquired, and writes
// the status line.
#pragma once

#include "app/processState.h"

const DWORD UPDATE_PERIOD_MS = CYCLE_LONGEST_MS;  // the plain cycle's sleep
const DWORD RECEIVER_NOTE_MS = 5000;  // a note of the receiver's stays in the status line this long

// The thread body; its parameter is the status box (may be null).
DWORD WINAPI updateThread(LPVOID statusBox);
