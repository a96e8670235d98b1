// The system's own words for an error code ("Access is denied"; on Linux the
// C library's, through the platform layer), for the messages that name a cause.
#pragma once

#include "platform.h"

const int SYSTEM_ERROR_TEXT_SIZE = 160;

// Fills `text` with the words, without the end of line and full stop; a code
// the system has no words for is written as "error N".
void describeSystemError(DWORD error, WCHAR (&text)[SYSTEM_ERROR_TEXT_SIZE]);
