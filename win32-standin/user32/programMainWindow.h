// A query for hosts of the program (the Linux entry's stop signals, the demo):
// which window the user sees as the program's. Not a Win32 call.
#pragma once

#include "win32-standin/platform.h"

namespace standin {

// The program's main window, as the user sees it: its one live top-level
// window, or null before it is made and after it is gone.
HWND programMainWindow();

}  // namespace standin
