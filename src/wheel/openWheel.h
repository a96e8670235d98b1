// Finding the G27 among the attached game controllers and opening it.
#pragma once

#include "app/processState.h"
#include "wheel/wheelIds.h"

// The first word of a controller's product GUID, as DirectInput forms it.
const DWORD G27_PRODUCT_WORDS[] = {productWord(G27_PRODUCT_ID), productWord(G27_OTHER_PRODUCT_ID)};
const DWORD G29_PRODUCT_WORD = productWord(G29_PRODUCT_ID);
const DWORD G923_PRODUCT_WORDS[] = {productWord(G923_PRODUCT_IDS[0]), productWord(G923_PRODUCT_IDS[1])};

// Opens the wheel for exclusive background use. Returns 0, the failing
// DirectInput result, or E_FAIL when no wheel is attached; every failure has
// been shown to the user before it returns.
ResultCode openWheel(HWND mainWindow);

// The enumeration callback: keeps the first controller that is the wheel.
BOOL CALLBACK onDeviceFound(LPCDIDEVICEINSTANCEW instance, LPVOID context);
