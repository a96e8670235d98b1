// Finding the G27 among the attached game controllers and opening it.
#pragma once

#include "app/processState.h"

// The first word of a controller's product GUID: product id in the high
// 16 bits, vendor id in the low 16 bits.
const DWORD G27_PRODUCT_WORDS[] = {0xC29B046D, 0xC298046D};
const DWORD G29_PRODUCT_WORD = 0xC24F046D;
// The G923 for PlayStation and PC, and in its compatibility mode.
const DWORD G923_PRODUCT_WORDS[] = {0xC266046D, 0xC267046D};

// Opens the wheel for exclusive background use. Returns 0, the failing
// DirectInput result, or E_FAIL when no wheel is attached; every failure has
// been shown to the user before it returns.
ResultCode openWheel(HWND mainWindow);

// The enumeration callback: keeps the first controller that is the wheel.
BOOL CALLBACK onDeviceFound(LPCDIDEVICEINSTANCEW instance, LPVOID context);
