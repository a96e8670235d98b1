// The boxes of a run with options: the receiver's and the shared-memory
// readers'. Apart from the receiver, so that the readers it calls need not
// include it.
#pragma once

#include "platform.h"

// A box titled with the program's name.
void showOptionsError(const WCHAR* text);
