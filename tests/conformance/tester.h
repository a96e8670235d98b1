// What only a tester does, done the way each platform allows: one small
// implementation for real Win32 (the box is found on screen by its caption)
// and one for the stand-in layer (the test world). The behaviour under test
// stays in the shared cases.
#pragma once

#include "platform.h"

#include <string>

namespace tester {

// Around the whole run, called by the harness. On the stand-in the cases run
// inside one test world, as the program's Linux tests run inside theirs: it
// holds message boxes until the tester dismisses them, and its end joins
// every thread that CreateThread made. On Windows they do nothing.
void beginRun();
void endRun();

// The name of the mutex the cases share; on the stand-in its lock file is
// made in the run's own folder and removed by endRun.
extern const wchar_t* const namedMutexName;

// A message box as the tester sees it.
struct SeenBox {
    bool found = false;
    const void* box = nullptr;  // what dismissMessageBox needs
    HWND owner = nullptr;
    std::wstring text;
    // The flags the box shows: the icon (MB_ICONERROR for the error icon,
    // 0 for none, otherIcon for another) and the buttons (MB_OK for OK
    // alone, otherButtons for any other set).
    UINT type = 0;
};

const UINT otherIcon = 0x000000F0;
const UINT otherButtons = 0x0000000F;

// From any thread but the box's: waits (up to 10 s) for a shown message box
// with this caption and reads it.
SeenBox findMessageBox(const wchar_t* caption);
// Presses its OK button, and waits (up to 10 s) until the box is gone.
bool dismissMessageBox(const SeenBox& box);

// A device to try DirectInput's device rules on, and how to use it. Real
// Win32 offers no game controller here, so there the devices are the system
// keyboard and mouse; the stand-in offers the test world's scripted
// controller, given no script, so that it answers as its devices do.
struct TestDevice {
    const char* name = "";
    IDirectInputDevice8W* device = nullptr;  // one reference, the case's
    const DIDATAFORMAT* format = nullptr;
    DWORD stateSize = 0;      // what GetDeviceState takes with that format
    DWORD cooperation = 0;    // flags the device accepts for a top-level window
    bool needsPolling = false;  // a polled device answers Poll with DI_OK once acquired
};

// The kinds of device this platform offers, and one of them made with
// CreateDevice from `directInput`; false (with `problem` set) if it cannot be.
size_t testDeviceKinds();
bool createTestDevice(IDirectInput8W* directInput, size_t kind, TestDevice& made, std::string& problem);
// Empty when the DirectInput in use is the platform's own: on Windows, the
// dinput8.dll of the system folder and no other that a search path could bring in.
std::string directInputProblem();

}  // namespace tester
